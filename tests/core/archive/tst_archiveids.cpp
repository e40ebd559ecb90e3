// The ids the archive gives its headlines: consecutive across transactions
// and single calls, without gaps after a refused title, continuing after rows
// another connection wrote, and unique when two stores archive at once.
#include "archive/archivestore.h"
#include "archivetestdb.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace kivo;
using namespace archivetest;

namespace {

// One step of a script run against the store and, behind its back, a
// second connection to the file.
struct Step
{
    enum Kind { Begin, End, Headline, Other };
    Kind kind;
    // Headline: the title (link "x/<title>", letter 'n'; a null title has a
    // null link and letter); Other: the statement; End: the status expected.
    QString text;
    bool inserted = false;
};

Step begin()
{
    return {Step::Begin, QString()};
}
Step end(const QString &status = QString())
{
    return {Step::End, status};
}
// A headline expected to go in.
Step added(const QString &title)
{
    return {Step::Headline, title, true};
}
// A headline expected not to go in (known, refused or failed).
Step skipped(const QString &title)
{
    return {Step::Headline, title, false};
}
Step other(const QString &statement)
{
    return {Step::Other, statement};
}

struct IdTitle
{
    int id;
    QString title;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(QList<IdTitle>)

class TestArchiveIds : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void idsFollowOnAcrossTransactions_data();
    void idsFollowOnAcrossTransactions();
    void twoStoresArchiveAtOnce();

private:
    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArchiveIds::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The store prints nothing: no Qt warning, and so never a password.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestArchiveIds::cleanup()
{
    m_dir.reset();
}

void TestArchiveIds::idsFollowOnAcrossTransactions_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<IdTitle>>("rows"); // every row afterwards, by id

    const QString a = QStringLiteral("Erste"), b = QStringLiteral("Zweite"), c = QStringLiteral("Dritte"),
                  d = QStringLiteral("Vierte");
    const QString foreign = QStringLiteral("Fremd");
    const auto foreignRow = [&foreign](int id) {
        return other(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, GELESEN, DATUM) values (%1, '%2', '0', "
                                    "'2024-05-06')")
                         .arg(id)
                         .arg(foreign));
    };
    // The archive refuses two titles: one statement, or the whole transaction.
    const QString refused = QStringLiteral("Abgelehnt"), rolledBack = QStringLiteral("Zurückgerollt");

    QTest::newRow("two batches") << QList<Step>{begin(), added(a), added(b), end(), begin(), added(c), added(d), end()}
                                 << QList<IdTitle>{{1, a}, {2, b}, {3, c}, {4, d}};
    QTest::newRow("batch, headlines alone, batch")
        << QList<Step>{begin(), added(a), end(), added(b), skipped(a), added(c), begin(), skipped(c), added(d), end()}
        << QList<IdTitle>{{1, a}, {2, b}, {3, c}, {4, d}};
    QTest::newRow("one title twice in a batch")
        << QList<Step>{begin(), added(a), skipped(a), added(b), skipped(b), skipped(a), added(c), end()}
        << QList<IdTitle>{{1, a}, {2, b}, {3, c}};
    QTest::newRow("apostrophes spelt both ways in a batch")
        << QList<Step>{begin(), added(QStringLiteral("Apple's Zukunft")), skipped(QStringLiteral("Apple´s Zukunft")),
                       added(a), end()}
        << QList<IdTitle>{{1, QStringLiteral("Apple´s Zukunft")}, {2, a}};
    QTest::newRow("empty title once") << QList<Step>{begin(), added(QString()),  skipped(QStringLiteral("")), added(a),
                                                     end(),   skipped(QString())}
                                      << QList<IdTitle>{{1, QStringLiteral("")}, {2, a}};
    QTest::newRow("refused headline in a batch leaves no gap") << QList<Step>{begin(),
                                                                              added(a),
                                                                              skipped(refused),
                                                                              added(b),
                                                                              skipped(refused),
                                                                              added(c),
                                                                              end(QStringLiteral("Archiv: nein"))}
                                                               << QList<IdTitle>{{1, a}, {2, b}, {3, c}};
    QTest::newRow("refused headline alone leaves no gap")
        << QList<Step>{added(a), skipped(refused), added(b)} << QList<IdTitle>{{1, a}, {2, b}};
    QTest::newRow("another program writes between batches")
        << QList<Step>{begin(), added(a), end(), foreignRow(10), begin(), skipped(foreign), added(b), added(c), end()}
        << QList<IdTitle>{{1, a}, {10, foreign}, {11, b}, {12, c}};
    QTest::newRow("another program writes between headlines alone")
        << QList<Step>{added(a), foreignRow(5), added(b), begin(), added(c), end()}
        << QList<IdTitle>{{1, a}, {5, foreign}, {6, b}, {7, c}};
    // The batch's transaction is gone with its first headline; the others
    // commit alone, and another program may write in between.
    QTest::newRow("batch taken back by the archive") << QList<Step>{begin(),
                                                                    added(a),
                                                                    skipped(rolledBack),
                                                                    foreignRow(7),
                                                                    added(b),
                                                                    added(c),
                                                                    end(QStringLiteral("Archiv: zurück"))}
                                                     << QList<IdTitle>{{7, foreign}, {8, b}, {9, c}};
}

void TestArchiveIds::idsFollowOnAcrossTransactions()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<IdTitle>, rows);

    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    RawDb raw(dbPath());
    QVERIFY(raw.exec(QStringLiteral("create trigger refuse before insert on MELDUNGEN when NEW.MELDUNG = 'Abgelehnt' "
                                    "begin select raise(abort, 'nein'); end")));
    QVERIFY(raw.exec(QStringLiteral("create trigger takeBack before insert on MELDUNGEN when NEW.MELDUNG = "
                                    "'Zurückgerollt' begin select raise(rollback, 'zurück'); end")));

    const QString dayBefore = today();
    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        const QString where = QStringLiteral("step %1").arg(i);
        switch (step.kind) {
        case Step::Begin:
            store.beginBatch();
            break;
        case Step::End:
            QCOMPARE(store.endBatch(), step.text);
            break;
        case Step::Headline: {
            const bool null = step.text.isNull();
            const bool inserted = store.ArchiveHeadline(null ? QChar() : QLatin1Char('n'), step.text,
                                                        null ? QString() : QStringLiteral("x/") + step.text);
            QVERIFY2(inserted == step.inserted, qPrintable(where));
            break;
        }
        case Step::Other:
            QVERIFY2(raw.exec(step.text, {}, &error), qPrintable(where + QLatin1Char(' ') + error));
            break;
        }
    }
    const QString dayAfter = today();

    const auto stored = raw.rows(QStringLiteral("select NEWSID, MELDUNG from MELDUNGEN order by NEWSID"));
    QStringList got, expected;
    for (const QVariantList &row : stored)
        got << row[0].toString() + QLatin1Char(' ') + row[1].toString();
    for (const IdTitle &row : rows)
        expected << QString::number(row.id) + QLatin1Char(' ') + row.title;
    QCOMPARE(got, expected);

    // The store's rows: unread, dated the day of their batch, every field
    // text (a null title, link or letter as an empty one), the link that
    // came with the title (the first spelling, with apostrophes).
    const auto own = raw.rows(
        QStringLiteral("select MELDUNG, LINK, TYP, GELESEN, DATUM, typeof(MELDUNG) || typeof(LINK) "
                       "|| typeof(TYP) || typeof(GELESEN) || typeof(DATUM) from MELDUNGEN "
                       "where MELDUNG <> 'Fremd'"));
    for (const QVariantList &row : own) {
        const QString title = row[0].toString();
        QString link = title;
        link.replace(QChar(0x00B4), QLatin1Char('\''));
        QCOMPARE(row[1].toString(), title.isEmpty() ? QString() : QStringLiteral("x/") + link);
        QCOMPARE(row[2].toString(), title.isEmpty() ? QString() : QStringLiteral("n"));
        QCOMPARE(row[3].toString(), QStringLiteral("0"));
        QVERIFY2(row[4].toString() == dayBefore || row[4].toString() == dayAfter, qPrintable(row[4].toString()));
        QCOMPARE(row[5].toString(), QStringLiteral("texttexttexttexttext"));
    }
}

void TestArchiveIds::twoStoresArchiveAtOnce()
{
    // Two programs on one file, each refresh after refresh with mostly the
    // same titles, in batches and alone: every title once, ids 1, 2, 3, ...
    {
        ArchiveStore maker;
        maker.setSettings(settingsFor(dbPath()));
        QVERIFY(maker.open());
    }
    constexpr int Rounds = 40, Shared = 12;
    const QString path = dbPath();
    // The two start each round together, so that each finds rows of the
    // other's last round that it has not written itself.
    std::mutex mutex;
    std::condition_variable roundOver;
    int arrived = 0, round = 0;
    const auto nextRound = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        const int current = round;
        if (++arrived == 2) {
            arrived = 0;
            ++round;
            roundOver.notify_all();
        } else {
            roundOver.wait(lock, [&] { return round != current; });
        }
    };
    const auto archiver = [&](int self, int *inserted, QString *failure) {
        ArchiveStore store;
        store.setSettings(settingsFor(path));
        const bool opened = store.open(failure);
        for (int round = 0; round < Rounds; ++round) {
            nextRound();
            if (!opened)
                continue;
            const bool batch = round % 3 != self;
            if (batch)
                store.beginBatch();
            for (int k = 0; k < Shared; ++k) {
                // The two go through the shared titles in opposite orders.
                const int item = self == 0 ? k : Shared - 1 - k;
                *inserted += store.ArchiveHeadline(QLatin1Char('n'),
                                                   QStringLiteral("Gemeinsam %1.%2").arg(round).arg(item),
                                                   QStringLiteral("x/%1").arg(self));
                *inserted += store.ArchiveHeadline(QLatin1Char('g'),
                                                   QStringLiteral("Eigene %1 %2.%3").arg(self).arg(round).arg(k),
                                                   QString());
            }
            if (batch) {
                const QString status = store.endBatch();
                if (failure->isEmpty())
                    *failure = status;
            }
        }
    };
    int inserted[2] = {0, 0};
    QString failure[2];
    std::thread first(archiver, 0, &inserted[0], &failure[0]);
    std::thread second(archiver, 1, &inserted[1], &failure[1]);
    first.join();
    second.join();
    QCOMPARE(failure[0], QString());
    QCOMPARE(failure[1], QString());

    const int titles = Rounds * Shared * 3;
    QCOMPARE(inserted[0] + inserted[1], titles);
    RawDb raw(dbPath());
    QCOMPARE(raw.rows(
                 QStringLiteral("select count(*), count(distinct MELDUNG), min(NEWSID), max(NEWSID) from MELDUNGEN")),
             (QList<QVariantList>{{titles, titles, 1, titles}}));
    // Each store reports exactly what it inserted.
    for (int self = 0; self < 2; ++self) {
        const int own = raw.value(
                               QStringLiteral(
                                   "select count(*) from MELDUNGEN where LINK = 'x/%1' or MELDUNG like 'Eigene %1 %'")
                                   .arg(self))
                            .toInt();
        QCOMPARE(own, inserted[self]);
    }
}

QTEST_GUILESS_MAIN(TestArchiveIds)
#include "tst_archiveids.moc"
