// Building the main window's controls.
#include "mainwindow.h"

#include "windows/program.h"

#include "models/archivegrid.h"
#include "windows/archiveview.h"
#include "windows/browserview.h"
#include "windows/headlineview.h"
#include "windows/maintoolbar.h"
#include "windows/setuppanel.h"
#include "kit/widgets.h"
#include "feeds/headlinegrid.h"

#include <QHeaderView>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {
const QColor FixedRowColour = WinColors::fromBgr(8684544);

// Holds the setup panel at its full height where the window has the room,
// and lets it scroll where it has not (a low window on a scaled desktop). It
// is shown and hidden with the panel.
class PanelScroller : public QScrollArea
{
public:
    PanelScroller(QWidget *panel, QWidget *parent)
        : QScrollArea(parent)
        , m_panel(panel)
    {
        setObjectName(QStringLiteral("setupScroller"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The panel follows the viewport's width, which is why the horizontal scroll bar can stay
        // off.
        setWidgetResizable(true);
        // Tab goes through the panel's controls, not to the holder.
        setFocusPolicy(Qt::NoFocus);
        // Maximum makes the height of sizeHint() the upper limit: the layout may squeeze the
        // holder, but gives it no spare room that the headline list could use.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        setWidget(panel);
        panel->installEventFilter(this);
        setMaximumHeight(panel->height());
        hide();
    }

    QSize sizeHint() const override { return QSize(m_panel->width(), m_panel->height()); }
    // A panel 400 high may be squeezed to 120 and then scrolls; one only 90 high keeps its 90.
    QSize minimumSizeHint() const override { return QSize(0, std::min(m_panel->height(), LeastHeight)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_panel) {
            // The ToParent events tell of the panel's own setVisible(). A plain Show event would
            // not come while this holder is hidden, so the panel could never bring it back; and
            // hiding the whole window does not count as closing the panel.
            if (event->type() == QEvent::ShowToParent)
                show();
            else if (event->type() == QEvent::HideToParent)
                hide();
            else if (event->type() == QEvent::Resize && maximumHeight() != m_panel->height()) {
                // The limit was taken from the panel's height at construction, so it has to follow
                // a later change. updateGeometry() makes the column's layout ask for the size
                // hints again.
                setMaximumHeight(m_panel->height());
                updateGeometry();
            }
        }
        // QScrollArea watches its widget through this same filter to keep the scroll range right,
        // so the events are passed on to it.
        return QScrollArea::eventFilter(watched, event);
    }

private:
    static constexpr int LeastHeight = 120;
    QWidget *m_panel;
};
} // namespace

// Needs m_newsModel and m_ticker to exist already, and has to run before connectToolbar() and
// connectSetupPanel(), which connect the controls made here.
void TfrmMainKivoVorlix::buildLayout()
{
    m_splitter = new AskingSplitter(this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    setCentralWidget(m_splitter);

    m_leftColumn = new QWidget(m_splitter);
    m_leftColumn->setObjectName(QStringLiteral("leftColumn"));
    // An explicit minimum overrides the one the controls would ask for, so they do not limit the
    // splitter; Splitter1CanResize() is asked about widths instead.
    m_leftColumn->setMinimumWidth(1);
    auto *column = new QVBoxLayout(m_leftColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new MainToolbar(m_leftColumn);
    column->addWidget(m_toolbar);

    m_setupPanel = new SetupPanel;
    // Set before the panel goes into its scroller, whose constructor reads the height as its own
    // limit.
    m_setupPanel->setFixedHeight(SetupPanel::DesignHeight);
    column->addWidget(new PanelScroller(m_setupPanel, m_leftColumn));
    // Comes after the scroller is built because QScrollArea::setWidget() shows the widget it is
    // given.
    m_setupPanel->hide();

    m_headlineList = new HeadlineView(m_leftColumn);
    m_headlineList->setObjectName(QStringLiteral("headlineList"));
    // The model comes first: column 0 exists, and can be given a width, only once the model
    // supplies it.
    m_headlineList->setModel(m_newsModel);
    m_headlineList->setColumnWidth(0, 473);
    // The delegate is handed a callback, not colours. A changed read mark or colour setting
    // therefore needs no more than a repaint of the viewport.
    m_headlineList->setItemDelegate(
        new RowColourDelegate([this](const QModelIndex &index) { return newsGridCellColour(index.row()); },
                              m_headlineList));
    m_headlineList->setHeaderFixed(false, FixedRowColour);
    connect(m_newsModel, &HeadlineGridModel::headerFixedChanged, this,
            [this](bool fixed) { m_headlineList->setHeaderFixed(fixed, FixedRowColour); });
    column->addWidget(m_headlineList, 1);

    m_archiveGrid = new ArchiveView(*m_ticker, m_program.archiveModel(), m_leftColumn);
    connect(m_archiveGrid, &ArchiveView::linkChosen, this, &TfrmMainKivoVorlix::openLink);
    connect(m_archiveGrid, &ArchiveView::unopenable, this, &TfrmMainKivoVorlix::reportUnopenableLink);
    connect(m_archiveGrid, &ArchiveView::failed, this, [this](const QString &message) { showMessage(message, true); });
    connect(&m_archiveGrid->model(), &ArchiveGridModel::loadingChanged, this, &TfrmMainKivoVorlix::setBusy);
    // toggleArchiveView() reads this hidden state to decide which view comes next. Just one of the
    // two lists is visible at a time, so both can have stretch 1 and fill the same room.
    m_archiveGrid->hide();
    column->addWidget(m_archiveGrid, 1);

    m_statusBar = new QStatusBar(m_leftColumn);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setSizeGripEnabled(false);
    // The status text, and below it, while an older archive gets its search
    // index, how far that is: the narrow column has no room for both in a line.
    auto *statusLines = new QWidget(m_statusBar);
    auto *lines = new QVBoxLayout(statusLines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    m_statusLabel = new QLabel(statusLines);
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    // It shows links and publishers' credits: text, never markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    lines->addWidget(m_statusLabel);
    m_searchIndexLabel = new QLabel(statusLines);
    m_searchIndexLabel->setObjectName(QStringLiteral("searchIndexText"));
    m_searchIndexLabel->setTextFormat(Qt::PlainText);
    // Stays out of sight until showSearchIndexProgress() reports less than 100 or the index ends
    // incomplete.
    m_searchIndexLabel->hide();
    lines->addWidget(m_searchIndexLabel);
    m_statusBar->addWidget(statusLines, 1);
    column->addWidget(m_statusBar);

    auto *browserPanel = new QWidget(m_splitter);
    browserPanel->setObjectName(QStringLiteral("browserPanel"));
    auto *right = new QVBoxLayout(browserPanel);
    right->setContentsMargins(0, 0, 0, 0);
    m_browser = new BrowserView(browserPanel);
    right->addWidget(m_browser);

    m_splitter->addWidget(m_leftColumn);
    m_splitter->addWidget(browserPanel);
    // Index 1 is the browser panel, added second: it takes the extra width when the window grows,
    // while the left column keeps its own.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setCanResize([this](int width) { return Splitter1CanResize(width); });
}

void TfrmMainKivoVorlix::connectToolbar()
{
    using Handler = void (TfrmMainKivoVorlix::*)();
    // Setup is left out: its click has to undo the button's own toggling first, which
    // connectSetupPanel() sees to.
    const std::pair<MainToolbar::Button, Handler> handlers[] = {
        {MainToolbar::Archive, &TfrmMainKivoVorlix::bHistoryClick},
        {MainToolbar::Browse, &TfrmMainKivoVorlix::btnBrowseClick},
        {MainToolbar::Mail, &TfrmMainKivoVorlix::btnMailClick},
        {MainToolbar::Copy, &TfrmMainKivoVorlix::BtnClipClick},
        {MainToolbar::Refresh, &TfrmMainKivoVorlix::brefreshClick},
        {MainToolbar::Search, &TfrmMainKivoVorlix::bSuchenClick},
        {MainToolbar::HomePage, &TfrmMainKivoVorlix::btnHomepageClick},
        {MainToolbar::Info, &TfrmMainKivoVorlix::bInfoClick},
    };
    for (const auto &[button, handler] : handlers)
        connect(m_toolbar->button(button), &QToolButton::clicked, this, handler);
    connect(m_headlineList, &HeadlineView::openRequested, this, &TfrmMainKivoVorlix::OpenSelectedHeadline);
    connect(m_headlineList, &HeadlineView::mouseMoved, this, &TfrmMainKivoVorlix::newsGridMouseMove);
    connect(m_archiveGrid, &HeadlineView::mouseMoved, this, &TfrmMainKivoVorlix::newsGridMouseMove);
}

} // namespace kivo
