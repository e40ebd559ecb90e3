#include "accessibilitybus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariant>

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/private/dbusconnection_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>
#endif

namespace kivo {

namespace {

const QString BusService = QStringLiteral("org.a11y.Bus");
const QString BusPath = QStringLiteral("/org/a11y/bus");
const QString StatusInterface = QStringLiteral("org.a11y.Status");

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
// The bridge keeps the object that holds its bus connection to itself. An
// explicit instantiation may name a private member; through it the bridge's
// connection object is reached, whose own slots then do the connecting.
using ConnectionMember = DBusConnection *QSpiAccessibleBridge::*;
ConnectionMember bridgeConnectionMember();
template<ConnectionMember Member> struct BridgeConnection
{
    friend ConnectionMember bridgeConnectionMember() { return Member; }
};
template struct BridgeConnection<&QSpiAccessibleBridge::dbusConnection>;

QObject *bridgeConnection(QSpiAccessibleBridge *bridge)
{
    return bridge->*bridgeConnectionMember();
}

// The AT-SPI bridge of the platforms that have one. Elsewhere (offscreen,
// minimal) Qt stands a plain object in its place, which is no bridge.
QSpiAccessibleBridge *atSpiBridge()
{
    const QString platform = QGuiApplication::platformName();
    if (!platform.startsWith(QLatin1String("xcb")) && !platform.startsWith(QLatin1String("wayland")))
        return nullptr;
    return QSpiAccessibleBridge::instance();
}
#endif

} // namespace

void AccessibilityBus::followLateSwitchOn()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<AccessibilityBus *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new AccessibilityBus(app);
#endif
}

AccessibilityBus::AccessibilityBus(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("accessibilityBus"));
    // Bound to the launcher's name: followed also when it comes up later.
    // D-Bus signals connect by their signature only.
    QDBusConnection::sessionBus().connect(BusService, BusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                          QStringLiteral("PropertiesChanged"), this,
                                          SLOT(statusChanged(QString, QVariantMap, QStringList)));
}

void AccessibilityBus::statusChanged(const QString &interfaceName, const QVariantMap &changed,
                                     const QStringList &invalidated)
{
    Q_UNUSED(invalidated)
    if (interfaceName != StatusInterface)
        return;
    if (changed.value(QStringLiteral("IsEnabled")).toBool()
        || changed.value(QStringLiteral("ScreenReaderEnabled")).toBool())
        comeOnTheBus();
}

void AccessibilityBus::comeOnTheBus()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    QSpiAccessibleBridge *bridge = atSpiBridge();
    if (!bridge || m_asking)
        return;
    if (bridge->dBusConnection().isConnected()) {
        // Connected, but switched off at the start: only the switch is missing.
        if (!bridge->isActive())
            bridge->enabledChanged(true);
        return;
    }
    // The bus's address, as the bridge asks for it: without waiting.
    m_asking = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(BusService, BusPath, BusService,
                                                            QStringLiteral("GetAddress"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QString> address = *call;
        QSpiAccessibleBridge *bridge = atSpiBridge();
        if (address.isError() || address.value().isEmpty() || !bridge)
            return;
        if (!bridge->dBusConnection().isConnected()) {
            QMetaObject::invokeMethod(bridgeConnection(bridge), "connectA11yBus", Qt::DirectConnection,
                                      Q_ARG(QString, address.value()));
        }
        if (bridge->dBusConnection().isConnected() && !bridge->isActive())
            bridge->enabledChanged(true);
    });
#endif
}

} // namespace kivo
