#pragma once

#include <functional>

namespace kivo {

// The "is there a connection" test asked before every trip to the network.
// Only a backend that positively reports no network makes it false: no
// backend, an unknown state or a local-only network count as online, since
// the feed hosts may well live in the local network.
class OnlineCheck
{
public:
    static bool IsOnline();
    // Tests replace the answer; an empty function restores the real check.
    static void setOverride(std::function<bool()> answer);
};

} // namespace kivo
