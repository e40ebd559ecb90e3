#pragma once

// A desktop's D-Bus side for the tests of the real program: a private
// session bus, the Xfce panel whose tray hosts status notifier items on it,
// a stand-in tray host, and a listener for an item's status.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <utility>

namespace dbustray {

// A private session bus, for the program and the test alone.
class SessionBus
{
public:
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForReadyRead(10000))
            return false;
        m_address = QString::fromLatin1(m_daemon.readLine().trimmed());
        return !m_address.isEmpty();
    }
    ~SessionBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// The Xfce panel on a session bus of its own: its tray is a D-Bus host of
// status notifier items. The test talks to that bus as "tray-host".
class XfcePanelTray
{
public:
    static inline const QString Watcher = QStringLiteral("org.kde.StatusNotifierWatcher");

    // Starts the bus and the panel on `display`: empty, or what failed.
    QString start(const QString &display)
    {
        if (!m_bus.start())
            return QStringLiteral("dbus-daemon startet nicht");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        env.insert(QStringLiteral("DISPLAY"), display);
        m_panel.setProcessEnvironment(env);
        m_panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_panel.start(QStringLiteral("xfce4-panel"), {});
        m_host = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("tray-host"));
        return m_host.isConnected() ? QString() : QStringLiteral("keine Verbindung zum Sitzungsbus");
    }
    ~XfcePanelTray()
    {
        m_panel.terminate();
        if (!m_panel.waitForFinished(5000)) {
            m_panel.kill();
            m_panel.waitForFinished();
        }
    }

    QDBusConnection &host() { return m_host; }
    bool hasWatcher() const { return m_host.interface()->isServiceRegistered(Watcher).value(); }

    // The environment in which the program, its data in `home`, finds this tray.
    QProcessEnvironment programEnvironment(const QString &home, const QString &display) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KIVOVORLIX_HOME"), home);
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // A property of an object on the bus; invalid when nothing answers.
    QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(service, path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << name;
        const QDBusMessage reply = m_host.call(get, QDBus::Block, 5000);
        return reply.arguments().isEmpty() ? QVariant()
                                           : qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    // The items in the tray, each as its service and object path.
    QList<std::pair<QString, QString>> items()
    {
        QList<std::pair<QString, QString>> found;
        const QStringList registered = property(Watcher, QStringLiteral("/StatusNotifierWatcher"), Watcher,
                                                QStringLiteral("RegisteredStatusNotifierItems"))
                                           .toStringList();
        for (const QString &item : registered) {
            const qsizetype slash = item.indexOf(QLatin1Char('/'));
            found.append({slash < 0 ? item : item.left(slash),
                          slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash)});
        }
        return found;
    }

private:
    SessionBus m_bus;
    QTemporaryDir m_config;
    QProcess m_panel;
    QDBusConnection m_host{QString()};
};

// The tray of a D-Bus desktop (KDE Plasma, GNOME with AppIndicator): it
// watches for status notifier items and hosts them. Items register with it;
// a click on an item's icon calls its Activate.
class TrayHost : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // An item names its service, or only its object path on the caller's connection.
        m_items << (service.startsWith(QLatin1Char('/')) ? message.service() + service : service);
        emit StatusNotifierItemRegistered(m_items.last());
    }
    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

// What a tray hears from an item: each status its signal NewStatus names.
class StatusListener : public QObject
{
    Q_OBJECT
public:
    QStringList statuses;
public slots:
    void newStatus(const QString &status) { statuses << status; }
};

} // namespace dbustray
