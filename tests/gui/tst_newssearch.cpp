// The search window over a real headline list and a real archive file.
#include "newssearchrig.h"

#include <QtTest>

using namespace kivo;
using namespace newssearchrig;

// Drives the search window through its own widgets: a test fills the headline list and archive,
// types into the search field, starts the search with Return or the button and waits in
// waitForSearch() before it reads anything. Results are then checked in the result model, the
// window title, the frame height, the clipboard or the recorded link openings. The rig's members
// (window, lists, online flag, reload counter) are shared by the tests and set up afresh around
// each run. Slots ending in _data supply the rows for the test of the same name.
class TestNewsSearch : public NewsSearchTestBase
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each data row as well, not just around each test
    // function. That is why search() can expect a reload count of exactly 1 in row after row.
    void init() { setUpRig(); }
    void cleanup() { tearDownRig(); }

    void parseSearchTerms_data();
    void parseSearchTerms();
    void search_data();
    void search();
    void captionKeepsTheTextAsTyped();
    void everySearchReloadsTheArchive();
    void hitsOutliveTheArchiveGrid();
    void heightGrowsPerHitUpTo600_data();
    void heightGrowsPerHitUpTo600();
    void copyToClipboard_data();
    void copyToClipboard();
    void clickOpensTheHit_data();
    void clickOpensTheHit();
    void windowLayout();
    void hitsNeverScrollSideways();
    void showFromMainKeepsHits();
    void closingOnlyHides();
};

// The rows pin down two different rules: characters up to the blank, control characters included,
// are trimmed at both ends of the text, but only the blank itself separates words inside it. Case
// is folded for the whole text, and repeated words are kept.
void TestNewsSearch::parseSearchTerms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("terms");

    // No text, blanks alone and control characters alone all give an empty term list. In
    // search_data() an empty list means that everything is listed, not that nothing is found.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("only blanks") << QStringLiteral("     ") << QStringList();
    QTest::newRow("only controls") << QStringLiteral("\t\r\n\x01") << QStringList();
    QTest::newRow("one word lowered") << QStringLiteral("LiNuX") << QStringList{QStringLiteral("linux")};
    QTest::newRow("blanks around and between")
        << QStringLiteral("   Kernel    PATCH  ") << QStringList{QStringLiteral("kernel"), QStringLiteral("patch")};
    // The tab is inside the text, so trimming does not reach it and it does not split: the result
    // is two terms, "linux<tab>kernel" and "x", not three.
    QTest::newRow("tab stays in the word")
        << QStringLiteral("Linux\tKernel x") << QStringList{QStringLiteral("linux\tkernel"), QStringLiteral("x")};
    QTest::newRow("controls at both ends trimmed")
        << QStringLiteral("\t\n\x01Linux\r\x1f") << QStringList{QStringLiteral("linux")};
    // "ÄÖÜ" and "äöü" fold to the same term and both stay in the list, so duplicates are not
    // removed. The sharp s is left as it is.
    QTest::newRow("umlauts folded") << QStringLiteral("Ärger ÄÖÜ äöü ß")
                                    << QStringList{QStringLiteral("ärger"), QStringLiteral("äöü"),
                                                   QStringLiteral("äöü"), QStringLiteral("ß")};
    QTest::newRow("every script folded") << QStringLiteral("ÉCOLE ΣΟΦΙΑ")
                                         << QStringList{QStringLiteral("école"), QStringLiteral("σοφια")};
    // DEL (0x7f) lies above the blank and survives even at the start. When changing such literals,
    // note that a \x escape swallows all hex digits after it; "W" ends it here, a letter from a to
    // f would not.
    QTest::newRow("DEL is no blank") << QStringLiteral("\x7fWort") << QStringList{QStringLiteral("\x7fwort")};
    // U+00A0 looks like a blank but does not separate, so "a", the no-break space and "b" form one
    // term.
    QTest::newRow("no-break space joins")
        << QStringLiteral("a\u00a0B c") << QStringList{QStringLiteral("a\u00a0b"), QStringLiteral("c")};
}

void TestNewsSearch::parseSearchTerms()
{
    QFETCH(QString, text);
    QFETCH(QStringList, terms);
    QCOMPARE(ParseSearchTerms(text), terms);
}

// Expected titles are given in display order, because search() compares whole lists: headline hits
// come first, archive hits after them. A new row has to keep that order.
void TestNewsSearch::search_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The archive grid's order: today's rows newest first, then the old one.
    const QStringList everything = StandardHeadlines
                                   + QStringList{StandardArchive.at(3), StandardArchive.at(2), StandardArchive.at(1),
                                                 StandardArchive.at(0), OldArchive};
    // One hit from the headlines, one from today's archive rows and one from the old row, so this
    // list fails if any of the three sources is left out or the order changes.
    const QStringList linux = {StandardHeadlines.at(0), StandardArchive.at(0), OldArchive};

    QTest::newRow("Linux") << "standard" << QStringLiteral("Linux") << linux;
    QTest::newRow("linux") << "standard" << QStringLiteral("linux") << linux;
    QTest::newRow("LINUX with blanks") << "standard" << QStringLiteral("  LINUX ") << linux;
    const QStringList withA = {StandardHeadlines.at(1), StandardHeadlines.at(2), StandardHeadlines.at(3),
                               StandardHeadlines.at(5), StandardArchive.at(2)};
    // Upper and lower case umlauts must give the same five hits. They are spread over list and
    // archive, so both sources have to fold case in the same way.
    QTest::newRow("Ä finds both") << "standard" << QStringLiteral("Ä") << withA;
    QTest::newRow("ä finds both") << "standard" << QStringLiteral("ä") << withA;
    QTest::newRow("ÄRGER finds Ärger") << "standard" << QStringLiteral("ÄRGER")
                                       << QStringList{StandardHeadlines.at(1), StandardArchive.at(2)};
    QTest::newRow("ü in list and archive")
        << "standard" << QStringLiteral("ü") << QStringList{StandardHeadlines.at(4), StandardArchive.at(1)};
    // All terms must occur in a title, but anywhere in it and in any order. "kernel" alone has
    // four hits in this fixture; adding "patch" leaves three. A title such as "ÄRGER UM
    // KERNELPATCHES" satisfies both terms with a single word.
    QTest::newRow("kernel patch inside words")
        << "standard" << QStringLiteral("kernel patch")
        << QStringList{StandardHeadlines.at(1), StandardHeadlines.at(4), StandardArchive.at(1)};
    QTest::newRow("patch kernel, other order")
        << "standard" << QStringLiteral("PATCH   Kernel")
        << QStringList{StandardHeadlines.at(1), StandardHeadlines.at(4), StandardArchive.at(1)};
    // The parser keeps this as one term with the tab in it, and no title contains that. Splitting
    // at the tab would turn it into a search for two words.
    QTest::newRow("tab is part of the word") << "standard" << QStringLiteral("linux\tkernel") << QStringList();
    QTest::newRow("no hit") << "standard" << QStringLiteral("Fußball") << QStringList();
    QTest::newRow("empty lists everything") << "standard" << QString() << everything;
    QTest::newRow("blanks list everything") << "standard" << QStringLiteral("    ") << everything;
    QTest::newRow("one row each, all") << "single" << QString()
                                       << QStringList{QStringLiteral("Einzige Meldung"),
                                                      QStringLiteral("Einziger Eintrag")};
    // "einzig" is only the beginning of "Einzige" and "Einziger", so this needs substring
    // matching. With one row in each source it also catches loops that skip the first or last row.
    QTest::newRow("one row each, word") << "single" << QStringLiteral("einzig")
                                        << QStringList{QStringLiteral("Einzige Meldung"),
                                                       QStringLiteral("Einziger Eintrag")};
    QTest::newRow("one row each, archive only")
        << "single" << QStringLiteral("eintrag") << QStringList{QStringLiteral("Einziger Eintrag")};
    // Without a connection the archive adds nothing, but the headlines are still searched and the
    // search still finishes.
    QTest::newRow("not connected: headlines only")
        << "disconnected" << QStringLiteral("linux") << QStringList{StandardHeadlines.at(0)};
    QTest::newRow("not connected: everything") << "disconnected" << QString() << StandardHeadlines;
}

// Runs one search with the Return key and checks the outcome from all sides: model, links, header,
// height and title. The other tests start the search with the button, so both ways are covered.
void TestNewsSearch::search()
{
    QFETCH(QString, fixture);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    fill(fixture);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    searchEdit()->setText(text);
    QTest::keyClick(searchEdit(), Qt::Key_Return);
    QVERIFY(waitForSearch());

    // One search asks for exactly one archive reload, and this holds for the rows without a
    // connection too.
    QCOMPARE(m_reloads, 1);
    QCOMPARE(hitTitles(), expected);
    const SearchResultModel &results = m_window->results();
    // The expected link is looked up by title, so titles in a fixture have to be distinct for this
    // check to mean anything.
    for (int row = 0; row < results.hitCount(); ++row)
        QCOMPARE(results.link(row), m_links.value(results.title(row)));
    QCOMPARE(results.columnCount(), 2);
    QCOMPARE(results.headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Suchergebnisse:"));
    // Without hits the model still reports one row, whose two cells are empty. rowCount() is
    // therefore not the number of hits; hitCount() and isHit() tell them apart.
    if (expected.isEmpty()) {
        // The header and one empty row.
        QCOMPARE(results.rowCount(), 1);
        QCOMPARE(results.data(results.index(0, 0)).toString(), QString());
        QCOMPARE(results.data(results.index(0, 1)).toString(), QString());
    } else {
        QCOMPARE(results.rowCount(), expected.size());
        QCOMPARE(results.data(results.index(0, 0)).toString(), expected.first());
        QCOMPARE(results.data(results.index(0, 1)).toString(), m_links.value(expected.first()));
    }
    // The outer height is 93 plus 17 per hit: three hits give 144. The fixtures must stay below 30
    // hits, or the limit tested in heightGrowsPerHitUpTo600() would make this formula wrong.
    QCOMPARE(m_window->frameGeometry().height(), 93 + 17 * int(expected.size()));
    // The typed text is appended after arg() has run, so a percent sign in it could not be taken
    // for a placeholder.
    QCOMPARE(m_window->windowTitle(),
             Caption + QStringLiteral(" - %1 Suchergebnisse für ").arg(expected.size()) + text);
}

// Trimming applies to the search terms only. The title shows one blank of its own after "für",
// then the two typed ones, the word and the two trailing blanks, while the count of 3 is that of a
// plain "linux".
void TestNewsSearch::captionKeepsTheTextAsTyped()
{
    fill(QStringLiteral("standard"));
    searchEdit()->setText(QStringLiteral("  Linux  "));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("KivoVorlix v 9.8.7.6 - 3 Suchergebnisse für   Linux  "));
}

void TestNewsSearch::everySearchReloadsTheArchive()
{
    fill(QStringLiteral("standard"));
    searchEdit()->setText(QStringLiteral("drucker"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(hitTitles(), QStringList{StandardArchive.at(2)});

    // The row is added behind the window's back, after the first search. Only a fresh reload on
    // the next click can find it, and as today's newest row it comes before the older hit.
    archiveToday(QStringLiteral("Neuer Drucker vorgestellt"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_reloads, 2);
    // The earlier hits are replaced, not added to.
    QCOMPARE(hitTitles(), (QStringList{QStringLiteral("Neuer Drucker vorgestellt"), StandardArchive.at(2)}));
}

// The hits must be copies of title and link, not references into the grids they came from. The
// test records them, empties or replaces both sources and compares again.
void TestNewsSearch::hitsOutliveTheArchiveGrid()
{
    fill(QStringLiteral("standard"));
    searchEdit()->setText(QStringLiteral("e"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    const QStringList before = hitTitles();
    // Makes sure that the recorded hits include one from the archive; otherwise clearing the
    // archive below would prove nothing.
    QVERIFY(before.contains(OldArchive));
    QStringList links;
    for (int row = 0; row < m_window->results().hitCount(); ++row)
        links.append(m_window->results().link(row));

    // The main window rebuilds its grids later on; the hits stay as they were.
    m_lists->archive.clear();
    // "Anderes" contains an "e" too, so a result list that still read from the grid, or searched
    // again, would show it in place of the old hits.
    m_lists->headlines.setContent(QStringLiteral("News Meldungen"), {QStringLiteral("Anderes")},
                                  {QStringLiteral("http://127.0.0.1/anders")}, true);
    QCOMPARE(hitTitles(), before);
    for (int row = 0; row < links.size(); ++row)
        QCOMPARE(m_window->results().link(row), links.at(row));
}

void TestNewsSearch::heightGrowsPerHitUpTo600_data()
{
    QTest::addColumn<int>("headlineHits");
    QTest::addColumn<int>("archiveHits");
    QTest::addColumn<int>("height");

    // The base is 93 even with no hit, while a window that has not searched yet is 91 high, as
    // windowLayout() checks. The search sets the height itself.
    QTest::newRow("none") << 0 << 0 << 93;
    QTest::newRow("one headline") << 1 << 0 << 110;
    QTest::newRow("one archived") << 0 << 1 << 110;
    // 93 + 29 * 17 = 586 is still below 600, so one more hit may add its 17.
    QTest::newRow("29: last step below 600") << 20 << 9 << 586;
    // 93 + 30 * 17 = 603. The limit is tested before a step is added and not used to clip the
    // result, so the height passes 600 once and then stays at 603 for 31 or 60 hits. The split
    // between headlines and archive makes no difference.
    QTest::newRow("30: first height over 600") << 15 << 15 << 603;
    QTest::newRow("31 stays") << 16 << 15 << 603;
    QTest::newRow("60 stays") << 10 << 50 << 603;
}

void TestNewsSearch::heightGrowsPerHitUpTo600()
{
    QFETCH(int, headlineHits);
    QFETCH(int, archiveHits);
    QFETCH(int, height);
    openArchive();
    QStringList headlines;
    // Each matching title is followed by one that does not match, here and in the archive loop, so
    // the height has to follow the hits and not the rows searched.
    for (int i = 1; i <= headlineHits; ++i)
        headlines << QStringLiteral("Treffer Meldung %1").arg(i) << QStringLiteral("Anderes %1").arg(i);
    setHeadlines(headlines);
    for (int i = 1; i <= archiveHits; ++i) {
        archiveToday(QStringLiteral("Treffer im Archiv %1").arg(i));
        archiveToday(QStringLiteral("Nichts %1").arg(i));
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Taken before the search, because growing must change the height only.
    const int width = m_window->frameGeometry().width();

    searchEdit()->setText(QStringLiteral("treffer"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_window->results().hitCount(), headlineHits + archiveHits);
    QCOMPARE(m_window->frameGeometry().height(), height);
    QCOMPARE(m_window->frameGeometry().width(), width);
}

void TestNewsSearch::copyToClipboard_data()
{
    QTest::addColumn<QString>("text");
    // selectRow counts result rows over both sources, not rows of one list: for "Ä" the four
    // headline hits take rows 0 to 3, so row 4 is the archive hit.
    QTest::addColumn<int>("selectRow"); // -1: nothing selected
    QTest::addColumn<QString>("clipboard");

    const QString before = QStringLiteral("vorher");
    QTest::newRow("headline hit") << QStringLiteral(
        "kernel") << 1 << QStringLiteral("KivoVorlix Meldung: ÄRGER UM KERNELPATCHES.  http://127.0.0.1/news/2.html");
    QTest::newRow("archive hit") << QStringLiteral(
        "Ä") << 4 << QStringLiteral("KivoVorlix Meldung: Ärger mit dem Drucker.  http://127.0.0.1/archiv/10.html");
    QTest::newRow("nothing selected") << QStringLiteral("kernel") << -1 << before;
    // Row 0 exists here, but it is the empty row shown when nothing is found. Selecting it must
    // not count as selecting a hit.
    QTest::newRow("no hits, empty row selected") << QStringLiteral("Fußball") << 0 << before;
}

void TestNewsSearch::copyToClipboard()
{
    QFETCH(QString, text);
    QFETCH(int, selectRow);
    QFETCH(QString, clipboard);
    fill(QStringLiteral("standard"));
    // A known text is put in first, so the rows that expect "vorher" show that the button left the
    // clipboard alone rather than emptying it.
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));

    searchEdit()->setText(text);
    searchButton()->click();
    QVERIFY(waitForSearch());
    if (selectRow >= 0)
        hitTable()->selectRow(selectRow);
    copyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // The literal in the data row fixes the wording; this second check ties clipboardText() to the
    // same hit. It is skipped without a selected hit, since selectRow may be -1 and no valid row.
    if (m_window->selectedHit() >= 0)
        QCOMPARE(clipboard, clipboardText(m_window->results().title(selectRow), m_window->results().link(selectRow)));
}

// The two buttons differ in which row they use: left takes the row under the mouse, right takes
// the selected row wherever the click lands. The fixture gives rows 0 to 2 to the headlines and
// row 3 to the archive entry.
void TestNewsSearch::clickOpensTheHit_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectedBefore"); // -1: nothing selected
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clickRow");
    QTest::addColumn<QStringList>("opened");

    const QString blanked = QStringLiteral("http://127.0.0.1/news/2.html");
    QTest::newRow("left opens the row under the mouse, trimmed")
        << true << QString() << 0 << int(Qt::LeftButton) << 1 << QStringList{blanked};
    QTest::newRow("left on an archive hit") << true << QString() << -1 << int(Qt::LeftButton) << 3
                                            << QStringList{QStringLiteral("http://127.0.0.1/archiv/1.html")};
    // Row 0 is selected and row 2 is clicked; the link of row 0 must be opened.
    QTest::newRow("right opens the selected row") << true << QString() << 0 << int(Qt::RightButton) << 2
                                                  << QStringList{QStringLiteral("http://127.0.0.1/news/1.html")};
    QTest::newRow("right with nothing selected")
        << true << QString() << -1 << int(Qt::RightButton) << 1 << QStringList();
    QTest::newRow("offline") << false << QString() << -1 << int(Qt::LeftButton) << 1 << QStringList();
    QTest::newRow("no hits") << true << QStringLiteral("Fußball") << -1 << int(Qt::LeftButton) << 0 << QStringList();
    // "ohne" finds one hit, whose link consists of blanks. Trimmed, it is empty, so nothing is
    // opened although the row is a real hit.
    QTest::newRow("hit without link") << true << QStringLiteral("ohne") << -1 << int(Qt::LeftButton) << 0
                                      << QStringList();
}

void TestNewsSearch::clickOpensTheHit()
{
    QFETCH(bool, online);
    QFETCH(QString, text);
    QFETCH(int, selectedBefore);
    QFETCH(int, button);
    QFETCH(int, clickRow);
    QFETCH(QStringList, opened);
    openArchive();
    // Links as the feeds sometimes deliver them: with blanks around.
    m_lists->headlines.setContent(QStringLiteral("News Meldungen"),
                                  {QStringLiteral("Erste"), QStringLiteral("Zweite"), QStringLiteral("Ohne Link")},
                                  {QStringLiteral("http://127.0.0.1/news/1.html"),
                                   QStringLiteral("  http://127.0.0.1/news/2.html\t\r\n"), QStringLiteral("   ")},
                                  true);
    archiveToday(QStringLiteral("Archiviert"));
    m_online = online;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    searchEdit()->setText(text);
    searchButton()->click();
    QVERIFY(waitForSearch());
    if (selectedBefore >= 0)
        hitTable()->selectRow(selectedBefore);
    QTest::mousePress(hitTable()->viewport(), Qt::MouseButton(button), {}, rowCentre(clickRow));
    QTest::mouseRelease(hitTable()->viewport(), Qt::MouseButton(button), {}, rowCentre(clickRow));
    // The recorded signals are flattened into a list of links, so an unwanted second opening fails
    // the comparison just as a wrong link does.
    QStringList chosen;
    for (const QList<QVariant> &signal : std::as_const(*m_opened))
        chosen.append(signal.at(0).toString());
    QCOMPARE(chosen, opened);
    // A left click also selects its row, even offline or when the hit has no usable link. Without
    // hits the clicked row is the empty one, and the check is skipped.
    if (button == Qt::LeftButton && m_window->results().isHit(clickRow))
        QCOMPARE(m_window->selectedHit(), clickRow);
    // A right click leaves the selection as it was. With nothing selected both sides are -1.
    if (button == Qt::RightButton)
        QCOMPARE(m_window->selectedHit(), selectedBefore);
}

// Checks fixed pixel values before and after the first show, then resizes. Column 0 starts wider
// than the window (558 against 510), which already pushes the link column out of view.
void TestNewsSearch::windowLayout()
{
    TfrmNewsSearch &w = *m_window;
    QTableView *table = hitTable();
    QLineEdit *edit = searchEdit();
    GlyphButton *copy = copyButton();
    auto *bar = testsupport::part<QWidget>(&w, "searchBar");
    auto *box = testsupport::part<QWidget>(&w, "searchBox");
    auto *buttonPanel = testsupport::part<QWidget>(&w, "searchButtonPanel");
    QCOMPARE(w.size(), QSize(510, 91));
    QCOMPARE(w.pos(), QPoint(242, 204));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(table->columnWidth(0), 558);
    QCOMPARE(table->columnWidth(1), 473);
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral(" Suchergebnisse:"));
    QCOMPARE(edit->font().pixelSize(), 13);
    QCOMPARE(copy->toolTip(), QStringLiteral("News in die Zwischenablage kopieren"));
    QCOMPARE(searchButton()->toolTip(), QStringLiteral("In den News Suchen"));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.frameGeometry(), QRect(242, 204, 510, 91));
    QCOMPARE(table->columnWidth(0), 558);
    QCOMPARE(bar->geometry(), QRect(0, 0, w.width(), 41));
    QCOMPARE(edit->size(), QSize(421, 24));
    QCOMPARE(buttonPanel->geometry().right(), bar->width() - 1);
    // QRect::right() is x + width - 1, so 1 is added to get the true edge; 3 pixels then remain
    // between the copy button and the edge of its box.
    QCOMPARE(copy->geometry().right() + 1 + 3, box->width());
    QVERIFY(edit->geometry().right() < copy->x());
    QCOMPARE(table->geometry().top(), 41);
    QCOMPARE(table->rowHeight(0), 16);
    QCOMPARE(table->palette().color(QPalette::Base), QColor(Qt::white));

    // Column 0 follows the outer width; the link column stays out of sight.
    const int frame = w.frameGeometry().width() - w.width();
    w.resize(700, 300);
    QCOMPARE(table->columnWidth(0), 700 + frame);
    QVERIFY(table->columnViewportPosition(1) >= table->viewport()->width());
    QCOMPARE(copy->geometry().right() + 1 + 3, box->width());
    w.resize(400, 300);
    // The column has to shrink with the window as well as grow, while the link column keeps its
    // 473.
    QCOMPARE(table->columnWidth(0), 400 + frame);
    QCOMPARE(table->columnWidth(1), 473);
}

// Hiding the scroll bar does not stop a table view from scrolling to its current cell. Clicks and
// keys that move to the link column could therefore push the titles out of view, so the position
// is checked after each of them.
void TestNewsSearch::hitsNeverScrollSideways()
{
    fill(QStringLiteral("standard"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTableView *table = hitTable();
    QScrollBar *sideways = table->horizontalScrollBar();
    // The titles and their header from the left edge; the link column stays
    // beyond the right edge.
    const auto titlesInView = [&] {
        return sideways->value() == 0 && table->columnViewportPosition(0) == 0
               && table->horizontalHeader()->offset() == 0
               && table->columnViewportPosition(1) >= table->viewport()->width();
    };
    for (const QString &words : {QString(), QStringLiteral("linux")}) {
        searchEdit()->setText(words);
        searchButton()->click();
        QVERIFY(waitForSearch());
        // Row 1 is clicked next, so it has to be a hit; "linux", the smaller of the two searches,
        // gives three.
        QVERIFY(m_window->results().hitCount() > 2);
        // A click on a hit, then the keys that go to the last cell.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QCOMPARE(m_window->selectedHit(), 1);
        QVERIFY2(titlesInView(), qPrintable(QString::number(sideways->value())));
        table->setFocus();
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        // Proves that the key really made the hidden link column current. Without this the check
        // after it could pass because nothing had moved.
        QCOMPARE(table->currentIndex().column(), 1);
        QVERIFY2(titlesInView(), qPrintable(QString::number(sideways->value())));
        QTest::keyClick(table, Qt::Key_Right);
        QTest::keyClick(table, Qt::Key_End);
        QVERIFY2(titlesInView(), qPrintable(QString::number(sideways->value())));
        // Lets queued events run, so that a scroll or layout step put off until later is caught
        // too.
        QCoreApplication::processEvents();
        QVERIFY2(titlesInView(), qPrintable(QString::number(sideways->value())));
    }
}

// Opening the window from the main window resets the title to the plain one, without count or
// search text, but hits, height and the typed word survive closing and showing again.
void TestNewsSearch::showFromMainKeepsHits()
{
    fill(QStringLiteral("standard"));
    m_window->showFromMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->windowTitle(), Caption + QStringLiteral(" - Suche"));
    searchEdit()->setText(QStringLiteral("kernel"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QCOMPARE(m_window->results().hitCount(), 4);
    const int height = m_window->frameGeometry().height();
    QCOMPARE(height, 93 + 4 * 17);

    m_window->close();
    QVERIFY(!m_window->isVisible());
    m_window->showFromMain();
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->windowTitle(), Caption + QStringLiteral(" - Suche"));
    QCOMPARE(m_window->results().hitCount(), 4);
    QCOMPARE(m_window->frameGeometry().height(), height);
    QCOMPARE(searchEdit()->text(), QStringLiteral("kernel"));
}

void TestNewsSearch::closingOnlyHides()
{
    fill(QStringLiteral("standard"));
    // A QPointer turns null when its object is destroyed, so it can be tested safely even if
    // closing had deleted the window.
    QPointer<TfrmNewsSearch> window(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    searchEdit()->setText(QStringLiteral("linux"));
    searchButton()->click();
    QVERIFY(waitForSearch());
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    // Deferred deletions wait for an event loop to handle them. Sending them here by hand means a
    // deleteLater() triggered by close() would take effect before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QCOMPARE(m_window->results().hitCount(), 3);
    // The main window may sit in the tray: closing the search must not end the program.
    QVERIFY(!m_window->testAttribute(Qt::WA_QuitOnClose));
}

// The generated main() creates the application object that widgets need before any test runs. The
// moc file is included after it because the Q_OBJECT class is declared in this source file and not
// in a header.
QTEST_MAIN(TestNewsSearch)
#include "tst_newssearch.moc"
