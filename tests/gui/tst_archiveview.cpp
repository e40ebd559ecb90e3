// The archive view, the sharing actions and the search, on the real window.
#include "windows/archiveview.h"
#include "mainwindowrig.h"
#include "windows/browserview.h"
#include "ticker/ticker.h"
#include "windows/headlineview.h"
#include "windows/mainwindow.h"
#include "windows/setuppanel.h"
#include "models/archivegrid.h"
#include "windows/datainfo.h"
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"
#include "kit/widgets.h"

#include "archivetestdb.h"
#include "feedfixtures.h"
#include "testhttpserver.h"
#include "widgetlookup.h"

#include <QClipboard>
#include <QCheckBox>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QtTest>

using namespace kivo;
using testsupport::part;

class TestArchiveView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failedConnectShowsTheNotice();
    void archiveButtonTellsTheCause_data();
    void archiveButtonTellsTheCause();
    void oneFailureOneDialog();
    void archiveListsNewestFirstColouredByLetterAndReadState();
    void archiveClickMarksReadAndOpens();
    void gridsNeverScrollSideways();
    void linksWithoutWebHostOpenNothing();
    void clipboardTextFromBothLists();
    void noHeadlineIsChosenAfterARefresh();
    void desktopThatCannotOpenIsReported();
    void externalBrowserOpensOnlyWebAddresses_data();
    void externalBrowserOpensOnlyWebAddresses();
    void mailButtonAnnouncesTheFeature();

private:
    void writeSettings(const QString &extra = QString());
    void serve(const QString &prefix);
    void refresh();
    void sql(const QString &statement);
    // Waits until the archive grid has read its order and every row's texts.
    bool archiveRead();

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
    std::unique_ptr<TfrmDataInfo> m_dataInfo;
    QList<QUrl> m_opened;
    bool m_desktopOpens = true; // what the desktop's "open" answers
};

void TestArchiveView::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Has to be set before the first window is built, since the tests expect settings and archive
    // below this directory.
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    // The outcome must not depend on the machine's network. A test that changes the override has
    // to put this one back, as init() does not.
    OnlineCheck::setOverride([] { return true; });
}

void TestArchiveView::writeSettings(const QString &extra)
{
    QDir().mkpath(m_home.filePath(QStringLiteral("data")));
    QFile ini(m_home.filePath(QStringLiteral("data/setup.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[SETUP]\ncolorheise=255\ncolorsec=65280\ncolormobil=16711680\ncolorgolem=65535\n"
                             "colorpcwelt=16711935\ncolorcbase=16776960\ncolorread=8421504\nownhp=0\n"
                             "[HOSTS]\nHeiseHost=%1\nGolemHost=%1\nPcweltHost=%1\nCbaseHost=%1\n"
                             "ProductHomePage=http://%1/KivoVorlix\n%2")
                  .arg(m_server->hostPort(), extra)
                  .toUtf8());
}

// Gives each source a feed of two headlines. The link base does not contain the prefix, so a
// second call with another prefix offers new titles on the same link base, and the archive test
// expects both sets to be kept.
void TestArchiveView::serve(const QString &prefix)
{
    const QString site = QStringLiteral("http://") + m_server->hostPort();
    for (NewsSource source : allNewsSources()) {
        const NewsSourceInfo &info = sourceInfo(source);
        const auto items = fixtures::numbered(prefix + QLatin1Char(' ') + info.title,
                                              site + QLatin1Char('/') + info.subscriptionKey + QStringLiteral("/a"), 2);
        // The fixture follows the source's own dialect, so each feed arrives in the format that is
        // expected at its path.
        m_server->setBody(info.path, info.dialect == FeedDialect::Rss ? fixtures::rss(items)
                                                                      : fixtures::rdf(items, info.firstItemIndex == 2));
    }
    // The page that ProductHomePage in the settings points to, so the start page also comes from
    // this server.
    m_server->setBody(QStringLiteral("/KivoVorlix"), "<html><body>Start</body></html>", "text/html");
}

void TestArchiveView::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    writeSettings();
    serve(QStringLiteral("Alt"));
    m_window = std::make_unique<MainWindowRig>();
    m_dataInfo = std::make_unique<TfrmDataInfo>(m_window->windowTitle());
    m_window->setSecondaryWindows(nullptr, nullptr, m_dataInfo.get(), nullptr);
    m_opened.clear();
    m_desktopOpens = true;
    m_window->setExternalOpener([this](const QUrl &url) {
        m_opened << url;
        return m_desktopOpens;
    });
}

// The server goes last, so it is still there while the window that loads from it is taken down.
void TestArchiveView::cleanup()
{
    m_dataInfo.reset();
    m_window.reset();
    m_server.reset();
}

void TestArchiveView::refresh()
{
    // The spy exists before the start, so a refresh that finishes inside tStartTimer() is counted.
    // Without the count check, wait() would then sit out its 20 seconds waiting for a second
    // signal.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    m_window->tStartTimer();
    QVERIFY(done.count() > 0 || done.wait(20000));
}

// Changes the archive file behind the window's back through a connection of its own. Rows that a
// grid has already read stay as they were until LoadArchiveGrid() runs.
void TestArchiveView::sql(const QString &statement)
{
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase(); Qt warns about a connection still in use otherwise. The name is free
        // again for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
        db.setDatabaseName(m_home.filePath(QStringLiteral("data/KivoVorlix.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(statement));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("direct"));
}

bool TestArchiveView::archiveRead()
{
    const ArchiveGridModel &grid = m_window->dbModel();
    const auto done = [&] {
        if (grid.isLoading())
            return false;
        bool all = true;
        for (int r = 1; r < grid.RowCount(); ++r) {
            grid.title(r); // asks for the row's page
            all = all && grid.hasRow(r);
        }
        return all;
    };
    return QTest::qWaitFor(done, 10000);
}

void TestArchiveView::failedConnectShowsTheNotice()
{
    writeSettings(QStringLiteral("[ARCHIVE]\nDriver=QNOSUCHDRIVER\n"));
    m_window.reset();
    m_window = std::make_unique<MainWindowRig>();
    m_window->setSecondaryWindows(nullptr, nullptr, m_dataInfo.get(), nullptr);
    bool noticeShown = false;
    QTimer::singleShot(0, this, [&] {
        noticeShown = m_dataInfo->isVisible() && QApplication::activeModalWidget() == m_dataInfo.get();
        m_dataInfo->reject();
    });
    QTest::mouseClick(part<GlyphButton>(&*m_window, "archiveButton"), Qt::LeftButton);
    QVERIFY(noticeShown);
    QVERIFY(!part<GlyphButton>(&*m_window, "archiveButton")->isChecked());
    QVERIFY(part<HeadlineView>(&*m_window, "archiveGrid")->isHidden());
    QVERIFY(!part<HeadlineView>(&*m_window, "headlineList")->isHidden());
    QVERIFY(!m_window->ticker().DbConnected());
}

void TestArchiveView::archiveButtonTellsTheCause_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cause"); // empty: the notice about the driver
    const QString archive = QDir::toNativeSeparators(m_home.filePath(QStringLiteral("data/KivoVorlix.sqlite")));
    QTest::newRow("foreign file") << QStringLiteral("foreign")
                                  << QStringLiteral("Die Datei „%1“ ist keine SQLite-Datenbank.").arg(archive);
    QTest::newRow("truncated file") << QStringLiteral("truncated")
                                    << QStringLiteral("Die Archivdatei „%1“ ist beschädigt.").arg(archive);
    QTest::newRow("damaged file") << QStringLiteral("damaged")
                                  << QStringLiteral("Die Archivdatei „%1“ ist beschädigt.").arg(archive);
    QTest::newRow("missing driver") << QStringLiteral("driver") << QString();
}

void TestArchiveView::archiveButtonTellsTheCause()
{
    QFETCH(QString, file);
    QFETCH(QString, cause);
    const QString archive = m_home.filePath(QStringLiteral("data/KivoVorlix.sqlite"));
    if (file == QLatin1String("foreign")) {
        QFile foreign(archive);
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write(QByteArray("Notizen, kein Archiv.\n").repeated(400));
    } else if (file == QLatin1String("truncated") || file == QLatin1String("damaged")) {
        QVERIFY(archivetest::fillArchive(archive, 3000));
        QFile damaged(archive);
        const qint64 pages = damaged.size() / 4096;
        QVERIFY(pages > 20);
        if (file == QLatin1String("truncated"))
            QVERIFY(damaged.resize(pages / 2 * 4096));
        else
            QVERIFY(archivetest::overwritePage(archive, pages / 2));
    } else {
        // A driver that is not there, in the case a user may write it, with a server's address.
        writeSettings(
            QStringLiteral("[ARCHIVE]\nDriver=qoci\nData Source=postgresql://kivo:geheim@db.example:5433/news\n"));
    }
    const QByteArray before = archivetest::fileBytes(archive);
    m_window.reset();
    m_window = std::make_unique<MainWindowRig>();
    m_window->setSecondaryWindows(nullptr, nullptr, m_dataInfo.get(), nullptr);

    // The notice comes modally, whenever the open has failed: it is answered
    // as soon as it shows.
    bool noticeShown = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (m_dataInfo->isVisible()) {
            noticeShown = true;
            m_dataInfo->reject();
        }
    });
    answer.start(10);
    QTest::mouseClick(part<GlyphButton>(&*m_window, "archiveButton"), Qt::LeftButton);
    // An existing file is checked on a worker before the archive opens.
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(noticeShown
                                 || ((box = m_window->findChild<QMessageBox *>(QStringLiteral("ArchiveError")))
                                     && box->isVisible()),
                             10000);
    QVERIFY(!part<GlyphButton>(&*m_window, "archiveButton")->isChecked());
    QVERIFY(part<HeadlineView>(&*m_window, "archiveGrid")->isHidden());
    QVERIFY(!m_window->ticker().DbConnected());
    if (cause.isEmpty()) {
        QVERIFY(noticeShown);
        QVERIFY2(m_dataInfo->cause().startsWith(
                     QStringLiteral("Der Qt-Datenbanktreiber „QOCI“ wird für das Archiv nicht unterstützt")),
                 qPrintable(m_dataInfo->cause()));
        QVERIFY2(!m_dataInfo->cause().contains(QStringLiteral("libqt6sql6")), qPrintable(m_dataInfo->cause()));
        QVERIFY(!box || !box->isVisible());
        return;
    }
    // The cause, as the start tells it, instead of the notice about a driver.
    QVERIFY(!noticeShown);
    QVERIFY(box && box->isVisible());
    const QString message = m_window->lastMessage();
    QCOMPARE(box->text(), message);
    QVERIFY2(message.startsWith(
                 QStringLiteral("Das Archiv „%1“ konnte nicht geöffnet werden. ").arg(QDir::toNativeSeparators(archive))
                 + cause),
             qPrintable(message));
    QVERIFY(!message.contains(QStringLiteral("Datenbanktreiber")));
    box->close();
    QVERIFY(archivetest::fileBytes(archive) == before);
}

void TestArchiveView::oneFailureOneDialog()
{
    writeSettings(QStringLiteral("[ARCHIVE]\nDriver=QNOSUCH\n"));
    m_window.reset();
    m_window = std::make_unique<MainWindowRig>();
    m_window->setSecondaryWindows(nullptr, nullptr, m_dataInfo.get(), nullptr);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = m_window->findChild<QMessageBox *>(QStringLiteral("ArchiveError")))
                                 && box->isVisible(),
                             5000);
    box->activateWindow();
    QTRY_VERIFY(box->isActiveWindow());
    box->done(QMessageBox::Ok);
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());
    QTest::qWait(200);
    QVERIFY(!box->isVisible());

    // The archive button shows the notice; closing it hands the focus back
    // without the error box coming again for the same failure.
    QTimer::singleShot(0, this, [this] {
        m_dataInfo->activateWindow();
        QTRY_VERIFY(m_dataInfo->isActiveWindow());
        m_dataInfo->reject();
    });
    m_window->bHistoryClick();
    QVERIFY(archiveRead());
    m_window->activateWindow();
    QTRY_VERIFY(m_window->isActiveWindow());
    QTest::qWait(200);
    QVERIFY(!box->isVisible());

    // A real return from another program still tells of the failure.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    m_window->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
}

void TestArchiveView::archiveListsNewestFirstColouredByLetterAndReadState()
{
    refresh();
    // The first refresh's rows were written yesterday.
    sql(QStringLiteral("update MELDUNGEN set DATUM = '%1'")
            .arg(QDate::currentDate().addDays(-1).toString(Qt::ISODate)));
    serve(QStringLiteral("Neu"));
    refresh();
    m_window->setCurrentNewsRow(0); // "Neu Heise newsticker 1"
    m_window->OpenSelectedHeadline();

    QTest::mouseClick(part<GlyphButton>(&*m_window, "archiveButton"), Qt::LeftButton);
    QVERIFY(archiveRead());
    QVERIFY(part<GlyphButton>(&*m_window, "archiveButton")->isChecked());
    QVERIFY(!part<HeadlineView>(&*m_window, "archiveGrid")->isHidden());
    QVERIFY(part<HeadlineView>(&*m_window, "headlineList")->isHidden());
    const ArchiveGridModel &grid = m_window->dbModel();
    QCOMPARE(grid.RowCount(), 25);
    // Today's rows first, the later archived first within a day.
    QCOMPARE(grid.title(1), QStringLiteral("Neu Computerbase 2"));
    QCOMPARE(grid.title(12), QStringLiteral("Neu Heise newsticker 1"));
    QCOMPARE(grid.title(13), QStringLiteral("Alt Computerbase 2"));
    QCOMPARE(grid.title(24), QStringLiteral("Alt Heise newsticker 1"));
    QCOMPARE(grid.cell(ArchiveGridModel::ColDatum, 1),
             QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));

    auto colourOf = [&](int row) { return WinColors::fromQColor(m_window->archiveView().dbGridCellColour(row)); };
    QCOMPARE(colourOf(12), WinColor(8421504)); // opened: the read colour
    QCOMPARE(colourOf(11), WinColor(255)); // Heise
    QCOMPARE(colourOf(9), WinColor(65280)); // Security
    QCOMPARE(colourOf(7), WinColor(16711680)); // Mobil
    QCOMPARE(colourOf(5), WinColor(65535)); // Golem
    QCOMPARE(colourOf(3), WinColor(16711935)); // PCWelt
    QCOMPARE(colourOf(1), WinColor(16776960)); // Computerbase
    QVERIFY(!m_window->archiveView().dbGridCellColour(0).isValid());

    // An unknown letter keeps the grid's own drawing while unread.
    sql(QStringLiteral("update MELDUNGEN set TYP = 'x' where MELDUNG = 'Alt Golem 1'"));
    m_window->LoadArchiveGrid();
    QVERIFY(archiveRead());
    int golem = -1;
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.title(r) == QStringLiteral("Alt Golem 1"))
            golem = r;
    QVERIFY(golem > 0);
    QVERIFY(!m_window->archiveView().dbGridCellColour(golem).isValid());

    // Back to the headline list without touching the archive.
    QTest::mouseClick(part<GlyphButton>(&*m_window, "archiveButton"), Qt::LeftButton);
    QVERIFY(part<HeadlineView>(&*m_window, "archiveGrid")->isHidden());
    QVERIFY(!part<HeadlineView>(&*m_window, "headlineList")->isHidden());
}

void TestArchiveView::archiveClickMarksReadAndOpens()
{
    refresh();
    m_window->bHistoryClick();
    QVERIFY(archiveRead());
    const ArchiveGridModel &grid = m_window->dbModel();
    QVERIFY(!grid.isRead(2));
    part<HeadlineView>(&*m_window, "archiveGrid")->setCurrentIndex(grid.indexForGridRow(2));
    const QString link = grid.link(2);
    m_window->archiveView().dbGridMouseDown();
    QVERIFY(grid.isRead(2));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->browser().url(), QUrl(QStringLiteral("http://") + link), 10000);
    m_window->LoadArchiveGrid(); // the mark is in the archive, not only in the grid
    QVERIFY(archiveRead());
    QVERIFY(grid.isRead(2));
    // Offline a click does nothing.
    OnlineCheck::setOverride([] { return false; });
    part<HeadlineView>(&*m_window, "archiveGrid")->setCurrentIndex(grid.indexForGridRow(3));
    m_window->archiveView().dbGridMouseDown();
    OnlineCheck::setOverride([] { return true; });
    QVERIFY(!grid.isRead(3));
    // An archive click does not count as read in the headline list.
    QVERIFY(m_window->ticker().ReadHeadlines().isEmpty());
}

void TestArchiveView::gridsNeverScrollSideways()
{
    m_window->resize(1024, 622);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    refresh();
    m_window->bHistoryClick();
    QVERIFY(archiveRead());
    HeadlineView *archive = part<HeadlineView>(&*m_window, "archiveGrid");
    QVERIFY(archive->isVisible());
    // The title column is wider than the grid: a click on it, the arrow keys
    // and a reload leave the left edge where it is.
    QVERIFY(archive->columnWidth(0) + archive->columnWidth(1) > archive->viewport()->width());
    const int rowMiddle = archive->rowViewportPosition(1) + archive->rowHeight(1) / 2;
    // Five pixels from the right edge lies in the title column, part of which is out of view.
    // Making such a cell current is what normally causes a view to scroll sideways.
    QTest::mouseClick(archive->viewport(), Qt::LeftButton, {}, QPoint(archive->viewport()->width() - 5, rowMiddle));
    QCOMPARE(archive->currentIndex().row(), 1);
    QCOMPARE(archive->horizontalScrollBar()->value(), 0);
    QTest::keyClick(archive, Qt::Key_Right);
    QTest::keyClick(archive, Qt::Key_Right);
    QCOMPARE(archive->horizontalScrollBar()->value(), 0);
    QCOMPARE(archive->columnViewportPosition(0), 0);
    // Away and back: the titles are still in view.
    m_window->bHistoryClick();
    QVERIFY(archiveRead());
    m_window->bHistoryClick();
    QVERIFY(archive->isVisible());
    QCOMPARE(archive->columnViewportPosition(0), 0);

    m_window->bHistoryClick();

    QVERIFY(archiveRead());
    HeadlineView *list = part<HeadlineView>(&*m_window, "headlineList");
    QVERIFY(list->isVisible());
    // Creates the same condition for the headline list, with the first column 300 pixels wider
    // than the visible area.
    list->setColumnWidth(0, list->viewport()->width() + 300);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() - 5, 5));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->horizontalScrollBar()->value(), 0);
    QCOMPARE(list->columnViewportPosition(0), 0);
}

void TestArchiveView::linksWithoutWebHostOpenNothing()
{
    refresh();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->browser().url().isValid(), 10000); // the start page
    const QUrl before = m_window->browser().url();
    // An archive written before links were checked may hold a bare path of a
    // file that exists, here the settings file itself.
    const QString localFile = m_home.filePath(QStringLiteral("data/setup.ini"));
    QVERIFY(QFileInfo::exists(localFile));
    QVERIFY(m_window->ticker().archive().ArchiveHeadline(QLatin1Char('h'), QStringLiteral("Alte Falle"), localFile));
    m_window->bHistoryClick();
    QVERIFY(archiveRead());
    const ArchiveGridModel &grid = m_window->dbModel();
    int row = 0;
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (grid.title(r) == QLatin1String("Alte Falle"))
            row = r;
    }
    QVERIFY(row > 0);
    part<HeadlineView>(&*m_window, "archiveGrid")->setCurrentIndex(grid.indexForGridRow(row));
    m_window->archiveView().dbGridMouseDown();
    QVERIFY(m_window->statusText().contains(QStringLiteral("„%1“ ist keine Webadresse").arg(localFile)));
    QVERIFY(!grid.isRead(row));
    // The search window opens its rows the same way.
    for (const QString &link : {QStringLiteral("/etc/passwd"), QStringLiteral("file:///etc/passwd")}) {
        m_window->openLink(link);
        QVERIFY(m_window->statusText().contains(QStringLiteral("„%1“ ist keine Webadresse").arg(link)));
    }
    QTest::qWait(300);
    QCOMPARE(m_window->browser().url(), before);
    QVERIFY(!m_window->browser().url().isLocalFile());

    // A link that reads as markup is shown as it stands: entities stay
    // undecoded and blanks stay blanks.
    const QString markup = QStringLiteral("/a&lt;b&gt;   <i>c</i>");
    m_window->openLink(markup);
    QVERIFY(Qt::mightBeRichText(m_window->statusText()));
    auto *status = m_window->findChild<QLabel *>(QStringLiteral("statusText"));
    QVERIFY(status);
    m_window->show();
    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setFont(status->font());
    reference.setPalette(status->palette());
    reference.setAlignment(status->alignment());
    reference.setFixedSize(status->size());
    reference.setText(m_window->statusText());
    QCOMPARE(status->grab().toImage().convertToFormat(QImage::Format_RGB32),
             reference.grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TestArchiveView::clipboardTextFromBothLists()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("vorher"));
    // Nothing listed yet: nothing copied.
    m_window->BtnClipClick();
    QCOMPARE(clipboard->text(), QStringLiteral("vorher"));

    refresh();
    m_window->setCurrentNewsRow(2);
    m_window->BtnClipClick();
    QCOMPARE(clipboard->text(),
             QStringLiteral("KivoVorlix Meldung: Alt Heise Security 1.  ") + m_window->newsModel().link(2));
    QVERIFY(!clipboard->text().contains(QLatin1String("http://")));

    m_window->bHistoryClick();

    QVERIFY(archiveRead());
    const ArchiveGridModel &grid = m_window->dbModel();
    part<HeadlineView>(&*m_window, "archiveGrid")->setCurrentIndex(grid.indexForGridRow(1));
    m_window->BtnClipClick();
    QCOMPARE(clipboard->text(),
             QStringLiteral("KivoVorlix Meldung: ") + grid.title(1) + QStringLiteral(".  ") + grid.link(1));
    m_window->btnBrowseClick();
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QStringLiteral("http://") + grid.link(1))});
}

void TestArchiveView::noHeadlineIsChosenAfterARefresh()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    refresh();
    HeadlineView *list = part<HeadlineView>(&*m_window, "headlineList");
    m_window->setCurrentNewsRow(1);
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Refreshes here follow each other faster than a person's.
    m_window->ticker().refresh().setRequestPause(0);
    m_window->brefreshClick();
    QVERIFY(done.wait(20000));
    // Focus gives the list a current index for the keyboard, but no row is
    // highlighted: opening and copying do nothing.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(list, &focusIn);
    QCOMPARE(m_window->currentNewsRow(), -1);
    clipboard->setText(QStringLiteral("vorher"));
    m_window->OpenSelectedHeadline();
    m_window->BtnClipClick();
    QVERIFY(m_window->ticker().ReadHeadlines().isEmpty());
    QCOMPARE(clipboard->text(), QStringLiteral("vorher"));
}

void TestArchiveView::desktopThatCannotOpenIsReported()
{
    refresh();
    m_desktopOpens = false;
    m_window->setCurrentNewsRow(0);
    m_window->btnBrowseClick();
    const QString address = QStringLiteral("http://") + m_window->newsModel().link(0);
    QCOMPARE(m_opened, QList<QUrl>{QUrl(address)});
    QLabel *status = part<QLabel>(&*m_window, "statusText");
    QVERIFY2(status->text().contains(QStringLiteral("kein Programm")), qPrintable(status->text()));
    QCOMPARE(status->toolTip(), address);
    // The next refresh's status has no stale hint.
    QSignalSpy done(&m_window->ticker().refresh(), &RefreshCycle::refreshFinished);
    // Refreshes here follow each other faster than a person's.
    m_window->ticker().refresh().setRequestPause(0);
    m_window->brefreshClick();
    QVERIFY(done.wait(20000));
    QVERIFY(status->text().startsWith(QStringLiteral("Last Refresh: ")));
    QVERIFY(status->toolTip().isEmpty());
}

void TestArchiveView::externalBrowserOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    QTest::newRow("stored link") << QStringLiteral("www.heise.de/a.html")
                                 << QStringLiteral("http://www.heise.de/a.html");
    QTest::newRow("https kept") << QStringLiteral("https://www.computerbase.de/1")
                                << QStringLiteral("https://www.computerbase.de/1");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("local file") << QStringLiteral("/etc/passwd") << QString();
    QTest::newRow("other scheme inside") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ") << QString();
    QTest::newRow("mail address") << QStringLiteral("mailto:a@b.example") << QString();
    QTest::newRow("host with port") << QStringLiteral("127.0.0.1:8080/x") << QStringLiteral("http://127.0.0.1:8080/x");
}

void TestArchiveView::externalBrowserOpensOnlyWebAddresses()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    QCOMPARE(TfrmMainKivoVorlix::externalUrl(link), opened.isEmpty() ? QUrl() : QUrl(opened));
}

void TestArchiveView::mailButtonAnnouncesTheFeature()
{
    m_window->show();
    // No timer is needed here: the message box does not hold up the click, so it can be looked up
    // and examined after the call has returned.
    QTest::mouseClick(part<GlyphButton>(&*m_window, "mailButton"), Qt::LeftButton);
    QCOMPARE(m_window->lastMessage(), QStringLiteral("Dieses Feature kommt noch"));
    QMessageBox *box = m_window->findChild<QMessageBox *>(QStringLiteral("KivoMessage"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Dieses Feature kommt noch"));
    QCOMPARE(box->standardButtons(), QMessageBox::Ok);
}

// Creates the application object and runs the test slots in the order of their declaration. The
// moc output is included below because a Q_OBJECT class defined in a .cpp file needs it in the
// same translation unit.
QTEST_MAIN(TestArchiveView)
#include "tst_archiveview.moc"
