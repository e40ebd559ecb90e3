// The archive view's and the search's reads on a PostgreSQL server that was
// restarted since the reader connected: the first read after the restart
// connects again and succeeds.

#include "archive/archivereader.h"
#include "archive/archivestore.h"
#include "archiveserverrig.h"

#include <QtTest>

using namespace kivo;
using namespace serverrig;

namespace {

// The row-based reads deliver through this sink, one call of row() per archive row. Titles are
// kept in the order of delivery, which is what the expected lists check.
struct Sink : ArchiveStore::RowSink
{
    QStringList titles;
    void row(const ArchiveStore::RawRow &row) override { titles << QString::fromUtf8(row.MELDUNG); }
};

// What one read of the archive window gives, as titles or ids.
bool read(ArchiveReader &reader, const QString &kind, QStringList *result, QString *error)
{
    // Each kind fills either the sink or the id list and leaves the other empty, so appending the
    // ids to the titles below never mixes the two.
    Sink sink;
    QList<qint64> ids;
    const auto id = [&ids](qint64 value) { ids << value; };
    bool ok = false;
    if (kind == QLatin1String("all rows"))
        ok = reader.readAll(sink, nullptr, error);
    else if (kind == QLatin1String("order"))
        ok = reader.readOrder(id, nullptr, error);
    else if (kind == QLatin1String("rows"))
        ok = reader.readRows({3, 1}, sink, error);
    else
        ok = reader.findTitles({QStringLiteral("meldung")}, id, nullptr, error);
    *result = sink.titles;
    // Ids become decimal text so that one QStringList column can hold the expectation for every
    // kind: ids 3, 2, 1 arrive as "3", "2", "1".
    for (const qint64 value : std::as_const(ids))
        *result << QString::number(value);
    // The result is written even if the read failed, so callers check the return value before they
    // compare it.
    return ok;
}

} // namespace

class TestArchiveServerRestart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void readAfterARestartSucceeds_data();
    void readAfterARestartSucceeds();

private:
    ServerRig m_rig;
};

void TestArchiveServerRestart::initTestCase()
{
    // A skip reason means the server can't be run here. Without one the failed start is an error.
    // Either way no test function runs after it.
    if (!m_rig.start()) {
        if (!m_rig.skipReason().isEmpty())
            QSKIP(qPrintable(m_rig.skipReason()));
        QFAIL(qPrintable(m_rig.error()));
    }
}

void TestArchiveServerRestart::init()
{
    // Runs before each data row, so the three headlines get the ids 1 to 3 again, which the
    // expected lists count on.
    QVERIFY2(m_rig.freshDatabase(), qPrintable(m_rig.error()));
}

void TestArchiveServerRestart::cleanupTestCase()
{
    m_rig.stopAll();
}

void TestArchiveServerRestart::readAfterARestartSucceeds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("archive view, all rows")
        << QStringLiteral("all rows")
        << QStringList{QStringLiteral("Meldung 3"), QStringLiteral("Meldung 2"), QStringLiteral("Meldung 1")};
    // The headlines are written one after the other, so newest first means descending ids.
    QTest::newRow("archive view, order") << QStringLiteral("order")
                                         << QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")};
    // read() asks for the ids 3 and 1 here, so "Meldung 2" must be missing.
    QTest::newRow("archive view, rows") << QStringLiteral("rows")
                                        << QStringList{QStringLiteral("Meldung 3"), QStringLiteral("Meldung 1")};
    // This kind has no branch of its own in read() and falls through to findTitles. The term there
    // is "meldung" in lower case, and titles beginning with "Meldung" must still match.
    QTest::newRow("search") << QStringLiteral("search")
                            << QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")};
}

void TestArchiveServerRestart::readAfterARestartSucceeds()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    {
        // The writing store lives in its own block, so it is gone before the reader opens and
        // takes no part in the restart.
        ArchiveStore store;
        store.setSettings(m_rig.settings());
        QString error;
        QVERIFY2(store.open(&error), qPrintable(error));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Meldung %1").arg(i), QStringLiteral("x")));
    }
    ArchiveReader reader;
    QString error;
    QVERIFY2(reader.open(m_rig.settings(), &error), qPrintable(error));
    QStringList result;
    // The same read before the restart makes sure that the reader's connection has been in use and
    // that the expected list is right, so a later difference comes from the restart.
    QVERIFY2(read(reader, kind, &result, &error), qPrintable(error));
    QCOMPARE(result, expected);

    m_rig.server().stop();
    QVERIFY2(m_rig.server().restart(&error), qPrintable(error));
    // As the window's worker does before each read.
    QVERIFY2(reader.open(m_rig.settings(), &error), qPrintable(error));
    QVERIFY2(read(reader, kind, &result, &error), qPrintable(error));
    // read() assigns the result afresh, so nothing of the first read can make this comparison
    // pass.
    QCOMPARE(result, expected);
}

QTEST_GUILESS_MAIN(TestArchiveServerRestart)
#include "tst_archiveserverrestart.moc"
