#pragma once

#include "archivesettings.h"

#include <QString>

#include <atomic>
#include <functional>

class QSqlDatabase;

namespace kivo {

// The trigram index of the titles on a server (MELDUNGEN_MELDUNG_TRGM, a GIN
// index of pg_trgm) for an archive that grew large before it had one. It is
// made with CREATE INDEX CONCURRENTLY on a connection of its own, which
// holds no lock that the tickers' storing waits for: they go on storing
// while it is made, and it waits only for their short transactions. Only
// one desktop makes it at a time (an advisory lock of the session); the
// others wait for it to be valid, and take over if that desktop ends. A
// build that failed or was ended leaves an invalid index, which the server
// does not use for any search; it is dropped and made anew.
namespace serverindex {

enum class State { Missing, Invalid, Valid };

// Rows up to which the index is made with the schema, in its transaction.
inline constexpr int SchemaRows = 5000;

// What the archive behind `db` needs: nothing (the index is valid, or it is
// made with the schema), a build, or nothing because this user may not
// make it (then `*refusal` says why, in German). False when it could not be asked.
enum class Need { Nothing, Build, Refused };
bool need(QSqlDatabase &db, Need *need, QString *refusal);

// The build, on the calling thread with a connection of its own to the
// server of `settings`: true once the index is valid. `backendPid` is set
// to the server process of the connection while it is open, so that the
// owner can cancel its statement (see cancel()); a set `stop` ends the
// build soon without a word, leaving the rest to the next start.
bool build(const ArchiveSettings &settings, const std::atomic<bool> &stop, std::atomic<int> &backendPid,
           const std::function<void(int)> &progress, QString *errorText);

// Asks the server to cancel what the build's connection is doing.
void cancel(QSqlDatabase &db, int backendPid);

} // namespace serverindex

} // namespace kivo
