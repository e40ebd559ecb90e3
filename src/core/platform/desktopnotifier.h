#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QDBusPendingCallWatcher;

namespace kivo {

// One notification the desktop shows.
struct DesktopNotification
{
    QString appName;
    QString appIcon; // a theme icon name
    QString summary; // plain text
    QString body; // plain text: escapeBody() before it goes out
    // Pairs of action key and label; "default" is the notification itself.
    // Sent only to a service that lists "actions" among its capabilities;
    // to any other, withoutActions (plain text) is added to the body instead.
    QStringList actions;
    QString withoutActions;
    // The desktop entry it comes from ("desktop-entry").
    QString desktopEntry;
    // 0 low, 1 normal, 2 critical ("urgency").
    int urgency = 1;
    // The program plays a sound of its own ("suppress-sound").
    bool suppressSound = false;
};

// Talks to the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Each notification takes the place of the one sent
// before while that is still shown, so they never stack up. Notifications go
// out without waiting for the answer: the window never waits for the service.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    static const QString Service;
    static const QString Path;
    static const QString Interface;

    // On the session bus.
    explicit DesktopNotifier(QObject *parent = nullptr);
    DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Whether the bus is there and a program holds the service's name, or
    // the bus starts one that does when asked. Asks the bus, not the service.
    bool isAvailable() const;
    // Sends the notification; false when the bus is not there. A notification
    // sent while the answer to the one before is still out follows once it
    // is in, so that it replaces that one.
    bool notify(const DesktopNotification &notification);
    // What the service says it can (GetCapabilities, asked once, before the
    // first notification goes out); empty until it has answered.
    const QStringList &capabilities() const { return m_capabilities; }
    // The id the service gave the notification shown now, 0 for none.
    uint currentId() const { return m_currentId; }

    // Servers may read the body as markup: &, < and > are written as entities.
    static QString escapeBody(const QString &text);

signals:
    // The service took a notification and gave it this id.
    void shown(uint id);
    // The user chose an action (its key) of the notification shown now.
    void actionInvoked(const QString &actionKey);
    // The notification shown now was closed (reason as the service says it).
    void closed(uint reason);

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void send(const DesktopNotification &notification);
    void answered(QDBusPendingCallWatcher *call);
    void capabilitiesAnswered(QDBusPendingCallWatcher *call);

    QDBusConnection m_bus;
    uint m_currentId = 0;
    bool m_waiting = false;
    QStringList m_capabilities;
    bool m_capabilitiesKnown = false;
    std::optional<DesktopNotification> m_next;
};

} // namespace kivo
