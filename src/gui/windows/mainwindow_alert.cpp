// Drawing attention to new headlines: tray blinking, the sound and the popup.
#include "mainwindow.h"

#include "windows/headlineview.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "windows/newspopup.h"
#include "platform/apppaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QSoundEffect>

using namespace kivo;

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
    dbGrid->viewport()->update();
    if (isApplicationActive())
        return;
    TrayIcon->setAnimated(true);
    TrayIcon->setHint(QStringLiteral("News Aktualisiert!"));
    if (pSetup->cbAlert->isChecked() && pSetup->cbSound->isChecked()) {
        const QString path = soundFilePath();
        if (QFile::exists(path)) {
            // Without a sound device this simply stays silent.
            WavePlay->setSource(QUrl::fromLocalFile(path));
            WavePlay->play();
            ++m_soundsPlayed;
        }
    }
    if (pSetup->cbPopup->isChecked())
        ShowPopup();
}

void TfrmMainKivoVorlix::ShowPopup()
{
    if (m_popup)
        m_popup->showPopup(windowTitle());
}
