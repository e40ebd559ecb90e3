// The trigram index for a server archive that grew large before it had one,
// on a real PostgreSQL server started by the test: made beside the tickers'
// storing, made anew after a build that was ended, and left alone by a user
// who may not make it. The search finds the same throughout.

#include "archive/archivereader.h"
#include "archive/archivestore.h"
#include "archive/searchterms.h"
#include "archiveserverrig.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace serverrig;

namespace {

// More rows than the schema makes the index for.
constexpr int OlderRows = 20000;

// Written in other letter case than the stored titles, with and without an umlaut. Of the
// generated rows "ärger 17" is meant for titles such as "Ärger 172" and "MELDUNG 123" for "Meldung
// 1235"; "neu" occurs only in headlines stored later, and "nirgends" in no title, so an empty
// result is compared too.
const QStringList SearchTexts{QStringLiteral("kernel"), QStringLiteral("ärger 17"), QStringLiteral("MELDUNG 123"),
                              QStringLiteral("neu"), QStringLiteral("nirgends")};

// Gives no row while the index does not exist, false once a concurrent build has entered it in the
// catalogue, and true when the build has finished. The name is in lower case because the server
// folds unquoted names.
const char IndexState[] = "select i.indisvalid from pg_index i join pg_class c on c.oid = i.indexrelid "
                          "where c.relname = 'meldungen_meldung_trgm'";

// One row with one column, the shape in which IndexState comes back. A missing index gives an
// empty list, so it never passes for valid(false).
QList<QVariantList> valid(bool isValid)
{
    return {{isValid}};
}

// The ids of the titles holding every term, in the grid's order.
QList<qint64> scanHits(RawServer &raw, const QStringList &terms)
{
    // The titles are filtered here and not by the server, so the expected hits do not depend on
    // any index or on the search's SQL.
    QList<qint64> hits;
    for (const QVariantList &row :
         raw.rows(QStringLiteral("select NEWSID, MELDUNG from MELDUNGEN order by DATUM desc, NEWSID desc"))) {
        if (titleMatches(row[1].toString(), terms))
            hits << row[0].toLongLong();
    }
    return hits;
}

// Whether the reader's search finds what a walk over every title finds.
bool searchEqualsScan(const ArchiveSettings &settings, RawServer &raw, QString *failure)
{
    // A new reader for each call, so the search starts from the state the index has now.
    ArchiveReader reader;
    if (!reader.open(settings, failure))
        return false;
    for (const QString &text : SearchTexts) {
        const QStringList terms = ParseSearchTerms(text);
        QList<qint64> hits;
        if (!reader.findTitles(
                terms, [&hits](qint64 id) { hits << id; }, nullptr, failure))
            return false;
        // Compares the lists in order: a missing, doubled or wrongly sorted id counts as a
        // difference, not just another number of hits.
        if (hits != scanHits(raw, terms)) {
            *failure = QStringLiteral("Andere Treffer für „%1“").arg(text);
            return false;
        }
    }
    return true;
}

// The second argument of the last signal, or an empty text if none came, so that it can be used in
// failure messages without a check first.
QString statusText(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(1).toString();
}

} // namespace

// The server is started once, while init() gives every test function and every data row a new
// database. A test can therefore count rows exactly and need not clean up after itself.
class TestArchiveServerIndex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void olderArchiveGetsTheIndexWhileOthersStore();
    void endedBuildIsMadeAnewAtTheNextOpen_data();
    void endedBuildIsMadeAnewAtTheNextOpen();
    void userWhoMayNotAddTheExtension();

private:
    // The schema as the ticker makes it, then OlderRows headlines without the index.
    bool makeOlderArchive(RawServer &raw);
    ServerRig m_rig;
};

void TestArchiveServerIndex::initTestCase()
{
    // A rig that gives a reason for skipping skips the whole test; any other failure to start
    // counts as an error.
    if (!m_rig.start()) {
        if (!m_rig.skipReason().isEmpty())
            QSKIP(qPrintable(m_rig.skipReason()));
        QFAIL(qPrintable(m_rig.error()));
    }
}

void TestArchiveServerIndex::init()
{
    QVERIFY2(m_rig.freshDatabase(), qPrintable(m_rig.error()));
}

void TestArchiveServerIndex::cleanupTestCase()
{
    m_rig.stopAll();
}

bool TestArchiveServerIndex::makeOlderArchive(RawServer &raw)
{
    {
        // The store lives only in this block, so it is closed before the index is dropped and the
        // rows go in behind its back.
        ArchiveStore store;
        store.setSettings(m_rig.settings());
        QString error;
        if (!store.open(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
    }
    // Works whether or not the open has made the index. The rows take the ids 1 to 20000: 3
    // becomes "Kernel 3", 4 "Ärger 4", 5 "Meldung 5". With n % 400 there are 400 days of 50 rows
    // each, so the id has to settle the order within a day. The last condition makes sure that the
    // index is really gone before a test relies on that.
    return raw.run(QStringLiteral("drop index if exists MELDUNGEN_MELDUNG_TRGM"))
           && raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                      "select n, case n % 3 when 0 then 'Kernel ' || n when 1 then 'Ärger ' || n "
                                      "else 'Meldung ' || n end, 'heise.de/' || n, '0', 'n', "
                                      "date '2020-01-01' + n % 400 from generate_series(1, ?) as n"),
                       {OlderRows})
           && raw.rows(QString::fromLatin1(IndexState)).isEmpty();
}

void TestArchiveServerIndex::olderArchiveGetsTheIndexWhileOthersStore()
{
    RawServer raw(m_rig.server(), m_rig.database());
    QVERIFY(makeOlderArchive(raw));
    // A reading desktop's open transaction: the build cannot end before it
    // does, and the others store meanwhile.
    RawServer reading(m_rig.server(), m_rig.database());
    QVERIFY(reading.run(QStringLiteral("begin isolation level repeatable read")));
    // Needed for more than the count: under repeatable read the snapshot is taken by the first
    // query, not by "begin". Without this query the transaction would hold nothing that the
    // concurrent build has to wait for.
    QCOMPARE(reading.rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{OlderRows}}));

    ArchiveStore ticker;
    ticker.setSettings(m_rig.settings());
    // Both spies are set up before open(), so that signals sent during the open are caught as
    // well.
    QSignalSpy progress(&ticker, &ArchiveStore::searchIndexProgress);
    QSignalSpy finished(&ticker, &ArchiveStore::searchIndexFinished);
    QString error;
    QVERIFY2(ticker.open(&error), qPrintable(error));
    QVERIFY(ticker.buildingSearchIndex());
    // Waits until the build has entered its index, still invalid. From here on the open snapshot
    // keeps it in that state, and the steps below cannot be overtaken by its end.
    QTRY_COMPARE_WITH_TIMEOUT(raw.rows(QString::fromLatin1(IndexState)), valid(false), 30000);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.first().at(0).toInt(), -1);

    // Another desktop, which would give up on a lock it waits for long.
    ArchiveSettings other = m_rig.settings();
    // Decoded, the server gets "-c lock_timeout=5000", that is five seconds. If opening or storing
    // had to wait for the build's lock, this desktop would get an error instead of merely being
    // slow.
    other.dataSource += QStringLiteral("?options=-c%20lock_timeout%3D5000");
    ArchiveStore desktop;
    desktop.setSettings(other);
    QSignalSpy desktopFinished(&desktop, &ArchiveStore::searchIndexFinished);
    QVERIFY2(desktop.open(&error), qPrintable(error));
    // It leaves the build to the first one and waits for the index.
    QVERIFY(desktop.buildingSearchIndex());
    // Exactly one session has an index statement, so the second store has not begun its own. The
    // query does not count itself, because its text begins with "select".
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                     "and query ilike 'create index%'")),
             (QList<QVariantList>{{1}}));
    int stored = 0;
    for (int batch = 0; batch < 4; ++batch) {
        // Both batches are open at the same time and filled in turn, so the two stores have to get
        // along when they hand out ids.
        desktop.beginBatch();
        ticker.beginBatch();
        for (int i = 0; i < 400; ++i) {
            desktop.ArchiveHeadline(QLatin1Char('h'), QStringLiteral("Neu vom Nachbarn %1-%2").arg(batch).arg(i),
                                    QStringLiteral("heise.de/n"));
            ticker.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Neu vom Ticker %1-%2").arg(batch).arg(i),
                                   QStringLiteral("golem.de/n"));
        }
        // Each batch goes in one statement at its end, the other desktop's first.
        const QString desktopFailure = desktop.endBatch();
        QVERIFY2(desktopFailure.isEmpty(), qPrintable(desktopFailure));
        const QString tickerFailure = ticker.endBatch();
        QVERIFY2(tickerFailure.isEmpty(), qPrintable(tickerFailure));
        // 400 headlines from each store; after four batches 3200 are added and the table holds
        // 23200.
        stored += 800;
        QString failure;
        QVERIFY2(searchEqualsScan(m_rig.settings(), raw, &failure), qPrintable(failure));
    }
    // Stored while the index was still being made.
    QCOMPARE(raw.rows(QString::fromLatin1(IndexState)), valid(false));
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{OlderRows + stored}}));

    // Ends the old snapshot, the last thing the build was waiting for. Only now can the finished
    // signals come.
    QVERIFY(reading.run(QStringLiteral("commit")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(!ticker.buildingSearchIndex());
    QTRY_COMPARE_WITH_TIMEOUT(desktopFinished.count(), 1, 30000);
    QCOMPARE(desktopFinished.first().at(0).toBool(), true);
    QCOMPARE(raw.rows(QString::fromLatin1(IndexState)), valid(true));
    // Count, distinct count and highest id are all 23200: with ids from 1 upwards, neither store
    // has used an id twice or left a gap.
    QCOMPARE(raw.rows(QStringLiteral("select count(*), count(distinct NEWSID), max(NEWSID) from MELDUNGEN")),
             (QList<QVariantList>{{OlderRows + stored, OlderRows + stored, OlderRows + stored}}));
    QString failure;
    QVERIFY2(searchEqualsScan(m_rig.settings(), raw, &failure), qPrintable(failure));
    // Holds for this session only. The planner now avoids a sequential scan wherever another plan
    // is possible, so the check asks whether the index can serve the pattern and not whether it
    // seems cheaper for this number of rows.
    QVERIFY(raw.run(QStringLiteral("set enable_seqscan = off")));
    const QList<QVariantList> plan = raw.rows(
        QStringLiteral("explain select NEWSID from MELDUNGEN where MELDUNG ~ '[kK]ernel'"));
    QVERIFY(!plan.isEmpty());
    QString planText;
    // The plan comes as one row per line; joined, it can be searched and shown whole on failure.
    for (const QVariantList &line : plan)
        planText += line.first().toString() + QLatin1Char('\n');
    QVERIFY2(planText.contains(QLatin1String("meldungen_meldung_trgm")), qPrintable(planText));
}

void TestArchiveServerIndex::endedBuildIsMadeAnewAtTheNextOpen_data()
{
    QTest::addColumn<bool>("serverEndsIt");
    QTest::newRow("the server process of the build is ended") << true;
    QTest::newRow("the ticker is closed during the build") << false;
}

void TestArchiveServerIndex::endedBuildIsMadeAnewAtTheNextOpen()
{
    QFETCH(bool, serverEndsIt);
    RawServer raw(m_rig.server(), m_rig.database());
    QVERIFY(makeOlderArchive(raw));
    RawServer reading(m_rig.server(), m_rig.database());
    QVERIFY(reading.run(QStringLiteral("begin isolation level repeatable read")));
    QVERIFY(!reading.rows(QStringLiteral("select count(*) from MELDUNGEN")).isEmpty());
    // The state matters because an idle session still shows its last statement. Only a build that
    // is really running is counted.
    const QString building = QStringLiteral("select pid from pg_stat_activity where datname = current_database() "
                                            "and query ilike 'create index concurrently%' and state = 'active'");
    {
        ArchiveStore ticker;
        ticker.setSettings(m_rig.settings());
        QSignalSpy finished(&ticker, &ArchiveStore::searchIndexFinished);
        QString error;
        QVERIFY2(ticker.open(&error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(raw.rows(building).size(), 1, 30000);
        if (serverEndsIt) {
            QVERIFY(raw.run(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                           "datname = current_database() and query ilike 'create index "
                                           "concurrently%'")));
            // The store has to notice the lost build by itself and report it once, as failed and
            // with a text naming the index.
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
            QCOMPARE(finished.first().at(0).toBool(), false);
            QVERIFY2(statusText(finished).contains(QStringLiteral("Suchindex")), qPrintable(statusText(finished)));
        }
        // Storing must work after the build was ended as well as during it. This row is the one
        // added to OlderRows in the count at the end.
        QVERIFY(ticker.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Kernel nach dem Ende"), QString()));
        // Closed here, while the build still waits for the reading desktop.
    }
    // The server may need a moment to end the statement after the client has gone, so the index
    // state is read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(raw.rows(building).isEmpty(), 30000);
    // The ended build's index is left invalid: the server uses it for no search.
    QCOMPARE(raw.rows(QString::fromLatin1(IndexState)), valid(false));
    QString failure;
    QVERIFY2(searchEqualsScan(m_rig.settings(), raw, &failure), qPrintable(failure));
    // Must come before the next open: the new build would otherwise wait for this snapshot too and
    // not finish in time.
    QVERIFY(reading.run(QStringLiteral("commit")));

    ArchiveStore next;
    next.setSettings(m_rig.settings());
    QSignalSpy finished(&next, &ArchiveStore::searchIndexFinished);
    QString error;
    QVERIFY2(next.open(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QVERIFY2(finished.first().at(0).toBool(), qPrintable(statusText(finished)));
    // The invalid index still had its name in the catalogue. An open that looked only for the name
    // would have taken it for finished and left it at false.
    QCOMPARE(raw.rows(QString::fromLatin1(IndexState)), valid(true));
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{OlderRows + 1}}));
    QVERIFY2(searchEqualsScan(m_rig.settings(), raw, &failure), qPrintable(failure));
}

void TestArchiveServerIndex::userWhoMayNotAddTheExtension()
{
    // The user owns the archive's tables but may not add to the database.
    RawServer raw(m_rig.server(), m_rig.database());
    // Roles belong to the whole server and not to one database, so a new database does not remove
    // them. The time keeps the name unique.
    const QString user = QStringLiteral("ohne_erweiterung_%1").arg(QDateTime::currentMSecsSinceEpoch());
    QString error;
    QVERIFY2(m_rig.server().createRole(user, Password, &error), qPrintable(error));
    // The right to create in the database can be enough to add an extension, so it is taken away.
    // The grant on the schema still lets the user make the tables.
    QVERIFY(raw.run(QStringLiteral("revoke create on database %1 from public").arg(m_rig.database())));
    QVERIFY(raw.run(QStringLiteral("grant usage, create on schema public to %1").arg(user)));
    ArchiveSettings settings = m_rig.settings();
    settings.dataSource = m_rig.server().uri(user, m_rig.database());
    {
        ArchiveStore first;
        first.setSettings(settings);
        // Has to be announced before the open. The test also fails if the message does not come.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Suchindex auf dem Server nicht")));
        QVERIFY2(first.open(&error), qPrintable(error));
        first.beginBatch();
        for (int i = 0; i < 6001; ++i)
            first.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Kernel %1 ohne Index").arg(i), QString());
        QVERIFY(first.endBatch().isEmpty());
    }
    // The administrator may look at the table.
    {
        const QString name = QStringLiteral("als-besitzer");
        {
            // The right is granted by the table's owner, hence a connection as that user. The
            // inner block ends the database and query objects first, because removeDatabase() may
            // only be called when none of them uses the connection any more.
            QSqlDatabase owner = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            owner.setHostName(m_rig.server().host());
            owner.setPort(m_rig.server().port());
            owner.setUserName(user);
            owner.setPassword(Password);
            owner.setDatabaseName(m_rig.database());
            QVERIFY(owner.open());
            QSqlQuery grant(owner);
            QVERIFY(grant.exec(QStringLiteral("grant select on MELDUNGEN to %1").arg(m_rig.server().user())));
            owner.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    ArchiveStore store;
    store.setSettings(settings);
    // Said once in the ticker's output; the search goes on without it.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Suchindex auf dem Server nicht angelegt: "
                                                                      ".*pg_trgm")));
    QVERIFY2(store.open(&error), qPrintable(error));
    // No build is left pending, so nobody waits for an index that will not come.
    QVERIFY(!store.buildingSearchIndex());
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Neuer Kernel"), QString()));
    QString failure;
    QVERIFY2(searchEqualsScan(settings, raw, &failure), qPrintable(failure));
    // The extension was not added by either open; the hits above were found without it.
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from pg_extension where extname = 'pg_trgm'")),
             (QList<QVariantList>{{0}}));
    // 6001 headlines from the first store and one from the second: the refused index has cost no
    // row.
    QCOMPARE(raw.rows(QStringLiteral("select count(*) from MELDUNGEN")), (QList<QVariantList>{{6002}}));
}

// Runs with an event loop, which the waiting checks need for the signals, but without a graphical
// display.
QTEST_GUILESS_MAIN(TestArchiveServerIndex)

#include "tst_archiveserverindex.moc"
