#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>

class QNetworkAccessManager;
class QNetworkReply;
class QTimerEvent;

namespace kivo {

// A download that has sent nothing for this long is given up, even while its
// whole time limit has not run out.
constexpr int DefaultIdleTimeoutMs = 10000;

struct FetchLimits
{
    int timeoutMs = 30000; // whole download, redirects included
    int idleTimeoutMs = DefaultIdleTimeoutMs; // silence between answers, headers and bytes
    qint64 maxBytes = 8 * 1024 * 1024; // body size
    int maxRedirects = 5;
};

// What the server said of a body the last time, sent back so that it can
// answer "304 Not Modified" instead of sending the body again.
struct FetchValidators
{
    QByteArray etag; // the ETag header as it came, quotes included
    QByteArray lastModified; // the Last-Modified header as it came
    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
};

struct FetchResult
{
    QUrl url; // the address asked for
    QUrl finalUrl; // after redirects
    bool ok = false; // true only for a complete 2xx body within the limits
    int httpStatus = 0; // 0 when no HTTP answer came
    QByteArray body; // empty unless ok
    QString errorText; // German; empty when ok
    QString reasonText; // errorText without the address, for narrow places
    // A conditional download the server answered with 304: ok, and the body
    // is the one the validators came with (the caller keeps it).
    bool notModified = false;
    FetchValidators validators; // of the body that came (or of the 304)
    bool tooLarge = false; // given up at the size limit
    // No way to the host at all: its name could not be looked up, or no
    // network leads there (the proxy's neither). A server that refuses or
    // answers badly is not this.
    bool noNetwork = false;
    QByteArray contentType; // the Content-Type header as it came
};

// Bounded GET downloads on one QNetworkAccessManager: time and size limits, a capped
// number of redirects (never from https down to http), no cache, the proxy of the
// environment or the desktop (EnvProxyFactory).
class HttpFetcher : public QObject
{
    Q_OBJECT
public:
    explicit HttpFetcher(QObject *parent = nullptr);
    // Pending downloads are cancelled without calling back: their owners are
    // usually being torn down at the same moment.
    ~HttpFetcher() override;

    void setUserAgent(const QString &userAgent);
    QString userAgent() const;
    // Applies to downloads started afterwards.
    void setLimits(const FetchLimits &limits);
    FetchLimits limits() const;

    // Starts a GET. `done` runs exactly once on this object's thread, unless `context` is
    // destroyed first (then never, and the download is dropped). Never synchronous:
    // `done` is not called before get() returns. `context` may be null.
    // Do not delete the fetcher from inside `done` (deleteLater() is fine).
    void get(const QUrl &url, QObject *context, std::function<void(const FetchResult &)> done);
    // The same as a conditional request: with validators, the server may answer
    // 304 and the result says notModified. Validators holding control
    // characters are not sent.
    void get(const QUrl &url, const FetchValidators &validators, QObject *context,
             std::function<void(const FetchResult &)> done);

    int pendingCount() const;
    // Every pending download finishes with ok=false (callbacks run before this returns).
    void abortAll();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum class StopReason { None, Timeout, Idle, TooLarge, HttpError, Aborted, ContextGone };

    struct Job
    {
        QUrl url;
        FetchLimits limits;
        QPointer<QNetworkReply> reply;
        QPointer<QObject> context;
        bool hasContext = false;
        QMetaObject::Connection contextConnection;
        std::function<void(const FetchResult &)> done;
        int timerId = 0;
        int idleTimerId = 0;
        StopReason reason = StopReason::None;
        int httpStatus = 0;
        QByteArray body;
        QString presetError; // for downloads refused before they start
        bool conditional = false;
    };

    // Sends the request of a job that is still there.
    void start(quint64 id, const FetchValidators &validators);
    void onMetaData(quint64 id);
    void onReadyRead(quint64 id);
    void onProgress(quint64 id, qint64 received, qint64 total);
    void heardFrom(quint64 id);
    void stop(quint64 id, StopReason reason);
    void finish(quint64 id);
    static bool readBody(Job &job);
    // The reply's error says there is no way to the host (FetchResult::noNetwork).
    static bool isNoNetwork(int error);
    // Empty when the download succeeded; the reason alone goes to *reason.
    static QString errorText(const Job &job, QNetworkReply *reply, QString *reason);

    QNetworkAccessManager *m_manager = nullptr;
    QString m_userAgent;
    FetchLimits m_limits;
    std::map<quint64, Job> m_jobs;
    std::map<int, quint64> m_jobByTimer;
    std::map<int, quint64> m_jobByIdleTimer;
    quint64 m_nextId = 1;
};

} // namespace kivo
