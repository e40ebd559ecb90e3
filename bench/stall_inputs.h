#pragma once

// The stall benchmark in two halves: the driver (stall_bench.cpp) starts this
// program again per input, and the ticker's side (stall_inputs.cpp) runs one
// input with the real windows and reports its figures on stdout.

#include <QByteArray>
#include <QString>

namespace stallbench {

inline constexpr int HugeFeedItems = 100000;
inline constexpr qint64 MillionRows = 1000000;
inline constexpr int KeyPresses = 20;
inline const QString ArticlePath = QStringLiteral("/newsticker/meldung/heise-golem-vergleich-4711.html");

// The ticker's side of one input: `--input <name> <folder> [runs]`.
int runInput(int argc, char *argv[]);

// A settings file of just under 1 MiB with about 100,000 keys; the interval
// (7) comes last in SETUP.
QByteArray hugeSettings(const QString &hostPort, int *keys);

} // namespace stallbench
