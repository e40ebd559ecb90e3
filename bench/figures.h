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

// The middle value; the mean of the two middle ones for an even count.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Ours against a peer, measured in rounds that ran both back to back: the
// median of the per-round ratios ours/peer beside the goal, with the lowest
// and highest ratio and `detail` (e.g. the medians of both in ms).
// "<what>: 0.31x newsboat (min 0.28, max 0.35, 9 rounds; <detail>; goal <= 0.25) MISSED"
inline QString ratioLine(const QString &what, const std::vector<double> &ratios, const QString &peer, double goalRatio,
                         const QString &detail = QString())
{
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const double ratio = median(ratios);
    return what
           + QStringLiteral(": %1x %2 (min %3, max %4, %5 rounds; %6goal <= %7) %8")
                 .arg(QString::number(ratio, 'f', 2), peer, QString::number(*low, 'f', 2),
                      QString::number(*high, 'f', 2), QString::number(ratios.size()),
                      detail.isEmpty() ? QString() : detail + QStringLiteral("; "), QString::number(goalRatio, 'f', 2),
                      ratio <= goalRatio ? QStringLiteral("OK") : QStringLiteral("MISSED"));
}

// "<what>: 11.6 ms (goal < 20 ms) OK"
inline QString limitLine(const QString &what, double value, double limit, const QString &unit, int precision = 1)
{
    return what
           + QStringLiteral(": %1 %2 (goal < %3 %2) %4")
                 .arg(QString::number(value, 'f', precision), unit, QString::number(limit),
                      value < limit ? QStringLiteral("OK") : QStringLiteral("MISSED"));
}
