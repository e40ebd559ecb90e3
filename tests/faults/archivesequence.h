#pragma once

// The headlines the archiving child process stores, refresh after refresh,
// and how the test recognises them afterwards.

#include <QChar>
#include <QString>

namespace faults {

constexpr int HeadlinesPerRefresh = 40;

inline QString sequenceTitle(int refresh, int item)
{
    // An apostrophe (stored as ´) and umlauts, as in real titles.
    return QStringLiteral("Meldung %1.%2: Kernel's Zukunft für Übersetzer").arg(refresh).arg(item);
}

inline QString sequenceLink(int refresh, int item)
{
    return QStringLiteral("www.heise.de/newsticker/meldung/%1-%2.html").arg(refresh).arg(item);
}

inline QChar sequenceLetter(int item)
{
    return QLatin1String("nsmgpc").at(item % 6);
}

} // namespace faults
