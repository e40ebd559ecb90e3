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
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace kivo;

namespace {
constexpr int ToolbarHeight = 36;
constexpr int ButtonWidth = 35;
const QColor FixedRowColour = WinColors::fromBgr(8684544);
const QColor ArchiveFixedRowColour = WinColors::fromBgr(11837086);
} // namespace

void TfrmMainKivoVorlix::buildToolbar()
{
    pButton = new GradientPanel(16105118, 16308417, pNews);
    pButton->setObjectName(QStringLiteral("pButton"));
    pButton->setFixedHeight(ToolbarHeight);
    pButton->installEventFilter(this);

    using G = Glyphs::Glyph;
    auto add = [this](GlyphButton *&button, const char *name, G glyph, const QString &hint, int left) {
        button = new GlyphButton(Glyphs::toolbarIcon(glyph), hint, pButton);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 1, ButtonWidth, ToolbarHeight - 2);
    };
    add(bHistory, "bHistory", G::History, QStringLiteral("Lokales Newsarchiv anzeigen"), 4);
    bHistory->setCheckable(true);
    add(btnBrowse, "btnBrowse", G::Browse, QStringLiteral("News im externen Browser ansehen"), 44);
    add(btnMail, "btnMail", G::Mail, QStringLiteral("News via EMail versenden"), 84);
    add(BtnClip, "BtnClip", G::Clip, QStringLiteral("News in die Zwischenablage kopieren"), 124);
    add(brefresh, "brefresh", G::Refresh, QStringLiteral("News Aktualisieren"), 164);
    add(bSuchen, "bSuchen", G::Search, QStringLiteral("In den News Suchen"), 204);
    add(btnHomepage, "btnHomepage", G::Homepage, QStringLiteral("zur Startseite"), 244);
    add(btnSetup, "btnSetup", G::Setup, QStringLiteral("Einstellungen"), 316);
    btnSetup->setCheckable(true);
    add(bInfo, "bInfo", G::Info, QStringLiteral("Info und Copyright"), 0);

    lDev = new QLabel(QStringLiteral("(Dev)"), pButton);
    lDev->setObjectName(QStringLiteral("lDev"));
    QFont bold = lDev->font();
    bold.setBold(true);
    lDev->setFont(bold);
    lDev->setStyleSheet(QStringLiteral("color: red; background: transparent;"));
    lDev->move(284, 10);
    lDev->adjustSize();
}

void TfrmMainKivoVorlix::buildLayout()
{
    Splitter1 = new AskingSplitter(this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    setCentralWidget(Splitter1);

    pNews = new QWidget(Splitter1);
    pNews->setObjectName(QStringLiteral("pNews"));
    pNews->setMinimumWidth(1);
    auto *column = new QVBoxLayout(pNews);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildToolbar();
    column->addWidget(pButton);

    pSetup = new SetupPanel(pNews);
    pSetup->setFixedHeight(SetupPanel::DesignHeight);
    pSetup->hide();
    column->addWidget(pSetup);

    m_newsModel = new HeadlineGridModel(this);
    newsGrid = new HeadlineView(pNews);
    newsGrid->setObjectName(QStringLiteral("newsGrid"));
    newsGrid->setModel(m_newsModel);
    newsGrid->setColumnWidth(0, 473);
    newsGrid->setItemDelegate(new RowColourDelegate(
        [this](const QModelIndex &index) { return newsGridCellColour(HeadlineGridModel::gridRow(index)); },
        newsGrid));
    newsGrid->setHeaderFixed(false, FixedRowColour);
    connect(m_newsModel, &HeadlineGridModel::fixedRowsChanged, this,
            [this](int fixed) { newsGrid->setHeaderFixed(fixed > 0, FixedRowColour); });
    column->addWidget(newsGrid, 1);

    m_dbModel = new ArchiveGridModel(this);
    dbGrid = new HeadlineView(pNews);
    dbGrid->setObjectName(QStringLiteral("dbGrid"));
    dbGrid->setPressSelectsWithAnyButton(true);
    dbGrid->setModel(m_dbModel);
    dbGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbGrid->horizontalHeader()->setMinimumSectionSize(1);
    const int widths[] = {65, 600, 1, 1, 1, 1};
    for (int c = 0; c < 6; ++c)
        dbGrid->setColumnWidth(c, widths[c]);
    dbGrid->setItemDelegate(new RowColourDelegate(
        [this](const QModelIndex &index) { return dbGridCellColour(ArchiveGridModel::gridRow(index)); }, dbGrid));
    dbGrid->setHeaderFixed(true, ArchiveFixedRowColour);
    dbGrid->hide();
    column->addWidget(dbGrid, 1);

    StatusBar1 = new QStatusBar(pNews);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    // It shows links and publishers' credits: text, never markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(m_statusLabel, 1);
    column->addWidget(StatusBar1);

    eClip = new QLineEdit(pNews);
    eClip->setObjectName(QStringLiteral("eClip"));
    eClip->hide();

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *right = new QVBoxLayout(Panel2);
    right->setContentsMargins(0, 0, 0, 0);
    browser = new BrowserView(Panel2);
    right->addWidget(browser);

    Splitter1->addWidget(pNews);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setCanResize([this](int width) { return Splitter1CanResize(width); });
}
