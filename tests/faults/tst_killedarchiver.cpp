// A ticker killed (SIGKILL) while it archives a refresh: the archive must
// open afterwards, pass SQLite's integrity check and hold every headline of
// every finished refresh and no part of an unfinished one, each row
// complete, without gaps or doubles.
#include "archive/archivestore.h"

#include "archivesequence.h"
#include "archivinghost.h"

#include <QDate>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace kivo;

namespace {

enum class KillPoint { WhileOpening, BetweenRefreshes, MidRefresh };

// The child process and what it reported.
class Archiver
{
public:
    explicit Archiver(const QString &databasePath, int refreshes)
    {
        m_process.setProgram(QStringLiteral(KIVO_ARCHIVER));
        m_process.setArguments({databasePath, QString::number(refreshes)});
    }

    bool start()
    {
        m_process.start();
        return m_process.waitForStarted(10000);
    }

    // Reads lines until the child reports refresh `refresh` (or ends); the
    // last refresh it reported, -1 for none.
    int waitForRefresh(int refresh)
    {
        while (m_lastReported < refresh) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("refresh "))
                    m_lastReported = line.mid(8).toInt();
            }
            if (m_lastReported >= refresh)
                break;
            if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine())
                break;
            m_process.waitForReadyRead(10000);
        }
        return m_lastReported;
    }

    void kill()
    {
        m_process.kill(); // SIGKILL
        m_process.waitForFinished(10000);
        // Lines written before the kill still count.
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("refresh "))
                m_lastReported = line.mid(8).toInt();
        }
    }

    bool finishedNormally()
    {
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }

    QByteArray errors() { return m_process.readAllStandardError(); }
    int lastReported() const { return m_lastReported; }

private:
    QProcess m_process;
    int m_lastReported = -1;
};

} // namespace

class TestKilledArchiver : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileArchivingLosesNothing_data();
    void killedWhileArchivingLosesNothing();

private:
    // Checks every row; the number of headlines stored.
    int checkArchive(const QString &databasePath, int committedRefreshes);
};

int TestKilledArchiver::checkArchive(const QString &databasePath, int committedRefreshes)
{
    [&] { QCOMPARE(faults::integrityCheck(databasePath), QStringLiteral("ok")); }();
    if (QTest::currentTestFailed())
        return -1;

    ArchiveStore store;
    ArchiveSettings settings;
    settings.dataSource = databasePath;
    store.setSettings(settings);
    QString error;
    [&] { QVERIFY2(store.open(&error), qPrintable(error)); }();
    if (QTest::currentTestFailed())
        return -1;

    static const QRegularExpression titlePattern(QStringLiteral("^Meldung (\\d+)\\.(\\d+): "));
    QMap<int, int> sequenceById; // NEWSID -> position in the sequence
    const QList<ArchiveRow> rows = faults::archivedRows(store);
    for (const ArchiveRow &row : rows) {
        const QRegularExpressionMatch match = titlePattern.match(row.MELDUNG);
        if (!match.hasMatch()) {
            QTest::qFail(qPrintable(QStringLiteral("foreign or torn title: %1").arg(row.MELDUNG)), __FILE__, __LINE__);
            return -1;
        }
        const int refresh = match.captured(1).toInt();
        const int item = match.captured(2).toInt();
        const auto expect = [&](const QString &field, const QString &actual, const QString &wanted) {
            if (actual != wanted)
                QTest::qFail(qPrintable(QStringLiteral("row %1, %2: \"%3\" instead of \"%4\"")
                                            .arg(row.NEWSID, field, actual, wanted)),
                             __FILE__, __LINE__);
        };
        expect(QStringLiteral("MELDUNG"), row.MELDUNG,
               ArchiveStore::replaceApostrophes(faults::sequenceTitle(refresh, item)));
        expect(QStringLiteral("LINK"), row.LINK, faults::sequenceLink(refresh, item));
        expect(QStringLiteral("GELESEN"), row.GELESEN, QStringLiteral("0"));
        expect(QStringLiteral("TYP"), row.TYP, QString(faults::sequenceLetter(item)));
        if (!QDate::fromString(row.DATUM, Qt::ISODate).isValid())
            expect(QStringLiteral("DATUM"), row.DATUM, QStringLiteral("<ISO-Datum>"));
        if (QTest::currentTestFailed())
            return -1;
        sequenceById.insert(row.NEWSID.toInt(), refresh * faults::HeadlinesPerRefresh + item);
    }
    // The rows are the sequence from its start, in order: nothing missing, nothing twice.
    int expectedId = 1;
    for (auto it = sequenceById.cbegin(); it != sequenceById.cend(); ++it, ++expectedId) {
        if (it.key() != expectedId || it.value() != expectedId - 1) {
            QTest::qFail(qPrintable(QStringLiteral("NEWSID %1 holds headline %2 of the sequence, expected %3")
                                        .arg(it.key())
                                        .arg(it.value())
                                        .arg(expectedId - 1)),
                         __FILE__, __LINE__);
            return -1;
        }
    }
    const int stored = int(sequenceById.size());
    // A refresh is stored whole or not at all.
    if (stored % faults::HeadlinesPerRefresh != 0) {
        QTest::qFail(qPrintable(QStringLiteral("%1 headlines stored: a refresh is stored in part").arg(stored)),
                     __FILE__, __LINE__);
        return -1;
    }
    if (stored != rows.size() || stored < committedRefreshes * faults::HeadlinesPerRefresh) {
        QTest::qFail(qPrintable(QStringLiteral("%1 headlines stored, %2 refreshes were finished")
                                    .arg(stored)
                                    .arg(committedRefreshes)),
                     __FILE__, __LINE__);
        return -1;
    }
    return stored;
}

void TestKilledArchiver::killedWhileArchivingLosesNothing_data()
{
    QTest::addColumn<int>("killPoint");
    QTest::addColumn<int>("rounds");
    QTest::newRow("while opening, then mid refresh") << int(KillPoint::WhileOpening) << 6;
    QTest::newRow("right after a finished refresh") << int(KillPoint::BetweenRefreshes) << 8;
    QTest::newRow("at random points inside refreshes") << int(KillPoint::MidRefresh) << 10;
}

void TestKilledArchiver::killedWhileArchivingLosesNothing()
{
    QFETCH(int, killPoint);
    QFETCH(int, rounds);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data/KivoVorlix.sqlite"));
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);

    int committed = 0; // refreshes reported as finished, over all rounds
    for (int round = 0; round < rounds; ++round) {
        Archiver archiver(path, 1000000);
        QVERIFY(archiver.start());
        if (killPoint == int(KillPoint::WhileOpening) && round % 2 == 0) {
            // Anywhere from the first instruction to the schema being written.
            QThread::usleep(random.bounded(150000));
        } else {
            // Up to 80 refreshes beyond what is stored already: every round adds
            // to the file, and over the rounds the journal grows past the point
            // where it is copied into the file (a checkpoint), so kills land there too.
            const int target = committed + 1 + int(random.bounded(80));
            QVERIFY2(archiver.waitForRefresh(target - 1) >= target - 1, archiver.errors().constData());
            if (killPoint != int(KillPoint::BetweenRefreshes))
                QThread::usleep(random.bounded(4000));
        }
        archiver.kill();
        committed = qMax(committed, archiver.lastReported() + 1);
        if (QFileInfo::exists(path))
            QVERIFY(checkArchive(path, committed) >= 0);
    }
    QVERIFY(committed > 0);

    // The archive goes on: a run left alone completes the sequence exactly.
    Archiver last(path, committed + 2);
    QVERIFY(last.start());
    QVERIFY2(last.finishedNormally(), last.errors().constData());
    QCOMPARE(checkArchive(path, committed + 2), (committed + 2) * faults::HeadlinesPerRefresh);
}

QTEST_GUILESS_MAIN(TestKilledArchiver)
#include "tst_killedarchiver.moc"
