/*
 * Runs each download as a Job kept in m_jobs under an id. get() files the job and starts its two
 * timers, and start() sends the request once the proxy is known. Reply signals, timers and the
 * context's destruction then come back with the id alone and look the job up again, as it may have
 * ended meanwhile. An end decided here goes through stop(), which notes the reason and aborts the
 * reply. Every end passes through finish(), which takes the job out of the map, builds the result
 * and calls back. The maps have no lock, so calls belong on this object's thread.
 */
#include "httpfetcher.h"

#include "envproxyfactory.h"
#include "workerresult.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimerEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <vector>

namespace kivo {

namespace {

// The host is asked for as well, since "http:/feed" has the right scheme but names no server. The
// scheme check keeps out file: and other addresses that QNetworkAccessManager would open too.
bool isHttpUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A header value that can go out again as it came: printable, no line breaks.
bool isSendableHeaderValue(const QByteArray &value)
{
    // An empty value is refused too, so a validator the caller does not have adds no header.
    // Exactly 1024 bytes still pass.
    if (value.isEmpty() || value.size() > 1024)
        return false;
    for (char c : value) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; as
        // unsigned they pass. A tab (0x09) is refused along with the line breaks.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

// Three significant digits with a German decimal comma: 8388608 bytes give "8", 1572864 give
// "1,5".
QString mebibytes(qint64 bytes)
{
    return QLocale(QLocale::German).toString(double(bytes) / (1024.0 * 1024.0), 'g', 3);
}

} // namespace

HttpFetcher::HttpFetcher(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_userAgent(QStringLiteral("KivoVorlix"))
{
    m_manager->setCache(nullptr);
    m_manager->setProxyFactory(new EnvProxyFactory); // the manager takes ownership
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpFetcher::~HttpFetcher()
{
    // stop() erases from m_jobs, which would invalidate an iterator over it, so the ids are copied
    // first. ContextGone is the reason that makes finish() skip the callback.
    std::vector<quint64> ids;
    ids.reserve(m_jobs.size());
    for (const auto &entry : m_jobs)
        ids.push_back(entry.first);
    for (quint64 id : ids)
        stop(id, StopReason::ContextGone);
}

void HttpFetcher::setUserAgent(const QString &userAgent)
{
    m_userAgent = userAgent;
}

QString HttpFetcher::userAgent() const
{
    return m_userAgent;
}

void HttpFetcher::setLimits(const FetchLimits &limits)
{
    m_limits = limits;
}

FetchLimits HttpFetcher::limits() const
{
    return m_limits;
}

int HttpFetcher::pendingCount() const
{
    return int(m_jobs.size());
}

void HttpFetcher::get(const QUrl &url, QObject *context, std::function<void(const FetchResult &)> done)
{
    get(url, FetchValidators(), context, std::move(done));
}

void HttpFetcher::get(const QUrl &url, const FetchValidators &validators, QObject *context,
                      std::function<void(const FetchResult &)> done)
{
    // Ids are counted up and not reused, so a late signal or queued call for an ended job finds
    // nothing instead of hitting a newer one.
    const quint64 id = m_nextId++;
    // References into a std::map survive other insertions and removals, so this one holds until
    // finish() erases the job itself.
    Job &job = m_jobs[id];
    job.url = url;
    job.limits = m_limits;
    job.context = context;
    // A null QPointer alone cannot tell a context that was never given from one that has died.
    // finish() needs the difference: the first still gets its callback.
    job.hasContext = context != nullptr;
    job.done = std::move(done);
    if (context) {
        job.contextConnection = connect(context, &QObject::destroyed, this,
                                        [this, id] { stop(id, StopReason::ContextGone); });
    }

    // A refused address has no timers and no reply. Its finish() is queued, because a direct call
    // would run the callback before get() returns.
    if (!isHttpUrl(url)) {
        job.presetError = QStringLiteral("Ungültige Adresse: %1").arg(url.toDisplayString());
        QMetaObject::invokeMethod(
            this, [this, id] { finish(id); }, Qt::QueuedConnection);
        return;
    }

    // The time limits count from here, also while the proxy is looked up.
    job.timerId = startTimer(qMax(1, job.limits.timeoutMs));
    m_jobByTimer[job.timerId] = id;
    job.idleTimerId = startTimer(qMax(1, job.limits.idleTimeoutMs));
    m_jobByIdleTimer[job.idleTimerId] = id;

    // The desktop's proxy for the address is asked on a worker first: that
    // may take seconds.
    if (!EnvProxyFactory::knowsProxyFor(url)) {
        // The continuation holds the id and its own copy of the validators, not the Job: a time
        // limit, abortAll() or the context's end may remove the job during the lookup.
        whenWorkerDone(QtConcurrent::run([url] { EnvProxyFactory::lookUpAhead(url); }), this,
                       [this, id, validators] { start(id, validators); });
        return;
    }
    start(id, validators);
}

void HttpFetcher::start(quint64 id, const FetchValidators &validators)
{
    const auto found = m_jobs.find(id);
    if (found == m_jobs.end())
        return; // stopped while its proxy was looked up
    Job &job = found->second;
    const QUrl &url = job.url;
    // Zero would switch Qt's transfer timeout off, hence at least one.
    const int timeoutMs = qMax(1, job.limits.timeoutMs);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(qMax(0, job.limits.maxRedirects));
    request.setTransferTimeout(timeoutMs);
    // Qt asks for gzip and deflate by itself and unpacks them as they come;
    // the size limit applies to what comes out unpacked.
    if (isSendableHeaderValue(validators.etag)) {
        request.setRawHeader("If-None-Match", validators.etag);
        // Set only when a validator really goes out. finish() and errorText() take a 304 as
        // success only with this flag, since otherwise the caller has no body to fall back on.
        job.conditional = true;
    }
    if (isSendableHeaderValue(validators.lastModified)) {
        request.setRawHeader("If-Modified-Since", validators.lastModified);
        job.conditional = true;
    }

    QNetworkReply *reply = m_manager->get(request);
    // Backpressure: the network layer stops reading once this much waits unread, so an
    // oversized body is never buffered whole behind our back.
    const qint64 minBuffer = 16 * 1024;
    const qint64 maxBuffer = 1024 * 1024;
    // With the default limit of 8 MiB the buffer is 1 MiB; with a limit of 1000 bytes it is 16
    // KiB. The extra byte lets a body just past a mid-sized limit show itself.
    reply->setReadBufferSize(qBound(minBuffer, job.limits.maxBytes + 1, maxBuffer));
    job.reply = reply;

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] { onMetaData(id); });
    connect(reply, &QNetworkReply::readyRead, this, [this, id] { onReadyRead(id); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, id](qint64 received, qint64 total) { onProgress(id, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
}

void HttpFetcher::abortAll()
{
    // Callbacks run inside stop() and may call get() or abortAll() again. Working from a copy
    // keeps the loop valid and leaves downloads started by a callback alone; ids that ended
    // meanwhile are skipped by stop().
    std::vector<quint64> ids;
    ids.reserve(m_jobs.size());
    for (const auto &entry : m_jobs)
        ids.push_back(entry.first);
    for (quint64 id : ids)
        stop(id, StopReason::Aborted);
}

void HttpFetcher::timerEvent(QTimerEvent *event)
{
    const auto it = m_jobByTimer.find(event->timerId());
    if (it != m_jobByTimer.end()) {
        // The id is passed by value, so finish() may erase this map entry and kill the timer while
        // stop() is still running.
        stop(it->second, StopReason::Timeout);
        return;
    }
    const auto idle = m_jobByIdleTimer.find(event->timerId());
    if (idle != m_jobByIdleTimer.end()) {
        stop(idle->second, StopReason::Idle);
        return;
    }
    QObject::timerEvent(event);
}

// The server said something: its silence starts anew.
void HttpFetcher::heardFrom(quint64 id)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || !it->second.idleTimerId)
        return;
    Job &job = it->second;
    // The restarted timer gets an id of its own, so the old entry must leave the map before the
    // new one goes in. The timer for the whole download is left untouched.
    killTimer(job.idleTimerId);
    m_jobByIdleTimer.erase(job.idleTimerId);
    job.idleTimerId = startTimer(qMax(1, job.limits.idleTimeoutMs));
    m_jobByIdleTimer[job.idleTimerId] = id;
}

void HttpFetcher::onMetaData(quint64 id)
{
    heardFrom(id);
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || !it->second.reply)
        return;
    Job &job = it->second;
    const int status = job.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status > 0)
        job.httpStatus = status;
    if (status == 304 && job.conditional)
        return; // nothing comes
    if (status >= 300 && status < 400)
        return; // a redirect being followed
    if (status >= 400)
        return; // the reply ends by itself; its page is dropped as it comes
    const QVariant length = job.reply->header(QNetworkRequest::ContentLengthHeader);
    // Ends an oversized download before its body is read. This is only a shortcut: without the
    // header, readBody() and onProgress() still hold the limit. A length equal to the limit
    // passes.
    if (length.isValid() && length.toLongLong() > job.limits.maxBytes)
        stop(id, StopReason::TooLarge);
}

void HttpFetcher::onReadyRead(quint64 id)
{
    heardFrom(id);
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || !it->second.reply)
        return;
    if (it->second.httpStatus >= 400) {
        // The bytes must still be taken out: left unread, they would fill the read buffer and hold
        // the transfer up before its end.
        it->second.reply->readAll(); // the error page is dropped
        return;
    }
    if (!readBody(it->second))
        stop(id, StopReason::TooLarge);
}

void HttpFetcher::onProgress(quint64 id, qint64 received, qint64 total)
{
    heardFrom(id);
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    const int status = it->second.httpStatus;
    const qint64 maxBytes = it->second.limits.maxBytes;
    if (status >= 300 && status < 400)
        return;
    if (status >= 400) {
        if (received > maxBytes || total > maxBytes)
            stop(id, StopReason::HttpError); // not worth waiting for
        return;
    }
    // An unknown total is reported as -1 and never exceeds the limit, so then only the received
    // bytes decide.
    if (received > maxBytes || total > maxBytes)
        stop(id, StopReason::TooLarge);
}

// Moves what the reply has into the job, never keeping more than one byte past the limit.
bool HttpFetcher::readBody(Job &job)
{
    while (job.reply && job.reply->bytesAvailable() > 0) {
        const qint64 room = job.limits.maxBytes - job.body.size();
        // One byte more than fits is asked for, to tell a full body from one too large. With a
        // limit of 10 and 8 bytes held, up to 3 are read: 2 make exactly 10 and pass, 3 make 11
        // and fail.
        const QByteArray chunk = job.reply->read(qMax<qint64>(0, room) + 1);
        // Without this, a read that yields nothing while bytes are still reported would loop
        // forever.
        if (chunk.isEmpty())
            break;
        job.body.append(chunk);
        if (job.body.size() > job.limits.maxBytes) {
            job.body = QByteArray();
            return false;
        }
    }
    return true;
}

void HttpFetcher::stop(quint64 id, StopReason reason)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    Job &job = it->second;
    // The first reason wins, and it must be set before abort(): the finish() that runs inside it
    // already reads the reason.
    if (job.reason == StopReason::None)
        job.reason = reason;
    // A copy, because abort() may run finish() at once, which erases the job and leaves the
    // reference above dangling. The finish() at the end then finds no job and returns; it does the
    // work when there is no reply yet or the reply is already finished.
    QPointer<QNetworkReply> reply = job.reply;
    if (reply && !reply->isFinished())
        reply->abort(); // usually emits finished() right here
    finish(id);
}

void HttpFetcher::finish(quint64 id)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    // Taken out of the map before anything else, so that a second finish() finds nothing and the
    // callback runs at most once. The callback can also start or abort downloads without touching
    // this job.
    Job job = std::move(it->second);
    m_jobs.erase(it);
    if (job.timerId) {
        killTimer(job.timerId);
        m_jobByTimer.erase(job.timerId);
    }
    if (job.idleTimerId) {
        killTimer(job.idleTimerId);
        m_jobByIdleTimer.erase(job.idleTimerId);
    }
    disconnect(job.contextConnection);

    FetchResult result;
    result.url = job.url;
    result.finalUrl = job.url;

    QNetworkReply *reply = job.reply.data();
    if (reply) {
        // No further signal of this reply may reach the fetcher, as its job is gone.
        disconnect(reply, nullptr, this, nullptr);
        result.finalUrl = reply->url();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status > 0)
            job.httpStatus = status;
        // Bytes may still wait in the reply when it finishes. They are fetched here, and this last
        // read can also be the one that passes the limit.
        if (job.reason == StopReason::None && reply->error() == QNetworkReply::NoError && !readBody(job))
            job.reason = StopReason::TooLarge;
        result.validators.etag = reply->rawHeader("ETag");
        result.validators.lastModified = reply->rawHeader("Last-Modified");
        result.contentType = reply->rawHeader("Content-Type");
    }
    result.tooLarge = job.reason == StopReason::TooLarge;
    result.notModified = job.conditional && job.httpStatus == 304 && job.reason == StopReason::None && reply
                         && reply->error() == QNetworkReply::NoError;
    result.httpStatus = job.httpStatus;
    // Any HTTP status proves that a host was reached, so only an error without one counts, and not
    // an end decided here.
    result.noNetwork = job.reason == StopReason::None && reply && job.httpStatus == 0 && isNoNetwork(reply->error());
    result.errorText = errorText(job, reply, &result.reasonText);
    if (result.errorText.isEmpty()) {
        result.ok = true;
        if (!result.notModified)
            result.body = std::move(job.body);
    }
    if (reply)
        reply->deleteLater();

    // The reply is released above in either case; only the callback is dropped, since what it
    // refers to may have died with the context.
    if (job.reason == StopReason::ContextGone || (job.hasContext && !job.context))
        return;
    if (job.done)
        job.done(result);
}

// Takes an int because the header only declares QNetworkReply and so cannot name its error enum.
bool HttpFetcher::isNoNetwork(int error)
{
    switch (QNetworkReply::NetworkError(error)) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: // the socket's "network unreachable"
        return true;
    default:
        return false;
    }
}

QString HttpFetcher::errorText(const Job &job, QNetworkReply *reply, QString *reason)
{
    const QString where = job.url.toDisplayString();
    // The reason, and the whole text with the address.
    const auto told = [reason](const QString &brief, const QString &full) {
        *reason = brief;
        return full;
    };
    const auto timeout = [&] {
        return told(QStringLiteral("Zeitüberschreitung"),
                    QStringLiteral("Zeitüberschreitung beim Laden von %1").arg(where));
    };
    const auto httpError = [&] {
        // The status is filled in before the address. An address may hold percent signs, as in
        // "%20", which a later arg() could take for a place marker; the two-argument arg() used
        // elsewhere avoids this by filling both at once.
        return told(QStringLiteral("HTTP-Fehler %1").arg(job.httpStatus),
                    QStringLiteral("HTTP-Fehler %1 bei %2").arg(job.httpStatus).arg(where));
    };
    const auto aborted = [&] {
        return told(QStringLiteral("abgebrochen"), QStringLiteral("Laden von %1 wurde abgebrochen").arg(where));
    };

    // Our own reason comes first: after abort() the reply reports only a cancelled operation,
    // which would read as a timeout further down.
    switch (job.reason) {
    case StopReason::Timeout:
        return timeout();
    case StopReason::Idle: {
        const QString seconds = QLocale(QLocale::German).toString(double(job.limits.idleTimeoutMs) / 1000.0, 'g', 3);
        return told(QStringLiteral("keine Antwort seit %1 s").arg(seconds),
                    QStringLiteral("%1: keine Antwort seit %2 s").arg(where, seconds));
    }
    case StopReason::TooLarge:
        return told(QStringLiteral("größer als %1 MiB").arg(mebibytes(job.limits.maxBytes)),
                    QStringLiteral("Antwort von %1 ist größer als %2 MiB").arg(where, mebibytes(job.limits.maxBytes)));
    case StopReason::HttpError:
        return httpError();
    case StopReason::Aborted:
    case StopReason::ContextGone:
        return aborted();
    case StopReason::None:
        break;
    }

    if (!reply)
        return job.presetError.isEmpty() ? aborted() : told(QStringLiteral("ungültige Adresse"), job.presetError);
    // Asked before the reply's error, because Qt also reports a 404 as an error of its own, and
    // the text would then be a general network error without the status.
    if (job.httpStatus >= 400)
        return httpError();

    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::TooManyRedirectsError:
        return told(QStringLiteral("zu viele Weiterleitungen"),
                    QStringLiteral("Zu viele Weiterleitungen bei %1").arg(where));
    case QNetworkReply::InsecureRedirectError:
        return told(QStringLiteral("unsichere Weiterleitung von HTTPS auf HTTP"),
                    QStringLiteral("Unsichere Weiterleitung von HTTPS auf HTTP bei %1").arg(where));
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // not ours, so the transfer timeout
        return timeout();
    default:
        return told(QStringLiteral("Netzwerkfehler: %1").arg(reply->errorString()),
                    QStringLiteral("Netzwerkfehler bei %1: %2").arg(where, reply->errorString()));
    }

    // What is left finished without an error, yet only 2xx counts as success. A 304 to a request
    // that carried no validators ends here as unexpected.
    const bool notModified = job.conditional && job.httpStatus == 304;
    if (!notModified && (job.httpStatus < 200 || job.httpStatus >= 300))
        return told(QStringLiteral("unerwartete HTTP-Antwort %1").arg(job.httpStatus),
                    QStringLiteral("Unerwartete HTTP-Antwort %1 bei %2").arg(job.httpStatus).arg(where));
    reason->clear();
    return QString();
}

} // namespace kivo
