// The ticker's side of the archive-grid benchmark: one run with the program's
// real windows offscreen on a copy of the filled archive, the feeds on
// loopback. Opens the archive view by its toolbar button, scrolls to its end,
// searches for one word and for every row, and checks the hit counts against
// the archive file read with SQL. With `--run-server` the same on the archive
// on a PostgreSQL server instead of the file.
#include "archivegrid_bench.h"
#include "mainwindowrig.h"

#include "benchfeeds.h"
#include "benchfill.h"
#include "benchserver.h"
#include "childrun.h"
#include "feeds/headlinegrid.h"
#include "feeds/refreshcycle.h"
#include "models/archivegrid.h"
#include "models/searchresults.h"
#include "stallmeter.h"
#include "ticker/ticker.h"
#include "widgetlookup.h"
#include "windows/archiveview.h"
#include "windows/programwindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPaintEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <malloc.h>

using namespace benchrun;
using namespace kivo;
using testsupport::part;

namespace gridbench {

namespace {

// The first screen's moment is a figure: the waits look every millisecond.
constexpr int PollMs = 1;

// What a person sees of a table: whether every row in its viewport has its
// texts and the viewport has been painted since the last of them came.
class ScreenWatch : public QObject
{
public:
    ScreenWatch(QTableView &view, std::function<bool(int row)> hasTexts)
        : m_view(view)
        , m_hasTexts(std::move(hasTexts))
    {
        m_clock.start();
        QAbstractItemModel *model = view.model();
        const auto changed = [this] { m_changedAt = m_clock.nsecsElapsed(); };
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        // Rows appended below the viewport change nothing on screen.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this, changed](const QModelIndex &, int first, int) {
            if (first <= lastRow())
                changed();
        });
        view.viewport()->installEventFilter(this);
    }

    int firstRow() const { return m_view.rowAt(0); }
    int lastRow() const
    {
        const int last = m_view.rowAt(m_view.viewport()->height() - 1);
        return last >= 0 ? last : m_view.model()->rowCount() - 1;
    }
    bool ready() const
    {
        const int first = firstRow();
        if (first < 0 || m_paintedAt <= m_changedAt)
            return false;
        for (int row = first, last = lastRow(); row <= last; ++row) {
            if (!m_hasTexts(row))
                return false;
        }
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_paintedAt = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView &m_view;
    std::function<bool(int)> m_hasTexts;
    QElapsedTimer m_clock;
    qint64 m_changedAt = 0;
    qint64 m_paintedAt = -1;
};

// A field of /proc/self/smaps_rollup in bytes ("Rss", "Pss").
qint64 rollupBytes(const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc have no size: read them whole.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

void sayMemory(const QString &when)
{
    say(QStringLiteral("mem.rss.") + when, rollupBytes("Rss"));
    say(QStringLiteral("mem.pss.") + when, rollupBytes("Pss"));
}

// Whether the title holds the lower-case word once A-Z are lowered, as the
// search matches: written out here so that the check does not lean on the
// ticker's own matching.
bool holdsWord(const QString &title, const QString &word)
{
    QString lowered = title;
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return lowered.contains(word);
}

// A GLOB pattern matching the titles that holdsWord() accepts: each letter in
// both cases, every other character as itself. GLOB compares exactly, so
// SQLite's own idea of upper and lower case plays no part.
QString globFor(const QString &word)
{
    QString pattern = QStringLiteral("*");
    for (const QChar c : word) {
        if (c >= u'a' && c <= u'z')
            pattern += QLatin1Char('[') + QChar(c.unicode() - 32) + c + QLatin1Char(']');
        else if (c == u'*' || c == u'?' || c == u'[')
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern + QLatin1Char('*');
}

// The archive's rows and those whose title holds the word, read with SQL on
// a connection of its own.
bool countRows(const QString &path, const QString &word, qint64 *all, qint64 *withWord)
{
    const QString name = QStringLiteral("bench-count");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("select count(*) from MELDUNGEN")) && query.next();
            *all = ok ? query.value(0).toLongLong() : -1;
            ok = ok && query.prepare(QStringLiteral("select count(*) from MELDUNGEN where MELDUNG glob ?"));
            query.addBindValue(globFor(word));
            ok = ok && query.exec() && query.next();
            *withWord = ok ? query.value(0).toLongLong() : -1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The same two counts on the archive on the server. Only A-Z are lowered, as
// in holdsWord().
bool countServerRows(const ArchiveSettings &settings, const QString &word, qint64 *all, qint64 *withWord)
{
    benchdata::ServerConnection db(settings);
    *all = db.number(QStringLiteral("select count(*) from MELDUNGEN"));
    *withWord = db.number(QStringLiteral("select count(*) from MELDUNGEN where strpos(translate(MELDUNG, "
                                         "'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'), ?) > 0"),
                          {word});
    if (*all < 0 || *withWord < 0)
        return fail(QStringLiteral("Zählen auf dem Server: ") + db.error());
    return true;
}

// Shows the window as the program does, without its start timer (no refresh
// of its own), and waits for the archive to be open.
bool showWindow(TfrmMainKivoVorlix &window)
{
    part<QTimer>(&window, "startTimer")->stop();
    window.showMaximized();
    if (!waitUntil([&] { return window.ticker().DbConnected(); }, 120000, PollMs))
        return fail(QStringLiteral("Archiv nicht geöffnet: ") + window.lastMessage());
    return true;
}

// One refresh from the loopback feeds: the headline list the user has.
bool refreshOnce(TfrmMainKivoVorlix &window, int expectedRows)
{
    bool finished = false;
    const QMetaObject::Connection done = QObject::connect(&window.ticker().refresh(), &RefreshCycle::refreshFinished,
                                                          &window, [&] { finished = true; });
    window.brefreshClick();
    waitUntil([&] { return finished; }, 120000, PollMs);
    QObject::disconnect(done);
    for (const QString &error : window.ticker().refresh().lastErrors()) {
        if (!error.isEmpty())
            return fail(QStringLiteral("Feed-Fehler: ") + error);
    }
    if (!finished || window.newsModel().rowCount() != expectedRows
        || !window.ticker().refresh().lastArchiveProblem().isEmpty())
        return fail(QStringLiteral("Aktualisierung unvollständig (%1 Zeilen) %2")
                        .arg(window.newsModel().rowCount())
                        .arg(window.ticker().refresh().lastArchiveProblem()));
    return true;
}

struct Search
{
    qint64 stall = -1;
    qint64 lastHit = -1;
    int hits = -1;
    int headlineHits = -1;
};

// One search as the user starts it with the search button. The stall counts
// until the last hit is in, the first screen of hits has its texts, and the
// archive view, which the search reads again, has its order and its screen.
Search searchFor(const QString &text, TfrmNewsSearch &search, ScreenWatch &hitScreen, ArchiveGridModel &archive,
                 ScreenWatch &archiveScreen)
{
    Search result;
    part<QLineEdit>(&search, "searchEdit")->setText(text);
    settle(300, PollMs);
    QElapsedTimer clock;
    bool reloaded = false;
    const QMetaObject::Connection finished = QObject::connect(&search, &TfrmNewsSearch::searchFinished, &search, [&] {
        if (result.lastHit < 0)
            result.lastHit = clock.nsecsElapsed();
    });
    const QMetaObject::Connection loaded = QObject::connect(&archive, &ArchiveGridModel::loaded, &archive,
                                                            [&](const QString &error) {
                                                                if (!error.isEmpty())
                                                                    fail(QStringLiteral("Archiv: ") + error);
                                                                reloaded = true;
                                                            });
    StallMeter meter;
    meter.start();
    clock.start();
    search.bSuchenClick();
    const bool done = waitUntil(
        [&] {
            return result.lastHit >= 0 && !search.isSearching() && hitScreen.ready() && reloaded
                   && archiveScreen.ready();
        },
        300000, PollMs);
    result.stall = meter.stop();
    QObject::disconnect(finished);
    QObject::disconnect(loaded);
    if (!done) {
        fail(QStringLiteral("Suche nach „%1“ nicht beendet (%2 Treffer, Treffer %3, Archiv %4)")
                 .arg(text)
                 .arg(search.results().hitCount())
                 .arg(hitScreen.ready() ? QStringLiteral("da") : QStringLiteral("fehlen"),
                      archiveScreen.ready() ? QStringLiteral("da") : QStringLiteral("fehlt")));
        result.stall = -1;
        return result;
    }
    const SearchResultModel &results = search.results();
    result.hits = results.hitCount();
    result.headlineHits = 0;
    while (result.headlineHits < result.hits && !results.isArchiveHit(result.headlineHits))
        ++result.headlineHits;
    return result;
}

// `filled` is the filled archive file, or with `onServer` the URI of the
// filled archive on the server.
bool run(const QString &folder, const QString &filled, qint64 rows, bool onServer)
{
    TestHttpServer server;
    benchdata::serveFeeds(server, FeedItems);
    server.setBody(QStringLiteral("/KivoVorlix"),
                   "<!DOCTYPE html><html><head><title>KivoVorlix</title></head><body><p>Startseite</p></body></html>",
                   "text/html; charset=utf-8");
    const QString home = folder + QStringLiteral("/run");
    QDir(home).removeRecursively();
    // No timed refresh and no IRC: only the benchmark refreshes, once.
    QByteArray extraSetup = "autoupdate=0\nmirc=0\n";
    if (onServer)
        extraSetup += "\n[ARCHIVE]\nDriver=" + ArchiveSettings::ServerDriver.toUtf8()
                      + "\nData Source=" + filled.toUtf8() + "\nPassword=" + benchdata::ServerPassword.toUtf8() + '\n';
    if (!benchdata::writeLoopbackSetup(home, server.hostPort(), extraSetup))
        return fail(QStringLiteral("setup.ini nicht geschrieben"));
    const QString archivePath = home + QStringLiteral("/data/KivoVorlix.sqlite");
    if (!onServer && !QFile::copy(filled, archivePath))
        return fail(QStringLiteral("Archiv nicht kopiert"));
    qputenv("KIVOVORLIX_HOME", home.toUtf8());

    ProgramWindowsRig windows;
    TfrmMainKivoVorlix &window = windows.frmMainKivoVorlix;
    TfrmNewsSearch &search = windows.frmNewsSearch;
    ArchiveView &grid = window.archiveView();
    ArchiveGridModel &model = window.dbModel();
    const int headlines = int(allNewsSources().size()) * FeedItems;
    const ArchiveSettings &settings = window.ticker().archiveSettings();
    if (onServer ? !settings.onServer() || settings.dataSource != filled : settings.databasePath() != archivePath)
        return fail(QStringLiteral("Archiv an anderer Stelle: ") + settings.driver + QLatin1Char(' ')
                    + settings.dataSource);
    if (!showWindow(window) || !refreshOnce(window, headlines))
        return false;
    say(QStringLiteral("headlines"), headlines);
    settle(1000, PollMs);
    if (grid.isVisible())
        return fail(QStringLiteral("Archivansicht schon offen"));

    // The idle program; the heap first gives back what lies free, so that
    // memory reused by the archive view counts as added.
    malloc_trim(0);
    sayMemory(QStringLiteral("before"));

    // 1. The archive view opened by its toolbar button.
    ScreenWatch archiveScreen(grid, [&](int row) { return model.hasRow(row + 1); });
    QString loadError;
    qint64 loadedAt = -1;
    qint64 firstScreenAt = -1;
    QElapsedTimer clock;
    const QMetaObject::Connection loaded = QObject::connect(&model, &ArchiveGridModel::loaded, &model,
                                                            [&](const QString &error) {
                                                                loadError = error;
                                                                loadedAt = clock.nsecsElapsed();
                                                            });
    StallMeter meter;
    meter.start();
    clock.start();
    part<QAbstractButton>(&window, "archiveButton")->click();
    bool done = waitUntil(
        [&] {
            if (firstScreenAt < 0 && archiveScreen.ready())
                firstScreenAt = clock.nsecsElapsed();
            return firstScreenAt >= 0 && loadedAt >= 0;
        },
        300000, PollMs);
    say(QStringLiteral("open.stall"), meter.stop());
    QObject::disconnect(loaded);
    if (!done || !loadError.isEmpty() || model.rowCount() != rows + headlines)
        return fail(QStringLiteral("Archivansicht nicht geladen (%1 Zeilen) %2").arg(model.rowCount()).arg(loadError));
    if (archiveScreen.firstRow() != 0 || model.title(1).isEmpty())
        return fail(QStringLiteral("Archivansicht zeigt nicht den Anfang (Zeile %1)").arg(archiveScreen.firstRow()));
    say(QStringLiteral("open.screen"), firstScreenAt);
    say(QStringLiteral("open.loaded"), loadedAt);
    say(QStringLiteral("open.rows"), archiveScreen.lastRow() - archiveScreen.firstRow() + 1);
    settle(500, PollMs);

    // 2. Scrolling to the end: the oldest row, number 1, is last.
    meter.start();
    clock.restart();
    grid.scrollToBottom();
    done = waitUntil([&] { return archiveScreen.lastRow() == model.rowCount() - 1 && archiveScreen.ready(); }, 60000,
                     PollMs);
    say(QStringLiteral("scroll.stall"), meter.stop());
    say(QStringLiteral("scroll.screen"), clock.nsecsElapsed());
    if (!done || model.title(model.RowCount() - 1) != benchdata::title(1))
        return fail(
            QStringLiteral("Ende der Archivansicht nicht erreicht: „%1“").arg(model.title(model.RowCount() - 1)));
    settle(500, PollMs);

    // 3. The search window from the toolbar, a one-word search and one for every row.
    window.bSuchenClick();
    settle(500, PollMs);
    auto &hitTable = *part<QTableView>(&search, "hitTable");
    const SearchResultModel &results = search.results();
    ScreenWatch hitScreen(hitTable, [&](int row) { return results.hasTexts(row); });
    const Search word = searchFor(SearchWord, search, hitScreen, model, archiveScreen);
    if (word.stall < 0)
        return false;
    say(QStringLiteral("word.stall"), word.stall);
    say(QStringLiteral("word.last"), word.lastHit);
    say(QStringLiteral("word.hits"), word.hits);
    say(QStringLiteral("word.headlinehits"), word.headlineHits);
    settle(500, PollMs);
    const Search every = searchFor(QString(), search, hitScreen, model, archiveScreen);
    if (every.stall < 0)
        return false;
    sayMemory(QStringLiteral("after"));
    say(QStringLiteral("every.stall"), every.stall);
    say(QStringLiteral("every.last"), every.lastHit);
    say(QStringLiteral("every.hits"), every.hits);
    say(QStringLiteral("every.headlinehits"), every.headlineHits);

    // The hit counts against the list and the archive file, counted apart.
    int listed = 0;
    for (int row = 0; row < window.newsModel().rowCount(); ++row)
        listed += holdsWord(window.newsModel().title(row), SearchWord) ? 1 : 0;
    qint64 archived = -1;
    qint64 archivedWithWord = -1;
    if (onServer ? !countServerRows(settings, SearchWord, &archived, &archivedWithWord)
                 : !countRows(archivePath, SearchWord, &archived, &archivedWithWord))
        return fail(QStringLiteral("Archiv nicht gezählt"));
    say(QStringLiteral("sql.all"), archived);
    say(QStringLiteral("sql.word"), archivedWithWord);
    say(QStringLiteral("list.word"), listed);
    bool ok = true;
    // The refresh archived every listed headline.
    if (archived != rows + headlines)
        ok = fail(QStringLiteral("Archiv hat %1 Zeilen, erwartet %2").arg(archived).arg(rows + headlines));
    if (word.headlineHits != listed || word.hits - word.headlineHits != archivedWithWord)
        ok = fail(QStringLiteral("„%1“: %2 Treffer in der Liste (gezählt %3), %4 im Archiv (SQL %5)")
                      .arg(SearchWord)
                      .arg(word.headlineHits)
                      .arg(listed)
                      .arg(word.hits - word.headlineHits)
                      .arg(archivedWithWord));
    if (listed == 0 || archivedWithWord == 0)
        ok = fail(QStringLiteral("„%1“ kommt nicht vor").arg(SearchWord));
    if (every.headlineHits != headlines || every.hits != headlines + archived)
        ok = fail(QStringLiteral("Suche ohne Wort: %1 Treffer, davon %2 in der Liste, erwartet %3 + %4")
                      .arg(every.hits)
                      .arg(every.headlineHits)
                      .arg(headlines)
                      .arg(archived));
    return ok;
}

} // namespace

int runOnce(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QApplication> app = tickerApplication(argc, argv);
    if (argc < 5)
        return 2;
    const bool ok = run(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QByteArray(argv[4]).toLongLong(), qstrcmp(argv[1], "--run-server") == 0);
    return ok ? 0 : 1;
}

} // namespace gridbench
