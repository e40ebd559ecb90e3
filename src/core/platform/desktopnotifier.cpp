/*
 * Shows notifications through the desktop's D-Bus service, one call at a time and without waiting
 * for the replies. The first notification triggers a query for the service's capabilities, which
 * decide whether action buttons are sent or replaced by text. Whatever arrives while a call is
 * pending is kept in m_next and sent when the reply comes. m_currentId holds the id of the
 * notification last shown; it lets a new one replace it and picks out the signals that concern it.
 */
#include "desktopnotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace kivo {

// Bus name and interface are spelled alike but are separate arguments of each D-Bus call.
const QString DesktopNotifier::Service = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotifier::Path = QStringLiteral("/org/freedesktop/Notifications");
const QString DesktopNotifier::Interface = QStringLiteral("org.freedesktop.Notifications");

DesktopNotifier::DesktopNotifier(QObject *parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // The bus only takes the old-style connect; the signals come from
    // whichever program holds the name, also one that starts later.
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    // The SLOT() text is resolved at run time: after renaming a slot or changing its parameters
    // this still compiles, but no signal arrives.
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier()
{
    if (!m_bus.isConnected())
        return;
    // The arguments must repeat those of the connect calls, since QtDBus finds the connection by
    // them.
    m_bus.disconnect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
    m_bus.disconnect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
}

bool DesktopNotifier::isAvailable() const
{
    if (!m_bus.isConnected())
        return false;
    // This is the bus daemon itself, not the notification service. The questions below wait for
    // its replies.
    const QDBusConnectionInterface *daemon = m_bus.interface();
    if (!daemon)
        return false;
    // Some desktops start their service with the first notification.
    return daemon->isServiceRegistered(Service).value() || daemon->activatableServiceNames().value().contains(Service);
}

// Works in a single pass, so the ampersand of an inserted entity is not escaped again.
QString DesktopNotifier::escapeBody(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// True means accepted, not shown. Only the latest waiting notification is kept: if B and then C
// arrive while A is pending, B is dropped and C follows A.
bool DesktopNotifier::notify(const DesktopNotification &notification)
{
    if (!m_bus.isConnected())
        return false;
    if (m_waiting) {
        m_next = notification;
        return true;
    }
    if (!m_capabilitiesKnown) {
        // Once, before the first notification, which follows the answer.
        m_waiting = true;
        m_next = notification;
        const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                                QStringLiteral("GetCapabilities"));
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::capabilitiesAnswered);
        return true;
    }
    send(notification);
    return true;
}

void DesktopNotifier::capabilitiesAnswered(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    m_waiting = false;
    // Set even when the query failed, so it is made only once per object.
    m_capabilitiesKnown = true;
    const QDBusPendingReply<QStringList> reply = *call;
    // A service that cannot say what it can is taken to show text alone.
    if (reply.isValid())
        m_capabilities = reply.value();
    if (m_next) {
        // Taken out before sending, so that m_next is free for a notification arriving during the
        // new call.
        const DesktopNotification next = std::move(*m_next);
        m_next.reset();
        send(next);
    }
}

void DesktopNotifier::send(const DesktopNotification &notification)
{
    const bool actions = m_capabilities.contains(QLatin1String("actions"));
    QString body = notification.body;
    // Only the added text is escaped here; notification.body goes out as given.
    if (!actions && !notification.withoutActions.isEmpty())
        body += (body.isEmpty() ? QString() : QStringLiteral("\n")) + escapeBody(notification.withoutActions);
    QVariantMap hints;
    if (!notification.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), notification.desktopEntry);
    // The urgency hint has to be a byte on the bus, and a plain int would be sent as a 32-bit
    // number. Values outside 0 to 2 are clamped, so 5 becomes 2.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(qBound(0, notification.urgency, 2))));
    if (notification.suppressSound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Order and types must match the signature of Notify. An id of 0 asks for a new notification,
    // any other replaces that one; the final -1 leaves the display time to the service.
    call << notification.appName << m_currentId << notification.appIcon << notification.summary << body
         << (actions ? notification.actions : QStringList()) << hints << qint32(-1);
    m_waiting = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::answered);
}

void DesktopNotifier::answered(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    m_waiting = false;
    const QDBusPendingReply<uint> reply = *call;
    // On failure m_currentId keeps its value, so the next call still refers to the earlier
    // notification.
    if (reply.isValid() && reply.value() != 0) {
        m_currentId = reply.value();
        emit shown(m_currentId);
    } else {
        qWarning("Desktop notification not shown: %s", qPrintable(reply.error().message()));
    }
    // Sent with the id just received, so the waiting notification replaces the one now on screen.
    if (m_next) {
        const DesktopNotification next = std::move(*m_next);
        m_next.reset();
        send(next);
    }
}

// The service's signals also cover notifications of other programs, so only the current id is
// passed on.
void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    if (id != 0 && id == m_currentId)
        emit actionInvoked(actionKey);
}

void DesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    if (id == 0 || id != m_currentId)
        return;
    // Reset before the signal, so a receiver that calls notify() at once gets a new notification
    // instead of replacing a closed one.
    m_currentId = 0;
    emit closed(reason);
}

} // namespace kivo
