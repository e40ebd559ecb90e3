#include "readabilityreader.h"

#include "platform/workerresult.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QtConcurrent/QtConcurrentRun>

namespace kivo {

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The page's text as a JavaScript string literal (JSON is one).
QString stringLiteral(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // "[" literal "]"
    return QString::fromUtf8(array.constData() + 1, array.size() - 2);
}

std::optional<ReadableArticle> articleFrom(const QVariant &result)
{
    const QVariantMap map = result.toMap();
    const QString content = map.value(QStringLiteral("content")).toString();
    if (content.isEmpty())
        return std::nullopt;
    ReadableArticle article;
    article.title = map.value(QStringLiteral("title")).toString();
    article.byline = map.value(QStringLiteral("byline")).toString();
    article.content = content;
    return article;
}

// The reader's page asks the web for nothing: not its icon, not anything the
// page read names. Only the blank page it stands on comes in, as data.
class NothingFromTheWeb : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const bool blankPage = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                               && info.requestUrl().scheme() == QLatin1String("data");
        info.block(!blankPage);
    }
};

} // namespace

ReadabilityReader::ReadabilityReader(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("articleReader"));
    // Off the record: nothing of the pages read stays on disk.
    m_profile = new QWebEngineProfile(this);
    // Made after the profile, so gone after it.
    m_profile->setUrlRequestInterceptor(new NothingFromTheWeb(this));
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        // The engine may still be busy with the page: a fresh page takes the next one.
        newPage();
        finish(std::nullopt);
    });
    // Both library files wrap into one function scope with the script that
    // runs them, so nothing is left behind in the script world.
    const QString prefix = QStringLiteral(":/kivovorlix/readability/");
    const QString readerable = resourceText(prefix + QStringLiteral("Readability-readerable.js"));
    const QString readability = resourceText(prefix + QStringLiteral("Readability.js"));
    const QString runner = resourceText(prefix + QStringLiteral("readabilityreader.js"));
    if (!readerable.isEmpty() && !readability.isEmpty() && !runner.isEmpty())
        m_library = readerable + QLatin1Char('\n') + readability + QStringLiteral("\nreturn (") + runner;
    // The page, and with it a renderer process, comes with the first article.
}

ReadabilityReader::~ReadabilityReader()
{
    // A page must go before its profile.
    delete m_page;
}

void ReadabilityReader::newPage()
{
    delete m_page;
    m_page = new QWebEnginePage(m_profile, this);
    m_page->setObjectName(QStringLiteral("readerPage"));
    QWebEngineSettings *s = m_page->settings();
    // The page's own world never runs a script; the reader's world does.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this, page = m_page](bool ok) {
        if (page != m_page || m_script.isEmpty())
            return;
        const QString script = std::exchange(m_script, QString());
        if (!ok) {
            finish(std::nullopt);
            return;
        }
        run(m_run, script);
    });
}

void ReadabilityReader::read(const QUrl &address, const QString &html,
                             std::function<void(std::optional<ReadableArticle>)> done)
{
    if (m_done)
        finish(std::nullopt); // superseded
    m_done = std::move(done);
    const quint64 current = ++m_run;
    if (m_library.isEmpty()) {
        QTimer::singleShot(0, this, [this, current] {
            if (current == m_run)
                finish(std::nullopt);
        });
        return;
    }
    if (!m_page)
        newPage();
    m_limit->start(m_timeLimitMs);
    // A page of megabytes takes a moment to be quoted: not on the window's thread.
    auto quote = QtConcurrent::run([library = m_library, html] {
        return QStringLiteral("(function () {\n") + library + QStringLiteral(")(") + stringLiteral(html)
               + QStringLiteral(");\n})()");
    });
    whenWorkerDone(quote, this, [this, current, address](const QString &script) {
        if (current != m_run || !m_done)
            return;
        // A blank page at the article's address, so that the article's
        // relative addresses resolve against it.
        m_script = script;
        m_page->setHtml(QStringLiteral("<!DOCTYPE html><html><head></head><body></body></html>"), address);
    });
}

void ReadabilityReader::run(quint64 current, const QString &script)
{
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [this, current](const QVariant &result) {
        if (current != m_run || !m_done)
            return;
        finish(articleFrom(result));
    });
}

void ReadabilityReader::finish(std::optional<ReadableArticle> article)
{
    m_limit->stop();
    m_script.clear();
    if (auto done = std::exchange(m_done, nullptr))
        done(std::move(article));
}

} // namespace kivo
