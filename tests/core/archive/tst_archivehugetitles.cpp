// Titles of megabytes, as an older version, another program or a hostile
// shared server may have stored them: the archive view, the search and the
// copy read only their beginning, from the file and from the server alike.

#include "archive/archivereader.h"
#include "archive/archivestore.h"
#include "archiveserverrig.h"
#include "archivetestdb.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kivo;

namespace {

constexpr qint64 HugeTitleId = 1;
constexpr qint64 LargeTitleId = 2;
constexpr qint64 PlainTitleId = 3;

// 25 million characters: a word at the start, another at the end.
QString hugeTitle()
{
    return QStringLiteral("Anfangswort ") + QString(25'000'000 - 20, QLatin1Char('x')) + QStringLiteral(" Endwort");
}

// 1.2 MB of UTF-8 in 600,000 characters.
QString largeTitle()
{
    return QStringLiteral("Umlaute ") + QString(600'000, QChar(0x00E4));
}

struct Sink : ArchiveStore::RowSink
{
    QHash<qint64, QString> titles;
    void row(const ArchiveStore::RawRow &row) override { titles.insert(row.NEWSID, QString::fromUtf8(row.MELDUNG)); }
    // Compared first, so that a failure does not print megabytes.
    QHash<qint64, qsizetype> lengths() const
    {
        QHash<qint64, qsizetype> result;
        for (auto it = titles.cbegin(); it != titles.cend(); ++it)
            result.insert(it.key(), it.value().size());
        return result;
    }
};

} // namespace

class TestArchiveHugeTitles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readsOnlyTheStartOfATitle_data();
    void readsOnlyTheStartOfATitle();

private:
    // An archive of the kind, holding the three titles; its settings.
    bool prepare(const QString &kind, ArchiveSettings *settings);

    serverrig::ServerRig m_rig;
    bool m_haveServer = false;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveHugeTitles::initTestCase()
{
    m_haveServer = m_rig.start();
    if (!m_haveServer && m_rig.skipReason().isEmpty())
        QFAIL(qPrintable(m_rig.error()));
}

void TestArchiveHugeTitles::cleanupTestCase()
{
    m_rig.stopAll();
}

bool TestArchiveHugeTitles::prepare(const QString &kind, ArchiveSettings *settings)
{
    const QString insert = QStringLiteral(
        "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values (?, ?, 'x', '0', 'n', %1)");
    const QVariantList huge{HugeTitleId, hugeTitle()};
    const QVariantList large{LargeTitleId, largeTitle()};
    const QVariantList plain{PlainTitleId, QStringLiteral("Kurz und gut")};
    ArchiveStore store;
    if (kind == QLatin1String("file")) {
        m_dir = std::make_unique<QTemporaryDir>();
        *settings = archivetest::settingsFor(m_dir->filePath(QStringLiteral("archiv.sqlite")));
        store.setSettings(*settings);
        if (!store.open())
            return false;
        archivetest::RawDb raw(settings->databasePath());
        const QString row = insert.arg(QStringLiteral("'2025-01-01'"));
        return raw.exec(row, huge) && raw.exec(row, large) && raw.exec(row, plain);
    }
    if (!m_rig.freshDatabase())
        return false;
    *settings = m_rig.settings();
    store.setSettings(*settings);
    if (!store.open())
        return false;
    serverrig::RawServer raw(m_rig.server(), m_rig.database());
    const QString row = insert.arg(QStringLiteral("date '2025-01-01'"));
    return raw.exec(row, huge) && raw.exec(row, large) && raw.exec(row, plain);
}

void TestArchiveHugeTitles::readsOnlyTheStartOfATitle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("server") << QStringLiteral("server");
}

void TestArchiveHugeTitles::readsOnlyTheStartOfATitle()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("server") && !m_haveServer)
        QSKIP(qPrintable(m_rig.skipReason()));
    ArchiveSettings settings;
    QVERIFY2(prepare(kind, &settings), qPrintable(m_rig.error()));

    ArchiveReader reader;
    QString error;
    QVERIFY2(reader.open(settings, &error), qPrintable(error));
    const QHash<qint64, QString> expected{
        {HugeTitleId, hugeTitle().left(ArchiveReader::TitleCharacters)},
        {LargeTitleId, largeTitle().left(ArchiveReader::TitleCharacters)},
        {PlainTitleId, QStringLiteral("Kurz und gut")},
    };
    const QHash<qint64, qsizetype> lengths{{HugeTitleId, 1000}, {LargeTitleId, 1000}, {PlainTitleId, 12}};
    Sink all;
    QVERIFY2(reader.readAll(all, nullptr, &error), qPrintable(error));
    QCOMPARE(all.lengths(), lengths);
    QCOMPARE(all.titles, expected);
    Sink some;
    QVERIFY2(reader.readRows({LargeTitleId, HugeTitleId, PlainTitleId}, some, &error), qPrintable(error));
    QCOMPARE(some.lengths(), lengths);
    QCOMPARE(some.titles, expected);

    // The search looks at the same beginning.
    QList<qint64> hits;
    const auto hit = [&hits](qint64 id) { hits << id; };
    QVERIFY2(reader.findTitles({QStringLiteral("anfangswort")}, hit, nullptr, &error), qPrintable(error));
    QCOMPARE(hits, QList<qint64>{HugeTitleId});
    hits.clear();
    QVERIFY2(reader.findTitles({QStringLiteral("umlaute"), QStringLiteral("ää")}, hit, nullptr, &error),
             qPrintable(error));
    QCOMPARE(hits, QList<qint64>{LargeTitleId});
    hits.clear();
    QVERIFY2(reader.findTitles({QStringLiteral("endwort")}, hit, nullptr, &error), qPrintable(error));
    QCOMPARE(hits, QList<qint64>{});
}

QTEST_GUILESS_MAIN(TestArchiveHugeTitles)
#include "tst_archivehugetitles.moc"
