#include "newssearch.h"

#include "models/archivegrid.h"
#include "models/searchresults.h"
#include "archive/archivefetcher.h"
#include "ticker/headlinesearch.h"
#include "archive/searchterms.h"
#include "feeds/headlinegrid.h"
#include "kit/glyphs.h"
#include "kit/widgets.h"
#include "platform/onlinecheck.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

namespace kivo {

namespace {

constexpr int SearchPanelHeight = 41;
constexpr int ButtonSize = 35;
// The button with 3 px on either side: 3 + 35 + 3 = 41.
constexpr int ButtonPanelWidth = 41;

// The hit table: a left press selects its row as usual, other buttons leave
// the selection alone; either way the window hears of the press afterwards.
class HitTable : public QTableView
{
public:
    using QTableView::QTableView;
    std::function<void()> onMouseDown;

protected:
    void updateGeometries() override
    {
        QTableView::updateGeometries();
        // Like the main window's grids, the hits never scroll sideways: the
        // link column lies beyond the right edge, and a click or a key that
        // reached it would carry the titles out of sight with no scroll bar
        // to bring them back.
        horizontalScrollBar()->setRange(0, 0);
    }

    // The callback runs last because it reads the selection, which by then holds the row just
    // pressed. After a right press it finds the row selected earlier.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            QTableView::mousePressEvent(event);
        else
            event->accept();
        if (onMouseDown)
            onMouseDown();
    }
};

} // namespace

TfrmNewsSearch::TfrmNewsSearch(const QString &mainCaption, const HeadlineGridModel &headlines,
                               ArchiveGridModel &archive, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , m_mainCaption(mainCaption)
    , m_headlines(headlines)
    , m_archive(archive)
{
    setObjectName(QStringLiteral("frmNewsSearch"));
    setWindowIcon(Glyphs::applicationIcon());
    // A secondary window: closing it must not end the program while the main
    // window sits in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    m_searchBar->setFixedHeight(SearchPanelHeight);
    auto *row = new QHBoxLayout(m_searchBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_searchBox = new QWidget(m_searchBar);
    m_searchBox->setObjectName(QStringLiteral("searchBox"));
    m_searchBox->installEventFilter(this);
    m_searchEdit = new QLineEdit(m_searchBox);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setAccessibleName(QStringLiteral("Suchbegriffe"));
    QFont editFont = m_searchEdit->font();
    editFont.setPixelSize(13);
    m_searchEdit->setFont(editFont);
    m_searchEdit->setGeometry(4, (SearchPanelHeight - 24) / 2, 421, 24);
    m_copyButton = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Clip),
                                   QStringLiteral("News in die Zwischenablage kopieren"), m_searchBox);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setGeometry(0, 3, ButtonSize, ButtonSize);
    row->addWidget(m_searchBox, 1);

    m_searchButtonPanel = new QWidget(m_searchBar);
    m_searchButtonPanel->setObjectName(QStringLiteral("searchButtonPanel"));
    m_searchButtonPanel->setFixedWidth(ButtonPanelWidth);
    m_searchButton = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Search), QStringLiteral("In den News Suchen"),
                                     m_searchButtonPanel);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setGeometry(3, 3, ButtonSize, ButtonSize);
    row->addWidget(m_searchButtonPanel);
    column->addWidget(m_searchBar);

    m_results = new SearchResultModel(m_archive.fetcher(), this);
    m_search = new HeadlineSearch(m_headlines, m_archive.fetcher(), this);
    connect(m_search, &HeadlineSearch::archiveHits, this, &TfrmNewsSearch::archiveHitsFound);
    auto *table = new HitTable(this);
    table->onMouseDown = [this] { resultGridMouseDown(); };
    m_hitTable = table;
    m_hitTable->setObjectName(QStringLiteral("hitTable"));
    m_hitTable->setAccessibleName(QStringLiteral("Suchergebnisse"));
    m_hitTable->setModel(m_results);
    QPalette white = m_hitTable->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_hitTable->setPalette(white);
    m_hitTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_hitTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_hitTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_hitTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hitTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_hitTable->setWordWrap(false);
    // The window may be as low as the search bar; the table takes what is left.
    m_hitTable->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_hitTable->verticalHeader()->hide();
    m_hitTable->verticalHeader()->setMinimumSectionSize(1);
    m_hitTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_hitTable->verticalHeader()->setDefaultSectionSize(ResultRowHeight);
    m_hitTable->horizontalHeader()->setMinimumSectionSize(1);
    m_hitTable->horizontalHeader()->setStretchLastSection(false);
    m_hitTable->horizontalHeader()->setSectionsClickable(false);
    m_hitTable->horizontalHeader()->setHighlightSections(false);
    m_hitTable->setColumnWidth(SearchResultModel::ColTitle, 558);
    m_hitTable->setColumnWidth(SearchResultModel::ColLink, 473);
    column->addWidget(m_hitTable, 1);

    connect(m_searchButton, &QToolButton::clicked, this, &TfrmNewsSearch::bSuchenClick);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &TfrmNewsSearch::bSuchenClick);
    // Esc closes the window as its close box does: it is only hidden.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close, Qt::WindowShortcut);
    connect(m_copyButton, &QToolButton::clicked, this, &TfrmNewsSearch::BtnClipClick);

    resize(DesignedWidth, DesignedHeight);
    move(242, 204);
}

TfrmNewsSearch::~TfrmNewsSearch() = default;

void TfrmNewsSearch::showFromMain()
{
    setWindowTitle(m_mainCaption + QStringLiteral(" - Suche"));
    // Clears only the minimized bit, so a maximized window comes back maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmNewsSearch::bSuchenClick()
{
    // A search still running gives way.
    m_search->cancel();
    setCursor(Qt::BusyCursor);
    setOuterHeight(EmptyHeight);
    m_searchedText = m_searchEdit->text();
    // The archive view is read again, or emptied when the archive is
    // closed, before the search looks at it.
    if (m_reloadArchive)
        m_reloadArchive();

    // The archive's hits follow as a worker finds them.
    const ArchiveSettings settings = m_archive.settings();
    m_results->setHeadlineHits(m_search->start(m_searchedText, m_archive.isConnected() ? &settings : nullptr));
    growForHits();
    if (!m_search->isRunning())
        finishSearch();
}

bool TfrmNewsSearch::isSearching() const
{
    return m_search->isRunning();
}

void TfrmNewsSearch::archiveHitsFound(const QList<qint64> &ids, bool last)
{
    m_results->appendArchiveHits(m_archive.settings(), ids);
    growForHits();
    if (last)
        finishSearch();
}

void TfrmNewsSearch::growForHits()
{
    // 17 px per hit while the window is lower than 600 px.
    const int hits = m_results->hitCount();
    int height = EmptyHeight;
    // Three hits give 93 + 3 * 17 = 144. Growth stops at the first height of 600 or more: 29 hits
    // give 586, 30 give 603, and further hits add nothing.
    for (int i = 0; i < hits && height < GrowLimit; ++i)
        height += HeightPerHit;
    if (height != frameGeometry().height())
        setOuterHeight(height);
}

void TfrmNewsSearch::finishSearch()
{
    setWindowTitle(m_mainCaption + QStringLiteral(" - ") + QString::number(m_results->hitCount())
                   + QStringLiteral(" Suchergebnisse für ") + m_searchedText);
    unsetCursor();
    emit searchFinished();
}

int TfrmNewsSearch::selectedHit() const
{
    // Single selection allows one row at most. A row the model does not count as a hit is treated
    // like no selection.
    const QModelIndexList rows = m_hitTable->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_results->isHit(rows.first().row()))
        return -1;
    return rows.first().row();
}

bool TfrmNewsSearch::readHit(int hit)
{
    return m_results->readNow(hit);
}

void TfrmNewsSearch::BtnClipClick()
{
    const int hit = selectedHit();
    // The -1 for no selection is caught before the model is asked to read it; if the texts can't
    // be read, the clipboard keeps its content.
    if (hit < 0 || !readHit(hit))
        return;
    QGuiApplication::clipboard()->setText(clipboardText(m_results->title(hit), m_results->link(hit)));
}

void TfrmNewsSearch::resultGridMouseDown()
{
    // Offline, the press still selects the row, since the table handled it before this call.
    if (!OnlineCheck::IsOnline())
        return;
    const int hit = selectedHit();
    if (hit < 0 || !readHit(hit))
        return;
    const QString link = trimBlanks(m_results->link(hit));
    if (!link.isEmpty())
        emit linkChosen(link);
}

void TfrmNewsSearch::FormCanResize(int newOuterWidth)
{
    // The title column gets the full outer width, frame included, which keeps the link column out
    // of view at any window width.
    m_hitTable->setColumnWidth(SearchResultModel::ColTitle, newOuterWidth);
}

void TfrmNewsSearch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The designed size is the outer one; the frame is known once shown.
    const QSize frame = frameGeometry().size() - size();
    // Skipped when the size was changed before the first showing or no frame is known. With a
    // frame of 8 x 30, for example, the client area becomes 502 x 61.
    if (size() == QSize(DesignedWidth, DesignedHeight) && !frame.isNull()) {
        // Tells resizeEvent to leave the title column's width alone during this resize.
        m_fittingFrame = true;
        resize(QSize(DesignedWidth, DesignedHeight) - frame);
        m_fittingFrame = false;
    }
}

// Height changes made by a search arrive here too, so they also set the title column to the
// window's width.
void TfrmNewsSearch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The resize event at the first showing and the frame fitting only bring
    // the designed size.
    if (event->oldSize().isValid() && !m_fittingFrame)
        FormCanResize(frameGeometry().width());
}

bool TfrmNewsSearch::eventFilter(QObject *watched, QEvent *event)
{
    // A box 469 px wide puts the button at 469 - 35 - 3 = 431, just right of the edit field, which
    // ends at 425.
    if (watched == m_searchBox && event->type() == QEvent::Resize)
        m_copyButton->move(m_searchBox->width() - ButtonSize - 3, m_copyButton->y());
    return QWidget::eventFilter(watched, event);
}

// A running search is not cancelled here; its batches go on filling the hidden table.
void TfrmNewsSearch::closeEvent(QCloseEvent *event)
{
    // Only hidden: the hits stay for the next time.
    event->accept();
}

void TfrmNewsSearch::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // It may be minimised and resized, not maximised.
    refuseWindowStates(this, event, Qt::WindowMaximized | Qt::WindowFullScreen);
}

void TfrmNewsSearch::setOuterHeight(int height)
{
    // The frame's share is title bar plus borders: with 30 px of it, an outer height of 93 leaves
    // 63 for the client area. Before the first showing it is 0.
    const int frame = std::max(0, frameGeometry().height() - this->height());
    resize(width(), height - frame);
}

} // namespace kivo
