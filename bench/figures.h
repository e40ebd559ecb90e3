#pragma once

// Output helpers shared by the benchmarks: medians and goal lines.

#include <QString>
#include <QTextStream>

#include <algorithm>
#include <optional>
#include <vector>

inline QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

inline QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

inline double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds.empty() ? 0.0 : nanoseconds[nanoseconds.size() / 2] / 1e6;
}

// "<what>: ours 45.1 ms, peer 431.0 ms, ratio 0.105 (goal <= 0.25) OK"
inline QString goalLine(const QString &what, double oursMs, std::optional<double> peerMs, double goalRatio)
{
    QString line = what + QStringLiteral(": ours ") + QString::number(oursMs, 'f', 1) + QStringLiteral(" ms");
    if (!peerMs)
        return line + QStringLiteral(", no peer");
    const double ratio = oursMs / *peerMs;
    return line + QStringLiteral(", newsboat %1 ms, ratio %2 (goal <= %3) %4")
                      .arg(QString::number(*peerMs, 'f', 1), QString::number(ratio, 'f', 3),
                           QString::number(goalRatio, 'f', 2),
                           ratio <= goalRatio ? QStringLiteral("OK") : QStringLiteral("MISSED"));
}

// "<what>: 11.6 ms (goal < 20 ms) OK"
inline QString limitLine(const QString &what, double value, double limit, const QString &unit, int precision = 1)
{
    return what + QStringLiteral(": %1 %2 (goal < %3 %2) %4")
                      .arg(QString::number(value, 'f', precision), unit, QString::number(limit),
                           value < limit ? QStringLiteral("OK") : QStringLiteral("MISSED"));
}
