#pragma once

#include "ticker/articlereader.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QTimer;
class QWebEnginePage;
class QWebEngineProfile;

namespace kivo {

// Finds the article in a downloaded page with Mozilla's Readability (built in
// as a resource), in the engine of the embedded browser: on a hidden page of
// a private profile, in a script world of the ticker's own. JavaScript is off
// for the main world of that page, and the downloaded page is parsed into a
// document without a window, so none of its scripts run and none of its
// pictures, styles or frames are loaded. The profile lets no request out, so
// the hidden page fetches nothing either, not even the site's icon. A page not
// read within the time limit counts as one without an article.
class ReadabilityReader : public QObject, public ArticleReader
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeLimitMs = 2000;

    explicit ReadabilityReader(QObject *parent = nullptr);
    ~ReadabilityReader() override;

    void read(const QUrl &address, const QString &html,
              std::function<void(std::optional<ReadableArticle>)> done) override;

    int timeLimit() const { return m_timeLimitMs; }
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }
    // The hidden page the pages are read in; none before the first.
    QWebEnginePage *page() const { return m_page; }

private:
    void newPage();
    void run(quint64 run, const QString &script);
    void finish(std::optional<ReadableArticle> article);

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QTimer *m_limit = nullptr;
    int m_timeLimitMs = DefaultTimeLimitMs;
    QString m_library; // Readability and the script that runs it
    quint64 m_run = 0;
    std::function<void(std::optional<ReadableArticle>)> m_done;
    QString m_script; // the script of the current page, until its blank page has loaded
};

} // namespace kivo
