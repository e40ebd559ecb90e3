#pragma once

#include "archive/archivestore.h"
#include "archive/datainfolinks.h"
#include "feeds/endpoints.h"
#include "feeds/readingpage.h"
#include "feeds/refreshcycle.h"
#include "settings/alertsettings.h"
#include "settings/browsersettings.h"
#include "settings/tickersettings.h"

#include <QObject>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

class QThreadPool;
class QTimer;

namespace kivo {

class ArchiveFetcher;
class ArticleReader;
struct FetchResult;
class HeadlineGridModel;
class HttpFetcher;
class IrcPostingThread;

// The ticker without its windows: it reads the settings file, refreshes the
// headline list on its timer, archives the headlines and keeps their read
// marks, posts changed top headlines through IRC and downloads articles.
// The windows show what it reports through its signals and hand it the
// user's choices.
class Ticker : public QObject, private RefreshArchive
{
    Q_OBJECT
public:
    // The refresh rebuilds the given headline list.
    explicit Ticker(HeadlineGridModel &headlines, QObject *parent = nullptr);
    ~Ticker() override;

    // data/setup.ini: the hosts, the archive, the IRC relay, the addresses of
    // the archive notice and the user's settings. A file that is there but
    // cannot be read leaves everything at the defaults and is never written;
    // settingsRefusal() then says why, for the user.
    static QString settingsPath();
    void LoadSettings();
    QString settingsRefusal() const { return m_settingsRefusal; }
    const TickerSettings &settings() const { return m_settings; }
    // Follows what changed: the refresh timer is switched or set anew only
    // when automatic updating or the interval changed.
    void setSettings(const TickerSettings &settings);
    // False with a German reason when the file could not be written, or when
    // it was refused at start.
    bool SaveSettings(QString *errorText) const;
    const FeedEndpoints &endpoints() const { return m_endpoints; }
    const ArchiveSettings &archiveSettings() const { return m_archiveSettings; }
    const AlertSettings &alertSettings() const { return m_alertSettings; }
    const BrowserSettings &browserSettings() const { return m_browserSettings; }
    const DataInfoLinks &dataInfoLinks() const { return m_dataInfoLinks; }

    // The refresh and its timer (every intervalMinutes while enabled).
    RefreshCycle &refresh() const { return *m_refresh; }
    QTimer *refreshTimer() const { return m_refreshTimer; }
    // Enabling a running timer leaves its count alone.
    void setRefreshTimerEnabled(bool enabled);
    // When the refresh timer fires next; nothing while it is off.
    std::optional<QTime> nextRefreshTime() const;
    // At the end: no further refresh, the archive closed.
    void stop();

    // The archive, opened without holding up the window: an existing file is
    // checked for damage on a worker first. `done` runs once the archive is
    // open (true) or has failed (false, with the reason); at once when it is
    // open already.
    ArchiveStore &archive() const { return *m_archive; }
    // Reads the archive for the archive view and the search, on workers.
    ArchiveFetcher &archiveReader() const { return *m_archiveReader; }
    bool DbConnected() const override { return m_dbConnected; }
    void openArchive(std::function<void(bool opened, const QString &error)> done);

    // The headlines opened in this run of the program (the list shows them in
    // the read colour), ignoring case.
    const QStringList &ReadHeadlines() const { return m_readHeadlines; }
    bool isRead(const QString &headline) const;
    // Notes a headline of the list as opened and marks it read in the
    // archive. Returns what went wrong with the archive, or nothing.
    QString markOpened(const QString &headline);

    // Downloads an article page and writes its article text to
    // data/temp.html: articleCredit and articleReady follow, or a status text
    // or articleFailed says why not. The text is what the site rules cut
    // from the page where they match, else what the article reader finds
    // in it, shown as the ticker's own reading page. A page in which neither
    // finds an article is shown whole: a Heise or Golem page from
    // data/temp.html with its addresses made absolute, any other page (and
    // any page over the download limit) by its address through
    // wholePageRequested. Only the article asked for last is shown.
    void loadArticle(const QString &link);
    // The reader for pages that no site rule cuts; without one they are shown
    // whole. Not owned; it must outlive the ticker's downloads.
    void setArticleReader(ArticleReader *reader) { m_articleReader = reader; }
    static QString articleFilePath();
    // The colours of the reading pages written from now on; the windows
    // follow the desktop's palette with it. Light at first.
    void setDarkPages(bool dark) { m_pageScheme = dark ? PageScheme::Dark : PageScheme::Light; }
    bool darkPages() const { return m_pageScheme == PageScheme::Dark; }
    HttpFetcher &articleFetcher() const { return *m_articleFetcher; }

    // Changed top headlines go out right after the refresh, from the IRC thread.
    void PostToIrc(const QString &line);

signals:
    void headlinesListed();
    void topHeadlineChanged();
    void startPageRequested(const QString &address);
    // The status bar's text; hint, when given, is the whole story for its tooltip.
    void statusText(const QString &text, const QString &hint = QString());
    // The refresh found no network (after the status text that says so);
    // the timer tries again at nextTry, or not at all while it is off.
    void noNetwork(const std::optional<QTime> &nextTry);
    void busyChanged(bool busy);
    void refreshFinished();
    // Right before articleReady: the publisher's credit for the article about
    // to be shown, empty for a page shown whole.
    void articleCredit(const QString &credit);
    void articleReady(const QString &path);
    // The article is to be shown as the whole page, from its address.
    void wholePageRequested(const QString &address);
    // The article could not be written: a German message for a dialog.
    void articleFailed(const QString &message);
    void archiveOpened();
    void archiveFailed(const QString &error);

private:
    bool archivePending() const override { return m_archiveChecking; }
    void ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link) override;
    void beginArchiving() override;
    QString endArchiving() override;
    void adoConAfterConnect();
    void adoConAfterDisconnect();
    void adoConDisconnect();
    void applyRefreshOptions();
    void reportNoNetwork(const QString &hint);
    // Hands the page to the article worker, which cuts it to the article
    // text and writes data/temp.html.
    void GrabberDoneStream(const QString &link, const FetchResult &result);
    // The reader's answer for the page of the given download.
    void readerDone(quint64 generation, const QString &link, const QUrl &address,
                    const std::optional<ReadableArticle> &article, const QByteArray &wholePage);
    // Makes and writes data/temp.html on the article worker, then shows it
    // with its credit.
    void writeArticle(quint64 generation, std::function<QByteArray()> html, const QString &credit);
    void sendIrcQueue();
    // Marks the title read in the archive unless it is; *found says whether
    // the archive holds it.
    bool storeReadMark(const QString &title, bool *found, QString *errorText);
    // A read mark the archive server could not take, for when it is back.
    void keepReadMark(const QString &title);
    // Stores the marks kept; those whose title is not archived are kept
    // until a refresh has archived its headlines.
    void storeWaitingReadMarks(bool afterArchiving);

    TickerSettings m_settings;
    FeedEndpoints m_endpoints;
    ArchiveSettings m_archiveSettings;
    AlertSettings m_alertSettings;
    BrowserSettings m_browserSettings;
    DataInfoLinks m_dataInfoLinks;
    QString m_settingsRefusal;

    RefreshCycle *m_refresh = nullptr;
    QTimer *m_refreshTimer = nullptr;
    bool m_stopped = false;

    ArchiveStore *m_archive = nullptr;
    ArchiveFetcher *m_archiveReader = nullptr;
    bool m_dbConnected = false;
    bool m_archiveChecking = false;
    QList<std::function<void(bool, const QString &)>> m_archiveWaiters;
    QStringList m_readHeadlines;
    // Read marks waiting for the archive server, oldest first, at most WaitingReadMarks.
    static constexpr int WaitingReadMarks = 200;
    QStringList m_waitingReadMarks;

    HttpFetcher *m_articleFetcher = nullptr;
    ArticleReader *m_articleReader = nullptr;
    QThreadPool *m_articleWorker = nullptr;
    quint64 m_articleGeneration = 0;
    PageScheme m_pageScheme = PageScheme::Light;

    IrcPostingThread *m_ircPosting = nullptr;
    QStringList m_ircQueue;
};

} // namespace kivo
