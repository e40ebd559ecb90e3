#pragma once

#include "feeds/refreshcycle.h"
#include "settings/alertsettings.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSoundEffect;

namespace kivo {

class DesktopNotifier;
struct DesktopNotification;
class TfrmNewsPopUp;
class TrayIcon;
struct TickerSettings;

// Draws attention to new top headlines while the program is in the
// background: the tray icon blinks and names what is new, the sound plays,
// and the desktop's notification or the popup window rises.
class NewsAlert : public QObject
{
    Q_OBJECT
public:
    NewsAlert(TrayIcon &tray, QObject *parent = nullptr);
    ~NewsAlert() override;

    void setPopup(TfrmNewsPopUp *popup) { m_popup = popup; }
    // Nothing while a window of the program is active. `fresh` is what the
    // refresh brought new; where the announcement shows follows `alert`.
    void AnnounceNewHeadlines(const TickerSettings &settings, const QString &caption, const AlertSettings &alert = {},
                              const FreshHeadlines &fresh = {});
    // The popup window.
    void ShowPopup(const QString &caption);

    // The desktop's notification for these headlines, as it goes out.
    static DesktopNotification desktopNotification(const FreshHeadlines &fresh);
    // The tray's tooltip while it blinks for these headlines.
    static QString trayHint(const FreshHeadlines &fresh);
    // The notification service is asked on the session bus, unless tests
    // hand another bus before the first announcement.
    void setBus(const QDBusConnection &bus);
    // Whether the last announcement went to the desktop's notifications.
    bool lastWentToDesktop() const { return m_lastToDesktop; }
    // The id of the desktop's notification shown now, 0 for none.
    uint shownNotification() const;

    // data/nn.wav; the program puts its own sound there when the file is missing.
    static QString soundFilePath();
    static void ensureSoundFile();
    // How many times the sound was started.
    int soundsPlayed() const { return m_soundsPlayed; }
    // Tests decide whether the program counts as the active application.
    void setApplicationActiveCheck(std::function<bool()> check) { m_applicationActive = std::move(check); }

signals:
    // The user chose the desktop's notification: the headline it named first
    // (its link) is to be shown.
    void openRequested(const QString &link);

private:
    bool isApplicationActive() const;
    DesktopNotifier &notifier();
    // soundPlayed: the desktop is asked to stay silent, as the sound was played.
    bool notifyDesktop(AlertPopup mode, const FreshHeadlines &fresh, bool soundPlayed);

    TrayIcon &m_tray;
    TfrmNewsPopUp *m_popup = nullptr;
    QSoundEffect *m_sound = nullptr;
    std::function<bool()> m_applicationActive;
    int m_soundsPlayed = 0;
    std::optional<QDBusConnection> m_bus;
    DesktopNotifier *m_notifier = nullptr; // connected at the first announcement
    QString m_announcedLink;
    bool m_lastToDesktop = false;
};

} // namespace kivo
