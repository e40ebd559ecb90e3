#include "testhttpserver.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <array>

namespace {

// Checked only while the blank line ending the head has not arrived, so it does not limit request
// bodies.
constexpr qint64 kMaxRequestHead = 64 * 1024;
// pump() tests this before it writes, so the socket can hold up to one chunk more than this.
constexpr qint64 kStreamBacklog = 256 * 1024; // unsent bytes kept in the socket while streaming

// A status without a case still gets a valid status line: 418 goes out as "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 410:
        return "Gone";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Reduces a Host header to the form used in route keys: "LocalHost:8080" gives "localhost", and
// "[::1]:80" gives "::1" because the closing bracket is at index 4 and three characters are taken
// from index 1. A missing header gives an empty string, which matches only routes set without a
// host.
QString hostWithoutPort(const QByteArray &hostHeader)
{
    QString host = QString::fromLatin1(hostHeader.trimmed()).toLower();
    if (host.startsWith(QLatin1Char('['))) {
        const int close = host.indexOf(QLatin1Char(']'));
        return close > 0 ? host.mid(1, close - 1) : host;
    }
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? host.left(colon) : host;
}

} // namespace

// State common to the test's thread and the server thread. The server object, its worker and the
// connections hold it by shared_ptr, and the fields below are touched only with the mutex held.
struct TestHttpServer::Shared
{
    mutable QMutex mutex;
    // The path half of the key may include "?query"; the host half is lower case and has no port.
    QHash<QPair<QString, QString>, Response> routes; // (host or empty, path)
    // A request for "/a?x=1" counts under "/a" and also under "/a?x=1".
    QHash<QString, int> hits;
    // Body bytes handed to the socket, without head or chunk framing, keyed by the path without
    // its query.
    QHash<QString, qint64> bytesSent;
    QList<QByteArray> requestLines;
    QList<QPair<QByteArray, QByteArray>> lastHeaders;
    QHash<QString, QList<QPair<QByteArray, QByteArray>>> headersByPath;
    int requestCount = 0;
    // A live count kept by Connection's constructor and destructor, which is why clearLog() leaves
    // it alone.
    int openConnections = 0;
    QList<TestHttpServer::Exchange> exchanges;
    std::function<void(const QByteArray &)> logger;

    // Copies the logger under the lock but calls it after unlocking, so a logger may call hits()
    // and the like without deadlocking on the non-recursive mutex. It runs in the server thread.
    void addExchange(const QByteArray &requestLine, int status, qint64 bodyBytes)
    {
        std::function<void(const QByteArray &)> log;
        {
            QMutexLocker lock(&mutex);
            exchanges.append({requestLine, status, bodyBytes});
            log = logger;
        }
        if (log) {
            // "GET /a HTTP/1.1" answered with 200 and five bytes is logged as "GET /a 200 5".
            // value() yields an empty part when the request line is too short.
            const QList<QByteArray> parts = requestLine.split(' ');
            log(parts.value(0) + ' ' + parts.value(1) + ' ' + QByteArray::number(status) + ' '
                + QByteArray::number(bodyBytes));
        }
    }

    void addSent(const QString &path, qint64 bytes)
    {
        QMutexLocker lock(&mutex);
        bytesSent[path] += bytes;
    }
};

namespace {

using Response = TestHttpServer::Response;
using Shared = TestHttpServer::Shared;

// One client connection; lives in the server thread. Requests are answered in order.
class Connection : public QObject
{
public:
    Connection(QTcpSocket *socket, std::shared_ptr<Shared> shared, QObject *parent)
        : QObject(parent)
        , m_socket(socket)
        , m_shared(std::move(shared))
        , m_timer(new QTimer(this))
    {
        // The socket starts as a child of the QTcpServer; taking it over makes it die with this
        // connection instead.
        m_socket->setParent(this);
        m_timer->setSingleShot(true);
        {
            QMutexLocker lock(&m_shared->mutex);
            ++m_shared->openConnections;
        }
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            // Refills the socket as it drains. A running timer means the stream is waiting out
            // chunkDelayMs, and pumping now would skip that pause.
            if (m_streamLeft > 0 && !m_timer->isActive())
                pump();
        });
        connect(m_socket, &QTcpSocket::disconnected, this, &Connection::close);
        connect(m_socket, &QTcpSocket::errorOccurred, this, &Connection::close);
        // One timer serves two waits, told apart by m_streamLeft: -1 means the answer has not
        // begun and delayMs has passed, while 0 or more means the next paced chunk is due.
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (m_streamLeft >= 0)
                pump();
            else
                sendResponse();
        });
    }

    ~Connection() override
    {
        // Runs when the deferred deletion does, so openConnections() can lag slightly behind the
        // actual disconnect.
        QMutexLocker lock(&m_shared->mutex);
        --m_shared->openConnections;
    }

private:
    void onReadyRead()
    {
        m_in.append(m_socket->readAll());
        processNext();
    }

    void close()
    {
        // abort() can emit disconnected and so re-enter this method, and an error may be followed
        // by a disconnect; the flag must be set before abort() so the teardown happens once.
        if (m_gone)
            return;
        m_gone = true;
        m_closing = true;
        m_streamLeft = -1;
        m_timer->stop();
        m_socket->abort();
        // Deferred because close() is called from the socket's own signals and from methods that
        // are still running on this object.
        deleteLater();
    }

    void processNext()
    {
        // Serves pipelined requests strictly one after another: while m_busy is set, later ones
        // wait in m_in until responseDone() calls this again.
        while (!m_busy && !m_closing) {
            const int headEnd = m_in.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                if (m_in.size() > kMaxRequestHead)
                    close();
                return;
            }
            const QList<QByteArray> lines = m_in.left(headEnd).split('\n');
            QList<QPair<QByteArray, QByteArray>> headers;
            qint64 contentLength = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                // Skips lines without a colon or with nothing before it.
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                headers.append({name, value});
                // Without this header, or with a value that is no number, the length is 0 and the
                // request ends at its blank line. Chunked request bodies are not decoded.
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    contentLength = value.toLongLong();
            }
            // headEnd excludes the four bytes of the blank line: a head of 40 bytes with
            // Content-Length 5 makes 40 + 4 + 5 = 49 bytes to consume.
            const qint64 total = headEnd + 4 + contentLength;
            if (m_in.size() < total)
                return; // the request body is still coming
            // Must come before handleRequest(), which can re-enter processNext() through
            // responseDone(); the same request would otherwise be answered again. The body is
            // dropped unread.
            m_in.remove(0, total);
            handleRequest(lines.value(0).trimmed(), headers);
        }
    }

    // Returns the first header of that name in any letter case; an absent header and an empty one
    // look the same.
    static QByteArray header(const QList<QPair<QByteArray, QByteArray>> &headers, const char *name)
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }

    // The validators sent back match the route's: the client has the body.
    static bool notModified(const Response &response, const QList<QPair<QByteArray, QByteArray>> &request)
    {
        const QByteArray etag = header(response.headers, "ETag");
        const QByteArray lastModified = header(response.headers, "Last-Modified");
        const QByteArray ifNoneMatch = header(request, "If-None-Match");
        // If-None-Match, when present, decides alone, and If-Modified-Since is not looked at. With
        // ETag "b", the list "a", "b" matches on its second tag; "*" matches any route that has an
        // ETag.
        if (!ifNoneMatch.isEmpty()) {
            if (etag.isEmpty())
                return false;
            for (const QByteArray &tag : ifNoneMatch.split(',')) {
                if (tag.trimmed() == etag || tag.trimmed() == "*")
                    return true;
            }
            return false;
        }
        const QByteArray ifModifiedSince = header(request, "If-Modified-Since");
        // Compares the text, not the dates, so the client must send back exactly the string it
        // received.
        return !lastModified.isEmpty() && ifModifiedSince == lastModified;
    }

    // Parses the target, records the request, picks a route and then answers now, after a delay or
    // not at all.
    void handleRequest(const QByteArray &requestLine, const QList<QPair<QByteArray, QByteArray>> &headers)
    {
        const QList<QByteArray> parts = requestLine.split(' ');
        const QByteArray method = parts.value(0);
        const QByteArray target = parts.value(1);
        const QByteArray version = parts.value(2);

        QString host = hostWithoutPort(header(headers, "Host"));
        QString path;
        QString query;
        // The absolute form, as sent to a proxy, carries its own host, which replaces the Host
        // header. Path and query stay percent-encoded so that they compare with route keys just
        // like the plain form below.
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const QUrl url(QString::fromLatin1(target), QUrl::StrictMode);
            host = url.host().toLower();
            path = url.path(QUrl::FullyEncoded);
            query = url.query(QUrl::FullyEncoded);
        } else {
            const int q = target.indexOf('?');
            path = QString::fromLatin1(q >= 0 ? target.left(q) : target);
            query = q >= 0 ? QString::fromLatin1(target.mid(q + 1)) : QString();
        }
        if (path.isEmpty())
            path = QStringLiteral("/");
        // An empty query is dropped, so "/a?" is looked up as "/a".
        const QString pathWithQuery = query.isEmpty() ? path : path + QLatin1Char('?') + query;

        const QByteArray connectionHeader = header(headers, "Connection").toLower();
        // HTTP/1.1 keeps the connection unless told to close; other versions close it unless told
        // to keep it.
        m_keepAlive = version == "HTTP/1.1" ? !connectionHeader.contains("close")
                                            : connectionHeader.contains("keep-alive");
        m_headOnly = method == "HEAD";

        Response response;
        bool found = false;
        {
            // Recording happens before the lookup, so requests that end in 404 or are never
            // answered count too. The response is copied, so a later setRoute() does not change an
            // answer under way.
            QMutexLocker lock(&m_shared->mutex);
            ++m_shared->requestCount;
            m_shared->requestLines.append(requestLine);
            m_shared->lastHeaders = headers;
            m_shared->headersByPath[path] = headers;
            ++m_shared->hits[path];
            // Without this test a request that has no query would be counted twice.
            if (pathWithQuery != path)
                ++m_shared->hits[pathWithQuery];
            // The first match wins: a route with the exact query beats one for the bare path, and
            // within each pair a route for this host beats one for any host.
            for (const auto &key : {qMakePair(host, pathWithQuery), qMakePair(QString(), pathWithQuery),
                                    qMakePair(host, path), qMakePair(QString(), path)}) {
                const auto it = m_shared->routes.constFind(key);
                if (it != m_shared->routes.constEnd()) {
                    response = it.value();
                    found = true;
                    break;
                }
            }
        }
        if (found && response.status == 200 && notModified(response, headers)) {
            // The 304 keeps headers such as ETag, but everything that shapes a body is reset, and
            // the two headers describing the absent body are filtered out below.
            response.status = 304;
            response.body.clear();
            response.streamBytes = -1;
            response.chunked = false;
            response.cutAfterBytes = -1;
            QList<QPair<QByteArray, QByteArray>> kept;
            for (const auto &h : response.headers) {
                if (h.first.compare("Content-Encoding", Qt::CaseInsensitive) != 0
                    && h.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
                    kept.append(h);
            }
            response.headers = kept;
        }
        // Tested after the lookup, so it overrides even a route that matched.
        if (method == "CONNECT") {
            response = Response();
            response.status = 405;
            response.body = "CONNECT is not supported";
            response.contentType = "text/plain";
            m_keepAlive = false;
        } else if (!found) {
            response = Response();
            response.status = 404;
            response.body = "Not Found";
            response.contentType = "text/plain";
        }

        // Set before sendResponse(), since responseDone() may clear it again within that call.
        m_busy = true;
        m_requestLine = requestLine;
        m_current = response;
        m_statPath = path;
        // Has to be -1 before the timer starts, or the timeout would pump instead of sending the
        // head.
        m_streamLeft = -1;
        if (response.neverAnswer)
            return; // stays busy and silent until the client or the server goes away
        if (response.delayMs > 0)
            m_timer->start(response.delayMs);
        else
            sendResponse();
    }

    void sendResponse()
    {
        // This refers to m_current, which the next pipelined request overwrites from within
        // responseDone(), so nothing may read r after that call.
        const Response &r = m_current;
        const bool noBody = m_headOnly || r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
        // Worked out even when no body is sent, so HEAD announces the length that GET would have.
        const qint64 length = r.streamBytes >= 0 ? r.streamBytes : r.body.size();
        if (r.omitContentLength && !noBody)
            m_keepAlive = false; // the end of the connection marks the end of the body

        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
        // A Content-Length set on the route replaces the computed one, which allows announcing a
        // length that differs from the body.
        bool customLength = false;
        for (const auto &h : r.headers) {
            if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
                customLength = true;
            head += h.first + ": " + h.second + "\r\n";
        }
        if (!r.contentType.isEmpty() && !noBody)
            head += "Content-Type: " + r.contentType + "\r\n";
        // Streaming takes precedence: with streamBytes set, both chunked and cutAfterBytes are
        // ignored.
        const bool chunked = r.chunked && !noBody && r.streamBytes < 0;
        const bool cut = r.cutAfterBytes >= 0 && !noBody && r.streamBytes < 0;
        if (cut)
            m_keepAlive = false;
        // A cut body still announces its full length: ten bytes cut after four go out as
        // "Content-Length: 10" followed by four bytes and the end of the connection.
        if (chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!customLength && !r.omitContentLength && r.status != 204 && r.status != 304)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        head += "Server: TestHttpServer\r\n\r\n";
        // A whole body goes to the socket with its head in one write, so the
        // head does not leave as a lone segment ahead of its body.
        const bool wholeBody = !noBody && !chunked && !cut && r.streamBytes < 0;
        m_socket->write(wholeBody ? head + r.body : head);
        // The size recorded is what this answer is meant to send, noted before a stream has
        // finished; bytesSent holds what was really handed over. A cut beyond the end is clamped:
        // 20 on a ten-byte body records 10.
        const qint64 planned = noBody ? 0
                               : (r.cutAfterBytes >= 0 && r.streamBytes < 0)
                                   ? qBound<qint64>(0, r.cutAfterBytes, r.body.size())
                                   : length;
        m_shared->addExchange(m_requestLine, r.status, planned);

        if (noBody) {
            responseDone();
        } else if (chunked || cut) {
            sendPartialBody(chunked, cut ? r.cutAfterBytes : r.body.size());
        } else if (r.streamBytes >= 0) {
            // A stream of 0 bytes also goes through pump(), whose loop is then skipped and whose
            // end branch finishes the response.
            m_streamLeft = r.streamBytes;
            pump();
        } else {
            m_shared->addSent(m_statPath, r.body.size());
            responseDone();
        }
    }

    // `body` plainly or in chunks, but only its first `limit` bytes; a body cut short
    // ends with the connection (and, chunked, without the terminating chunk).
    void sendPartialBody(bool chunked, qint64 limit)
    {
        const QByteArray &body = m_current.body;
        const qint64 sendable = qBound<qint64>(0, limit, body.size());
        const bool complete = sendable == body.size();
        QByteArray out;
        if (chunked) {
            // At least 1, or the loop below would not advance.
            const qint64 chunkSize = qMax(1, m_current.chunkSize);
            for (qint64 pos = 0; pos < sendable; pos += chunkSize) {
                // The chunk announces its full size even when the limit cuts its data. Ten bytes
                // in chunks of 4 with limit 6 give "4" with four bytes and a line end, then "4"
                // with only two bytes and no line end.
                const qint64 size = qMin<qint64>(chunkSize, body.size() - pos);
                out += QByteArray::number(size, 16) + "\r\n";
                out += body.mid(pos, qMin<qint64>(size, sendable - pos));
                if (pos + size <= sendable)
                    out += "\r\n";
            }
            // Left out whenever a cut was asked for, even one that lies beyond the end of the
            // body.
            if (complete && m_current.cutAfterBytes < 0)
                out += "0\r\n\r\n";
        } else {
            out = body.left(sendable);
        }
        m_socket->write(out);
        m_shared->addSent(m_statPath, sendable);
        if (m_current.cutAfterBytes >= 0) {
            m_closing = true;
            m_socket->disconnectFromHost(); // after the pending bytes are written
            // With nothing left to write the socket is already unconnected here; close() ignores a
            // second call, so this is harmless if disconnected has already triggered it.
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                close();
            return;
        }
        responseDone();
    }

    // Streams generated bytes, never keeping more than a small backlog in the socket.
    void pump()
    {
        const Response &r = m_current;
        const int chunkSize = qMax(1, r.chunkSize);
        // Leaves when the backlog is full; bytesWritten then calls pump() again to go on from
        // m_streamLeft.
        while (m_streamLeft > 0 && m_socket->bytesToWrite() < kStreamBacklog && !m_closing) {
            const qint64 n = qMin<qint64>(chunkSize, m_streamLeft);
            // Position in the whole stream: with streamBytes 100 and 60 left, the next chunk
            // starts at 40.
            const qint64 offset = r.streamBytes - m_streamLeft;
            // A chunk is taken from the route's body only if it lies wholly inside it; otherwise
            // it consists of filler bytes.
            if (offset + n <= r.body.size()) {
                m_socket->write(r.body.constData() + offset, n);
            } else {
                if (m_chunk.size() < n)
                    m_chunk = QByteArray(int(n), 'x');
                m_socket->write(m_chunk.constData(), n);
            }
            m_streamLeft -= n;
            m_shared->addSent(m_statPath, n);
            // No pause follows the last chunk, so the response finishes right after it.
            if (r.chunkDelayMs > 0 && m_streamLeft > 0) {
                m_timer->start(r.chunkDelayMs);
                return;
            }
        }
        if (m_streamLeft == 0) {
            // Reset before responseDone(), which may start the next request's stream and set this
            // field anew.
            m_streamLeft = -1;
            responseDone();
        }
    }

    void responseDone()
    {
        if (m_closing)
            return;
        if (!m_keepAlive) {
            m_closing = true;
            m_socket->disconnectFromHost(); // after the pending bytes are written; then close()
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                close();
            return;
        }
        // Cleared first, because processNext() does nothing while busy. The call is needed since a
        // request already buffered in m_in causes no further readyRead.
        m_busy = false;
        processNext();
    }

    QTcpSocket *m_socket;
    std::shared_ptr<Shared> m_shared;
    QTimer *m_timer;
    QByteArray m_in;
    QByteArray m_chunk;
    Response m_current;
    QString m_statPath;
    // Stream bytes not yet handed to the socket; -1 when no stream is under way.
    qint64 m_streamLeft = -1;
    bool m_busy = false;
    QByteArray m_requestLine;
    bool m_keepAlive = true;
    bool m_headOnly = false;
    bool m_closing = false; // no further requests or bytes
    bool m_gone = false; // socket aborted, deletion pending
};

} // namespace

// Owns the listening socket and the connections; lives in the server thread.
class TestHttpServer::Worker : public QObject
{
public:
    explicit Worker(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared))
    {
    }

    quint16 listen()
    {
        // Created here and not in the constructor, which runs in the caller's thread; the server
        // has to belong to the thread whose event loop serves it.
        m_server = new QTcpServer(this);
        m_server->setProxy(QNetworkProxy::NoProxy);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so all of them are
            // taken.
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // Answers go out at once, as a real server sends them.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                new Connection(socket, m_shared, this); // owned by the worker
            }
        });
        // Port 0 lets the system choose a free port. Failure ends the test process, so listen()
        // returns only with a usable port.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("TestHttpServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
        return m_server->serverPort();
    }

    // Closes everything, silent connections included.
    void shutDown()
    {
        // Works on a copy because deleting a child changes the live list. The sockets go with
        // their connections, and direct deletion is allowed since this runs in the thread they
        // live in.
        const QList<QObject *> kids = children();
        qDeleteAll(kids);
        m_server = nullptr;
    }

private:
    std::shared_ptr<Shared> m_shared;
    QTcpServer *m_server = nullptr;
};

TestHttpServer::TestHttpServer()
    : m_shared(std::make_shared<Shared>())
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("TestHttpServer"));
    m_worker = new Worker(m_shared);
    m_worker->moveToThread(m_thread.get());
    // The worker lives in that thread, so it is deleted there as the thread ends rather than by
    // the destructor.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // Blocks until listen() has returned, so m_port is set before the constructor ends and needs
    // no lock afterwards.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

TestHttpServer::~TestHttpServer()
{
    // Must run while the thread's event loop still turns; after quit() the blocking call would
    // wait for ever. wait() then makes sure the QThread is not destroyed while running.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

quint16 TestHttpServer::port() const
{
    return m_port;
}

QString TestHttpServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QUrl TestHttpServer::url(const QString &path) const
{
    // The path is filled in last, so an escape in it such as "%20" is not taken for a placeholder.
    // It must begin with "/", as it directly follows the port.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void TestHttpServer::setRoute(const QString &path, const Response &response)
{
    // The empty host makes this the fallback for any host that has no route of its own.
    setRoute(QString(), path, response);
}

void TestHttpServer::setRoute(const QString &host, const QString &path, const Response &response)
{
    QMutexLocker lock(&m_shared->mutex);
    // Replaces an earlier response for the same pair. The host must be given without a port,
    // because lookups strip it.
    m_shared->routes.insert(qMakePair(host.toLower(), path), response);
}

void TestHttpServer::setBody(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    Response response;
    response.body = body;
    response.contentType = contentType;
    setRoute(path, response);
}

void TestHttpServer::setRedirect(const QString &path, const QString &location, int status)
{
    Response response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = "Moved";
    response.addHeader("Location", location.toUtf8());
    setRoute(path, response);
}

void TestHttpServer::clearRoutes()
{
    // Later requests get 404, while the counters and logs stay as they are.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->routes.clear();
}

int TestHttpServer::hits(const QString &path) const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->hits.value(path);
}

qint64 TestHttpServer::bytesSent(const QString &path) const
{
    // Give the path without a query: bytes sent for "/a?x=1" are booked under "/a" only.
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->bytesSent.value(path);
}

int TestHttpServer::requestCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->requestCount;
}

QList<QByteArray> TestHttpServer::requestLines() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->requestLines;
}

namespace {
// Reads the list it is given in place, so callers hold the mutex for the duration of the call.
QByteArray findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}
} // namespace

QByteArray TestHttpServer::lastHeader(const QByteArray &name) const
{
    QMutexLocker lock(&m_shared->mutex);
    return findHeader(m_shared->lastHeaders, name);
}

QByteArray TestHttpServer::lastHeaderFor(const QString &path, const QByteArray &name) const
{
    // Looks at the latest request for that path, whatever its query; a path never requested gives
    // an empty value.
    QMutexLocker lock(&m_shared->mutex);
    return findHeader(m_shared->headersByPath.value(path), name);
}

int TestHttpServer::openConnections() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->openConnections;
}

void TestHttpServer::clearLog()
{
    // Routes and the logger survive this, so a test can measure a second phase against the same
    // setup.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->hits.clear();
    m_shared->bytesSent.clear();
    m_shared->requestLines.clear();
    m_shared->lastHeaders.clear();
    m_shared->headersByPath.clear();
    m_shared->requestCount = 0;
    m_shared->exchanges.clear();
}

QList<TestHttpServer::Exchange> TestHttpServer::exchanges() const
{
    // A request still waiting out its delay, or never answered, has no entry here.
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->exchanges;
}

void TestHttpServer::setLogger(std::function<void(const QByteArray &)> logger)
{
    // The logger is called from the server thread, so what it captures must tolerate that. A call
    // already under way may still use the previous logger.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->logger = std::move(logger);
}

namespace {
quint32 crc32(const QByteArray &data)
{
    // The table is built once, on first use; C++ makes that initialisation thread-safe. Each entry
    // is the effect of shifting one byte through the register bit by bit.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffu;
    for (char ch : data)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void appendLittleEndian(QByteArray &out, quint32 value)
{
    // Lowest byte first, whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}
} // namespace

QByteArray TestHttpServer::gzip(const QByteArray &data)
{
    // qCompress gives a 4-byte length, then a zlib stream: a 2-byte header,
    // the raw deflate data and a 4-byte Adler-32. gzip wraps the same deflate
    // data in its own header and trailer.
    const QByteArray zlib = qCompress(data, 9);
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // Skips 4 + 2 bytes in front and leaves off 4 at the end, ten in all: a 30-byte result yields
    // 20 bytes from offset 6.
    out += zlib.mid(6, zlib.size() - 10);
    // The trailer's order is fixed by the format: checksum first, then the uncompressed length
    // modulo 2^32.
    appendLittleEndian(out, crc32(data));
    appendLittleEndian(out, quint32(data.size()));
    return out;
}
