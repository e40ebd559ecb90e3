// Opening a headline: the embedded browser, the article text and the read mark.
#include "mainwindow.h"

#include "windows/browserview.h"
#include "windows/headlineview.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "archive/archivestore.h"
#include "feeds/articletext.h"
#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "platform/apppaths.h"
#include "platform/httpfetcher.h"
#include "platform/onlinecheck.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

using namespace kivo;

namespace {
// Why a file could not be written, in German (the system's own text is English).
QString writeFailureReason(const QFileDevice &file)
{
    switch (file.error()) {
    case QFileDevice::ResourceError:
        return QStringLiteral("Der Datenträger ist voll.");
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return QStringLiteral("In den Ordner „%1“ kann nicht geschrieben werden.")
            .arg(QDir::toNativeSeparators(AppPaths::dataFolder()));
    default:
        return QStringLiteral("Beim Schreiben ist ein Fehler aufgetreten (%1).").arg(file.errorString());
    }
}
} // namespace

QString TfrmMainKivoVorlix::articleFilePath()
{
    return AppPaths::dataFile(QStringLiteral("temp.html"));
}

void TfrmMainKivoVorlix::OpenSelectedHeadline()
{
    setBusy(true);
    TrayIcon->setAnimated(false);
    TrayIcon->setIconIndex(0);
    const int row = currentNewsRow();
    // Offline nothing is shown, so nothing counts as read either.
    if (!OnlineCheck::IsOnline()) {
        setBusy(false);
        return;
    }
    if (m_newsModel->RowCount() > 1 && row > 0) {
        openLink(m_newsModel->linkForRow(row));
        const QString headline = m_newsModel->cell(row);
        if (!containsIgnoringCase(m_readHeadlines, headline))
            m_readHeadlines.append(headline);
        newsGrid->viewport()->update();
    }
    markReadInArchive(trimControl(m_newsModel->cell(row)));
    setBusy(false);
}

void TfrmMainKivoVorlix::markReadInArchive(const QString &title)
{
    // A closed archive was reported when it failed to open; the list works on without it.
    if (!m_dbConnected || title.isEmpty())
        return;
    QString error;
    ArchiveStore::ReadState state;
    if (!adoCon->readState(title, &state, &error)) {
        showMessage(error, true);
        return;
    }
    if (state.found && state.GELESEN == 0 && !adoCon->markRead(state.NEWSID, &error))
        showMessage(error, true);
}

void TfrmMainKivoVorlix::startGrabber(const QString &link)
{
    const quint64 generation = ++m_grabGeneration;
    Grabber->get(QUrl(addressForLink(link)), this, [this, generation, link](const FetchResult &result) {
        // Only the article asked for last is shown.
        if (generation != m_grabGeneration)
            return;
        if (!result.ok) {
            // The browser keeps what it shows; the status bar says why nothing came.
            showStatusText(m_refresh->LastRefreshText() + QStringLiteral("         - Artikel nicht geladen: ")
                           + result.errorText);
            return;
        }
        if (!result.body.isEmpty())
            GrabberDoneStream(link, result.body);
    });
}

namespace {
// What became of a downloaded page on the worker.
struct ArticleOutcome
{
    ArticlePage page;
    QString writeError;   // why the article file could not be written, or empty
};

// Runs on the article worker: cutting and rewriting a page of megabytes and
// writing it out would stall the window. One worker, so the pages are
// written in the order in which they arrived.
ArticleOutcome renderArticle(const ArticleText &extractor, const QString &url, const QByteArray &page,
                             const QString &path)
{
    ArticleOutcome outcome;
    outcome.page = extractor.render(url, page);
    if (!outcome.page.shown)
        return outcome;
    QSaveFile file(path);
    // commit() does not notice when the flush of the last buffered bytes fails
    // (a full disk), so flush first: a cut-off page must not replace the file.
    const QByteArray &bytes = outcome.page.html;
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        outcome.writeError = QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden. %2")
                                 .arg(QDir::toNativeSeparators(path), writeFailureReason(file));
    }
    return outcome;
}
} // namespace

void TfrmMainKivoVorlix::GrabberDoneStream(const QString &url, const QByteArray &page)
{
    const ArticleText extractor(m_endpoints.HeiseHost, m_endpoints.GolemHost);
    const quint64 generation = m_grabGeneration;
    AppPaths::ensureDataFolder();
    QtConcurrent::run(m_articleWorker, renderArticle, extractor, url, page, articleFilePath())
        .then(this, [this, generation](const ArticleOutcome &outcome) {
            // Only the article asked for last is shown.
            if (generation != m_grabGeneration)
                return;
            if (!outcome.page.credit.isEmpty())
                showStatusText(m_refresh->LastRefreshText() + outcome.page.credit);
            if (!outcome.writeError.isEmpty())
                showMessage(outcome.writeError, true);
            else if (outcome.page.shown)
                browser->showArticleFile(articleFilePath());
        });
}

void TfrmMainKivoVorlix::btnHomepageClick()
{
    Navigate(startPageAddress(pSetup->cbOwnHp->isChecked(), pSetup->eUrl->text(), m_endpoints.ProductHomePage));
}

void TfrmMainKivoVorlix::adoConAfterConnect()
{
    m_dbConnected = true;
}

void TfrmMainKivoVorlix::adoConAfterDisconnect()
{
    m_dbConnected = false;
}

void TfrmMainKivoVorlix::adoConDisconnect()
{
    m_dbConnected = false;
}
