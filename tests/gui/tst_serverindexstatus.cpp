// The status bar's line while a server archive that grew large before its
// trigram index gets it (a real PostgreSQL server started on loopback).

#include "archive/archivestore.h"
#include "windows/searchindexstatus.h"

#include "../core/archive/archiveserverrig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kivo;
using namespace serverrig;

// Shows that the status line appears while an archive on a server gets its missing trigram index
// and goes again when the index is there. One server and one fresh database, held in m_rig, serve
// the whole run. The test makes an archive, takes its index away and fills it, then holds a
// transaction open so that the build started by the next open cannot finish before the line has
// been read.
class TestServerIndexStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void saysTheIndexIsBeingBuiltUntilItIs();

private:
    ServerRig m_rig;
};

void TestServerIndexStatus::initTestCase()
{
    if (!m_rig.start()) {
        // Where the rig gives a reason to skip, the test is skipped; a start that failed without
        // one counts as a failure.
        if (!m_rig.skipReason().isEmpty())
            QSKIP(qPrintable(m_rig.skipReason()));
        QFAIL(qPrintable(m_rig.error()));
    }
    QVERIFY2(m_rig.freshDatabase(), qPrintable(m_rig.error()));
}

void TestServerIndexStatus::cleanupTestCase()
{
    m_rig.stopAll();
}

void TestServerIndexStatus::saysTheIndexIsBeingBuiltUntilItIs()
{
    RawServer raw(m_rig.server(), m_rig.database());
    QString error;
    {
        ArchiveStore made;
        made.setSettings(m_rig.settings());
        QVERIFY2(made.open(&error), qPrintable(error));
    }
    QVERIFY(raw.run(QStringLiteral("drop index MELDUNGEN_MELDUNG_TRGM")));
    QVERIFY(raw.run(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                                   "select n, 'Meldung ' || n, 'heise.de/' || n, '0', 'n', current_date "
                                   "from generate_series(1, 8000) as n")));
    // A reading desktop's transaction holds the build back until it ends.
    RawServer reading(m_rig.server(), m_rig.database());
    QVERIFY(reading.run(QStringLiteral("begin isolation level repeatable read")));
    // Under repeatable read PostgreSQL takes the snapshot at the first query, not at begin, so
    // without this count the transaction would hold nothing back.
    QVERIFY(!reading.rows(QStringLiteral("select count(*) from MELDUNGEN")).isEmpty());

    ArchiveStore store;
    store.setSettings(m_rig.settings());
    SearchIndexStatus status(store);
    QSignalSpy finished(&store, &ArchiveStore::searchIndexFinished);
    QVERIFY2(store.open(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!status.isHidden(), 30000);
    QCOMPARE(status.text(), QStringLiteral("Suchindex wird aufgebaut"));

    QVERIFY(reading.run(QStringLiteral("commit")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
    QVERIFY(status.isHidden());
}

QTEST_MAIN(TestServerIndexStatus)

#include "tst_serverindexstatus.moc"
