// Drawing attention to new headlines: tray blinking, the sound and the popup.
#include "mainwindow.h"

#include "platform/apppaths.h"
#include "ticker/ticker.h"
#include "windows/headlineview.h"
#include "windows/newspopup.h"
#include "windows/trayicon.h"

#include <QApplication>
#include <QFile>
#include <QSoundEffect>

namespace kivo {

QString TfrmMainKivoVorlix::soundFilePath()
{
    return AppPaths::dataFile(QStringLiteral("nn.wav"));
}

void TfrmMainKivoVorlix::ensureSoundFile()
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

bool TfrmMainKivoVorlix::isApplicationActive() const
{
    if (m_applicationActive)
        return m_applicationActive();
    return QApplication::activeWindow() != nullptr;
}

void TfrmMainKivoVorlix::setApplicationActiveCheck(std::function<bool()> check)
{
    m_applicationActive = std::move(check);
}

void TfrmMainKivoVorlix::AnnounceNewHeadlines()
{
    m_archiveGrid->viewport()->update();
    if (isApplicationActive())
        return;
    m_tray->setAnimated(true);
    m_tray->setHint(QStringLiteral("News Aktualisiert!"));
    const TickerSettings &settings = m_ticker->settings();
    if (settings.alert && settings.sound) {
        const QString path = soundFilePath();
        if (QFile::exists(path)) {
            // Without a sound device this simply stays silent.
            m_alertSound->setSource(QUrl::fromLocalFile(path));
            m_alertSound->play();
            ++m_soundsPlayed;
        }
    }
    if (settings.popup)
        ShowPopup();
}

void TfrmMainKivoVorlix::ShowPopup()
{
    if (m_popup)
        m_popup->showPopup(windowTitle());
}

} // namespace kivo
