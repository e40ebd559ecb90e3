/*
 * Answers from the override if one is set, otherwise from Qt's network information, whose backend
 * is loaded on the first call that needs it.
 */
#include "onlinecheck.h"

#include <QNetworkInformation>

namespace kivo {

namespace {
std::function<bool()> &overrideSlot()
{
    static std::function<bool()> answer;
    return answer;
}

bool backendLoaded()
{
    // A failed load is remembered too, so later calls do not try again.
    static const bool loaded = QNetworkInformation::instance()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded;
}
} // namespace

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
    overrideSlot() = std::move(answer);
}

} // namespace kivo
