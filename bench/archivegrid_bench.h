#pragma once

// The archive view and the search at a large archive, in two halves: the
// driver (archivegrid_bench.cpp) fills the archive once and starts this
// program again per run, and the ticker's side (archivegrid_run.cpp) runs the
// real windows offscreen on a copy of it and reports its figures on stdout as
// "FIG <key> <value>" lines.

#include <QByteArray>
#include <QString>

namespace gridbench {

inline constexpr double FirstScreenGoalMs = 150;
inline constexpr double LastHitGoalMs = 500;
// The one-word search to its last hit against SQLite's trigram query alone.
inline constexpr double TrigramRatioGoal = 3;
inline constexpr double MemoryGoalMB = 120;

// Items per loopback feed: the headline list holds six times as many.
inline constexpr int FeedItems = 20;

// The one-word search: the subject of every sixteenth benchmark title
// ("Mozilla" in benchdata::Subjects), in no other subject, verb or object.
inline const QString SearchWord = QStringLiteral("mozilla");

// The goal for opening the archive view from a server: until its first
// screen is shown and the whole order is read.
inline constexpr double ServerOpenGoalMs = 1000;

// The ticker's side of one run: `--run <folder> <filled archive> <rows>`, or
// `--run-server <folder> <URI of the filled archive> <rows>`.
int runOnce(int argc, char *argv[]);

} // namespace gridbench
