#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSoundEffect;

namespace kivo {

class TfrmNewsPopUp;
class TrayIcon;
struct TickerSettings;

// Draws attention to new top headlines while the program is in the
// background: the tray icon blinks, the sound plays, the popup rises.
class NewsAlert : public QObject
{
    Q_OBJECT
public:
    NewsAlert(TrayIcon &tray, QObject *parent = nullptr);

    void setPopup(TfrmNewsPopUp *popup) { m_popup = popup; }
    // Nothing while a window of the program is active.
    void AnnounceNewHeadlines(const TickerSettings &settings, const QString &caption);
    void ShowPopup(const QString &caption);

    // data/nn.wav; the program puts its own sound there when the file is missing.
    static QString soundFilePath();
    static void ensureSoundFile();
    // How many times the sound was started.
    int soundsPlayed() const { return m_soundsPlayed; }
    // Tests decide whether the program counts as the active application.
    void setApplicationActiveCheck(std::function<bool()> check) { m_applicationActive = std::move(check); }

private:
    bool isApplicationActive() const;

    TrayIcon &m_tray;
    TfrmNewsPopUp *m_popup = nullptr;
    QSoundEffect *m_sound = nullptr;
    std::function<bool()> m_applicationActive;
    int m_soundsPlayed = 0;
};

} // namespace kivo
