#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// A throwaway PostgreSQL server for one test: its own cluster in a temporary folder,
// listening on 127.0.0.1 on a free port, with its unix socket inside that folder.
// It uses the Debian binaries under /usr/lib/postgresql/<major>/bin (newest major).
//
// PostgreSQL refuses to run as root, so when the tests run as root the server and
// its tools run as the system user "postgres" (via runuser) and the folder is
// handed to that user.
//
// The cluster has one login role with a password and one database owned by it.
// TCP connections must authenticate with scram-sha-256; the unix socket trusts every
// local user and is only used here to set the cluster up.
//
// Every step is bounded in time; stop() and the destructor leave no server running.
class PgTestServer
{
public:
    explicit PgTestServer(const QString &password, const QString &user = QStringLiteral("kivo"),
                          const QString &database = QStringLiteral("kivovorlix"));
    ~PgTestServer(); // stops the server and removes its folder
    PgTestServer(const PgTestServer &) = delete;
    PgTestServer &operator=(const PgTestServer &) = delete;

    // True when initdb, pg_ctl and psql are installed and an unprivileged user is at
    // hand to run them; otherwise skipReason() says what is missing.
    static bool isAvailable();
    static QString skipReason();

    // Creates the cluster, the role and the database, and starts the server.
    // Gives up after startTimeoutMs; on failure no server is left running.
    bool start(QString *error = nullptr);
    // Stops the server at once (pg_ctl stop -m immediate); the cluster stays.
    void stop();
    // Starts the existing cluster again on the same port.
    bool restart(QString *error = nullptr);
    bool isRunning() const { return m_running; }

    // Creates a further database owned by the role.
    bool createDatabase(const QString &name, QString *error = nullptr);
    // Creates a further login role without any right of its own.
    bool createRole(const QString &name, const QString &password, QString *error = nullptr);

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString database() const { return m_database; }
    // postgresql://user@127.0.0.1:port/database
    QString uri(const QString &user, const QString &database) const;
    QString uri() const { return uri(m_user, m_database); }

    // The postmaster's process id while running (from postmaster.pid), else 0.
    qint64 serverPid() const;
    // Whether a process with that id still runs (a zombie does not count).
    static bool isProcessRunning(qint64 pid);
    // The server's log so far, for failure messages.
    QString log() const;

    static constexpr int startTimeoutMs = 30000;

private:
    struct Result
    {
        bool ok = false;
        QString output;
    };
    // Runs one PostgreSQL program from the bin folder (as the server user when root),
    // with `input` on stdin, within timeoutMs.
    Result runTool(const QString &tool, const QStringList &arguments, int timeoutMs,
                   const QByteArray &input = QByteArray()) const;
    // Runs SQL through psql on the unix socket as the cluster's superuser; psql
    // variables carry values so nothing is pasted into the SQL text.
    Result runSql(const QByteArray &sql, const QStringList &variables, int timeoutMs) const;
    bool initCluster(QString *error, int timeoutMs);
    bool launch(QString *error, int timeoutMs);
    bool fail(QString *error, const QString &message);

    QString m_password;
    QString m_user;
    QString m_database;
    QString m_binDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    quint16 m_port = 0;
    bool m_initialised = false;
    bool m_running = false;
};
