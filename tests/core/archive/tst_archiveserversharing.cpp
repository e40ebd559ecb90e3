// Several tickers on one archive server (a real PostgreSQL on loopback):
// writing at once, refused logins, and a server that goes away and comes
// back.
//
// Run as `tst_archiveserversharing --write <uri> <password> <start> <count>`,
// the program is one more ticker: it archives all `count` titles of a shared
// list, beginning with title `start` and going round, in runs as a refresh
// does.

#include "archive/archivecause.h"
#include "archive/archivereader.h"
#include "archive/archiveserver.h"
#include "archive/archivestore.h"
#include "archiveserverrig.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTextStream>
#include <QTest>

#include <memory>

using namespace kivo;
using namespace serverrig;

namespace {

// The title depends on the number alone, so separate processes produce identical texts and collide
// on them. The umlaut and the dash take non-ASCII text through the server as well.
QString sharedTitle(int i)
{
    return QStringLiteral("Gemeinsame Meldung Nr. %1 – Übersicht").arg(i);
}

// Returns the exit status of the process: 0 if every batch ended without a problem, otherwise 1
// with the problem on stderr, where the parent test picks it up for its failure message.
int writeAsTicker(const QString &uri, const QString &password, int start, int count)
{
    ArchiveSettings settings;
    settings.driver = ArchiveSettings::ServerDriver;
    settings.dataSource = uri;
    settings.password = password;
    ArchiveStore store;
    store.setSettings(settings);
    QString error;
    if (!store.open(&error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    // Runs of 150, as a refresh's runs, each from its own batch.
    for (int run = 0; run < count; run += 150) {
        // A count of 1200 gives eight batches. std::min below shortens the last one if the count
        // is no multiple of 150.
        store.beginBatch();
        for (int k = run; k < std::min(count, run + 150); ++k) {
            // The modulo makes the ticker go round: with start 600 and count 1200 it writes 600 to
            // 1199 and then 0 to 599, each title once.
            const int i = (start + k) % count;
            // The return value is left unchecked, since a title that another ticker archived first
            // is expected here. Real failures come out of endBatch.
            store.ArchiveHeadline(QLatin1Char('n'), sharedTitle(i), QStringLiteral("https://heise.de/%1").arg(i));
        }
        const QString problem = store.endBatch();
        if (!problem.isEmpty()) {
            QTextStream(stderr) << problem << '\n';
            return 1;
        }
    }
    return 0;
}
} // namespace

// All functions share one server, while init gives each data row a fresh database. The functions
// that stop the server start it again on their way through, because the next init works on it.
class TestArchiveServerSharing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void refusalsNameTheServerNotThePassword_data();
    void refusalsNameTheServerNotThePassword();
    void tickersWritingAtOnce_data();
    void tickersWritingAtOnce();
    void serverLostAndBack();

private:
    ServerRig m_rig;
};

void TestArchiveServerSharing::initTestCase()
{
    // The skip reason decides between a skip, where no server can be run, and a failure, where the
    // start itself went wrong.
    if (!m_rig.start()) {
        if (!m_rig.skipReason().isEmpty())
            QSKIP(qPrintable(m_rig.skipReason()));
        QFAIL(qPrintable(m_rig.error()));
    }
}

void TestArchiveServerSharing::init()
{
    QVERIFY2(m_rig.freshDatabase(), qPrintable(m_rig.error()));
}

void TestArchiveServerSharing::cleanupTestCase()
{
    m_rig.stopAll();
}

void TestArchiveServerSharing::refusalsNameTheServerNotThePassword_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<bool>("passwordInUri");

    // An empty database name stands for the rig's own database, so only the rows that set a name
    // try to reach another one.
    QTest::newRow("wrong password") << QString() << QStringLiteral("Falsches-Kennwort-99") << false << false;
    QTest::newRow("wrong password in the URI") << QString() << QStringLiteral("Im-URI-Falsch-12") << false << true;
    QTest::newRow("missing database") << QStringLiteral("gibtsnicht") << Password << false << false;
    QTest::newRow("nothing listening") << QString() << Password << true << false;
}

void TestArchiveServerSharing::refusalsNameTheServerNotThePassword()
{
    QFETCH(QString, database);
    QFETCH(QString, password);
    QFETCH(bool, closedPort);
    QFETCH(bool, passwordInUri);

    ArchiveSettings archive = m_rig.settings(database);
    // The name the failure text must show has user, address, port and database but no password,
    // not even in the row whose URI carries one.
    QString shown = QStringLiteral("kivo@127.0.0.1:%1/%2")
                        .arg(m_rig.server().port())
                        .arg(database.isEmpty() ? m_rig.database() : database);
    if (closedPort) {
        // A port nobody listens on: the server's port while it is stopped.
        m_rig.server().stop();
    }
    if (passwordInUri) {
        // Turns "kivo@" into "kivo:<password>@". The separate password field gets a different
        // value, so the password searched for in the messages below can only come from the URI.
        archive.dataSource.replace(QStringLiteral("kivo@"), QStringLiteral("kivo:") + password + QLatin1Char('@'));
        archive.password = QStringLiteral("unbenutzt");
    } else {
        archive.password = password;
    }
    // The check a ticker makes on a worker before it connects.
    bool checked = false;
    // A refused connection counts as checked: the flag must be set and the problem text filled,
    // and that text must not give the password away.
    const QString problem = ArchiveStore::findDamage(archive, &checked);
    QVERIFY(checked);
    QVERIFY(!problem.isEmpty());
    QVERIFY2(!problem.contains(password), qPrintable(problem));

    ArchiveStore store;
    store.setSettings(archive);
    QString error;
    // A failed open leaves the store closed and the reason in error, from which the text for the
    // user is built next.
    QVERIFY(!store.open(&error));
    QVERIFY(!store.isOpen());
    QVERIFY(!error.isEmpty());
    const QString text = archiveOpenFailureText(archive, error);
    QVERIFY2(text.startsWith(QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden.").arg(shown)),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Die Schlagzeilen werden weiter angezeigt, aber nicht archiviert.")));
    // The raw error is searched too, not just the finished text, since other callers may show it
    // as it stands.
    QVERIFY2(!text.contains(password) && !error.contains(password), qPrintable(text));
    // The rows and functions that follow need the server running again.
    if (closedPort)
        QVERIFY(m_rig.server().restart());
}

void TestArchiveServerSharing::tickersWritingAtOnce_data()
{
    QTest::addColumn<int>("tickers");
    // The tickers' starting points are spread evenly over the 1200 titles: two begin at 0 and 600,
    // four at 0, 300, 600 and 900. Each then runs into titles that another has already written.
    QTest::newRow("two") << 2;
    QTest::newRow("four") << 4;
}

void TestArchiveServerSharing::tickersWritingAtOnce()
{
    QFETCH(int, tickers);
    // Every ticker reads the same feeds, titles 0..1199, each beginning at
    // another place, so that they meet.
    constexpr int Titles = 1200;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int t = 0; t < tickers; ++t) {
        auto process = std::make_unique<QProcess>();
        // The test starts its own program again. main() sees --write and becomes a ticker instead
        // of running the tests, so these are separate processes with connections of their own.
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({QStringLiteral("--write"), m_rig.settings().dataSource, Password,
                               QString::number(t * Titles / tickers), QString::number(Titles)});
        processes.push_back(std::move(process));
    }
    // All processes are started before the first wait. Waiting inside this loop would run the
    // tickers one after the other, and they would never meet.
    for (auto &process : processes)
        process->start();
    for (auto &process : processes) {
        // Exit code 0 says that none of this ticker's batches reported a problem. Otherwise its
        // stderr becomes the failure message.
        QVERIFY(process->waitForFinished(120000));
        QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
    }
    RawServer raw(m_rig.server(), m_rig.database());
    // The five numbers belong together: 1200 rows with 1200 distinct titles mean nothing lost and
    // nothing doubled, and 1200 distinct ids from 1 to 1200 mean no gap in the numbering.
    QCOMPARE(raw.rows(QStringLiteral("select count(*), count(distinct MELDUNG), count(distinct NEWSID), min(NEWSID), "
                                     "max(NEWSID) from MELDUNGEN")),
             (QList<QVariantList>{{Titles, Titles, Titles, 1, Titles}}));
}

// One store object goes through two outages, the first before a run and the second in the middle
// of one. After each the store is closed and stays so until open() is called.
void TestArchiveServerSharing::serverLostAndBack()
{
    ArchiveStore store;
    store.setSettings(m_rig.settings());
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Vorher"), QStringLiteral("heise.de/v")));
    ArchiveStore::ReadState state;
    QVERIFY(store.readState(QStringLiteral("Vorher"), &state, &error));
    // This mark is confirmed before the server stops, so it must still be there after the restart.
    QVERIFY(store.markRead(state.NEWSID, &error));
    // The spy is set up before the first stop so that it sees the signal of that outage, which
    // must come exactly once.
    QSignalSpy gone(&store, &ArchiveStore::AfterDisconnect);

    // Stopped between two refreshes: the next refresh's run says so and
    // leaves the archive closed.
    m_rig.server().stop();
    store.beginBatch();
    // Its result isn't looked at: within a batch the loss of the server is told by endBatch.
    store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Während"), QStringLiteral("heise.de/w"));
    QCOMPARE(store.endBatch(), QStringLiteral("Archiv: Server nicht erreichbar"));
    QVERIFY(!store.isOpen());
    QCOMPARE(gone.count(), 1);
    // A closed store refuses a headline rather than connecting on its own. Even open() fails while
    // the server is down, and its error must keep the password out.
    QVERIFY(!store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Geschlossen"), QStringLiteral("x")));
    QVERIFY(!store.open(&error));
    QVERIFY(!error.contains(Password));

    // Back again: the next open connects, the confirmed read mark is there.
    QVERIFY(m_rig.server().restart(&error));
    QVERIFY2(store.open(&error), qPrintable(error));
    QVERIFY(store.readState(QStringLiteral("Vorher"), &state, &error));
    QCOMPARE(state.GELESEN, 1);
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Nachher"), QStringLiteral("heise.de/n")));

    // Stopped during a refresh's run of more than one statement.
    store.beginBatch();
    // The server stops once title 600 has been handed over, after the first statement and before
    // the end of the batch. The loop goes on to 699, so the store also has to take headlines with
    // the server gone.
    for (int i = 0; i < 700; ++i) {
        store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Lauf %1").arg(i), QStringLiteral("golem.de/%1").arg(i));
        if (i == 600)
            m_rig.server().stop();
    }
    QCOMPARE(store.endBatch(), QStringLiteral("Archiv: Server nicht erreichbar"));
    QVERIFY(!store.isOpen());
    QVERIFY(m_rig.server().restart(&error));
    // A connection of its own, made after the restart, shows what the server kept and not what the
    // store believes.
    RawServer raw(m_rig.server(), m_rig.database());
    // The first statement's 500 went in before the stop, with their ids.
    QCOMPARE(raw.rows(QStringLiteral("select count(*), max(NEWSID) from MELDUNGEN")),
             (QList<QVariantList>{{502, 502}}));
}

// Written out instead of using a QTest main macro, because the same program also serves as the
// writing ticker.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Six arguments are the program name, --write and its four values. This is decided before
    // qExec, which would reject --write as an unknown option.
    if (argc == 6 && qstrcmp(argv[1], "--write") == 0)
        return writeAsTicker(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QByteArray(argv[4]).toInt(), QByteArray(argv[5]).toInt());
    TestArchiveServerSharing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archiveserversharing.moc"
