// The archive view, the sharing actions and what the search window needs.
#include "mainwindow.h"

#include "windows/browserview.h"
#include "windows/headlineview.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "archive/archivecause.h"
#include "models/archivegrid.h"
#include "archive/archivestore.h"
#include "windows/datainfo.h"
#include "archive/searchterms.h"
#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "platform/onlinecheck.h"
#include "kit/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

using namespace kivo;

void TfrmMainKivoVorlix::bHistoryClick()
{
    if (!m_dbConnected) {
        // The view shows once the archive is open.
        bHistory->setChecked(false);
        openArchive([this](bool opened, const QString &error) {
            if (!opened)
                showArchiveFailure(error);
            else if (dbGrid->isHidden())
                toggleArchiveView();
        });
        return;
    }
    toggleArchiveView();
}

void TfrmMainKivoVorlix::toggleArchiveView()
{
    // The button toggles itself on a click; set it for calls from code too.
    const bool archiveShown = dbGrid->isHidden();
    bHistory->setChecked(archiveShown);
    dbGrid->setVisible(archiveShown);
    newsGrid->setVisible(!archiveShown);
    if (archiveShown)
        LoadArchiveGrid();
}

void TfrmMainKivoVorlix::showArchiveFailure(const QString &error)
{
    bHistory->setChecked(false);
    // The notice is about installing a database driver; any other cause is
    // told as at the start.
    if (archiveDriverMissing(m_archiveSettings.driver) && m_dataInfo) {
        m_dataInfo->setCause(archiveFailureCause(m_archiveSettings.driver, m_archiveSettings.databasePath(), error));
        m_dataInfo->exec();
    } else {
        showArchiveError(archiveOpenFailureText(m_archiveSettings.driver, m_archiveSettings.databasePath(), error));
    }
}

void TfrmMainKivoVorlix::openArchive(std::function<void(bool opened, const QString &error)> done)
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
                            && adoCon->open(&error, checked ? ArchiveStore::FileCheck::Skip : ArchiveStore::FileCheck::Run);
        for (const auto &waiter : std::exchange(m_archiveWaiters, {}))
            waiter(opened, error);
    };
    // A new archive has nothing to check.
    if (!QFileInfo(m_archiveSettings.databasePath()).isFile()) {
        answer(QString(), false);
        return;
    }
    m_archiveChecking = true;
    QtConcurrent::run([settings = m_archiveSettings] {
        bool checked = false;
        const QString damage = ArchiveStore::findDamage(settings, &checked);
        return std::make_pair(damage, checked);
    }).then(this, [this, answer](const std::pair<QString, bool> &result) {
        m_archiveChecking = false;
        answer(result.first, result.second);
    });
}

void TfrmMainKivoVorlix::LoadArchiveGrid()
{
    setBusy(true);
    if (!m_dbConnected)
        m_dbModel->clear();
    else
        m_dbModel->load(*adoCon);   // an error keeps the rows read so far
    setBusy(false);
}

QColor TfrmMainKivoVorlix::dbGridCellColour(int gridRow) const
{
    if (gridRow <= 0)
        return QColor();
    if (m_dbModel->isRead(gridRow))
        return pSetup->readQColor();
    NewsSource source;
    if (!sourceForTypeLetter(m_dbModel->typeLetter(gridRow), &source))
        return QColor();
    return pSetup->sourceQColor(source);
}

void TfrmMainKivoVorlix::dbGridMouseDown()
{
    if (!OnlineCheck::IsOnline() || m_dbModel->RowCount() <= 1)
        return;
    const int row = ArchiveGridModel::gridRow(dbGrid->currentIndex());
    if (row <= 0)
        return;
    // A row that cannot be opened has not been read.
    if (!webAddressForLink(m_dbModel->link(row)).isValid()) {
        reportUnopenableLink(m_dbModel->link(row));
        return;
    }
    if (!m_dbModel->isRead(row)) {
        QString error;
        if (!adoCon->markRead(m_dbModel->newsId(row), &error)) {
            showMessage(error, true);
            return;
        }
        m_dbModel->setRead(row);
    }
    openLink(m_dbModel->link(row));
}

void TfrmMainKivoVorlix::openLink(const QString &link)
{
    const QString trimmed = trimControl(link);
    if (!webAddressForLink(trimmed).isValid()) {
        reportUnopenableLink(trimmed);
        return;
    }
    if (pSetup->cbParseNews->isChecked()
        && (trimmed.contains(QLatin1String("heise")) || trimmed.contains(QLatin1String("golem"))))
        startGrabber(trimmed);
    else
        Navigate(trimmed);
}

void TfrmMainKivoVorlix::reportUnopenableLink(const QString &link)
{
    showStatusText(m_refresh->LastRefreshText() + QStringLiteral("         - Nicht geöffnet: „%1“ ist keine Webadresse.")
                                                      .arg(trimControl(link)));
}

bool TfrmMainKivoVorlix::currentHeadline(QString *title, QString *link) const
{
    if (bHistory->isChecked()) {
        const int row = ArchiveGridModel::gridRow(dbGrid->currentIndex());
        if (row <= 0 || row >= m_dbModel->RowCount())
            return false;
        *title = m_dbModel->title(row);
        *link = m_dbModel->link(row);
        return true;
    }
    const int row = currentNewsRow();
    if (row <= 0 || row - 1 >= m_newsModel->links().size())
        return false;
    *title = m_newsModel->cell(row);
    *link = m_newsModel->linkForRow(row);
    return true;
}

void TfrmMainKivoVorlix::BtnClipClick()
{
    QString title;
    QString link;
    if (!currentHeadline(&title, &link))
        return;   // nothing to copy: the clipboard keeps what it holds
    QGuiApplication::clipboard()->setText(clipboardText(title, link));
}

QUrl TfrmMainKivoVorlix::externalUrl(const QString &link)
{
    // The desktop's browser gets only addresses that read the same in every
    // program: strictly formed.
    const QUrl url = webAddressForLink(link);
    if (!url.isValid() || !QUrl(addressForLink(link), QUrl::StrictMode).isValid())
        return QUrl();
    return url;
}

void TfrmMainKivoVorlix::btnBrowseClick()
{
    QString title;
    QString link;
    if (!currentHeadline(&title, &link))
        return;
    const QUrl url = externalUrl(link);
    if (url.isValid())
        m_openExternal(url);
}

void TfrmMainKivoVorlix::btnMailClick()
{
    showMessage(QStringLiteral("Dieses Feature kommt noch"), false);
}

void TfrmMainKivoVorlix::setExternalOpener(std::function<void(const QUrl &)> opener)
{
    m_openExternal = opener ? std::move(opener) : [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

QString TfrmMainKivoVorlix::mainCaption() const
{
    return windowTitle();
}

const HeadlineGridModel &TfrmMainKivoVorlix::headlineGrid() const
{
    return *m_newsModel;
}

const ArchiveGridModel &TfrmMainKivoVorlix::archiveGrid() const
{
    return *m_dbModel;
}

bool TfrmMainKivoVorlix::isOnline() const
{
    return OnlineCheck::IsOnline();
}
