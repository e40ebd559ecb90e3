#pragma once

// What the download tests share: one download's outcome, small responses,
// and the proxy variables of the environment cleared for each test and put
// back after it.

#include "platform/httpfetcher.h"
#include "testhttpserver.h"

#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

namespace fetchrig {

constexpr int WaitMs = 20000;

// Collects the callbacks of one download.
struct Outcome
{
    int calls = 0;
    kivo::FetchResult result;
};

inline void fetchInto(kivo::HttpFetcher &fetcher, const QUrl &url, QObject *context, Outcome *outcome)
{
    fetcher.get(url, context, [outcome](const kivo::FetchResult &result) {
        ++outcome->calls;
        outcome->result = result;
    });
}

inline TestHttpServer::Response makeResponse(int status, const QByteArray &body = QByteArray())
{
    TestHttpServer::Response r;
    r.status = status;
    r.body = body;
    return r;
}

inline QByteArray feedXml(const QByteArray &title)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" + title
           + "</title><item><title>Meldung</title><link>http://example.com/a</link></item></channel></rss>\n";
}

// Clears http_proxy and its kin while it lives.
class ProxyEnvironment
{
public:
    void clear()
    {
        m_saved.clear();
        for (const char *name : Variables) {
            if (qEnvironmentVariableIsSet(name))
                m_saved.append({name, qgetenv(name)});
            else
                m_saved.append({name, std::nullopt});
            qunsetenv(name);
        }
    }
    void restore()
    {
        for (const auto &entry : std::as_const(m_saved)) {
            if (entry.second)
                qputenv(entry.first.constData(), *entry.second);
            else
                qunsetenv(entry.first.constData());
        }
        m_saved.clear();
    }

private:
    static constexpr const char *Variables[] = {"http_proxy", "https_proxy", "no_proxy",
                                                "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"};
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

} // namespace fetchrig
