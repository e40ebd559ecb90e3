#include "newsalert.h"

#include "platform/apppaths.h"
#include "settings/tickersettings.h"
#include "windows/newspopup.h"
#include "windows/trayicon.h"

#include <QApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace kivo {

NewsAlert::NewsAlert(TrayIcon &tray, QObject *parent)
    : QObject(parent)
    , m_tray(tray)
{
    m_sound = new QSoundEffect(this);
    m_sound->setObjectName(QStringLiteral("alertSound"));
    m_sound->setLoopCount(1);
}

QString NewsAlert::soundFilePath()
{
    return AppPaths::dataFile(QStringLiteral("nn.wav"));
}

void NewsAlert::ensureSoundFile()
{
    const QString path = soundFilePath();
    if (QFile::exists(path))
        return;
    // The sound the program ships; a user may replace the file with another.
    // Created like any other file of the user's, with the modes the umask leaves.
    QFile shipped(QStringLiteral(":/kivovorlix/nn.wav"));
    if (!shipped.open(QIODevice::ReadOnly))
        return;
    const QByteArray sound = shipped.readAll();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    // A cut-off sound (a full disk) would stay for good: better none.
    if (file.write(sound) != sound.size() || !file.flush()) {
        file.close();
        file.remove();
    }
}

bool NewsAlert::isApplicationActive() const
{
    if (m_applicationActive)
        return m_applicationActive();
    return QApplication::activeWindow() != nullptr;
}

void NewsAlert::AnnounceNewHeadlines(const TickerSettings &settings, const QString &caption)
{
    if (isApplicationActive())
        return;
    m_tray.setAnimated(true);
    m_tray.setHint(QStringLiteral("News Aktualisiert!"));
    if (settings.alert && settings.sound) {
        const QString path = soundFilePath();
        if (QFile::exists(path)) {
            // Without a sound device this simply stays silent.
            m_sound->setSource(QUrl::fromLocalFile(path));
            m_sound->play();
            ++m_soundsPlayed;
        }
    }
    if (settings.popup)
        ShowPopup(caption);
}

void NewsAlert::ShowPopup(const QString &caption)
{
    if (m_popup)
        m_popup->showPopup(caption);
}

} // namespace kivo
