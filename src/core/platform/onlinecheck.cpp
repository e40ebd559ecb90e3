/*
 * Combines two sources, Qt's reachability backend and the list of network interfaces, into one
 * online answer and one signal of return. The static check consults the override first, then the
 * backend, and the interfaces only when the backend reports a disconnect. The signal comes from
 * the backend's change notice or from a timer that compares interface snapshots. A set override
 * silences both, so that only setOverride() itself reports a return then.
 */
#include "onlinecheck.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kivo {

namespace {
std::function<bool()> &overrideSlot()
{
    static std::function<bool()> answer;
    return answer;
}

bool backendLoaded()
{
    // The static is set on the first call, so a failed load is not tried again during the run.
    static const bool loaded = QNetworkInformation::instance()
                               || QNetworkInformation::loadBackendByFeatures(
                                   QNetworkInformation::Feature::Reachability);
    return loaded;
}
// How often the interfaces are looked at while the network is missing.
constexpr int InterfacePollMs = 5000;
} // namespace

OnlineCheck::OnlineCheck(QObject *parent)
    : QObject(parent)
    , m_poll(new QTimer(this))
{
    setObjectName(QStringLiteral("onlineCheck"));
    m_poll->setInterval(InterfacePollMs);
    connect(m_poll, &QTimer::timeout, this, &OnlineCheck::lookAtInterfaces);
    if (!backendLoaded())
        return;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                // Every change to a state other than Disconnected passes, so a step from Local to
                // Online signals too, without a disconnect before it.
                if (reachability != QNetworkInformation::Reachability::Disconnected && !overrideSlot())
                    emit networkReturned();
            });
}

bool OnlineCheck::IsOnline()
{
    if (overrideSlot())
        return overrideSlot()();
    if (!backendLoaded())
        return true;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || info->reachability() != QNetworkInformation::Reachability::Disconnected)
        return true;
    return !usableInterfaces().isEmpty();
}

QStringList OnlineCheck::usableInterfaces()
{
    QStringList usable;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        // An interface can be up without running, for example with its cable unplugged, so both
        // flags are required.
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress address = entry.ip();
            // Link-local addresses such as 169.254.x.x are self-assigned without a router and
            // prove no connection.
            if (!address.isLoopback() && !address.isLinkLocal())
                usable << interface.name() + QLatin1Char(' ') + address.toString();
        }
    }
    usable.sort();
    return usable;
}

void OnlineCheck::watchForReturn()
{
    // Returning early keeps the first snapshot and the timer's current countdown when the call is
    // repeated.
    if (m_poll->isActive())
        return;
    m_interfaces = usableInterfaces();
    m_poll->start();
}

void OnlineCheck::stopWatching()
{
    m_poll->stop();
}

bool OnlineCheck::isWatching() const
{
    return m_poll->isActive();
}

void OnlineCheck::lookAtInterfaces()
{
    // A new address is a network that may well lead somewhere; one that went
    // away is nothing to act on.
    QStringList now = usableInterfaces();
    const bool gained = std::any_of(now.cbegin(), now.cend(),
                                    [this](const QString &entry) { return !m_interfaces.contains(entry); });
    m_interfaces = std::move(now);
    if (gained && !overrideSlot())
        emit networkReturned();
}

void OnlineCheck::setOverride(std::function<bool()> answer)
{
    // Must be taken before the slot changes, because it is the old answer that decides whether
    // this is a return.
    const bool before = IsOnline();
    overrideSlot() = std::move(answer);
    if (!before && IsOnline() && QCoreApplication::instance())
        emit watcher()->networkReturned();
}

OnlineCheck *OnlineCheck::watcher()
{
    static QPointer<OnlineCheck> one;
    // The application owns the object and deletes it; the QPointer then turns null instead of
    // dangling.
    if (!one)
        one = new OnlineCheck(QCoreApplication::instance());
    return one;
}

} // namespace kivo
