/*
 * Fills the main window's left column and routes what is chosen there. The headline list and the
 * archive grid share one place in the layout, and toggleArchiveView swaps them together with the
 * archive button's checked state, on which currentHeadline relies. A link from either list goes
 * through openLink, which refuses it, has its article text loaded or passes it out by signal.
 * Status texts go through showStatus, so m_creditShown tells whether a publisher's credit still
 * stands there. Running work is counted by setBusy, whose true and false calls must pair up.
 */
#include "newscolumn.h"

#include "archive/archivecause.h"
#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "kit/widgets.h"
#include "kit/wincolor.h"
#include "models/archivegrid.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"
#include "windows/archiveview.h"
#include "windows/datainfo.h"
#include "windows/headlineview.h"
#include "windows/maintoolbar.h"
#include "windows/messageboxes.h"
#include "windows/program.h"
#include "windows/searchindexstatus.h"
#include "windows/setupactions.h"
#include "windows/setuppanel.h"
#include "windows/setupscroller.h"
#include "windows/sharingactions.h"
#include "windows/trayicon.h"
#include "windows/vorlixinfo.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kivo {

namespace {
const QColor FixedRowColour = WinColors::fromBgr(8684544);
} // namespace

// The order of construction matters: the message boxes, the toolbar, the setup panel and the lists
// must exist before SetupActions, which is handed references to them. The program's ticker and
// headline model are held by reference, so the program must outlive the column.
NewsColumn::NewsColumn(Program &program, QWidget *parent)
    : QWidget(parent)
    , m_program(program)
    , m_ticker(program.ticker())
    , m_newsModel(program.newsModel())
{
    setObjectName(QStringLiteral("leftColumn"));
    // An explicit minimum replaces the one the layout works out from its contents, so the column
    // can be dragged narrower than its toolbar or status text; 0 would count as not set.
    setMinimumWidth(1);
    m_messages = new MessageBoxes(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new MainToolbar(this);
    column->addWidget(m_toolbar);

    m_setupPanel = new SetupPanel;
    m_setupPanel->setFixedHeight(SetupPanel::DesignHeight);
    column->addWidget(new SetupScroller(m_setupPanel, this));
    // Hidden explicitly, as a child that was not would appear together with the column.
    m_setupPanel->hide();

    // Called at this point so that the lists land between the setup panel and the status bar.
    buildLists();

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setSizeGripEnabled(false);
    // The status text, and below it, while an older archive gets its search
    // index, how far that is: the narrow column has no room for both in a line.
    auto *statusLines = new QWidget(statusBar);
    auto *lines = new QVBoxLayout(statusLines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    m_statusLabel = new QLabel(statusLines);
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    // It shows links and publishers' credits: text, never markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    lines->addWidget(m_statusLabel);
    lines->addWidget(new SearchIndexStatus(m_ticker.archive(), statusLines));
    statusBar->addWidget(statusLines, 1);
    column->addWidget(statusBar);

    // The function is asked at the time of an action, so sharing follows the list shown then, not
    // the one shown at construction.
    m_sharing = new SharingActions([this](QString *title, QString *link) { return currentHeadline(title, link); },
                                   this);
    connect(m_sharing, &SharingActions::openFailed, this, &NewsColumn::reportOpenFailure);
    connect(m_toolbar->button(MainToolbar::Archive), &QToolButton::clicked, this, &NewsColumn::bHistoryClick);
    connect(m_toolbar->button(MainToolbar::Browse), &QToolButton::clicked, m_sharing, &SharingActions::btnBrowseClick);
    connect(m_toolbar->button(MainToolbar::Copy), &QToolButton::clicked, m_sharing, &SharingActions::BtnClipClick);
    connect(m_toolbar->button(MainToolbar::Mail), &QToolButton::clicked, this, &NewsColumn::btnMailClick);
    m_setup = new SetupActions(*m_setupPanel, *m_toolbar->button(MainToolbar::Setup), *m_headlineList->viewport(),
                               m_ticker, m_program.tray(), *m_messages, this);
    connect(&m_ticker, &Ticker::busyChanged, this, &NewsColumn::setBusy);
    connect(&m_ticker, &Ticker::statusText, this, &NewsColumn::showStatus);
    connect(&m_ticker, &Ticker::articleCredit, this, &NewsColumn::showArticleCredit);
    connect(&m_ticker, &Ticker::articleFailed, this,
            [this](const QString &message) { m_messages->showMessage(message, true); });
}

NewsColumn::~NewsColumn() = default;

void NewsColumn::buildLists()
{
    // The cast is unchecked: it holds because the constructor installs a QVBoxLayout before it
    // calls this method.
    auto *column = static_cast<QVBoxLayout *>(layout());
    m_headlineList = new HeadlineView(this);
    m_headlineList->setObjectName(QStringLiteral("headlineList"));
    m_headlineList->setModel(&m_newsModel);
    m_headlineList->setColumnWidth(0, 473);
    // The colour is worked out anew at each call from the settings and the read marks, so a
    // changed mark needs no more than a repaint of the viewport.
    m_headlineList->setItemDelegate(
        new RowColourDelegate([this](const QModelIndex &index) { return newsGridCellColour(index.row()); },
                              m_headlineList));
    m_headlineList->setHeaderFixed(false, FixedRowColour);
    connect(&m_newsModel, &HeadlineGridModel::headerFixedChanged, this,
            [this](bool fixed) { m_headlineList->setHeaderFixed(fixed, FixedRowColour); });
    connect(m_headlineList, &HeadlineView::openRequested, this, &NewsColumn::openChosenHeadline);
    column->addWidget(m_headlineList, 1);

    m_archiveGrid = new ArchiveView(m_ticker, m_program.archiveModel(), this);
    // An archive row arrives here as a bare link and goes straight to openLink;
    // openChosenHeadline, with its read mark, serves the headline list alone.
    connect(m_archiveGrid, &ArchiveView::linkChosen, this, &NewsColumn::openLink);
    connect(m_archiveGrid, &ArchiveView::unopenable, this, &NewsColumn::reportUnopenableLink);
    connect(m_archiveGrid, &ArchiveView::failed, this,
            [this](const QString &message) { m_messages->showMessage(message, true); });
    connect(&m_archiveGrid->model(), &ArchiveGridModel::loadingChanged, this, &NewsColumn::setBusy);
    // A new top headline shows in the grid's colours at once.
    connect(&m_ticker, &Ticker::topHeadlineChanged, m_archiveGrid->viewport(), qOverload<>(&QWidget::update));
    m_archiveGrid->hide();
    // Both lists have stretch 1, and a hidden widget takes no room in a layout, so the one that is
    // visible fills the whole place.
    column->addWidget(m_archiveGrid, 1);

    // The mouse over either list stops the tray's blinking.
    for (HeadlineView *list : {m_headlineList, static_cast<HeadlineView *>(m_archiveGrid)})
        connect(list, &HeadlineView::mouseMoved, &m_program.tray(), [this] { m_program.tray().setAnimated(false); });
}

ArchiveGridModel &NewsColumn::dbModel() const
{
    return m_archiveGrid->model();
}

QString NewsColumn::statusText() const
{
    return m_statusLabel->text();
}

// Each new text clears the credit flag, so dropArticleCredit cannot wipe out a message that has
// replaced the credit in the meantime.
void NewsColumn::showStatus(const QString &text, const QString &hint)
{
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(hint);
    m_creditShown = false;
}

void NewsColumn::showArticleCredit(const QString &credit)
{
    if (credit.isEmpty()) {
        dropArticleCredit();
        return;
    }
    showStatus(m_ticker.refresh().LastRefreshText() + credit);
    // Set after showStatus, which has just cleared it.
    m_creditShown = true;
}

void NewsColumn::dropArticleCredit()
{
    // Any other text in the status bar stays.
    if (m_creditShown)
        showStatus(m_ticker.refresh().LastRefreshText());
}

// Trims the link itself, since ArchiveView::unopenable is connected straight to this method and
// does not pass through openLink.
void NewsColumn::reportUnopenableLink(const QString &link)
{
    showStatus(m_ticker.refresh().statusWithNote(
        QStringLiteral("Nicht geöffnet: „%1“ ist keine Webadresse.").arg(trimControl(link))));
}

void NewsColumn::reportOpenFailure(const QUrl &url)
{
    // toDisplayString leaves out a password the address may carry, so neither the status text nor
    // the tooltip shows one.
    const QString address = url.toDisplayString();
    showStatus(m_ticker.refresh().statusWithNote(
                   QStringLiteral(
                       "Nicht geöffnet: Auf diesem Desktop ist kein Programm für „%1“ eingerichtet (xdg-open).")
                       .arg(address)),
               address);
}

int NewsColumn::currentNewsRow() const
{
    return m_headlineList->chosenRow();
}

void NewsColumn::setCurrentNewsRow(int row)
{
    m_headlineList->setCurrentIndex(m_newsModel.index(row, 0));
}

// The read check comes before the source, so a read row has the read colour whatever feed it came
// from. Read marks go by title: two rows with the same title change colour together.
QColor NewsColumn::newsGridCellColour(int row) const
{
    if (row < 0 || m_newsModel.links().isEmpty())
        return QColor();
    const TickerSettings &settings = m_ticker.settings();
    if (m_ticker.isRead(m_newsModel.title(row)))
        return WinColors::toQColor(settings.readColour);
    // The source whose feed brought the headline, whatever its link says;
    // a row of no known source keeps the base colour, Heise's.
    return WinColors::toQColor(settings.sourceColour[m_newsModel.source(row).value_or(nsHeise)]);
}

// The archive button's checked state decides which list is asked. On false from the headline list,
// title and link are left untouched; with 5 links, rows 0 to 4 are accepted, and -1, no choice, is
// not.
bool NewsColumn::currentHeadline(QString *title, QString *link) const
{
    if (m_toolbar->button(MainToolbar::Archive)->isChecked())
        return m_archiveGrid->currentHeadline(title, link);
    const int row = currentNewsRow();
    if (row < 0 || row >= m_newsModel.links().size())
        return false;
    *title = m_newsModel.title(row);
    *link = m_newsModel.link(row);
    return true;
}

// The tray icon is put back to rest before the online check, so choosing a row acknowledges the
// alert even offline. There is no early return: setBusy(false) at the end must be reached, or the
// busy cursor would stay.
void NewsColumn::openChosenHeadline()
{
    setBusy(true);
    m_program.tray().setAnimated(false);
    m_program.tray().setIconIndex(0);
    const int row = currentNewsRow();
    // Offline nothing is shown, so nothing counts as read either.
    if (OnlineCheck::IsOnline() && m_newsModel.rowCount() > 0 && row >= 0) {
        openLink(m_newsModel.link(row));
        const QString error = m_ticker.markOpened(m_newsModel.title(row));
        m_headlineList->viewport()->update();
        if (!error.isEmpty())
            m_messages->showMessage(error, true);
    }
    setBusy(false);
}

void NewsColumn::btnMailClick()
{
    m_messages->showMessage(QStringLiteral("Dieses Feature kommt noch"), false);
}

// The trimmed link is both what is tested and what is passed on, so the ticker and the browser get
// the same text that was found valid. A failed article load comes back later through
// Ticker::articleFailed.
void NewsColumn::openLink(const QString &link)
{
    const QString trimmed = trimControl(link);
    if (!webAddressForLink(trimmed).isValid())
        reportUnopenableLink(trimmed);
    else if (m_ticker.settings().articleTextOnly)
        m_ticker.loadArticle(trimmed);
    else
        emit navigationRequested(trimmed);
}

// Either pointer may be null; without a driver notice, showArchiveFailure falls back to the error
// box. The unique connections let the method be called again with the same windows without each
// failure being reported twice.
void NewsColumn::setSecondaryWindows(TfrmVorlixInfo *info, TfrmDataInfo *dataInfo)
{
    m_dataInfo = dataInfo;
    if (info)
        connect(info, &TfrmVorlixInfo::openFailed, this, &NewsColumn::reportOpenFailure, Qt::UniqueConnection);
    if (dataInfo) {
        dataInfo->setLinks(m_ticker.dataInfoLinks());
        connect(dataInfo, &TfrmDataInfo::openFailed, this, &NewsColumn::reportOpenFailure, Qt::UniqueConnection);
    }
}

void NewsColumn::openArchive()
{
    m_ticker.openArchive([this](bool opened, const QString &error) {
        if (!opened)
            m_messages->showArchiveError(archiveOpenFailureText(m_ticker.archiveSettings(), error));
    });
}

// The click has already checked the button, so while the archive is not open it is unchecked again
// and the view is left to the callback.
void NewsColumn::bHistoryClick()
{
    if (!m_ticker.DbConnected()) {
        // The view shows once the archive is open.
        m_toolbar->button(MainToolbar::Archive)->setChecked(false);
        // The callback switches only while the grid is hidden. If two clicks each got an answer,
        // the second would otherwise toggle back to the headline list.
        m_ticker.openArchive([this](bool opened, const QString &error) {
            if (!opened)
                showArchiveFailure(error);
            else if (m_archiveGrid->isHidden())
                toggleArchiveView();
        });
        return;
    }
    toggleArchiveView();
}

// isHidden tells the grid's own state even while the whole window is not visible, which isVisible
// would not. setChecked emits no clicked signal, so it does not run bHistoryClick again.
void NewsColumn::toggleArchiveView()
{
    // The button toggles itself on a click; set it for calls from code too.
    const bool archiveShown = m_archiveGrid->isHidden();
    m_toolbar->button(MainToolbar::Archive)->setChecked(archiveShown);
    m_archiveGrid->setVisible(archiveShown);
    m_headlineList->setVisible(!archiveShown);
    if (archiveShown)
        LoadArchiveGrid();
}

// Unchecks the button first, so that it matches the headline list still on show while the notice
// or box is open.
void NewsColumn::showArchiveFailure(const QString &error)
{
    m_toolbar->button(MainToolbar::Archive)->setChecked(false);
    const ArchiveSettings &archive = m_ticker.archiveSettings();
    // The notice is about installing a database driver; any other cause is
    // told as at the start.
    if (archiveDriverMissing(archive.driver) && m_dataInfo) {
        // The cause is set before exec, which returns only when the notice is closed.
        m_dataInfo->setCause(archiveFailureCause(archive, error));
        // Over the search window, while that stays on top, as its dialog.
        QWidget *const owner = m_dataInfo->parentWidget();
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child inside the other window. setParent also hides the widget, so this has to
        // come before exec.
        if (QWidget *above = boxParent(window()); above != window())
            m_dataInfo->setParent(above, m_dataInfo->windowFlags());
        keepAboveOwnWindows(m_dataInfo);
        m_dataInfo->exec();
        // The notice goes back to its former parent, as it would otherwise be deleted along with
        // the window it was lent to.
        if (m_dataInfo->parentWidget() != owner)
            m_dataInfo->setParent(owner, m_dataInfo->windowFlags());
    } else {
        m_messages->showArchiveError(archiveOpenFailureText(archive, error));
    }
}

void NewsColumn::LoadArchiveGrid()
{
    // The busy cursor stays while the rest of the archive is read (the
    // model's loadingChanged); the window goes on answering.
    m_archiveGrid->LoadArchiveGrid();
}

// Callers overlap, for example an opened headline during a refresh, so the calls are counted. For
// true, true, false, false the depth runs 1, 2, 1, 0: the cursor is set at the first call and
// restored at the last.
void NewsColumn::setBusy(bool busy)
{
    if (busy) {
        // Qt keeps override cursors on a stack, so one is pushed only when the depth leaves 0. A
        // false at depth 0 is ignored, since it would pop a cursor set elsewhere.
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::BusyCursor);
    } else if (m_busyDepth > 0 && --m_busyDepth == 0) {
        QApplication::restoreOverrideCursor();
    }
}

} // namespace kivo
