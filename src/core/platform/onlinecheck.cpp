#include "onlinecheck.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

namespace kivo {

namespace {
std::function<bool()> &overrideSlot()
{
    static std::function<bool()> answer;
    return answer;
}

bool backendLoaded()
{
    static const bool loaded = QNetworkInformation::instance()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded;
}
} // namespace

OnlineCheck::OnlineCheck(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("onlineCheck"));
    if (!backendLoaded())
        return;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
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
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void OnlineCheck::setOverride(std::function<bool()> answer)
{
    const bool before = IsOnline();
    overrideSlot() = std::move(answer);
    if (!before && IsOnline() && QCoreApplication::instance())
        emit watcher()->networkReturned();
}

OnlineCheck *OnlineCheck::watcher()
{
    static QPointer<OnlineCheck> one;
    if (!one)
        one = new OnlineCheck(QCoreApplication::instance());
    return one;
}

} // namespace kivo
