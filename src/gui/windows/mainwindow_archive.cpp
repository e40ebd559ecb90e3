// The archive view and the sharing buttons.
#include "mainwindow.h"

#include "archive/archivecause.h"
#include "archive/searchterms.h"
#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "kit/desktopopener.h"
#include "kit/widgets.h"
#include "ticker/ticker.h"
#include "windows/archiveview.h"
#include "windows/datainfo.h"
#include "windows/headlineview.h"
#include "windows/maintoolbar.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kivo {

ArchiveGridModel &TfrmMainKivoVorlix::dbModel() const
{
    return m_archiveGrid->model();
}

void TfrmMainKivoVorlix::bHistoryClick()
{
    if (!m_ticker->DbConnected()) {
        // The view shows once the archive is open.
        m_toolbar->button(MainToolbar::Archive)->setChecked(false);
        m_ticker->openArchive([this](bool opened, const QString &error) {
            if (!opened)
                showArchiveFailure(error);
            else if (m_archiveGrid->isHidden())
                toggleArchiveView();
        });
        return;
    }
    toggleArchiveView();
}

void TfrmMainKivoVorlix::toggleArchiveView()
{
    // The button toggles itself on a click; set it for calls from code too.
    const bool archiveShown = m_archiveGrid->isHidden();
    m_toolbar->button(MainToolbar::Archive)->setChecked(archiveShown);
    m_archiveGrid->setVisible(archiveShown);
    m_headlineList->setVisible(!archiveShown);
    if (archiveShown)
        LoadArchiveGrid();
}

void TfrmMainKivoVorlix::showArchiveFailure(const QString &error)
{
    m_toolbar->button(MainToolbar::Archive)->setChecked(false);
    const ArchiveSettings &archive = m_ticker->archiveSettings();
    // The notice is about installing a database driver; any other cause is
    // told as at the start.
    if (archiveDriverMissing(archive.driver) && m_dataInfo) {
        m_dataInfo->setCause(archiveFailureCause(archive, error));
        // Over the search window, while that stays on top, as its dialog.
        QWidget *const owner = m_dataInfo->parentWidget();
        if (QWidget *above = boxParent(this); above != this)
            m_dataInfo->setParent(above, m_dataInfo->windowFlags());
        keepAboveOwnWindows(m_dataInfo);
        m_dataInfo->exec();
        if (m_dataInfo->parentWidget() != owner)
            m_dataInfo->setParent(owner, m_dataInfo->windowFlags());
    } else {
        showArchiveError(archiveOpenFailureText(archive, error));
    }
}

void TfrmMainKivoVorlix::LoadArchiveGrid()
{
    // The busy cursor stays while the rest of the archive is read (the
    // model's loadingChanged); the window goes on answering.
    m_archiveGrid->LoadArchiveGrid();
}

bool TfrmMainKivoVorlix::currentHeadline(QString *title, QString *link) const
{
    if (m_toolbar->button(MainToolbar::Archive)->isChecked())
        return m_archiveGrid->currentHeadline(title, link);
    const int row = currentNewsRow();
    if (row < 0 || row >= m_newsModel->links().size())
        return false;
    *title = m_newsModel->title(row);
    *link = m_newsModel->link(row);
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
    if (url.isValid() && !m_openExternal(url))
        reportOpenFailure(url);
}

void TfrmMainKivoVorlix::btnMailClick()
{
    showMessage(QStringLiteral("Dieses Feature kommt noch"), false);
}

void TfrmMainKivoVorlix::setExternalOpener(std::function<bool(const QUrl &)> opener)
{
    if (opener) {
        m_openExternal = std::move(opener);
        return;
    }
    if (!m_desktop) {
        m_desktop = new DesktopOpener(this);
        m_desktop->setObjectName(QStringLiteral("desktopOpener"));
        connect(m_desktop, &DesktopOpener::notOpened, this, &TfrmMainKivoVorlix::reportOpenFailure);
    }
    m_openExternal = [desktop = m_desktop](const QUrl &url) { return desktop->open(url); };
}

void TfrmMainKivoVorlix::reportOpenFailure(const QUrl &url)
{
    const QString address = url.toDisplayString();
    showStatus(m_ticker->refresh().statusWithNote(
                   QStringLiteral("Nicht geöffnet: Auf diesem Desktop ist kein Programm für „%1“ eingerichtet (xdg-open).")
                       .arg(address)),
               address);
}

} // namespace kivo
