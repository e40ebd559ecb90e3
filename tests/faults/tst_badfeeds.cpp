// Feeds far outside the usual: 100,000 items, a title of 100 KB, control
// characters and broken encodings. Each refresh ends with the right list,
// the archive takes what was listed, and the archive reads back the same.
#include "archive/archivefetcher.h"
#include "models/archivegrid.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "platform/onlinecheck.h"

#include "archivinghost.h"
#include "feedfixtures.h"
#include "testhttpserver.h"

#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kivo;

namespace {

// Compact RDF items, so that many fit below the download limit.
QByteArray compactRdf(int count)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rdf:RDF "
                     "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                     "<channel><title>Kanal</title></channel>";
    out.reserve(out.size() + qsizetype(count) * 48);
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "<item><title>M" + n + "</title><link>http://h.de/" + n + "</link></item>";
    }
    out += "</rdf:RDF>\n";
    return out;
}

// One Heise item whose title element holds these bytes as they are.
QByteArray rdfWithRawTitle(const QByteArray &encoding, const QByteArray &titleBytes, const QByteArray &linkBytes)
{
    // The bytes go in unescaped and unconverted: they must already be in the named encoding, and
    // character references reach the parser as references. The items before and after show whether
    // a bad title damages its neighbours.
    return "<?xml version=\"1.0\" encoding=\"" + encoding
           + "\"?>\n"
             "<rdf:RDF "
             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><channel><title>Kanal</title></channel>"
             "<item><title>Vorher</title><link>http://www.heise.de/1</link></item>"
             "<item><title>"
           + titleBytes + "</title><link>" + linkBytes
           + "</link></item>"
             "<item><title>Nachher</title><link>http://www.heise.de/3</link></item></rdf:RDF>\n";
}

// No lone surrogates, no characters that are no characters.
bool wellFormed(const QString &text)
{
    // This catches unpaired surrogates only. U+FFFE and U+FFFF are valid UTF-16, hence the loop
    // below.
    if (!text.isValidUtf16())
        return false;
    for (const QChar c : text) {
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
            return false;
    }
    return true;
}

QString visible(const QString &text)
{
    QString out;
    for (const QChar c : text.left(200)) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c.isSurrogate())
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

// QtTest runs init() and cleanup() around every data row, so each row starts with a new server,
// grid and refresh and an empty archive file. A test then swaps Heise's body, runs a refresh, and
// compares the grid with the expected list and the archive with both. Each test refreshes twice,
// since the second run must leave the archive as it was.
class TestBadFeeds : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hugeFeeds_data();
    void hugeFeeds();
    void longTitle_data();
    void longTitle();
    void controlCharactersAndBrokenEncodings_data();
    void controlCharactersAndBrokenEncodings();

private:
    void onlyHeise(const QByteArray &body);
    // The other sources' two headlines each, as listed after Heise's.
    QStringList otherTitles() const;
    // What the archive holds for these titles, read back both ways.
    void checkArchiveHolds(const QStringList &titles, const QStringList &links);

    // Declared before m_rig and so destroyed after it: the directory must outlast the store that
    // has a file open in it.
    QTemporaryDir m_dir;
    faults::RefreshRig m_rig;
};

// The rig has to start first, because it creates the server that the bodies are set on. Every
// source gets a sound feed of two items here; the tests replace only Heise's.
void TestBadFeeds::init()
{
    QString error;
    QVERIFY2(m_rig.start(m_dir.filePath(QStringLiteral("archiv.sqlite")), &error), qPrintable(error));
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(info.title,
                                              QStringLiteral("http://www.example.invalid/") + info.subscriptionKey, 2);
        m_rig.server->setBody(info.path, info.dialect == FeedDialect::Rss
                                             ? fixtures::rss(items)
                                             : fixtures::rdf(items, info.firstItemIndex == 2));
    }
}

void TestBadFeeds::cleanup()
{
    // The refresh and the store go first, then the online check override that start() had set is
    // replaced by an empty function.
    m_rig.stop();
    OnlineCheck::setOverride({});
}

// Only Heise's answer changes. The other sources still serve their bodies from init(), so they
// also show that a bad feed leaves them alone.
void TestBadFeeds::onlyHeise(const QByteArray &body)
{
    m_rig.server->setBody(sourceInfo(nsHeise).path, body);
}

// Builds the titles again with the same call as init(), so the title and the count of 2 must match
// there. The links are not used, hence the empty prefix. The order is that of allNewsSources(),
// which the list is expected to follow.
QStringList TestBadFeeds::otherTitles() const
{
    QStringList titles;
    for (NewsSource source : allNewsSources()) {
        if (source != nsHeise) {
            for (const fixtures::Item &item : fixtures::numbered(sourceInfo(source).title, QString(), 2))
                titles << item.first;
        }
    }
    return titles;
}

// Takes titles as listed, with the link at the same index. A failed check returns from this
// function only: the test counts as failed, but the caller runs on.
void TestBadFeeds::checkArchiveHolds(const QStringList &titles, const QStringList &links)
{
    QHash<QString, QString> linkByTitle;
    for (const ArchiveRow &row : faults::archivedRows(m_rig.host->store)) {
        // insert() would silently overwrite an equal title, so a title archived twice has to be
        // caught before it.
        QVERIFY2(!linkByTitle.contains(row.MELDUNG), qPrintable(visible(row.MELDUNG)));
        linkByTitle.insert(row.MELDUNG, row.LINK);
    }
    QCOMPARE(linkByTitle.size(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        // The store keeps another character for the apostrophe, so the listed title goes through
        // the same replacement before it is looked up.
        const QString stored = ArchiveStore::replaceApostrophes(titles.at(i));
        QVERIFY2(linkByTitle.contains(stored), qPrintable(visible(stored)));
        QCOMPARE(linkByTitle.value(stored), links.at(i));
    }
    // The archive grid reads the raw texts; it must show the same.
    ArchiveFetcher fetcher;
    ArchiveGridModel grid(fetcher);
    // The spy must exist before load(), or an early signal would be missed.
    QSignalSpy loaded(&grid, &ArchiveGridModel::loaded);
    grid.load(m_rig.host->settings);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toString(), QString());
    // The grid has one row more than there are titles; entries start at row 1.
    QCOMPARE(grid.RowCount(), titles.size() + 1);
    QSet<QString> shown;
    for (int r = 1; r < grid.RowCount(); ++r) {
        QVERIFY(grid.readNow(r));
        QVERIFY2(wellFormed(grid.title(r)), qPrintable(visible(grid.title(r))));
        shown.insert(grid.title(r));
        // Compares the two readers with each other: the grid's link must be the one the store's
        // own reader gave for that title.
        QCOMPARE(grid.link(r), linkByTitle.value(grid.title(r)));
    }
    // A set drops duplicates, so equal sizes mean that no title is shown twice.
    QCOMPARE(shown.size(), titles.size());
}

void TestBadFeeds::hugeFeeds_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("withinLimit");
    // 100,000 items make about 6.4 MB and 170,000 about 11.0 MB. The download limit has to lie
    // between the two.
    QTest::newRow("100,000 items") << 100000 << true;
    QTest::newRow("170,000 items, beyond the download limit") << 170000 << false;
}

void TestBadFeeds::hugeFeeds()
{
    QFETCH(int, items);
    QFETCH(bool, withinLimit);
    const QByteArray feed = compactRdf(items);
    // Checks the row itself: if the limit is changed, this fails first and shows that the item
    // counts need adjusting.
    QCOMPARE(feed.size() <= m_rig.refresh->fetcher().limits().maxBytes, withinLimit);
    onlyHeise(feed);

    // The window goes on handling its events while the headlines are
    // archived: they go in by short runs after the list is shown.
    QTimer ticker;
    // With interval 0 the timer fires whenever the event loop gets a turn, so ticks measures how
    // often the loop ran.
    ticker.setInterval(0);
    int ticks = 0;
    int ticksWhenListed = -1;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // The model reset marks the moment the list is shown. The value stays -1 if that never
    // happens.
    connect(m_rig.grid.get(), &QAbstractItemModel::modelReset, this, [&] { ticksWhenListed = ticks; });
    ticker.start();
    QVERIFY(faults::runRefresh(*m_rig.refresh));
    ticker.stop();
    // The lambda refers to local variables, while its context object outlives this function, so
    // the connection must not remain. It would also count the second refresh below.
    disconnect(m_rig.grid.get(), &QAbstractItemModel::modelReset, this, nullptr);
    QVERIFY(ticksWhenListed >= 0);
    // At least two more turns are needed after the list appeared: listed at tick 50, the count
    // must reach 52. Archiving everything in one go would block the loop. A refused feed leaves
    // too few headlines to tell.
    if (withinLimit)
        QVERIFY2(ticks > ticksWhenListed + 1, qPrintable(QStringLiteral("%1 %2").arg(ticks).arg(ticksWhenListed)));
    QStringList expected;
    QStringList links;
    if (withinLimit) {
        for (int i = 1; i <= items; ++i) {
            expected << QStringLiteral("M%1").arg(i);
            links << QStringLiteral("h.de/%1").arg(i);
        }
    } else {
        QVERIFY(!m_rig.refresh->lastErrors()[nsHeise].isEmpty());
    }
    for (const QString &title : otherTitles())
        expected << title;
    QCOMPARE(faults::listedTitles(*m_rig.grid), expected);
    QCOMPARE(m_rig.grid->links().size(), expected.size());
    // Only Heise's links are worked out above; they come first in the list.
    QCOMPARE(m_rig.grid->links().mid(0, links.size()), links);
    QCOMPARE(faults::archivedRows(m_rig.host->store).size(), expected.size());

    // Refreshing the same feed again adds nothing and loses nothing.
    QVERIFY(faults::runRefresh(*m_rig.refresh));
    QCOMPARE(m_rig.grid->rowCount(), expected.size());
    QCOMPARE(faults::archivedRows(m_rig.host->store).size(), expected.size());
}

void TestBadFeeds::longTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("atBlank");
    const QString words = QStringLiteral("Überlange Schlagzeile über Äpfel, Öl und Straßen; ");
    // The phrase has 50 characters but 55 bytes in UTF-8. 102400 / 55 gives 1861, plus one is 1862
    // repeats or 102410 bytes; trimming the last blank leaves 102409, still enough.
    QTest::newRow("100 KB of words") << words.repeated(100 * 1024 / int(words.toUtf8().size()) + 1).trimmed() << true;
    QTest::newRow("100 KB of apostrophes") << QString(100 * 1024, QLatin1Char('\'')) << false;
    QTest::newRow("100 KB without a blank") << QString(100 * 1024, QChar(0x00E4)) << false;
    // Each emoji is four bytes in UTF-8 and a surrogate pair in UTF-16. Of 1,000 units the
    // ellipsis takes one, and the odd 999 left would split a pair, so the cut must step back.
    QTest::newRow("2 MB of emoji") << QString::fromUtf8("\xF0\x9F\x93\xB0").repeated(512 * 1024) << false;
}

void TestBadFeeds::longTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, atBlank);
    QVERIFY(title.toUtf8().size() >= 100 * 1024);
    onlyHeise(fixtures::rdf({{QStringLiteral("Davor"), QStringLiteral("http://www.heise.de/1")},
                             {title, QStringLiteral("http://www.heise.de/2")},
                             {QStringLiteral("Danach"), QStringLiteral("http://www.heise.de/3")}}));
    QVERIFY(faults::runRefresh(*m_rig.refresh));
    // Listed, archived and looked up cut to 1,000 characters with "…".
    const QString listed = m_rig.grid->title(1);
    // The lower bound keeps the search for a blank from throwing away most of the title.
    QVERIFY(listed.size() <= MaxTitleLength && listed.size() > MaxTitleLength / 2);
    QVERIFY(listed.endsWith(QChar(0x2026)));
    const QString kept = listed.chopped(1);
    QVERIFY(title.startsWith(kept));
    QVERIFY(!kept.back().isHighSurrogate());
    // The cut must fall between words: the next character of the original is a blank, and the kept
    // part does not end in one.
    if (atBlank)
        QVERIFY(title.at(kept.size()).isSpace() && !kept.back().isSpace());
    const QStringList expected = QStringList{QStringLiteral("Davor"), listed, QStringLiteral("Danach")} + otherTitles();
    QCOMPARE(faults::listedTitles(*m_rig.grid), expected);

    QStringList links{QStringLiteral("www.heise.de/1"), QStringLiteral("www.heise.de/2"),
                      QStringLiteral("www.heise.de/3")};
    // The other sources' links are taken from the grid, so for them the check is that archive and
    // list agree.
    links += m_rig.grid->links().mid(3);
    checkArchiveHolds(expected, links);
    ArchiveStore::ReadState state;
    // The lookup gets the title as listed, with plain apostrophes, and must still find the stored
    // row. In a fresh file Davor is row 1, so this one is 2.
    QVERIFY(m_rig.host->store.readState(listed, &state));
    QVERIFY(state.found);
    QCOMPARE(state.NEWSID, 2);

    // The same title cut the same way next time: nothing archived twice.
    QVERIFY(faults::runRefresh(*m_rig.refresh));
    checkArchiveHolds(expected, links);
}

void TestBadFeeds::controlCharactersAndBrokenEncodings_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("titleBytes");
    QTest::addColumn<QByteArray>("linkBytes");
    // The title and link as listed: forbidden controls left out, broken
    // characters and references to forbidden ones as U+FFFD; a null title:
    // the feed is refused.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("link");

    const QByteArray link = "http://www.heise.de/2";
    const QString listedLink = QStringLiteral("www.heise.de/2");
    const QChar Bad(QChar::ReplacementCharacter);
    // XML turns a carriage return and line feed into a single line feed; the tab stays.
    QTest::newRow("tab and line breaks inside") << QByteArray("UTF-8") << QByteArray("Zeile\teins\r\nZeile zwei")
                                                << link << QStringLiteral("Zeile\teins\nZeile zwei") << listedLink;
    // XML 1.0 forbids the raw escape character but allows DEL. Only the escape byte goes, and the
    // rest of its sequence stays as text.
    QTest::newRow("escape sequence and DEL, raw") << QByteArray("UTF-8") << QByteArray("Rot \x1b[31mrot\x7f") << link
                                                  << QString(QStringLiteral("Rot [31mrot") + QChar(0x7F)) << listedLink;
    // The length 9 is needed: without it the byte array would end at the NUL.
    QTest::newRow("NUL byte") << QByteArray("UTF-8") << QByteArray("Null\0Byte", 9) << link
                              << QStringLiteral("NullByte") << listedLink;
    // In ISO-8859-1 these bytes are the control characters U+0080 and U+0085, which XML allows, so
    // they are kept.
    QTest::newRow("C1 controls from ISO-8859-1")
        << QByteArray("ISO-8859-1") << QByteArray("Preis \x80 und \x85 Ende \xe4") << link
        << QString(QStringLiteral("Preis ") + QChar(0x80) + QStringLiteral(" und ") + QChar(0x85)
                   + QStringLiteral(" Ende ä"))
        << listedLink;
    QTest::newRow("raw escape in an ISO-8859-1 feed")
        << QByteArray("ISO-8859-1") << QByteArray("Gr\xfc\x1bn \xe4") << link << QStringLiteral("Grün ä") << listedLink;
    QTest::newRow("references to allowed controls")
        << QByteArray("UTF-8") << QByteArray("A&#x7F;B&#x85;C&#9;D") << link
        << QString(QStringLiteral("A") + QChar(0x7F) + QStringLiteral("B") + QChar(0x85) + QStringLiteral("C\tD"))
        << listedLink;
    // Unlike a raw forbidden byte, which vanishes, a reference to one leaves a replacement
    // character.
    QTest::newRow("reference to NUL") << QByteArray("UTF-8") << QByteArray("Null&#0;Ref") << link
                                      << QString(QStringLiteral("Null") + Bad + QStringLiteral("Ref")) << listedLink;
    QTest::newRow("reference to a control")
        << QByteArray("UTF-8") << QByteArray("Eins&#1;Zwei") << link
        << QString(QStringLiteral("Eins") + Bad + QStringLiteral("Zwei")) << listedLink;
    QTest::newRow("reference to a lone surrogate") << QByteArray("UTF-8") << QByteArray("Halb&#xD800;") << link
                                                   << QString(QStringLiteral("Halb") + Bad) << listedLink;
    // C3 lacks its second byte, so it is replaced and the bracket after it survives. FF gives one
    // replacement, and the overlong pair C0 AF gives one as well, not two.
    QTest::newRow("invalid UTF-8 sequences")
        << QByteArray("UTF-8") << QByteArray("Kaputt \xc3\x28 \xff \xc0\xaf Ende") << link
        << QString(QStringLiteral("Kaputt ") + Bad + QStringLiteral("( ") + Bad + QStringLiteral(" ") + Bad
                   + QStringLiteral(" Ende"))
        << listedLink;
    // The three bytes of the encoded surrogate become a single replacement character.
    QTest::newRow("UTF-8 encoded surrogate")
        << QByteArray("UTF-8") << QByteArray("Halb \xed\xa0\x80 Ende") << link
        << QString(QStringLiteral("Halb ") + Bad + QStringLiteral(" Ende")) << listedLink;
    // The byte after C3 is the opening bracket of the closing title tag. The decoder must not
    // swallow it, or the item would fall apart.
    QTest::newRow("truncated UTF-8 at the end of the title")
        << QByteArray("UTF-8") << QByteArray("Abgeschnitten \xc3") << link
        << QString(QStringLiteral("Abgeschnitten ") + Bad) << listedLink;
    // Links follow the same rules as titles: the raw 01 is dropped and FF is replaced.
    QTest::newRow("controls and bad bytes in the link")
        << QByteArray("UTF-8") << QByteArray("Guter Titel") << QByteArray("http://www.heise.de/\x01\xff")
        << QStringLiteral("Guter Titel") << QString(QStringLiteral("www.heise.de/") + Bad);
    QTest::newRow("allowed controls in the link")
        << QByteArray("UTF-8") << QByteArray("Guter Titel") << QByteArray("http://www.heise.de/a&#x85;b\tc")
        << QStringLiteral("Guter Titel")
        << QString(QStringLiteral("www.heise.de/a") + QChar(0x85) + QStringLiteral("b\tc"));
}

void TestBadFeeds::controlCharactersAndBrokenEncodings()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, titleBytes);
    QFETCH(QByteArray, linkBytes);
    QFETCH(QString, title);
    QFETCH(QString, link);

    onlyHeise(rdfWithRawTitle(encoding, titleBytes, linkBytes));
    QVERIFY(faults::runRefresh(*m_rig.refresh));

    QStringList expected;
    QStringList links;
    if (!title.isNull()) {
        expected << QStringLiteral("Vorher") << title << QStringLiteral("Nachher");
        links << QStringLiteral("www.heise.de/1") << link << QStringLiteral("www.heise.de/3");
        QVERIFY(m_rig.refresh->lastErrors()[nsHeise].isEmpty());
    } else {
        QVERIFY(!m_rig.refresh->lastErrors()[nsHeise].isEmpty());
    }
    expected += otherTitles();
    // Fills up with the grid's own links, so the comparison below tests Heise's three and the
    // total only against known values.
    links += m_rig.grid->links().mid(links.size());
    const QStringList listed = faults::listedTitles(*m_rig.grid);
    for (const QString &text : listed + m_rig.grid->links())
        QVERIFY2(wellFormed(text), qPrintable(visible(text)));
    QCOMPARE(listed.size(), expected.size());
    // Compared one by one, so that a failure prints the control characters in escaped form.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(listed.at(i) == expected.at(i),
                 qPrintable(visible(listed.at(i)) + QStringLiteral(" != ") + visible(expected.at(i))));
    QCOMPARE(m_rig.grid->links(), links);
    checkArchiveHolds(expected, links);

    // A second refresh finds every title archived already.
    QVERIFY(faults::runRefresh(*m_rig.refresh));
    checkArchiveHolds(expected, links);
}

// No window is needed, only an event loop for the server, the refresh and the timers.
QTEST_GUILESS_MAIN(TestBadFeeds)
#include "tst_badfeeds.moc"
