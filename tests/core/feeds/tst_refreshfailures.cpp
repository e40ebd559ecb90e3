// A refresh in which feeds fail: the status names them, the others are
// listed, and a refresh in which every feed fails keeps the list.
#include "refreshrig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kivo;
using namespace refreshrig;

// Qt Test runs init and cleanup around each data row, so no broken route or lowered limit has to
// be undone by a test itself.
class TestRefreshFailures : public RefreshTestBase
{
    Q_OBJECT
private slots:
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }
    void failedSourcesAreNamed_data();
    void failedSourcesAreNamed();
    void everyFeedFailingKeepsTheList_data();
    void everyFeedFailingKeepsTheList();
    void firstRefreshFailingOpensNothing();
    void silentSourceIsGivenUpAfterTenSeconds();
    void slowSteadyFeedCompletes_data();
    void slowSteadyFeedCompletes();
};

void TestRefreshFailures::failedSourcesAreNamed_data()
{
    // The kinds of breakage travel as int, and QFETCH must name the same type as the column.
    QTest::addColumn<int>("golem");
    QTest::addColumn<int>("pcwelt");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("golemReason"); // part of Golem's reason; empty: any
    // Of 12 headlines each failed source takes away two, hence 10 or 8.
    QTest::addColumn<int>("rows");

    QTest::newRow("404") << int(NotFound) << int(Intact) << QStringLiteral("Golem nicht erreichbar")
                         << QStringLiteral("HTTP-Fehler 404") << 10;
    QTest::newRow("unreadable") << int(Unreadable) << int(Intact) << QStringLiteral("Golem nicht lesbar") << QString()
                                << 10;
    // The reason quotes the limit in force. The test sets 500 ms, which is written as 0,5 s, so
    // this text and the call of lowerIdleLimit must be changed together.
    QTest::newRow("silent") << int(Silent) << int(Intact) << QStringLiteral("Golem nicht erreichbar")
                            << QStringLiteral("keine Antwort seit 0,5 s") << 10;
    // Several failed sources are named in catalogue order, separated by commas, each with its own
    // kind of failure.
    QTest::newRow("two") << int(NotFound) << int(Unreadable)
                         << QStringLiteral("Golem nicht erreichbar, PCWelt nicht lesbar")
                         << QStringLiteral("HTTP-Fehler 404") << 8;
}

void TestRefreshFailures::failedSourcesAreNamed()
{
    QFETCH(int, golem);
    QFETCH(int, pcwelt);
    QFETCH(QString, note);
    QFETCH(QString, golemReason);
    QFETCH(int, rows);

    serveAll(2);
    // Must follow serveAll, which puts working feeds on the routes and would undo the breakage.
    // Intact leaves the feed as it is served.
    breakFeed(nsGolem, golem);
    breakFeed(nsPcwelt, pcwelt);
    // Lets the silent row end after half a second instead of the ten seconds of the normal limit.
    lowerIdleLimit(500);
    QVERIFY(runRefresh());

    QCOMPARE(m_grid->rowCount(), rows);
    QCOMPARE(m_grid->title(0), QStringLiteral("Heise 1"));
    QCOMPARE(m_grid->title(rows - 1), QStringLiteral("CB 2"));
    QCOMPARE(m_refresh->failedSourcesNote(), note);
    // The whole list is compared, so a second status text within the refresh would fail the test
    // as well.
    QCOMPARE(m_host->statusTexts, QStringList{m_refresh->LastRefreshText() + QStringLiteral(" – ") + note});
    QVERIFY(m_refresh->LastRefreshText().startsWith(QLatin1String("Last Refresh: ")));

    // The tooltip gives each failed source with the refresh's own reason.
    const auto &errors = m_refresh->lastErrors();
    QVERIFY(!errors[nsGolem].isEmpty());
    if (!golemReason.isEmpty())
        QVERIFY2(errors[nsGolem].contains(golemReason), qPrintable(errors[nsGolem]));
    QStringList reasons{QStringLiteral("Golem: ") + errors[nsGolem]};
    // The expected tooltip gets a line for PCWelt in the row that breaks it; in the others it
    // consists of Golem's line alone.
    if (pcwelt != Intact) {
        QVERIFY(!errors[nsPcwelt].isEmpty());
        reasons << QStringLiteral("PCWelt: ") + errors[nsPcwelt];
    }
    QCOMPARE(m_host->statusHints, QStringList{reasons.join(QLatin1Char('\n'))});
    QCOMPARE(m_refresh->failedSourcesHint(), reasons.join(QLatin1Char('\n')));
    // A refresh that could read some of its feeds still counts as a listing and opens the start
    // page.
    QCOMPARE(m_host->listings, 1);
    QCOMPARE(m_host->navigations.size(), 1);

    // Once the feed is back, the note is gone.
    serveAll(2);
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 12);
    QCOMPARE(m_host->statusTexts.last(), m_refresh->LastRefreshText());
    QCOMPARE(m_host->statusHints.last(), QString());
}

void TestRefreshFailures::everyFeedFailingKeepsTheList_data()
{
    QTest::addColumn<int>("breakage");
    QTest::newRow("404") << int(NotFound);
    QTest::newRow("unreadable") << int(Unreadable);
    QTest::newRow("silent") << int(Silent);
}

// A good refresh fills the list first, then all feeds break. What the first refresh left behind is
// saved beforehand and must be found unchanged afterwards.
void TestRefreshFailures::everyFeedFailingKeepsTheList()
{
    QFETCH(int, breakage);

    serveAll(2);
    m_host->options.ircSupport = true;
    QVERIFY(runRefresh());
    const QStringList links = m_grid->links();
    QStringList titles;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        titles << m_grid->title(r);
    QCOMPARE(titles.size(), 12);
    const QString lastRefresh = m_refresh->LastRefreshText();
    // A copy, not a reference, since the next refresh could change the original and the comparison
    // would then prove nothing.
    const auto tops = m_refresh->LastTopHeadline();
    const int ircLines = m_host->ircLines.size();
    // Clears these records so that the checks below see the failing refresh alone. The IRC lines
    // are not cleared but compared with their earlier number, and the one navigation stays from
    // the first refresh.
    m_host->statusTexts.clear();
    m_host->statusHints.clear();
    m_host->listings = 0;
    m_host->announcements = 0;

    // Fresh items that would be announced, had they come.
    for (const SourceFixture &f : sourceFixtures())
        breakFeed(f.source, breakage);
    lowerIdleLimit(500);
    QSignalSpy finished(m_refresh.get(), &RefreshCycle::refreshFinished);
    QVERIFY(runRefresh());
    // The end is signalled even if nothing could be read, exactly once; whoever waits for
    // refreshFinished would otherwise hang.
    QCOMPARE(finished.count(), 1);

    QStringList after;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        after << m_grid->title(r);
    QCOMPARE(after, titles);
    QCOMPARE(m_grid->links(), links);
    QCOMPARE(m_grid->headerText(), Header35);
    QVERIFY(m_grid->headerFixed());
    // The time shown remains that of the last refresh that brought something.
    QCOMPARE(m_refresh->LastRefreshText(), lastRefresh);
    // With the stored top headlines kept, a feed that returns unchanged is not announced again.
    QCOMPARE(m_refresh->LastTopHeadline(), tops);
    QCOMPARE(m_host->statusTexts, QStringList{m_refresh->statusWithNote(
                                      QStringLiteral("Aktualisierung fehlgeschlagen: keine Quelle erreichbar"))});
    QStringList reasons;
    for (const SourceFixture &f : sourceFixtures()) {
        QVERIFY(!m_refresh->lastErrors()[f.source].isEmpty());
        reasons << sourceInfo(f.source).title + QStringLiteral(": ") + m_refresh->lastErrors()[f.source];
    }
    QCOMPARE(m_host->statusHints, QStringList{reasons.join(QLatin1Char('\n'))});
    QCOMPARE(m_host->listings, 0);
    QCOMPARE(m_host->announcements, 0);
    QCOMPARE(m_host->ircLines.size(), ircLines);
    QCOMPARE(m_host->navigations.size(), 1);
    // The busy state must be ended on the failure path too.
    QCOMPARE(m_host->busyDepth, 0);

    // The next refresh tries again.
    serveAll(3);
    QVERIFY(runRefresh());
    // Six sources with three items each replace the 12 old rows, so the failure does not keep
    // later refreshes from listing.
    QCOMPARE(m_grid->rowCount(), 18);
    QCOMPARE(m_host->listings, 1);
    QCOMPARE(m_host->statusTexts.last(), m_refresh->LastRefreshText());
}

void TestRefreshFailures::firstRefreshFailingOpensNothing()
{
    // No route: every feed answers 404.
    m_host->options.ircSupport = true;
    // runRefresh reports that the refresh ran to its end, not that it read a feed.
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 0);
    QCOMPARE(m_refresh->LastRefreshText(), QString());
    // There is no earlier refresh time to put in front, so the message stands alone.
    QCOMPARE(m_host->statusTexts,
             QStringList{QStringLiteral("Aktualisierung fehlgeschlagen: keine Quelle erreichbar")});
    QCOMPARE(m_host->statusHints.size(), 1);
    // One line per source, joined by line breaks: six sources make five breaks.
    QCOMPARE(m_host->statusHints.first().count(QLatin1Char('\n')), NewsSourceCount - 1);
    QVERIFY(m_host->statusHints.first().contains(QLatin1String("Computerbase: HTTP-Fehler 404")));
    QVERIFY(m_host->navigations.isEmpty());
    // The start page stays pending after a failure, and so it can still be opened by the next
    // refresh.
    QVERIFY(m_refresh->HomePagePending());
    QCOMPARE(m_host->announcements, 0);
    QVERIFY(m_host->ircLines.isEmpty());
    QCOMPARE(m_host->listings, 0);

    // The start page waits for the first refresh that brings something.
    serveAll(1);
    QVERIFY(runRefresh());
    QCOMPARE(m_host->navigations, QStringList{m_refresh->endpoints().ProductHomePage});
    QCOMPARE(m_grid->rowCount(), 6);
    QCOMPARE(m_host->announcements, 1);
}

// Checks the limits without lowering them, so this test really takes about ten seconds.
void TestRefreshFailures::silentSourceIsGivenUpAfterTenSeconds()
{
    // The limits as they ship: 30 s for a download, 10 s of silence.
    QCOMPARE(m_refresh->fetcher().limits().timeoutMs, 30000);
    QCOMPARE(m_refresh->fetcher().limits().idleTimeoutMs, 10000);
    serveAll(2);
    breakFeed(nsGolem, Silent);

    // runRefresh gives up after 20 s, well before the whole download's limit.
    QVERIFY(runRefresh());
    QCOMPARE(m_grid->rowCount(), 10);
    // The reason must name the 10 s of silence; the limit for the whole download would have been
    // the wrong one to end it.
    QVERIFY2(m_refresh->lastErrors()[nsGolem].endsWith(QLatin1String("keine Antwort seit 10 s")),
             qPrintable(m_refresh->lastErrors()[nsGolem]));
    QCOMPARE(m_refresh->failedSourcesNote(), QStringLiteral("Golem nicht erreichbar"));
    QCOMPARE(m_host->listings, 1);
}

void TestRefreshFailures::slowSteadyFeedCompletes_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("chunkDelayMs");
    // Both pauses, 150 and 350 ms, lie well below the 1000 ms of silence allowed, so the limit
    // must start anew with each piece that arrives.
    QTest::newRow("small bits often") << 40 << 150;
    QTest::newRow("larger bits rarely") << 80 << 350;
}

void TestRefreshFailures::slowSteadyFeedCompletes()
{
    QFETCH(int, chunkSize);
    QFETCH(int, chunkDelayMs);

    serveAll(2);
    // Takes Golem by its place in the fixtures; the next line fails if their order changes.
    const SourceFixture &golem = sourceFixtures().at(3);
    QCOMPARE(golem.source, nsGolem);
    TestHttpServer::Response slow;
    slow.body = feedFor(golem, 2);
    // The stream is exactly as long as the body, so the pieces add up to a complete, readable
    // feed.
    slow.streamBytes = slow.body.size();
    slow.chunkSize = chunkSize;
    slow.chunkDelayMs = chunkDelayMs;
    // Altogether the feed takes several times the silence allowed.
    const qint64 pauses = (slow.body.size() + chunkSize - 1) / chunkSize - 1;
    const int idleMs = 1000;
    // Guards the test itself. A body of 1000 bytes in pieces of 40 makes 25 pieces and 24 pauses,
    // or 3600 ms, which is above 2000. If the fixture became too short, the feed could arrive
    // within the limit and the test would show nothing.
    QVERIFY2(pauses * chunkDelayMs > 2 * idleMs, qPrintable(QString::number(pauses)));
    m_server->setRoute(sourceInfo(nsGolem).path, slow);
    lowerIdleLimit(idleMs);

    QVERIFY(runRefresh());
    QCOMPARE(m_refresh->lastErrors()[nsGolem], QString());
    QCOMPARE(m_grid->rowCount(), 12);
    // Three sources with two rows each come before Golem, so its first headline is in row 6.
    QCOMPARE(m_grid->title(6), QStringLiteral("Golem 1"));
    QCOMPARE(m_refresh->failedSourcesNote(), QString());
    // Confirms that the feed was sent to its last byte and not cut off at a point where it
    // happened to be readable.
    QCOMPARE(m_server->bytesSent(sourceInfo(nsGolem).path), slow.body.size());
}

QTEST_GUILESS_MAIN(TestRefreshFailures)

#include "tst_refreshfailures.moc"
