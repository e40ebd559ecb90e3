#pragma once

// Waiting in the IRC tests until WeeChat has joined the test channel.

#include "irc/weechatrelay.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QVariantMap>

namespace relaytest {

// Asks the relay (connecting it first when needed) until WeeChat lists
// `channel` among its channels; false after 15 s or when the relay fails.
inline bool waitUntilJoined(kivo::WeeChatRelay &relay, const QString &channel)
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (!relay.isConnected() && !relay.connectToClient())
            return false;
        const auto channels = relay.infolist(QStringLiteral("irc_channel"), QStringLiteral("0x0"),
                                             QStringLiteral("test"));
        if (!channels)
            return false;
        for (const QVariantMap &item : *channels) {
            if (item.value(QStringLiteral("name")).toString() == channel)
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace relaytest
