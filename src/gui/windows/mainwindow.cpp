#include "mainwindow.h"

#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "kit/fonts.h"
#include "kit/glyphs.h"
#include "kit/widgets.h"
#include "ticker/ticker.h"
#include "windows/archiveview.h"
#include "windows/browserview.h"
#include "windows/datainfo.h"
#include "windows/desktopfit.h"
#include "windows/headlineview.h"
#include "windows/mainkeys.h"
#include "windows/mainsplitter.h"
#include "windows/maintoolbar.h"
#include "windows/newsalert.h"
#include "windows/newssearch.h"
#include "windows/program.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "windows/traywindow.h"
#include "windows/vorlixinfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kivo {

namespace {
const QString CreationHeader = QString(44, QLatin1Char(' ')) + QStringLiteral("News Meldungen");
}

TfrmMainKivoVorlix::TfrmMainKivoVorlix(Program &program, QWidget *parent)
    : QMainWindow(parent)
    , m_program(program)
    , m_ticker(&program.ticker())
    , m_newsModel(&program.newsModel())
    , m_tray(&program.tray())
    , m_alert(&program.alert())
{
    setObjectName(QStringLiteral("frmMainKivoVorlix"));
    setWindowIcon(Glyphs::applicationIcon());
    resize(1024, 622);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    setMinimumWidth(MinimumOuterWidth);
    // The window was laid out for "MS Sans Serif" 8 pt; Arial's metrics come
    // closest where that font is missing.
    setFont(DesignFonts::sans(11));

    // The start timer counts from the window's creation, as a timer that is
    // enabled in the form starts when the form is loaded: the embedded
    // browser below takes a good part of that second to come up.
    m_startTimer = new QTimer(this);
    m_startTimer->setObjectName(QStringLiteral("startTimer"));
    m_startTimer->setInterval(1000);
    connect(m_startTimer, &QTimer::timeout, this, &TfrmMainKivoVorlix::tStartTimer);
    m_startTimer->start();

    m_splitter = new MainSplitter(m_program, this);
    setCentralWidget(m_splitter);
    m_column = &m_splitter->column();
    m_browser = &m_splitter->browser();
    connect(m_column, &NewsColumn::navigationRequested, this, &TfrmMainKivoVorlix::Navigate);
    m_trayWindow = new TrayWindow(*this, *m_tray);

    // One click brings the window back from the tray, from being minimized
    // or from behind another program's window; on the active window it only
    // stops the blinking, as the restore does. (The program's own idea of
    // being active can lag behind a click in the tray, so it is not asked.)
    for (auto signal : {&TrayIcon::doubleClicked, &TrayIcon::clicked, &TrayIcon::restoreRequested})
        connect(m_tray, signal, this, &TfrmMainKivoVorlix::RestoreFromTray);
    connect(m_tray, &TrayIcon::sleepToggled, this, &TfrmMainKivoVorlix::Schlafen1Click);
    connect(m_tray, &TrayIcon::quitRequested, this, &QWidget::close);
    connect(m_alert, &NewsAlert::openRequested, this, &TfrmMainKivoVorlix::OpenAnnouncedHeadline);

    // Where the focus was before the window got it back; none after the
    // program lost it to another one.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        if (window != windowHandle())
            m_lastFocusWindow = window;
    });

    const MainToolbar &toolbar = m_column->toolbar();
    using Handler = void (TfrmMainKivoVorlix::*)();
    const std::pair<MainToolbar::Button, Handler> handlers[] = {
        {MainToolbar::Refresh, &TfrmMainKivoVorlix::brefreshClick},
        {MainToolbar::Search, &TfrmMainKivoVorlix::bSuchenClick},
        {MainToolbar::HomePage, &TfrmMainKivoVorlix::btnHomepageClick},
        {MainToolbar::Info, &TfrmMainKivoVorlix::bInfoClick},
    };
    for (const auto &[button, handler] : handlers)
        connect(toolbar.button(button), &QToolButton::clicked, this, handler);
    auto *keys = new MainKeys(this, *m_column);
    connect(keys, &MainKeys::refreshRequested, this, &TfrmMainKivoVorlix::brefreshClick);
    connect(keys, &MainKeys::searchRequested, this, &TfrmMainKivoVorlix::bSuchenClick);
    connect(keys, &MainKeys::quitRequested, this, &QWidget::close);
    connect(m_ticker, &Ticker::startPageRequested, this, &TfrmMainKivoVorlix::Navigate);
    connect(m_ticker, &Ticker::noNetwork, m_browser, &BrowserView::showNoNetwork);
    connect(m_ticker, &Ticker::articleReady, m_browser, &BrowserView::showArticleFile);
    connect(m_ticker, &Ticker::wholePageRequested, this, &TfrmMainKivoVorlix::Navigate);
    // A link followed inside the article leaves the article.
    connect(m_browser, &BrowserView::linkFollowed, m_column, &NewsColumn::dropArticleCredit);

    FormCreate();
}

TfrmMainKivoVorlix::~TfrmMainKivoVorlix() = default;

void TfrmMainKivoVorlix::setSecondaryWindows(TfrmNewsPopUp *popup, TfrmVorlixInfo *info, TfrmDataInfo *dataInfo,
                                             TfrmNewsSearch *search)
{
    m_alert->setPopup(popup);
    m_info = info;
    m_column->setSecondaryWindows(info, dataInfo);
    m_search = search;
}

void TfrmMainKivoVorlix::FormCreate()
{
    m_column->toolbar().setDevMarkVisible(false);
    m_column->setupPanel().setFixedHeight(SetupPanel::DesignHeight);
    m_newsModel->setHeader(CreationHeader, false);
    m_column->archiveView().hide();
    m_column->headlineList().show();

    setWindowTitle(m_program.title());
    m_tray->setHint(m_program.title());

    new DesktopFit(*m_ticker, *m_browser, this);
    m_column->setupPanel().setSettings(m_ticker->settings());
    const QString refusal = m_ticker->settingsRefusal();
    if (!refusal.isEmpty()) {
        qWarning("%s", qPrintable(refusal));
        showMessage(refusal, true);
    }
}

void TfrmMainKivoVorlix::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_startTimer->stop();
    // Ended by a signal nobody may be there to answer a dialog.
    m_column->setup().end(m_closingFromSignal);
}

void TfrmMainKivoVorlix::closeFromSignal()
{
    m_closingFromSignal = true;
    close();
}

void TfrmMainKivoVorlix::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TfrmMainKivoVorlix::FormResize()
{
    m_splitter->fitTo(frameGeometry().width(), width());
}

void TfrmMainKivoVorlix::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The limit is on the outer width; the frame is known once shown.
    const int frame = std::max(0, frameGeometry().width() - width());
    setMinimumWidth(MinimumOuterWidth - frame);
}

void TfrmMainKivoVorlix::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Closing the archive error box or the archive notice gives the window
        // back its activation: the failure they told of is not told again.
        const QMessageBox *errorBox = m_column->messages().archiveErrorBox();
        const bool fromArchiveNotice = m_lastFocusWindow
                                       && ((errorBox && m_lastFocusWindow == errorBox->windowHandle())
                                           || (m_column->dataInfo()
                                               && m_lastFocusWindow == m_column->dataInfo()->windowHandle()));
        if (!fromArchiveNotice)
            FormActivate();
    }
}

void TfrmMainKivoVorlix::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    QCoreApplication::quit();
}

void TfrmMainKivoVorlix::tStartTimer()
{
    m_startTimer->stop();
    if (m_ticker->settings().startMinimized)
        m_trayWindow->startInTray(m_program.trayWait());
    m_ticker->openArchive({}); // errors were shown on activation already
    m_ticker->refresh().RefreshNews();
}

void TfrmMainKivoVorlix::RestoreFromTray()
{
    m_trayWindow->restore();
    m_tray->setHint(windowTitle());
    m_tray->setAnimated(false);
    m_tray->setIconIndex(0);
}

void TfrmMainKivoVorlix::Schlafen1Click()
{
    m_ticker->setRefreshTimerEnabled(!m_tray->isAsleep());
}

void TfrmMainKivoVorlix::newsGridMouseMove()
{
    m_tray->setAnimated(false);
}

void TfrmMainKivoVorlix::OpenAnnouncedHeadline(const QString &link)
{
    RestoreFromTray();
    const int row = link.isEmpty() ? -1 : int(m_newsModel->links().indexOf(link));
    if (row >= 0) {
        setCurrentNewsRow(row);
        OpenSelectedHeadline();
    } else if (!link.isEmpty()) {
        openLink(link); // a refresh since has taken it off the list
    }
}

void TfrmMainKivoVorlix::Navigate(const QString &address)
{
    if (m_browser->Navigate(address))
        m_column->dropArticleCredit();
    else
        m_column->reportUnopenableLink(address);
}

void TfrmMainKivoVorlix::AnnounceNewHeadlines()
{
    m_program.AnnounceNewHeadlines();
}

void TfrmMainKivoVorlix::ShowPopup()
{
    m_alert->ShowPopup(windowTitle());
}

void TfrmMainKivoVorlix::bInfoClick()
{
    if (m_info)
        m_info->exec();
}

void TfrmMainKivoVorlix::bSuchenClick()
{
    if (m_search)
        m_search->showFromMain();
}

void TfrmMainKivoVorlix::brefreshClick()
{
    m_ticker->refresh().requestRefresh();
}

void TfrmMainKivoVorlix::btnHomepageClick()
{
    const TickerSettings &settings = m_ticker->settings();
    Navigate(startPageAddress(settings.ownHomePage, settings.homePageAddress, m_ticker->endpoints().ProductHomePage));
}

} // namespace kivo
