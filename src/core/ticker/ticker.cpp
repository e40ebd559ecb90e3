#include "ticker.h"

#include "archive/archivefetcher.h"

#include "feeds/articletext.h"
#include "feeds/readingpage.h"
#include "ticker/articlereader.h"
#include "feeds/headline.h"
#include "irc/ircposter.h"
#include "irc/mirccontrol.h"
#include "platform/apppaths.h"
#include "platform/httpfetcher.h"
#include "platform/onlinecheck.h"
#include "platform/safefile.h"
#include "platform/workerresult.h"
#include "settings/settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace kivo {

namespace {
// Writes the article file beside its place and renames it there, so that a
// cut-off page (a full disk) never replaces the file and a link planted at
// its name is replaced, not written through. Returns why it failed, or nothing.
QString writeArticleFile(const QString &path, const QByteArray &bytes)
{
    const int error = writeFileSafely(path, bytes);
    if (error == 0)
        return QString();
    return QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden. %2")
        .arg(QDir::toNativeSeparators(path), safeWriteReason(error, path));
}

// What became of a downloaded page on the worker.
struct ArticleOutcome
{
    ArticlePage page;
    bool cut = false; // a site rule cut the page: written and to be shown
    QString text; // otherwise, with a reader: the page's text for it
    QString writeError; // why the article file could not be written, or empty
};

// Runs on the article worker: cutting and rewriting a page of megabytes and
// writing it out would stall the window. One worker, so the pages are
// written in the order in which they arrived.
ArticleOutcome renderArticle(const ArticleText &extractor, const QString &url, const QByteArray &page,
                             const QByteArray &contentType, bool withReader, const QString &path)
{
    ArticleOutcome outcome;
    outcome.page = extractor.render(url, page);
    // Every site rule names its publisher: a credit means that a rule cut.
    outcome.cut = outcome.page.shown && !outcome.page.credit.isEmpty();
    if (!outcome.cut && withReader) {
        outcome.text = decodePage(page, contentType);
        return outcome;
    }
    if (outcome.page.shown)
        outcome.writeError = writeArticleFile(path, outcome.page.html);
    return outcome;
}

} // namespace

Ticker::Ticker(HeadlineGridModel &headlines, QObject *parent)
    : QObject(parent)
{
    m_refresh = new RefreshCycle(*this, headlines, this);
    m_refresh->setFeedCache(FeedCache(AppPaths::cacheFolder()));
    connect(m_refresh, &RefreshCycle::busyChanged, this, &Ticker::busyChanged);
    // An archive server that was gone is tried again with each refresh; the
    // refresh waits for the answer before it archives.
    connect(m_refresh, &RefreshCycle::busyChanged, this, [this](bool busy) {
        if (busy && ArchiveStore::comesBack(m_archiveSettings) && !m_dbConnected)
            openArchive({});
    });
    // Read marks that found the server gone are stored once it is back.
    connect(m_refresh, &RefreshCycle::busyChanged, this, [this](bool busy) {
        if (!busy && !m_waitingReadMarks.isEmpty())
            storeWaitingReadMarks(true);
    });
    connect(m_refresh, &RefreshCycle::statusText, this, &Ticker::statusText);
    connect(m_refresh, &RefreshCycle::startPageRequested, this, &Ticker::startPageRequested);
    connect(m_refresh, &RefreshCycle::ircLine, this, &Ticker::PostToIrc);
    connect(m_refresh, &RefreshCycle::listed, this, &Ticker::headlinesListed);
    connect(m_refresh, &RefreshCycle::topHeadlineChanged, this, &Ticker::topHeadlineChanged);
    connect(m_refresh, &RefreshCycle::refreshFinished, this, &Ticker::refreshFinished);
    connect(m_refresh, &RefreshCycle::noNetwork, this, &Ticker::reportNoNetwork);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    connect(m_refreshTimer, &QTimer::timeout, m_refresh, &RefreshCycle::RefreshNews);
    // A network that comes back is used at once, not at the next tick.
    connect(OnlineCheck::watcher(), &OnlineCheck::networkReturned, this, [this] {
        if (m_refresh->foundNoNetwork() && !m_stopped)
            m_refresh->RefreshNews();
    });
    connect(m_refresh, &RefreshCycle::refreshFinished, this, [this] {
        if (!m_refresh->foundNoNetwork())
            OnlineCheck::watcher()->stopWatching();
    });

    m_archive = new ArchiveStore(this);
    m_archive->setObjectName(QStringLiteral("archive"));
    m_archiveReader = new ArchiveFetcher(this);
    connect(m_archive, &ArchiveStore::AfterConnect, this, &Ticker::adoConAfterConnect);
    connect(m_archive, &ArchiveStore::AfterDisconnect, this, &Ticker::adoConAfterDisconnect);
    connect(m_archive, &ArchiveStore::Disconnect, this, &Ticker::adoConDisconnect);

    m_articleFetcher = new HttpFetcher(this);
    m_articleFetcher->setObjectName(QStringLiteral("articleFetcher"));
    m_articleFetcher->setUserAgent(QStringLiteral("TJvMultiHttpGrabber Component"));
    m_articleWorker = new QThreadPool(this);
    m_articleWorker->setMaxThreadCount(1);

    m_ircPosting = new IrcPostingThread(this);
    m_ircPosting->setObjectName(QStringLiteral("ircPosting"));
    applyRefreshOptions();
}

Ticker::~Ticker() = default;

QString Ticker::settingsPath()
{
    return AppPaths::dataFile(QStringLiteral("setup.ini"));
}

void Ticker::LoadSettings()
{
    const SettingsFile::Loaded file = SettingsFile::load(settingsPath());
    const IniDocument &ini = file.ini;
    m_endpoints = FeedEndpoints::fromIni(ini);
    m_refresh->setEndpoints(m_endpoints);
    m_dataInfoLinks = DataInfoLinks::fromIni(ini);
    m_ircPosting->setSettings(IrcSettings::fromIni(ini).relaySettings());
    m_archiveSettings = ArchiveSettings::fromIni(ini);
    m_archive->setSettings(m_archiveSettings);
    m_alertSettings = AlertSettings::fromIni(ini);
    m_browserSettings = BrowserSettings::fromIni(ini);
    m_settings = TickerSettings::read(ini, m_endpoints.ProductHomePage);
    // A file that is there but cannot be read keeps everything the user had
    // in it: the program runs on the defaults and never writes over it.
    m_settingsRefusal = file.refusal(settingsPath());
    applyRefreshOptions();
    m_refreshTimer->setInterval(m_settings.intervalMinutes * 60000);
    setRefreshTimerEnabled(m_settings.autoUpdate);
}

void Ticker::setSettings(const TickerSettings &settings)
{
    // Only what changed: a refresh put to sleep from the tray stays asleep
    // while other settings change.
    if (settings.autoUpdate != m_settings.autoUpdate)
        setRefreshTimerEnabled(settings.autoUpdate);
    const int interval = settings.intervalMinutes * 60000;
    if (m_refreshTimer->interval() != interval)
        m_refreshTimer->setInterval(interval); // a running timer starts counting anew
    m_settings = settings;
    applyRefreshOptions();
}

bool Ticker::SaveSettings(QString *errorText) const
{
    if (!m_settingsRefusal.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("Die Einstellungen werden nicht gespeichert. ") + m_settingsRefusal;
        return false;
    }
    return SettingsFile::save(settingsPath(), m_settings, errorText);
}

void Ticker::applyRefreshOptions()
{
    RefreshOptions options;
    options.subscribed = m_settings.subscribed;
    options.ircSupport = m_settings.ircSupport;
    options.ownHomePage = m_settings.ownHomePage;
    options.ownHomePageAddress = m_settings.homePageAddress;
    m_refresh->setOptions(options);
}

void Ticker::setRefreshTimerEnabled(bool enabled)
{
    if (!enabled)
        m_refreshTimer->stop();
    else if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

std::optional<QTime> Ticker::nextRefreshTime() const
{
    if (!m_refreshTimer->isActive())
        return std::nullopt;
    return QTime::currentTime().addMSecs(std::max(0, m_refreshTimer->remainingTime()));
}

void Ticker::reportNoNetwork(const QString &hint)
{
    const std::optional<QTime> nextTry = nextRefreshTime();
    const QString note = noNetworkNote(nextTry);
    emit statusText(m_refresh->LastRefreshText().isEmpty() ? note : m_refresh->statusWithNote(note), hint);
    emit noNetwork(nextTry);
    OnlineCheck::watcher()->watchForReturn();
}

void Ticker::stop()
{
    m_stopped = true;
    m_refreshTimer->stop();
    OnlineCheck::watcher()->stopWatching();
    m_archive->close();
    m_readHeadlines.clear();
}

void Ticker::openArchive(std::function<void(bool opened, const QString &error)> done)
{
    if (m_dbConnected) {
        if (done)
            done(true, QString());
        return;
    }
    if (done)
        m_archiveWaiters.append(std::move(done));
    if (m_archiveChecking)
        return;
    auto answer = [this](const QString &damage, bool checked) {
        QString error = damage;
        const bool opened = damage.isEmpty()
                            && m_archive->open(&error,
                                               checked ? ArchiveStore::FileCheck::Skip : ArchiveStore::FileCheck::Run);
        if (opened && !m_waitingReadMarks.isEmpty())
            storeWaitingReadMarks(false);
        if (opened)
            emit archiveOpened();
        else
            emit archiveFailed(error);
        for (const auto &waiter : std::exchange(m_archiveWaiters, {}))
            waiter(opened, error);
    };
    // A new archive has nothing to check. A server is asked on a worker
    // whether it answers: it may take seconds to say no.
    if (ArchiveStore::notMadeYet(m_archiveSettings)) {
        answer(QString(), false);
        return;
    }
    m_archiveChecking = true;
    auto check = QtConcurrent::run([settings = m_archiveSettings] {
        bool checked = false;
        const QString damage = ArchiveStore::findDamage(settings, &checked);
        return std::make_pair(damage, checked);
    });
    whenWorkerDone(check, this, [this, answer](const std::pair<QString, bool> &result) {
        m_archiveChecking = false;
        answer(result.first, result.second);
    });
}

void Ticker::adoConAfterConnect()
{
    m_dbConnected = true;
}

void Ticker::adoConAfterDisconnect()
{
    m_dbConnected = false;
}

void Ticker::adoConDisconnect()
{
    m_dbConnected = false;
}

void Ticker::ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link)
{
    m_archive->ArchiveHeadline(typeLetter, title, link);
}

void Ticker::beginArchiving()
{
    m_archive->beginBatch();
}

QString Ticker::endArchiving()
{
    return m_archive->endBatch();
}

bool Ticker::isRead(const QString &headline) const
{
    return containsIgnoringCase(m_readHeadlines, headline);
}

QString Ticker::markOpened(const QString &headline)
{
    if (!headline.isEmpty() && !isRead(headline))
        m_readHeadlines.append(headline);
    const QString title = trimControl(headline);
    if (title.isEmpty())
        return QString();
    // A closed archive was reported when it failed to open; the list works on
    // without it. A server that was lost may come back: the mark waits for it.
    if (!m_dbConnected) {
        if (ArchiveStore::comesBack(m_archiveSettings))
            keepReadMark(title);
        return QString();
    }
    QString error;
    if (storeReadMark(title, nullptr, &error))
        return QString();
    if (!m_dbConnected && ArchiveStore::comesBack(m_archiveSettings)) {
        // The server is gone: no box for that, the status bar tells it.
        keepReadMark(title);
        emit statusText(m_refresh->statusWithNote(QStringLiteral("Archiv: Server nicht erreichbar")), error);
        return QString();
    }
    return error;
}

bool Ticker::storeReadMark(const QString &title, bool *found, QString *errorText)
{
    ArchiveStore::ReadState state;
    if (!m_archive->readState(title, &state, errorText))
        return false;
    if (found)
        *found = state.found;
    return !state.found || state.GELESEN != 0 || m_archive->markRead(state.NEWSID, errorText);
}

void Ticker::keepReadMark(const QString &title)
{
    if (m_waitingReadMarks.contains(title))
        return;
    if (m_waitingReadMarks.size() >= WaitingReadMarks)
        m_waitingReadMarks.removeFirst();
    m_waitingReadMarks.append(title);
}

void Ticker::storeWaitingReadMarks(bool afterArchiving)
{
    QStringList waiting = std::exchange(m_waitingReadMarks, {});
    while (!waiting.isEmpty() && m_dbConnected) {
        bool found = false;
        QString error;
        if (!storeReadMark(waiting.first(), &found, &error))
            break;
        // A headline not archived yet is once the refresh has archived the list.
        if (!found && !afterArchiving)
            m_waitingReadMarks.append(waiting.first());
        waiting.removeFirst();
    }
    m_waitingReadMarks += waiting;
}

QString Ticker::articleFilePath()
{
    return AppPaths::dataFile(QStringLiteral("temp.html"));
}

void Ticker::loadArticle(const QString &link)
{
    const quint64 generation = ++m_articleGeneration;
    m_articleFetcher->get(QUrl(addressForLink(link)), this, [this, generation, link](const FetchResult &result) {
        // Only the article asked for last is shown.
        if (generation != m_articleGeneration)
            return;
        if (result.tooLarge) {
            // Too large to be read here: the browser shows it as it comes.
            emit wholePageRequested(addressForLink(link));
            return;
        }
        if (!result.ok) {
            // The browser keeps what it shows; the status bar says why nothing
            // came. The address does not fit there: the tooltip has it.
            const QString note = QStringLiteral("Artikel nicht geladen");
            const QString brief = result.reasonText.isEmpty() ? note : note + QStringLiteral(": ") + result.reasonText;
            emit statusText(m_refresh->statusWithNote(brief), note + QStringLiteral(": ") + result.errorText);
            return;
        }
        if (!result.body.isEmpty())
            GrabberDoneStream(link, result);
    });
}

void Ticker::GrabberDoneStream(const QString &link, const FetchResult &result)
{
    const ArticleText extractor(m_endpoints.HeiseHost, m_endpoints.GolemHost);
    const quint64 generation = m_articleGeneration;
    const QUrl address = result.finalUrl.isValid() ? result.finalUrl : QUrl(addressForLink(link));
    AppPaths::ensureDataFolder();
    auto render = QtConcurrent::run(m_articleWorker, renderArticle, extractor, link, result.body, result.contentType,
                                    m_articleReader != nullptr, articleFilePath());
    whenWorkerDone(render, this, [this, generation, link, address](const ArticleOutcome &outcome) {
        if (generation != m_articleGeneration)
            return;
        if (!outcome.writeError.isEmpty()) {
            emit articleFailed(outcome.writeError);
        } else if (outcome.cut || (outcome.page.shown && !m_articleReader)) {
            emit articleCredit(outcome.page.credit);
            emit articleReady(articleFilePath());
        } else if (m_articleReader) {
            // Heise and Golem pages are shown whole from the file, with
            // their addresses made absolute, as before; others from their address.
            const QList<QChar> codes = ArticleText::pageCodes(link);
            const bool fromFile = codes.contains(QLatin1Char('r')) || codes.contains(QLatin1Char('g'));
            const QByteArray whole = outcome.page.shown && fromFile ? outcome.page.html : QByteArray();
            m_articleReader->read(address, outcome.text,
                                  [ticker = QPointer<Ticker>(this), generation, link, address,
                                   whole](std::optional<ReadableArticle> article) {
                                      if (ticker)
                                          ticker->readerDone(generation, link, address, article, whole);
                                  });
        } else {
            emit wholePageRequested(addressForLink(link));
        }
    });
}

void Ticker::readerDone(quint64 generation, const QString &link, const QUrl &address,
                        const std::optional<ReadableArticle> &article, const QByteArray &wholePage)
{
    if (generation != m_articleGeneration)
        return;
    if (article) {
        // Named by where the page came from, redirects followed, never by
        // what the page says of itself.
        const QString publisher = publisherName(address.toString(QUrl::FullyEncoded), m_endpoints);
        writeArticle(
            generation,
            [page = *article, publisher, address, scheme = m_pageScheme] {
                return readingPage(page, publisher, address, scheme);
            },
            publisherCredit(publisher));
    } else if (!wholePage.isEmpty()) {
        // A Heise or Golem page, whole as before.
        writeArticle(
            generation, [wholePage] { return wholePage; }, QString());
    } else {
        emit wholePageRequested(addressForLink(link));
    }
}

void Ticker::writeArticle(quint64 generation, std::function<QByteArray()> html, const QString &credit)
{
    auto write = QtConcurrent::run(m_articleWorker, [path = articleFilePath(), html = std::move(html)] {
        return writeArticleFile(path, html());
    });
    whenWorkerDone(write, this, [this, generation, credit](const QString &writeError) {
        if (generation != m_articleGeneration)
            return;
        if (!writeError.isEmpty()) {
            emit articleFailed(writeError);
            return;
        }
        emit articleCredit(credit);
        emit articleReady(articleFilePath());
    });
}

void Ticker::PostToIrc(const QString &line)
{
    // The refresh goes on at once; the lines go out right after it.
    m_ircQueue.append(line);
    if (m_ircQueue.size() == 1)
        QTimer::singleShot(0, this, &Ticker::sendIrcQueue);
}

void Ticker::sendIrcQueue()
{
    IrcTargets targets;
    targets.channel = m_settings.ircChannel;
    targets.toChannel = m_settings.ircToChannel;
    targets.toSelf = m_settings.ircToSelf;
    // Talking to WeeChat waits for its answers: that happens on the posting thread.
    m_ircPosting->post(std::exchange(m_ircQueue, {}), targets);
}

} // namespace kivo
