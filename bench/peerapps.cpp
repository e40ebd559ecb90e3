/*
 * Drives the ticker and three other feed readers through one common interface, so that a caller
 * can start each, set off a refresh and ask how many given titles have been stored. Each contender
 * has a home folder and a process of its own; start() writes or completes the settings there,
 * launches the program and waits until it can be driven. After that prepare() comes before
 * trigger(), and holds() looks into the program's own files on disk. The ticker is the bench
 * program itself run as a child: runTickerChild() prints its window and button position, and
 * Ticker::start() reads that line from the pipe.
 */
#include "peerapps.h"

#include "benchfeeds.h"
#include "childrun.h"
#include "feeds/refreshcycle.h"
#include "mainwindowrig.h"
#include "ticker/ticker.h"
#include "windows/programwindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAtomicInt>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <unistd.h>

namespace peerbench {

namespace {

// Bounds each wait separately, not a whole start: RssGuard::start() waits twice and so may take 2
// x 90 s, plus the time for stopping in between.
constexpr int StartTimeoutMs = 90000;

// Blocks the thread without running an event loop, so nothing arrives through Qt signals
// meanwhile; a condition that depends on a QProcess has to call one of its waitFor functions
// itself.
void pause(int ms)
{
    QThread::msleep(ms);
}

// Waits until `ready` holds, at most `timeoutMs`.
template<typename Ready> bool waitUntil(int timeoutMs, Ready ready)
{
    // The condition is tested before the clock, so it gets at least one try. Its own running time
    // counts too, but a slow test is not cut short, and the wait can overrun the limit by one test
    // and one pause.
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        pause(100);
    }
    return true;
}

// Used for feed addresses inside double-quoted attributes: an address with "a=1&b=2" has to become
// "a=1&amp;b=2", or the feed list would not be well-formed XML.
QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A read-only connection to another program's SQLite database, made when
// the file is there.
class ReadOnlyDb
{
public:
    // Only notes where to look and reserves a connection name; nothing is opened yet, since the
    // database may not exist until the program has run. Qt keeps connections in a global table by
    // name, so the counter keeps two objects from sharing one.
    ReadOnlyDb(const QString &path, const QString &table, const QString &column)
        : m_path(path)
        , m_table(table)
        , m_column(column)
        , m_name(QStringLiteral("peer-db-%1").arg(counter().fetchAndAddRelaxed(1)))
    {
    }
    ~ReadOnlyDb()
    {
        // No connection is registered if holds() never found the file. The handle from database()
        // is a temporary that is gone at the end of its statement, as removeDatabase() needs: it
        // must not be called while a handle is still in use.
        if (QSqlDatabase::contains(m_name)) {
            QSqlDatabase::database(m_name, false).close();
            QSqlDatabase::removeDatabase(m_name);
        }
    }
    // A copy would carry the same connection name, and the first of the two to be destroyed would
    // remove the connection under the other.
    ReadOnlyDb(const ReadOnlyDb &) = delete;
    ReadOnlyDb &operator=(const ReadOnlyDb &) = delete;

    QString path() const { return m_path; }

    // Returns how many different titles of the list are in the column, or -1 when no answer can be
    // had: the file is missing or a symbolic link, or opening or querying fails. Callers must keep
    // -1 apart from 0, which means the database was read and has none of them.
    int holds(const QStringList &titles)
    {
        if (!QSqlDatabase::contains(m_name)) {
            const QFileInfo file(m_path);
            if (!file.isFile() || file.isSymLink())
                return -1;
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(m_path);
            // Read-only keeps the look from changing the program's data. If the program holds a
            // lock, the query gives up after about 50 ms and the answer is -1, rather than holding
            // up the caller.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=50"));
            if (!db.open())
                return -1;
        }
        // The false keeps database() from trying to open the connection by itself.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.setForwardOnly(true);
        // Only the placeholders are counted out here; the titles are bound.
        QStringList marks;
        // Three titles give "?,?,?", one mark per value bound below; the two counts have to agree
        // or exec() fails.
        for (int i = 0; i < titles.size(); ++i)
            marks << QStringLiteral("?");
        // Table and column names cannot be bound in SQL, so they are put into the text; they come
        // from the constants in the contenders' constructors. With distinct, a title stored twice,
        // or listed twice, counts once.
        if (!query.prepare(QStringLiteral("select count(distinct %1) from %2 where %1 in (%3)")
                               .arg(m_column, m_table, marks.join(QLatin1Char(',')))))
            return -1;
        for (const QString &title : titles)
            query.addBindValue(title);
        if (!query.exec() || !query.next())
            return -1;
        return query.value(0).toInt();
    }

private:
    static QAtomicInt &counter()
    {
        // Made at first use. Relaxed order is enough, because only the uniqueness of each number
        // matters.
        static QAtomicInt c;
        return c;
    }
    const QString m_path, m_table, m_column, m_name;
};

// Runs the ticker's real window in a child process and works it as a user would, with xdotool
// moving the pointer and clicking the refresh button.
class Ticker final : public Contender
{
public:
    Ticker(const QString &home, const QString &benchProgram, const QString &hostPort)
        : Contender(QStringLiteral("ticker"), home)
        , m_benchProgram(benchProgram)
        , m_hostPort(hostPort)
        , m_archive(home + QStringLiteral("/data/KivoVorlix.sqlite"), QStringLiteral("MELDUNGEN"),
                    QStringLiteral("MELDUNG"))
    {
    }

    bool start(const QStringList &, QString *why) override
    {
        // No refresh of its own between the rounds: the longest interval.
        if (!benchdata::writeLoopbackSetup(m_home, m_hostPort, "intervall=30\n")) {
            *why = QStringLiteral("setup.ini nicht geschrieben");
            return false;
        }
        // The last argument leaves the child's stdout as a pipe, without which the position line
        // below could not be read.
        if (!launch(m_benchProgram, {QStringLiteral("--ticker")}, why, true))
            return false;
        // Filled inside the lambda and used after it. Other lines on stdout are read and dropped
        // until one begins with "TICKER ".
        QByteArray line;
        const bool told = waitUntil(StartTimeoutMs, [&] {
            m_process.waitForReadyRead(10);
            while (m_process.canReadLine()) {
                line = m_process.readLine().trimmed();
                if (line.startsWith("TICKER "))
                    return true;
            }
            // A child that has ended also ends the wait, instead of using up the full 90 s; the
            // check of the parts below then turns that into a failure.
            return !running();
        });
        // "TICKER 4194311 950 40" gives four parts: the mark, the window id and the button's x and
        // y. An empty line gives just one part.
        const QList<QByteArray> parts = line.split(' ');
        if (!told || parts.size() != 4) {
            *why = QStringLiteral("das Fenster meldete sich nicht (siehe %1/stderr.log)").arg(m_home);
            return false;
        }
        m_window = QString::fromLatin1(parts.at(1));
        m_x = QString::fromLatin1(parts.at(2));
        m_y = QString::fromLatin1(parts.at(3));
        return true;
    }
    // Brings the window to the front and puts the pointer on the button. trigger() clicks wherever
    // the pointer is, so this has to come first.
    bool prepare() override
    {
        return runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window})
               // Without --sync: that waits for a motion that never comes when
               // the pointer is on the button already.
               && runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), m_x, m_y});
    }
    bool trigger() override
    {
        // Without a delay: xdotool waits 100 ms after each click by default.
        return runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("click"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("1")});
    }
    int holds(const QStringList &titles) override { return m_archive.holds(titles); }

private:
    const QString m_benchProgram, m_hostPort;
    ReadOnlyDb m_archive;
    // Kept as text, since they are only handed on to xdotool as arguments.
    QString m_window, m_x, m_y;
};

// Needs two starts: the first lets the program create its database, the feeds are then entered
// while it is stopped, and the second start loads them.
class RssGuard final : public Contender
{
public:
    explicit RssGuard(const QString &home)
        : Contender(QStringLiteral("rssguard"), home)
        , m_database(home + QStringLiteral("/.config/RSS Guard 4/database/database.db"), QStringLiteral("Messages"),
                     QStringLiteral("title"))
    {
    }

    bool start(const QStringList &feedUrls, QString *why) override
    {
        // The first start makes the database with RSS Guard's own schema
        // (and asks for an account, which is added here instead).
        if (!launch(QStringLiteral("rssguard"), {}, why))
            return false;
        const bool made = waitUntil(StartTimeoutMs, [&] { return hasWindow(); });
        // Stopped whether or not the window came, so that the program neither holds the database
        // while the feeds are written nor is still running at the second launch.
        stop();
        // addFeeds() gives its own reason when a statement fails but none when the database does
        // not open, hence the test for an empty text; it relies on the caller passing `why` in
        // empty.
        if (!made || !addFeeds(feedUrls, why)) {
            if (why->isEmpty())
                *why = QStringLiteral("kein Fenster und keine Datenbank nach dem ersten Start");
            return false;
        }
        if (!launch(QStringLiteral("rssguard"), {}, why))
            return false;
        // Also renews m_window: the id found in the first run belongs to a window that no longer
        // exists.
        if (!waitUntil(StartTimeoutMs, [&] { return hasWindow(); })) {
            *why = QStringLiteral("kein Fenster nach dem zweiten Start");
            return false;
        }
        return true;
    }
    bool prepare() override
    {
        return runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window});
    }
    // Sends the shortcut to whichever window has the focus, so prepare() must have activated the
    // right one.
    bool trigger() override
    {
        return runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"),
                                                   QStringLiteral("0"), QStringLiteral("ctrl+shift+u")});
    }
    int holds(const QStringList &titles) override { return m_database.holds(titles); }

private:
    // True once the database file exists and xdotool finds a visible window of this process with
    // the name. As a side effect it stores the window's id for prepare().
    bool hasWindow()
    {
        QByteArray output;
        if (!QFileInfo::exists(m_database.path())
            || !runTool(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(m_process.processId()), QStringLiteral("--name"), QStringLiteral("RSS Guard")},
                        &output))
            return false;
        // xdotool prints one id per line when several windows match; the first is taken. value(0)
        // gives an empty array instead of failing when there is none.
        m_window = QString::fromLatin1(output.trimmed().split('\n').value(0));
        return !m_window.isEmpty();
    }

    bool addFeeds(const QStringList &feedUrls, QString *why)
    {
        const QString name = QStringLiteral("rssguard-setup");
        // Stays false if the database cannot be opened, so that case needs no branch of its own.
        bool ok = false;
        {
            // The inner block ends the life of `db` and `query` before removeDatabase(), which
            // must not run while either still refers to the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_database.path());
            if (db.open()) {
                QSqlQuery query(db);
                ok = query.exec(QStringLiteral("insert into Accounts (id, type, proxy_type) values (1, 'std-rss', 0)"));
                ok = ok
                     && query.prepare(QStringLiteral(
                         "insert into Feeds (id, title, description, date_created, category, source, update_type, "
                         "update_interval, account_id, custom_id, custom_data) values (?, ?, '', 0, -1, ?, 0, 15, 1, "
                         "?, ?)"));
                // The first failing insert ends the loop with `ok` false, and lastError() below
                // still belongs to that statement.
                for (int i = 0; ok && i < feedUrls.size(); ++i) {
                    // Its feed types: 1 for RSS 2.0, 2 for RDF.
                    const bool rss = feedUrls.at(i).endsWith(QLatin1String(".xml"));
                    // The type follows from the address alone: one ending in ".xml" is entered as
                    // 1, every other as 2. A test feed served under another ending would need this
                    // rule changed.
                    const QJsonObject data{{QStringLiteral("source_type"), 0},
                                           {QStringLiteral("type"), rss ? 1 : 2},
                                           {QStringLiteral("encoding"), QStringLiteral("UTF-8")},
                                           {QStringLiteral("post_process"), QString()},
                                           {QStringLiteral("protected"), false},
                                           {QStringLiteral("username"), QString()},
                                           {QStringLiteral("password"), QString()}};
                    // Positions count the question marks, not the columns, as some columns have
                    // fixed values. For the first feed they get 1, "Feed 1", its address, "1" and
                    // the JSON text.
                    query.bindValue(0, i + 1);
                    query.bindValue(1, QStringLiteral("Feed %1").arg(i + 1));
                    query.bindValue(2, feedUrls.at(i));
                    query.bindValue(3, QString::number(i + 1));
                    query.bindValue(4, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
                    ok = query.exec();
                }
                if (!ok)
                    *why = QStringLiteral("Feeds nicht eingetragen: ") + query.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return ok;
    }

    ReadOnlyDb m_database;
    QString m_window;
};

// The six feeds as an OPML outline list, with `extra` attributes on each.
QByteArray opml(const QStringList &feedUrls, const QByteArray &extra)
{
    // `extra` goes in unescaped, so it must already be written as XML attributes; the addresses
    // are escaped here.
    QByteArray out
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"1.0\">\n<head><title>Feeds</title></head>\n"
          "<body>\n";
    for (int i = 0; i < feedUrls.size(); ++i)
        out += "<outline text=\"Feed " + QByteArray::number(i + 1) + "\" title=\"Feed " + QByteArray::number(i + 1)
               + "\" type=\"rss\" id=\"feed" + QByteArray::number(i + 1) + "\" xmlUrl=\"" + xmlEscaped(feedUrls.at(i))
               + "\" htmlUrl=\"http://example.invalid/\" " + extra + "/>\n";
    return out + "</body>\n</opml>\n";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // A folder that could not be made shows as a failure of open() below, so the result is not
    // checked here.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // write() may only fill QFile's buffer; flush() brings out an error such as a full disk before
    // the program is started on the file. Existing content is replaced.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Asks the bus itself rather than the program, so the question does not start a service that is
// not there yet. gdbus prints "(true,)" or "(false,)" and succeeds in both cases, so the output
// has to be looked at.
bool dbusNameOwned(const QString &name)
{
    QByteArray output;
    return runTool(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), name},
                   &output)
           && output.contains("true");
}

bool dbusCall(const QString &service, const QString &path, const QString &method)
{
    return runTool(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), service,
                    QStringLiteral("--object-path"), path, QStringLiteral("--method"), method});
}

// Needs no window handling: the feed list is written beforehand, and readiness and refresh both go
// over the session bus.
class Liferea final : public Contender
{
public:
    explicit Liferea(const QString &home)
        : Contender(QStringLiteral("liferea"), home)
        , m_database(home + QStringLiteral("/.local/share/liferea/liferea.db"), QStringLiteral("items"),
                     QStringLiteral("title"))
    {
    }

    bool start(const QStringList &feedUrls, QString *why) override
    {
        // Every item kept (its default keeps 100 per feed), no updates of its own.
        if (!writeFile(m_home + QStringLiteral("/.config/liferea/feedlist.opml"),
                       opml(feedUrls, "cacheLimit=\"unlimited\" updateInterval=\"-2\""))) {
            *why = QStringLiteral("Feedliste nicht geschrieben");
            return false;
        }
        // The feed list has to be in place by now, as the program gets its feeds from that file
        // and not through any later call.
        if (!launch(QStringLiteral("liferea"), {}, why))
            return false;
        if (!waitUntil(StartTimeoutMs, [] { return dbusNameOwned(QStringLiteral("org.gnome.feed.Reader")); })) {
            *why = QStringLiteral("org.gnome.feed.Reader erschien nicht auf dem Sitzungsbus");
            return false;
        }
        return true;
    }
    bool trigger() override
    {
        return dbusCall(QStringLiteral("org.gnome.feed.Reader"), QStringLiteral("/org/gnome/feed/Reader"),
                        QStringLiteral("org.gnome.feed.Reader.Refresh"));
    }
    int holds(const QStringList &titles) override { return m_database.holds(titles); }

private:
    ReadOnlyDb m_database;
};

// Driven over the session bus as well, but its archive is not SQLite, so holds() searches the raw
// files.
class Akregator final : public Contender
{
public:
    explicit Akregator(const QString &home)
        : Contender(QStringLiteral("akregator"), home)
    {
    }

    bool start(const QStringList &feedUrls, QString *why) override
    {
        if (!writeFile(m_home + QStringLiteral("/.local/share/akregator/data/feeds.opml"),
                       opml(feedUrls, "useCustomFetchInterval=\"true\" fetchInterval=\"0\" "
                                      "archiveMode=\"keepAllArticles\""))) {
            *why = QStringLiteral("Feedliste nicht geschrieben");
            return false;
        }
        if (!launch(QStringLiteral("akregator"), {}, why))
            return false;
        if (!waitUntil(StartTimeoutMs, [] { return dbusNameOwned(QStringLiteral("org.kde.akregator")); })) {
            *why = QStringLiteral("org.kde.akregator erschien nicht auf dem Sitzungsbus");
            return false;
        }
        return true;
    }
    bool trigger() override
    {
        return dbusCall(QStringLiteral("org.kde.akregator"), QStringLiteral("/Akregator"),
                        QStringLiteral("org.kde.akregator.part.fetchAllFeeds"));
    }
    // Its archive files hold the titles as they are; each file read whole.
    int holds(const QStringList &titles) override
    {
        // All archive files are joined before the search, so a title counts once however many
        // files have it. With no archive yet the result is 0, not the -1 of ReadOnlyDb; a file
        // that cannot be opened is passed over.
        QByteArray all;
        QDirIterator files(m_home + QStringLiteral("/.local/share/akregator/Archive"), {QStringLiteral("*.mk4")},
                           QDir::Files | QDir::NoSymLinks);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        int found = 0;
        for (const QString &title : titles)
            found += all.contains(title.toUtf8()) ? 1 : 0;
        return found;
    }
};

} // namespace

Contender::Contender(const QString &name, const QString &home)
    : m_name(name)
    , m_home(home)
{
    QDir().mkpath(home);
}

// Runs after the members of the derived class are gone, so a ReadOnlyDb has already closed its
// connection when the program is told to stop.
Contender::~Contender()
{
    stop();
}

void Contender::stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit stop().
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite request first, so that the program can close its database properly; only after 15 s
    // is it killed. In the worst case the call blocks for 20 s.
    m_process.terminate();
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Starts from the driver's own environment, so display and session bus settings stay the same for
// the program and for the tools that drive it. The rest points every folder into the contender's
// home.
QProcessEnvironment Contender::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The feeds are served on the loopback address; a proxy taken over from the caller's
    // environment could stand between the program and them.
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
    env.insert(QStringLiteral("HOME"), m_home);
    // Set even though they equal the defaults under HOME: an inherited value would win over HOME,
    // and the program would then store its data where the paths used by start() and holds() do not
    // point.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/.cache"));
    const QString runtime = m_home + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // The XDG rules ask for a runtime folder that only its owner can use, mode 0700, and programs
    // may refuse or complain about any other.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("KIVOVORLIX_HOME"), m_home);
    // Chromium, on which Qt WebEngine is built, refuses to run as root with its sandbox on.
    if (::geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    return env;
}

bool Contender::launch(const QString &program, const QStringList &args, QString *why, bool readOutput)
{
    // Environment, folder and log files only take effect at start(), so they are set before it.
    m_process.setProcessEnvironment(environment());
    m_process.setWorkingDirectory(m_home);
    // Its chatter goes to logs in its home (a full pipe would stop it); the
    // ticker's child speaks to the driver on stdout.
    m_process.setStandardErrorFile(m_home + QStringLiteral("/stderr.log"));
    if (!readOutput)
        m_process.setStandardOutputFile(m_home + QStringLiteral("/stdout.log"));
    m_process.start(program, args);
    // Only says that the program was executed, not that it is ready; each start() therefore adds a
    // wait of its own.
    if (m_process.waitForStarted(10000))
        return true;
    *why = QStringLiteral("%1 startet nicht: %2").arg(program, m_process.errorString());
    return false;
}

// Runs a helper to its end and is true only for exit code 0. `output` may be null; it is also
// filled when the tool ends with an error, but left untouched on a timeout.
bool runTool(const QString &program, const QStringList &args, QByteArray *output, int timeoutMs)
{
    QProcess tool;
    tool.start(program, args);
    // Also false when the program could not be started at all, for instance because it is not
    // installed; kill() then has nothing to do.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(2000);
        return false;
    }
    if (output)
        *output = tool.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The caller owns the contender; letting go of it stops the program, through ~Contender().
std::unique_ptr<Contender> makeTicker(const QString &home, const QString &benchProgram, const QString &hostPort)
{
    return std::make_unique<Ticker>(home, benchProgram, hostPort);
}

std::unique_ptr<Contender> makeRssGuard(const QString &home)
{
    return std::make_unique<RssGuard>(home);
}

std::unique_ptr<Contender> makeLiferea(const QString &home)
{
    return std::make_unique<Liferea>(home);
}

std::unique_ptr<Contender> makeAkregator(const QString &home)
{
    return std::make_unique<Akregator>(home);
}

// The child's side of Ticker::start(): shows the main window, waits for its first refresh, reports
// where the refresh button is and then goes on running to be clicked.
int runTickerChild(int argc, char *argv[])
{
    // Declared before the windows, so that it is made first and destroyed last, as Qt widgets
    // need.
    const std::unique_ptr<QApplication> app = benchrun::tickerApplication(argc, argv);
    kivo::ProgramWindowsRig windows;
    kivo::TfrmMainKivoVorlix &main = windows.frmMainKivoVorlix;
    bool refreshed = false;
    // Connected before the window is shown, so that a refresh set off by showing it cannot finish
    // unnoticed and leave the loop below waiting.
    QObject::connect(&main.ticker().refresh(), &kivo::RefreshCycle::refreshFinished, app.get(),
                     [&refreshed] { refreshed = true; });
    main.showMaximized();
    while (!refreshed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The start page loads in the browser meanwhile, and the window manager
    // has the window where it stays.
    QEventLoop settle;
    // Events go on being handled during these 3 s, which a plain sleep would prevent.
    QTimer::singleShot(3000, &settle, &QEventLoop::quit);
    settle.exec();
    auto *button = main.findChild<QAbstractButton *>(QStringLiteral("refreshButton"));
    if (!button || !button->isVisible())
        return benchrun::fail(QStringLiteral("Aktualisieren-Knopf nicht sichtbar")) ? 0 : 1;
    // Taken only now, in screen coordinates, because maximising moves the button; a position read
    // earlier would send the click elsewhere.
    const QPoint centre = button->mapToGlobal(button->rect().center());
    const QByteArray line = "TICKER " + QByteArray::number(quint64(main.winId())) + ' ' + QByteArray::number(centre.x())
                            + ' ' + QByteArray::number(centre.y()) + '\n';
    ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
    // Keeps the window alive and answering to the clicks until the driver ends the process.
    return app->exec();
}

} // namespace peerbench
