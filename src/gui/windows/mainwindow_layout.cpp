// Building the main window's controls.
#include "mainwindow.h"

#include "windows/browserview.h"
#include "kit/glyphs.h"
#include "windows/headlineview.h"
#include "windows/setuppanel.h"
#include "kit/widgets.h"
#include "models/archivegrid.h"
#include "feeds/headlinegrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace kivo {

namespace {
constexpr int ToolbarHeight = 36;
constexpr int ButtonWidth = 35;
const QColor FixedRowColour = WinColors::fromBgr(8684544);
const QColor ArchiveFixedRowColour = WinColors::fromBgr(11837086);
} // namespace

void TfrmMainKivoVorlix::buildToolbar()
{
    m_toolbar = new GradientPanel(16105118, 16308417, m_leftColumn);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setFixedHeight(ToolbarHeight);
    m_toolbar->installEventFilter(this);

    using G = Glyphs::Glyph;
    auto add = [this](GlyphButton *&button, const char *name, G glyph, const QString &hint, int left) {
        button = new GlyphButton(Glyphs::toolbarIcon(glyph), hint, m_toolbar);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 1, ButtonWidth, ToolbarHeight - 2);
    };
    add(m_archiveButton, "archiveButton", G::History, QStringLiteral("Lokales Newsarchiv anzeigen"), 4);
    m_archiveButton->setCheckable(true);
    add(m_browseButton, "browseButton", G::Browse, QStringLiteral("News im externen Browser ansehen"), 44);
    add(m_mailButton, "mailButton", G::Mail, QStringLiteral("News via EMail versenden"), 84);
    add(m_copyButton, "copyButton", G::Clip, QStringLiteral("News in die Zwischenablage kopieren"), 124);
    add(m_refreshButton, "refreshButton", G::Refresh, QStringLiteral("News Aktualisieren"), 164);
    add(m_searchButton, "searchButton", G::Search, QStringLiteral("In den News Suchen"), 204);
    add(m_homePageButton, "homePageButton", G::Homepage, QStringLiteral("zur Startseite"), 244);
    add(m_setupButton, "setupButton", G::Setup, QStringLiteral("Einstellungen"), 316);
    m_setupButton->setCheckable(true);
    add(m_infoButton, "infoButton", G::Info, QStringLiteral("Info und Copyright"), 0);

    m_devLabel = new QLabel(QStringLiteral("(Dev)"), m_toolbar);
    m_devLabel->setObjectName(QStringLiteral("devLabel"));
    QFont bold = m_devLabel->font();
    bold.setBold(true);
    m_devLabel->setFont(bold);
    m_devLabel->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    m_devLabel->move(284, 10);
    m_devLabel->adjustSize();
}

void TfrmMainKivoVorlix::buildLayout()
{
    m_splitter = new AskingSplitter(this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    setCentralWidget(m_splitter);

    m_leftColumn = new QWidget(m_splitter);
    m_leftColumn->setObjectName(QStringLiteral("leftColumn"));
    m_leftColumn->setMinimumWidth(1);
    auto *column = new QVBoxLayout(m_leftColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildToolbar();
    column->addWidget(m_toolbar);

    m_setupPanel = new SetupPanel(m_leftColumn);
    m_setupPanel->setFixedHeight(SetupPanel::DesignHeight);
    m_setupPanel->hide();
    column->addWidget(m_setupPanel);

    m_headlineList = new HeadlineView(m_leftColumn);
    m_headlineList->setObjectName(QStringLiteral("headlineList"));
    m_headlineList->setModel(m_newsModel);
    m_headlineList->setColumnWidth(0, 473);
    m_headlineList->setItemDelegate(new RowColourDelegate(
        [this](const QModelIndex &index) { return newsGridCellColour(HeadlineGridModel::gridRow(index)); },
        m_headlineList));
    m_headlineList->setHeaderFixed(false, FixedRowColour);
    connect(m_newsModel, &HeadlineGridModel::fixedRowsChanged, this,
            [this](int fixed) { m_headlineList->setHeaderFixed(fixed > 0, FixedRowColour); });
    column->addWidget(m_headlineList, 1);

    m_dbModel = new ArchiveGridModel(this);
    m_archiveGrid = new HeadlineView(m_leftColumn);
    m_archiveGrid->setObjectName(QStringLiteral("archiveGrid"));
    m_archiveGrid->setPressSelectsWithAnyButton(true);
    m_archiveGrid->setModel(m_dbModel);
    m_archiveGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_archiveGrid->horizontalHeader()->setMinimumSectionSize(1);
    const int widths[] = {65, 600, 1, 1, 1, 1};
    for (int c = 0; c < 6; ++c)
        m_archiveGrid->setColumnWidth(c, widths[c]);
    m_archiveGrid->setItemDelegate(new RowColourDelegate(
        [this](const QModelIndex &index) { return dbGridCellColour(ArchiveGridModel::gridRow(index)); }, m_archiveGrid));
    m_archiveGrid->setHeaderFixed(true, ArchiveFixedRowColour);
    m_archiveGrid->hide();
    column->addWidget(m_archiveGrid, 1);

    m_statusBar = new QStatusBar(m_leftColumn);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(m_statusBar);
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    // It shows links and publishers' credits: text, never markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusBar->addWidget(m_statusLabel, 1);
    column->addWidget(m_statusBar);

    auto *browserPanel = new QWidget(m_splitter);
    browserPanel->setObjectName(QStringLiteral("browserPanel"));
    auto *right = new QVBoxLayout(browserPanel);
    right->setContentsMargins(0, 0, 0, 0);
    m_browser = new BrowserView(browserPanel);
    right->addWidget(m_browser);

    m_splitter->addWidget(m_leftColumn);
    m_splitter->addWidget(browserPanel);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCanResize([this](int width) { return Splitter1CanResize(width); });
}

void TfrmMainKivoVorlix::connectToolbar()
{
    connect(m_refreshButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::brefreshClick);
    connect(m_searchButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::bSuchenClick);
    connect(m_infoButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::bInfoClick);
    connect(m_homePageButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::btnHomepageClick);
    connect(m_archiveButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::bHistoryClick);
    connect(m_copyButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::BtnClipClick);
    connect(m_browseButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::btnBrowseClick);
    connect(m_mailButton, &QToolButton::clicked, this, &TfrmMainKivoVorlix::btnMailClick);
    connect(m_headlineList, &HeadlineView::openRequested, this, &TfrmMainKivoVorlix::OpenSelectedHeadline);
    connect(m_headlineList, &HeadlineView::mouseMoved, this, &TfrmMainKivoVorlix::newsGridMouseMove);
    connect(m_archiveGrid, &HeadlineView::openRequested, this, &TfrmMainKivoVorlix::dbGridMouseDown);
    connect(m_archiveGrid, &HeadlineView::mouseMoved, this, &TfrmMainKivoVorlix::newsGridMouseMove);
}

void TfrmMainKivoVorlix::layoutToolbar()
{
    m_infoButton->move(m_toolbar->width() - m_infoButton->width() - 1, m_infoButton->y());
    m_setupButton->move(m_infoButton->x() - 40, m_setupButton->y());
}

} // namespace kivo
