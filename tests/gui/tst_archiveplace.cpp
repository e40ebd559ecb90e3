// The archive grid keeps its place when a search reads the archive again.
#include "windows/datainfo.h"
#include "newscolumnrig.h"
#include "windows/headlineview.h"
#include "windows/newssearch.h"
#include "models/archivegrid.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "archivetestdb.h"
#include "widgetlookup.h"

#include <QClipboard>
#include <QDate>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kivo;
using testsupport::part;

namespace {

// Tells of every paint of a widget.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<void()> painted)
        : m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

} // namespace

class TestArchivePlace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void searchKeepsTheArchivePlace_data();
    void searchKeepsTheArchivePlace();

private:
    void sql(const QString &statement);

    QTemporaryDir m_home;
};

void TestArchivePlace::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return true; });
}

void TestArchivePlace::init()
{
    QDir(m_home.filePath(QStringLiteral("data"))).removeRecursively();
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
}

void TestArchivePlace::sql(const QString &statement)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("direct"));
        db.setDatabaseName(m_home.filePath(QStringLiteral("data/KivoVorlix.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(statement));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("direct"));
}

void TestArchivePlace::searchKeepsTheArchivePlace_data()
{
    QTest::addColumn<bool>("currentRowRemoved");
    QTest::newRow("current row still archived") << false;
    QTest::newRow("current row gone") << true;
}

void TestArchivePlace::searchKeepsTheArchivePlace()
{
    QFETCH(bool, currentRowRemoved);
    // Enough rows that reading their order takes longer than showing the
    // first of them.
    constexpr int Rows = 150000;
    QVERIFY(archivetest::fillArchive(m_home.filePath(QStringLiteral("data/KivoVorlix.sqlite")), 0));
    sql(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) "
                       "select i, 'Meldung ' || i, 'www.heise.de/newsticker/meldung/' || i || '.html', '0', 'n', "
                       "date('2022-01-01', '+' || (i * 1095 / %1) || ' days') from n")
            .arg(Rows));
    auto window = std::make_unique<NewsColumnRig>();
    // No refresh: the archive alone is looked at.
    window->ticker().setRefreshTimerEnabled(false);
    TfrmDataInfo dataInfo(window->program().title());
    TfrmNewsSearch search(window->program().title(), window->newsModel(), window->dbModel());
    search.setArchiveReload([&window] { window->LoadArchiveGrid(); });
    window->setSecondaryWindows(nullptr, &dataInfo);
    // As wide as in a window 1024 pixels wide.
    window->resize(400, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->bHistoryClick();
    ArchiveGridModel &grid = window->dbModel();
    QTRY_VERIFY_WITH_TIMEOUT(!grid.isLoading() && grid.RowCount() == Rows + 1, 20000);
    HeadlineView *archive = part<HeadlineView>(&*window, "archiveGrid");
    QVERIFY(archive->isVisible());

    // To the oldest headline at the end.
    archive->setFocus();
    QTest::keyClick(archive, Qt::Key_End, Qt::ControlModifier);
    QScrollBar *bar = archive->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(archive->currentIndex().row(), Rows - 1);
    const int gridRow = Rows;
    const qint64 id = grid.newsId(gridRow);
    QVERIFY(grid.readNow(gridRow));
    const QString title = grid.title(gridRow);
    const QString link = grid.link(gridRow);
    QVERIFY(!title.isEmpty());
    const int topRow = archive->rowAt(0);
    QVERIFY(topRow > Rows - 100);
    // What the grid shows at every paint while it is read again.
    QList<int> shownTops;
    PaintWatch paints(archive->viewport(), [&] { shownTops << archive->rowAt(0); });

    // Meanwhile a refresh archived a new headline, at the top; or the row
    // was taken out of the file.
    sql(QStringLiteral("insert into MELDUNGEN (NEWSID, MELDUNG, LINK, GELESEN, TYP, DATUM) values "
                       "(%1, 'Ganz neu', 'www.heise.de/neu.html', '0', 'n', '%2')")
            .arg(Rows + 1)
            .arg(QDate::currentDate().toString(Qt::ISODate)));
    if (currentRowRemoved)
        sql(QStringLiteral("delete from MELDUNGEN where NEWSID = %1").arg(id));

    QSignalSpy finished(&search, &TfrmNewsSearch::searchFinished);
    search.bSuchenClick();
    QVERIFY(grid.isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!grid.isLoading() && finished.count() > 0, 20000);
    const int expectedRows = currentRowRemoved ? Rows : Rows + 1;
    QCOMPARE(grid.RowCount(), expectedRows + 1);

    // The same headlines in view: the end of the archive.
    QCOMPARE(bar->value(), bar->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());
    const int newTop = currentRowRemoved ? topRow : topRow + 1;
    QCOMPARE(archive->rowAt(0), newTop);
    // Never the first rows read, or any other place, on the way.
    for (int shown : std::as_const(shownTops))
        QVERIFY2(shown == topRow || shown == newTop, qPrintable(QString::number(shown)));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("vorher"));
    window->sharing().BtnClipClick();
    if (currentRowRemoved) {
        // Nothing chosen, nothing copied.
        QCOMPARE(archive->chosenRow(), -1);
        QCOMPARE(clipboard->text(), QStringLiteral("vorher"));
    } else {
        QCOMPARE(archive->chosenRow(), Rows);
        QCOMPARE(grid.newsId(archive->chosenRow() + 1), id);
        QCOMPARE(clipboard->text(), QStringLiteral("KivoVorlix Meldung: ") + title + QStringLiteral(".  ") + link);
    }
}

QTEST_MAIN(TestArchivePlace)
#include "tst_archiveplace.moc"
