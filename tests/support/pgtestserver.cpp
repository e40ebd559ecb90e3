/*
 * Runs a private PostgreSQL server for tests in a temporary folder, using the installed
 * command-line tools. The first start creates the cluster, launches the server on a free loopback
 * port and sets up the test role and database; after a stop, the same cluster is launched again.
 * Administrative SQL goes through psql over a Unix socket in that folder, while TCP clients need a
 * password. The server detaches from the tool that launches it, so it is tracked through its pid
 * file, and stopping includes reaping it. Under root, the tools run as a separate system user.
 */
#include "pgtestserver.h"

#include <QCollator>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The database superuser that initdb creates. The system account below has the same name but is a
// different thing, and it matters only when the tests run as root.
const QString kSuperuser = QStringLiteral("postgres");
const QString kServerUser = QStringLiteral("postgres");

// The bin folder of the newest installed major version that has every tool we use.
QString findBinDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList majors = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric mode compares digits as numbers, so the descending sort puts 16 before 9; plain text
    // order would put 9 first.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(majors.begin(), majors.end(),
              [&numeric](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &major : std::as_const(majors)) {
        const QString bin = root.filePath(major + QStringLiteral("/bin"));
        const QStringList tools{QStringLiteral("initdb"), QStringLiteral("pg_ctl"), QStringLiteral("psql"),
                                QStringLiteral("postgres")};
        // A version folder may hold only some of the tools, for example just the client's. Such a
        // version is passed over in favour of an older complete one.
        const bool complete = std::all_of(tools.cbegin(), tools.cend(), [&bin](const QString &tool) {
            return QFileInfo(bin + QLatin1Char('/') + tool).isExecutable();
        });
        if (complete)
            return bin;
    }
    return {};
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// The listed folders are searched instead of PATH, so runuser is found even when sbin is not on
// the PATH of the tests.
QString findRunuser()
{
    return QStandardPaths::findExecutable(QStringLiteral("runuser"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                           QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// The result points to storage of the C library that a later lookup may overwrite: use it at once
// and do not free it. Null means that there is no such account.
struct passwd *serverAccount()
{
    return ::getpwnam(kServerUser.toLocal8Bit().constData());
}

// The probe's socket closes on return, which leaves the port free for the server to bind. 0 means
// that no port could be opened.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A value for postgresql.conf, in single quotes.
QString confString(const QString &value)
{
    // A quote inside the value is doubled, as the configuration syntax requires: it's becomes
    // 'it''s'.
    QString escaped = value;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // Truncating keeps owner and mode, so a file initdb made stays the server user's.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure. The file is closed when `file` goes out of scope, so the
    // content is written out before the caller launches the server.
    return file.write(content) == content.size();
}

// A zombie counts as gone: the postmaster is not our child, and in a container
// nobody may be reaping it.
bool processAlive(qint64 pid)
{
    // kill() takes 0 and negative numbers as process groups, so they must not get that far.
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The line looks like "4711 (postgres) S 1 ...". The name may itself contain blanks or
        // brackets, so the search starts from the last closing bracket; the state letter stands
        // two characters after it.
        const int afterName = line.lastIndexOf(')');
        return afterName >= 0 && line.size() > afterName + 2 && line.at(afterName + 2) != 'Z';
    }
    // Signal 0 only tests whether the process exists. EPERM also means that it exists, but under
    // another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// True once the process is gone. The postmaster outlives pg_ctl, its parent; as we are
// a subreaper it becomes our child then, and we reap it here so no zombie stays.
bool reaped(qint64 pid)
{
    // WNOHANG makes this a poll: 0 means a child that is still running. ECHILD means that the
    // process is not our child, either not yet or no longer, so /proc has to decide.
    const pid_t result = ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
    if (result == static_cast<pid_t>(pid))
        return true;
    if (result == -1 && errno == ECHILD)
        return !processAlive(pid);
    return false;
}

// An expired deadline still gives 1 ms, so the waits that receive this value stay positive;
// QProcess would take -1 as no limit.
int remainingMs(const QDeadlineTimer &deadline)
{
    return static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
}

} // namespace

PgTestServer::PgTestServer(const QString &password, const QString &user, const QString &database)
    : m_password(password)
    , m_user(user)
    , m_database(database)
{
}

// This runs before the members are destroyed, so the temporary folder, with the pid file and data
// that stop() needs, is still there.
PgTestServer::~PgTestServer()
{
    stop();
}

bool PgTestServer::isAvailable()
{
    return skipReason().isEmpty();
}

// An empty result means that the requirements are met. The account and runuser are checked only
// under root, since otherwise the tools run as the current user.
QString PgTestServer::skipReason()
{
    if (findBinDir().isEmpty())
        return QStringLiteral("PostgreSQL is not installed (no initdb, pg_ctl, psql and postgres "
                              "under /usr/lib/postgresql/<major>/bin; Debian package postgresql)");
    if (runningAsRoot()) {
        if (!serverAccount())
            return QStringLiteral("running as root, and there is no system user \"postgres\" to run "
                                  "the server as (PostgreSQL refuses to run as root)");
        if (findRunuser().isEmpty())
            return QStringLiteral("running as root, and runuser is missing to run the server as \"postgres\"");
    }
    return {};
}

// The address carries no password, so a client has to supply it separately. The names go in as
// they are and therefore must not need percent-encoding.
QString PgTestServer::uri(const QString &user, const QString &database) const
{
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host()).arg(m_port).arg(database);
}

// Returns false so that callers can record the reason and leave in one statement. A null `error`
// drops the message.
bool PgTestServer::fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

PgTestServer::Result PgTestServer::runTool(const QString &tool, const QStringList &arguments, int timeoutMs,
                                           const QByteArray &input) const
{
    const QString program = m_binDir + QLatin1Char('/') + tool;
    QProcess process;
    // The tests' own working directory may be closed to the server user, while this folder is
    // handed to that user before the first tool runs.
    process.setWorkingDirectory(m_dir->path());
    process.setProcessChannelMode(QProcess::MergedChannels);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    // Inherited variables such as PGHOST, PGPORT or PGDATA could point the tools at another
    // server. The loop runs over a separate list of keys, so entries can be removed on the way.
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("PG")))
            env.remove(key);
    }
    // Keeps messages untranslated whatever the tester's language, as start() searches the server
    // log for English words.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("5"));
    process.setProcessEnvironment(env);

    if (runningAsRoot()) {
        // The "--" ends runuser's own options, so that arguments such as -D reach the tool.
        QStringList runuserArgs{QStringLiteral("-u"), kServerUser, QStringLiteral("--"), program};
        runuserArgs += arguments;
        process.start(findRunuser(), runuserArgs);
    } else {
        process.start(program, arguments);
    }

    Result result;
    if (!process.waitForStarted(5000)) {
        result.output = tool + QStringLiteral(" did not start: ") + process.errorString();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // End of input is what ends psql's script; with stdin left open, psql would wait for more
    // until the timeout.
    process.closeWriteChannel();

    if (!process.waitForFinished(timeoutMs)) {
        // runuser passes SIGTERM on to the tool; SIGKILL only if that does not help.
        process.terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
        result.output = tool + QStringLiteral(" did not finish within %1 ms: ").arg(timeoutMs)
                        + QString::fromLocal8Bit(process.readAll());
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

// Values travel as name=value variables instead of being pasted into the SQL. psql quotes them
// where they are used: :'password' as a text literal, :"role" as an identifier, so a value
// containing quotes remains a single token.
PgTestServer::Result PgTestServer::runSql(const QByteArray &sql, const QStringList &variables, int timeoutMs) const
{
    // -X skips the user's psqlrc. ON_ERROR_STOP makes psql exit with an error at the first failing
    // statement; without it a failed script could still end with code 0. A path after -h selects
    // the Unix socket in that folder, and the port is part of the socket's name.
    QStringList arguments{QStringLiteral("-X"), QStringLiteral("-q"),
                          QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                          QStringLiteral("-h"), m_dir->path(),
                          QStringLiteral("-p"), QString::number(m_port),
                          QStringLiteral("-U"), kSuperuser,
                          QStringLiteral("-d"), QStringLiteral("postgres")};
    for (const QString &variable : variables)
        arguments << QStringLiteral("-v") << variable;
    // Read from stdin: psql only substitutes :'var' and :"var" in script input.
    arguments << QStringLiteral("-f") << QStringLiteral("-");
    return runTool(QStringLiteral("psql"), arguments, timeoutMs, sql);
}

bool PgTestServer::initCluster(QString *error, int timeoutMs)
{
    // QTemporaryDir creates the folder for the current user alone. initdb runs as the server user,
    // who could not create the data folder inside without owning it.
    if (runningAsRoot()) {
        const struct passwd *account = serverAccount();
        if (!account || ::chown(QFile::encodeName(m_dir->path()).constData(), account->pw_uid, account->pw_gid) != 0)
            return fail(error, QStringLiteral("cannot hand %1 to user %2").arg(m_dir->path(), kServerUser));
    }
    const QString dataDir = m_dir->filePath(QStringLiteral("data"));
    // The C locale gives the same sort order on every machine. --no-sync saves time, as a test
    // cluster need not survive a system crash.
    const Result init = runTool(QStringLiteral("initdb"),
                                {QStringLiteral("-D"), dataDir, QStringLiteral("-U"), kSuperuser,
                                 QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
                                 QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                                 QStringLiteral("--no-sync")},
                                timeoutMs);
    if (!init.ok)
        return fail(error, QStringLiteral("initdb failed: ") + init.output);

    const QByteArray hba = "# Written by PgTestServer.\n"
                           "local all all trust\n"
                           "host all all 127.0.0.1/32 scram-sha-256\n";
    if (!writeFile(QDir(dataDir).filePath(QStringLiteral("pg_hba.conf")), hba))
        return fail(error, QStringLiteral("cannot write pg_hba.conf"));
    // Set only after both steps have succeeded. From then on start() goes through restart(), and
    // stop() does its work instead of returning at once.
    m_initialised = true;
    return true;
}

// The socket folder set here is the one runSql connects to, so the two must change together. The
// settings are written again on each launch because start() may try several ports.
bool PgTestServer::launch(QString *error, int timeoutMs)
{
    const QString dataDir = m_dir->filePath(QStringLiteral("data"));
    // postgresql.auto.conf is read last, so these win over postgresql.conf.
    const QString settings = QStringLiteral("# Written by PgTestServer on every start.\n"
                                            "listen_addresses = '127.0.0.1'\n"
                                            "port = %1\n"
                                            "unix_socket_directories = %2\n"
                                            "shared_buffers = '16MB'\n"
                                            "max_connections = 20\n"
                                            "fsync = off\n"
                                            "full_page_writes = off\n"
                                            "password_encryption = 'scram-sha-256'\n")
                                 .arg(m_port)
                                 .arg(confString(m_dir->path()));
    if (!writeFile(QDir(dataDir).filePath(QStringLiteral("postgresql.auto.conf")), settings.toUtf8()))
        return fail(error, QStringLiteral("cannot write postgresql.auto.conf"));

    // pg_ctl counts in whole seconds, and its process gets five more, so that it can report its
    // own timeout before being cut off: 30000 ms becomes -t 30 with a limit of 35000 ms, and 500
    // ms is raised to -t 1.
    const int seconds = std::max(1, timeoutMs / 1000);
    const Result started = runTool(QStringLiteral("pg_ctl"),
                                   {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"),
                                    QString::number(seconds), QStringLiteral("-D"), dataDir, QStringLiteral("-l"),
                                    m_dir->filePath(QStringLiteral("server.log"))},
                                   timeoutMs + 5000);
    // A pg_ctl that failed, for instance by running out of time, may still leave a postmaster
    // behind. The pid file reveals it.
    m_running = started.ok || serverPid() > 0;
    if (!started.ok)
        return fail(error, QStringLiteral("pg_ctl start failed: %1\nserver log:\n%2").arg(started.output, log()));
    return true;
}

bool PgTestServer::start(QString *error)
{
    if (m_running)
        return true;
    const QString reason = skipReason();
    if (!reason.isEmpty())
        return fail(error, reason);
    // The cluster keeps its data, and restart() keeps m_port, so addresses built earlier by uri()
    // stay valid.
    if (m_initialised)
        return restart(error);

    // initdb and pg_ctl send output to /dev/null through sh; a /dev/null only root may
    // write to makes initdb fail with a flood of "Permission denied".
    if (runningAsRoot() && !(QFileInfo(QStringLiteral("/dev/null")).permissions() & QFile::WriteOther))
        return fail(error, QStringLiteral("/dev/null is not writable for user %1, so initdb cannot run; "
                                          "it should have mode 0666")
                               .arg(kServerUser));

    // Adopt the orphaned postmaster (see reaped()).
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

    // One time budget covers initdb, the launch attempts and the setup script; each step gets what
    // the earlier ones left.
    const QDeadlineTimer deadline(startTimeoutMs);
    m_binDir = findBinDir();
    // The folder also holds the server's Unix socket, and Linux limits socket paths to about 100
    // bytes, so keep this name short.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivo-pg-XXXXXX"));
    if (!m_dir->isValid())
        return fail(error, QStringLiteral("cannot create a temporary folder: ") + m_dir->errorString());
    if (!initCluster(error, remainingMs(deadline)))
        return false;

    // The port is free when probed but may be taken before the server binds it.
    bool launched = false;
    for (int attempt = 0; attempt < 3 && !launched && !deadline.hasExpired(); ++attempt) {
        m_port = freeLoopbackPort();
        if (m_port == 0)
            return fail(error, QStringLiteral("no free port on 127.0.0.1"));
        launched = launch(error, remainingMs(deadline));
        if (!launched) {
            // Removes a postmaster that may have come up halfway, before another attempt uses the
            // same data folder.
            stop();
            // Only a port conflict is worth another try with a new number. For other failures,
            // launch() has already put the reason into `error`.
            if (!log().contains(QLatin1String("could not bind")))
                return false;
        }
    }
    if (!launched)
        return false;

    // The role comes first because the database needs an existing owner.
    const Result setup = runSql("CREATE ROLE :\"role\" LOGIN PASSWORD :'password';\n"
                                "CREATE DATABASE :\"database\" OWNER :\"role\";\n",
                                {QStringLiteral("role=") + m_user, QStringLiteral("password=") + m_password,
                                 QStringLiteral("database=") + m_database},
                                remainingMs(deadline));
    // A failed start must not leave a server running, so it is stopped before the error is
    // reported.
    if (!setup.ok) {
        stop();
        return fail(error, QStringLiteral("cannot create role and database: ") + setup.output);
    }
    return true;
}

// Without a cluster there is nothing to relaunch, so start() takes over. It comes back here only
// when m_initialised is set, so the two cannot call each other endlessly.
bool PgTestServer::restart(QString *error)
{
    if (!m_initialised)
        return start(error);
    stop();
    return launch(error, startTimeoutMs);
}

// Goes by the pid file, not by m_running, so a server whose launch was reported as failed is
// stopped as well.
void PgTestServer::stop()
{
    if (!m_initialised)
        return;
    // Read before pg_ctl runs, because the server removes its pid file when it shuts down.
    const qint64 pid = serverPid();
    if (pid > 0) {
        // Immediate mode skips the final checkpoint, and the next launch recovers from the
        // write-ahead log. That works with fsync off too, because only the processes end while the
        // system keeps the written pages.
        runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                 QStringLiteral("-t"), QStringLiteral("10"), QStringLiteral("-D"),
                 m_dir->filePath(QStringLiteral("data"))},
                15000);
        // Should pg_ctl fail, do not leave the postmaster behind; its backends follow it.
        QDeadlineTimer deadline(5000);
        while (!reaped(pid) && !deadline.hasExpired())
            QThread::msleep(20);
        // Reached with a live process only after five seconds of polling. SIGKILL cannot be
        // ignored, and the second loop then collects the dead postmaster so that it does not
        // remain a zombie.
        if (processAlive(pid)) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            deadline.setRemainingTime(2000);
            while (!reaped(pid) && !deadline.hasExpired())
                QThread::msleep(20);
        }
    }
    m_running = false;
}

// The new database belongs to m_user, the role made by start(), so a test can log in as that role
// and create tables.
bool PgTestServer::createDatabase(const QString &name, QString *error)
{
    if (!m_running)
        return fail(error, QStringLiteral("the server is not running"));
    const Result result = runSql("CREATE DATABASE :\"database\" OWNER :\"role\";\n",
                                 {QStringLiteral("database=") + name, QStringLiteral("role=") + m_user},
                                 startTimeoutMs);
    if (!result.ok)
        return fail(error, result.output);
    return true;
}

// The server stores a SCRAM verifier, as password_encryption asks, which matches the method that
// pg_hba.conf demands for TCP logins.
bool PgTestServer::createRole(const QString &name, const QString &password, QString *error)
{
    if (!m_running)
        return fail(error, QStringLiteral("the server is not running"));
    const Result result = runSql("CREATE ROLE :\"role\" LOGIN PASSWORD :'password';\n",
                                 {QStringLiteral("role=") + name, QStringLiteral("password=") + password},
                                 startTimeoutMs);
    if (!result.ok)
        return fail(error, result.output);
    return true;
}

bool PgTestServer::isProcessRunning(qint64 pid)
{
    return processAlive(pid);
}

// The first line of postmaster.pid holds the process id. No folder, no file or an unreadable
// number gives 0, which callers take as no server. After a hard kill the file can remain, so a
// positive result does not prove that the process is alive.
qint64 PgTestServer::serverPid() const
{
    if (!m_dir)
        return 0;
    QFile pidFile(m_dir->filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = pidFile.readLine().trimmed().toLongLong(&ok);
    return ok ? pid : 0;
}

// Empty until pg_ctl has created the file. pg_ctl appends to it, so the text spans all launches of
// this cluster.
QString PgTestServer::log() const
{
    if (!m_dir)
        return {};
    QFile file(m_dir->filePath(QStringLiteral("server.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll());
}
