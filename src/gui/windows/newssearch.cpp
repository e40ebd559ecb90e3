#include "newssearch.h"

#include "models/archivegrid.h"
#include "models/searchresults.h"
#include "archive/searchterms.h"
#include "feeds/headlinegrid.h"
#include "kit/glyphs.h"
#include "kit/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

using namespace kivo;

namespace {

constexpr int SearchPanelHeight = 41;
constexpr int ButtonSize = 35;
constexpr int ButtonPanelWidth = 41;

// The result grid: a left press selects its row as usual, other buttons leave
// the selection alone; either way the window hears of the press afterwards.
class ResultGrid : public QTableView
{
public:
    using QTableView::QTableView;
    std::function<void()> onMouseDown;

protected:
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

// Keeps the busy cursor up while it lives.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

TfrmNewsSearch::TfrmNewsSearch(SearchHost &host, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , m_host(host)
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

    psearch = new QWidget(this);
    psearch->setObjectName(QStringLiteral("psearch"));
    psearch->setFixedHeight(SearchPanelHeight);
    auto *row = new QHBoxLayout(psearch);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    pSearchBox = new QWidget(psearch);
    pSearchBox->setObjectName(QStringLiteral("pSearchBox"));
    pSearchBox->installEventFilter(this);
    eSearch = new QLineEdit(pSearchBox);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    QFont editFont = eSearch->font();
    editFont.setPixelSize(13);
    eSearch->setFont(editFont);
    eSearch->setGeometry(4, (SearchPanelHeight - 24) / 2, 421, 24);
    BtnClip = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Clip),
                              QStringLiteral("News in die Zwischenablage kopieren"), pSearchBox);
    BtnClip->setObjectName(QStringLiteral("BtnClip"));
    BtnClip->setGeometry(0, 3, ButtonSize, ButtonSize);
    row->addWidget(pSearchBox, 1);

    Panel1 = new QWidget(psearch);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(ButtonPanelWidth);
    bSuchen = new GlyphButton(Glyphs::toolbarIcon(Glyphs::Glyph::Search), QStringLiteral("In den News Suchen"),
                              Panel1);
    bSuchen->setObjectName(QStringLiteral("bSuchen"));
    bSuchen->setGeometry(3, 3, ButtonSize, ButtonSize);
    row->addWidget(Panel1);
    column->addWidget(psearch);

    m_results = new SearchResultModel(this);
    auto *grid = new ResultGrid(this);
    grid->onMouseDown = [this] { resultGridMouseDown(); };
    resultGrid = grid;
    resultGrid->setObjectName(QStringLiteral("resultGrid"));
    resultGrid->setModel(m_results);
    QPalette white = resultGrid->palette();
    white.setColor(QPalette::Base, Qt::white);
    resultGrid->setPalette(white);
    resultGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    resultGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    resultGrid->setWordWrap(false);
    // The window may be as low as the search panel; the grid takes what is left.
    resultGrid->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    resultGrid->verticalHeader()->hide();
    resultGrid->verticalHeader()->setMinimumSectionSize(1);
    resultGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    resultGrid->verticalHeader()->setDefaultSectionSize(ResultRowHeight);
    resultGrid->horizontalHeader()->setMinimumSectionSize(1);
    resultGrid->horizontalHeader()->setStretchLastSection(false);
    resultGrid->horizontalHeader()->setSectionsClickable(false);
    resultGrid->horizontalHeader()->setHighlightSections(false);
    resultGrid->setColumnWidth(SearchResultModel::ColTitle, 558);
    resultGrid->setColumnWidth(SearchResultModel::ColLink, 473);
    column->addWidget(resultGrid, 1);

    connect(bSuchen, &QToolButton::clicked, this, &TfrmNewsSearch::bSuchenClick);
    connect(eSearch, &QLineEdit::returnPressed, this, &TfrmNewsSearch::bSuchenClick);
    connect(BtnClip, &QToolButton::clicked, this, &TfrmNewsSearch::BtnClipClick);

    resize(DesignedWidth, DesignedHeight);
    move(242, 204);
}

TfrmNewsSearch::~TfrmNewsSearch() = default;

void TfrmNewsSearch::showFromMain()
{
    setWindowTitle(m_host.mainCaption() + QStringLiteral(" - Suche"));
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmNewsSearch::bSuchenClick()
{
    const BusyCursor busy;
    // The last search's memory serves again: a large archive gives many hits.
    SearchHits hits = m_results->takeHits();
    hits.clear();
    setOuterHeight(EmptyHeight);

    const QStringList terms = ParseSearchTerms(eSearch->text());
    m_host.LoadArchiveGrid();

    const HeadlineGridModel &headlines = m_host.headlineGrid();
    for (int r = 1; r < headlines.RowCount(); ++r) {
        const QString title = headlines.cell(r);
        if (titleMatches(title, terms))
            hits.addHeadline(title, headlines.linkForRow(r));
    }
    const ArchiveGridModel &archive = m_host.archiveGrid();
    const QList<int> archiveRows = archive.matchingRows(utf8Terms(terms));
    hits.reserveArchive(archiveRows.size());
    for (const int r : archiveRows)
        hits.addArchive(archive.title(r), archive.link(r));
    hits.trim();

    const qsizetype count = hits.size();
    m_results->setHits(std::move(hits));

    // 17 px per hit while the window is lower than 600 px.
    int height = EmptyHeight;
    for (qsizetype i = 0; i < count && height < GrowLimit; ++i)
        height += HeightPerHit;
    setOuterHeight(height);

    setWindowTitle(m_host.mainCaption() + QStringLiteral(" - ") + QString::number(count)
                   + QStringLiteral(" Suchergebnisse für ") + eSearch->text());
}

int TfrmNewsSearch::selectedHit() const
{
    const QModelIndexList rows = resultGrid->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_results->isHit(rows.first().row()))
        return -1;
    return rows.first().row();
}

void TfrmNewsSearch::BtnClipClick()
{
    const int hit = selectedHit();
    if (hit < 0)
        return;
    QGuiApplication::clipboard()->setText(clipboardText(m_results->title(hit), m_results->link(hit)));
}

void TfrmNewsSearch::resultGridMouseDown()
{
    if (!m_host.isOnline())
        return;
    const int hit = selectedHit();
    if (hit < 0)
        return;
    const QString link = trimBlanks(m_results->link(hit));
    if (!link.isEmpty())
        m_host.openLink(link);
}

void TfrmNewsSearch::FormCanResize(int newOuterWidth)
{
    resultGrid->setColumnWidth(SearchResultModel::ColTitle, newOuterWidth);
}

void TfrmNewsSearch::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The designed size is the outer one; the frame is known once shown.
    const QSize frame = frameGeometry().size() - size();
    if (size() == QSize(DesignedWidth, DesignedHeight) && !frame.isNull()) {
        m_fittingFrame = true;
        resize(QSize(DesignedWidth, DesignedHeight) - frame);
        m_fittingFrame = false;
    }
}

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
    if (watched == pSearchBox && event->type() == QEvent::Resize)
        BtnClip->move(pSearchBox->width() - ButtonSize - 3, BtnClip->y());
    return QWidget::eventFilter(watched, event);
}

void TfrmNewsSearch::closeEvent(QCloseEvent *event)
{
    // Only hidden: the hits stay for the next time.
    event->accept();
}

void TfrmNewsSearch::setOuterHeight(int height)
{
    const int frame = std::max(0, frameGeometry().height() - this->height());
    resize(width(), height - frame);
}
