#include "newsalert.h"

#include "platform/apppaths.h"
#include "platform/desktopnotifier.h"
#include "platform/safefile.h"
#include "platform/shortcut.h"
#include "settings/tickersettings.h"
#include "windows/newspopup.h"
#include "windows/trayicon.h"

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace kivo {

namespace {

// The headline an announcement names first: the first changed top headline
// in catalogue order that has a title.
Headline newestOf(const FreshHeadlines &fresh)
{
    for (const FreshHeadlines::Top &top : fresh.changedTops) {
        if (!top.headline.title.isEmpty())
            return top.headline;
    }
    // Title and link are empty here, so trayHint adds no second line.
    return Headline();
}

} // namespace

// The tray icon is held by reference and must outlive this object; the sound effect is a child and
// goes with it.
NewsAlert::NewsAlert(TrayIcon &tray, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
{
    m_sound = new QSoundEffect(this);
    m_sound->setObjectName(QStringLiteral("alertSound"));
    m_sound->setLoopCount(1);
}

NewsAlert::~NewsAlert() = default;

void NewsAlert::setBus(const QDBusConnection &bus)
{
    // Dropping the old notifier makes notifier() build one on the new bus at its next call. Until
    // then shownNotification() returns 0.
    delete m_notifier;
    m_notifier = nullptr;
    m_bus = bus;
}

uint NewsAlert::shownNotification() const
{
    return m_notifier ? m_notifier->currentId() : 0;
}

DesktopNotifier &NewsAlert::notifier()
{
    // The signal is connected only on creation, so one click gives one openRequested. The lambda
    // reads m_announcedLink at the time of the click, not when it is connected.
    if (!m_notifier) {
        m_notifier = m_bus ? new DesktopNotifier(*m_bus, this) : new DesktopNotifier(this);
        connect(m_notifier, &DesktopNotifier::actionInvoked, this, [this](const QString &key) {
            if (key == QLatin1String("default"))
                emit openRequested(m_announcedLink);
        });
    }
    return *m_notifier;
}

DesktopNotification NewsAlert::desktopNotification(const FreshHeadlines &fresh)
{
    DesktopNotification notification;
    notification.appName = QStringLiteral("KivoVorlix");
    notification.appIcon = installedIconName();
    notification.summary = QStringLiteral("KivoVorlix: neue Schlagzeilen");
    QStringList lines;
    for (const FreshHeadlines::Top &top : fresh.changedTops) {
        if (!top.headline.title.isEmpty())
            lines.append(sourceInfo(top.source).title + QStringLiteral(": ") + top.headline.title);
    }
    notification.body = DesktopNotifier::escapeBody(lines.join(QLatin1Char('\n')));
    notification.actions = {QStringLiteral("default"), QStringLiteral("Öffnen")};
    notification.withoutActions = QStringLiteral("Ein Klick auf das Symbol im Systembereich öffnet KivoVorlix.");
    notification.desktopEntry = installedIconName(); // the id of the desktop entry too
    return notification;
}

// With newCount 3 and a first title "X" the hint is "KivoVorlix – 3 neue Schlagzeilen", a line
// break and "X". A count of 0 gives the general text.
QString NewsAlert::trayHint(const FreshHeadlines &fresh)
{
    const QString newest = newestOf(fresh).title;
    QString hint;
    if (fresh.newCount == 1)
        hint = QStringLiteral("KivoVorlix – 1 neue Schlagzeile");
    else if (fresh.newCount > 1)
        hint = QStringLiteral("KivoVorlix – %1 neue Schlagzeilen").arg(fresh.newCount);
    else
        hint = QStringLiteral("News Aktualisiert!");
    if (!newest.isEmpty())
        hint += QLatin1Char('\n') + newest;
    return hint;
}

bool NewsAlert::notifyDesktop(AlertPopup mode, const FreshHeadlines &fresh, bool soundPlayed)
{
    if (mode == AlertPopup::Window)
        return false;
    DesktopNotifier &desktop = notifier();
    if (!desktop.isAvailable())
        return false;
    m_announcedLink = newestOf(fresh).link;
    DesktopNotification notification = desktopNotification(fresh);
    notification.suppressSound = soundPlayed;
    return desktop.notify(notification);
}

QString NewsAlert::soundFilePath()
{
    return AppPaths::dataFile(QStringLiteral("nn.wav"));
}

void NewsAlert::ensureSoundFile()
{
    const QString path = soundFilePath();
    // Whatever stands at the name stays; a link there is not followed.
    if (fileAtName(path) != FileAtName::Missing)
        return;
    // The sound the program ships; a user may replace the file with another.
    // Created like any other file of the user's, with the modes the umask leaves.
    QFile shipped(QStringLiteral(":/kivovorlix/nn.wav"));
    if (!shipped.open(QIODevice::ReadOnly))
        return;
    // Written beside and renamed into place: a cut-off sound (a full disk)
    // never takes the name.
    writeFileSafely(path, shipped.readAll());
}

bool NewsAlert::isApplicationActive() const
{
    // The check set from outside takes precedence over Qt's own answer.
    if (m_applicationActive)
        return m_applicationActive();
    return QApplication::activeWindow() != nullptr;
}

void NewsAlert::AnnounceNewHeadlines(const TickerSettings &settings, const QString &caption, const AlertSettings &alert,
                                     const FreshHeadlines &fresh)
{
    if (isApplicationActive())
        return;
    m_lastToDesktop = false;
    m_tray.setAnimated(true);
    m_tray.setAlertHint(trayHint(fresh));
    bool soundPlayed = false;
    if (settings.alert && settings.sound) {
        const QString path = soundFilePath();
        // Only a regular file is handed to the player: a FIFO would hold up its loader.
        const FileAtName sound = fileAtName(path);
        if (sound == FileAtName::Other)
            warnNotRegularOnce(path);
        if (sound == FileAtName::Regular) {
            // Without a sound device this simply stays silent.
            m_sound->setSource(QUrl::fromLocalFile(path));
            m_sound->play();
            ++m_soundsPlayed;
            soundPlayed = true;
        }
    }
    if (settings.popup) {
        m_lastToDesktop = notifyDesktop(alert.popup, fresh, soundPlayed);
        if (!m_lastToDesktop)
            ShowPopup(caption);
    }
}

void NewsAlert::ShowPopup(const QString &caption)
{
    if (m_popup)
        m_popup->showPopup(caption, m_tray.geometry());
}

} // namespace kivo
