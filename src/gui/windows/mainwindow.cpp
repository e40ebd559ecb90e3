#include "mainwindow.h"

#include "archive/archivecause.h"
#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "kit/fonts.h"
#include "kit/glyphs.h"
#include "kit/traywait.h"
#include "kit/widgets.h"
#include "kit/wincolor.h"
#include "kit/x11window.h"
#include "platform/apppaths.h"
#include "platform/fileversion.h"
#include "platform/onlinecheck.h"
#include "archive/archivestore.h"
#include "ticker/ticker.h"
#include "windows/archiveview.h"
#include "windows/browserview.h"
#include "windows/datainfo.h"
#include "windows/desktopfit.h"
#include "windows/headlineview.h"
#include "windows/newsalert.h"
#include "windows/maintoolbar.h"
#include "windows/newssearch.h"
#include "windows/program.h"
#include "windows/readabilityreader.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "windows/vorlixinfo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWindow>

#include <cmath>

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

    buildLayout();

    connect(m_tray, &TrayIcon::doubleClicked, this, &TfrmMainKivoVorlix::RestoreFromTray);
    // One click brings the window back from the tray, from being minimized
    // or from behind another program's window; on the active window it only
    // stops the blinking, as the restore does. (The program's own idea of
    // being active can lag behind a click in the tray, so it is not asked.)
    connect(m_tray, &TrayIcon::clicked, this, &TfrmMainKivoVorlix::RestoreFromTray);
    connect(m_tray, &TrayIcon::restoreRequested, this, &TfrmMainKivoVorlix::RestoreFromTray);
    connect(m_tray, &TrayIcon::sleepToggled, this, &TfrmMainKivoVorlix::Schlafen1Click);
    connect(m_tray, &TrayIcon::quitRequested, this, &QWidget::close);


    connect(m_alert, &NewsAlert::openRequested, this, &TfrmMainKivoVorlix::OpenAnnouncedHeadline);

    // Where the focus was before the window got it back; none after the
    // program lost it to another one.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        if (window != windowHandle())
            m_lastFocusWindow = window;
    });

    connectToolbar();
    connectTicker();
    connectSetupPanel();
    connectKeys();
    setExternalOpener({});

    FormCreate();
}

TfrmMainKivoVorlix::~TfrmMainKivoVorlix() = default;

void TfrmMainKivoVorlix::setSecondaryWindows(TfrmNewsPopUp *popup, TfrmVorlixInfo *info, TfrmDataInfo *dataInfo,
                                             TfrmNewsSearch *search)
{
    m_popup = popup;
    m_alert->setPopup(popup);
    m_info = info;
    m_dataInfo = dataInfo;
    if (m_dataInfo)
        m_dataInfo->setLinks(m_ticker->dataInfoLinks());
    m_search = search;
}

void TfrmMainKivoVorlix::connectTicker()
{
    connect(m_ticker, &Ticker::busyChanged, this, &TfrmMainKivoVorlix::setBusy);
    connect(m_ticker, &Ticker::statusText, this, &TfrmMainKivoVorlix::showStatus);
    connect(&m_ticker->archive(), &ArchiveStore::searchIndexProgress, this,
            &TfrmMainKivoVorlix::showSearchIndexProgress);
    connect(&m_ticker->archive(), &ArchiveStore::searchIndexFinished, this,
            &TfrmMainKivoVorlix::showSearchIndexFinished);
    connect(m_ticker, &Ticker::startPageRequested, this, &TfrmMainKivoVorlix::Navigate);
    connect(m_ticker, &Ticker::noNetwork, this, &TfrmMainKivoVorlix::showNoNetwork);
    connect(m_ticker, &Ticker::topHeadlineChanged, this, &TfrmMainKivoVorlix::AnnounceNewHeadlines);
    connect(m_ticker, &Ticker::articleCredit, this, &TfrmMainKivoVorlix::showArticleCredit);
    connect(m_ticker, &Ticker::articleReady, m_browser, &BrowserView::showArticleFile);
    connect(m_ticker, &Ticker::wholePageRequested, this, &TfrmMainKivoVorlix::Navigate);
    // A link followed inside the article leaves the article. The program's
    // own loads (and their redirects) see to the credit themselves.
    connect(m_browser->page(), &QWebEnginePage::navigationRequested, this,
            [this](const QWebEngineNavigationRequest &request) {
                switch (request.navigationType()) {
                case QWebEngineNavigationRequest::TypedNavigation:
                case QWebEngineNavigationRequest::ReloadNavigation:
                case QWebEngineNavigationRequest::RedirectNavigation:
                    break;
                default:
                    if (request.isMainFrame())
                        dropArticleCredit();
                }
            });
    connect(m_ticker, &Ticker::articleFailed, this, [this](const QString &message) { showMessage(message, true); });
}

void TfrmMainKivoVorlix::FormCreate()
{
    m_toolbar->setDevMarkVisible(false);
    m_setupPanel->setFixedHeight(SetupPanel::DesignHeight);
    m_newsModel->setHeader(CreationHeader, false);
    m_archiveGrid->hide();
    m_headlineList->show();

    const QString title = QStringLiteral("KivoVorlix v ") + FileVersionText(QCoreApplication::applicationFilePath());
    setWindowTitle(title);
    m_tray->setHint(title);

    new DesktopFit(*m_ticker, *m_browser, this);
    m_setupPanel->setSettings(m_ticker->settings());
    const QString refusal = m_ticker->settingsRefusal();
    if (!refusal.isEmpty()) {
        qWarning("%s", qPrintable(refusal));
        showMessage(refusal, true);
    }
}

void TfrmMainKivoVorlix::FormActivate()
{
    m_ticker->openArchive([this](bool opened, const QString &error) {
        const ArchiveSettings &archive = m_ticker->archiveSettings();
        if (!opened)
            showArchiveError(archiveOpenFailureText(archive, error));
    });
}

void TfrmMainKivoVorlix::showArchiveError(const QString &text)
{
    m_lastMessage = text;
    if (!m_archiveErrorBox) {
        m_archiveErrorBox = new QMessageBox(QMessageBox::Critical, QStringLiteral("KivoVorlix"), QString(),
                                            QMessageBox::Ok, this);
        m_archiveErrorBox->setObjectName(QStringLiteral("ArchiveError"));
        m_archiveErrorBox->setTextFormat(Qt::PlainText);
    }
    m_archiveErrorBox->setText(text);
    adoptBox(m_archiveErrorBox, this);
    keepAboveOwnWindows(m_archiveErrorBox);
    m_archiveErrorBox->open();
    bringBoxForward(m_archiveErrorBox);
}

void TfrmMainKivoVorlix::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_startTimer->stop();
    m_tray->setAnimated(false);
    m_ticker->stop();
    if (!m_ticker->settingsRefusal().isEmpty())
        return;
    QString error;
    m_ticker->setSettings(m_setupPanel->settings());
    if (!m_ticker->SaveSettings(&error)) {
        m_lastMessage = error;
        qWarning("%s", qPrintable(error));
        // Ended by a signal nobody may be there to answer a dialog.
        if (!m_closingFromSignal)
            QMessageBox::critical(nullptr, QStringLiteral("KivoVorlix"), error);
    }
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
    const int newsWidth = int(std::nearbyint(frameGeometry().width() / 2.56));
    const int total = m_splitter->width() > 0 ? m_splitter->width() : width();
    m_splitter->setSizes({newsWidth, std::max(0, total - newsWidth - m_splitter->handleWidth())});
}

bool TfrmMainKivoVorlix::FormCanResize(int newWidth)
{
    return newWidth >= MinimumOuterWidth;
}

bool TfrmMainKivoVorlix::event(QEvent *event)
{
    // The embedded browser's first page makes the native window anew for its
    // drawing; the window manager then reports the new one as not maximized.
    // A window that was maximized is maximized again then, once: the user's
    // own later choice stands.
    if (event->type() == QEvent::WinIdChange && isVisible() && (windowState() & Qt::WindowMaximized)) {
        m_keepMaximized.start();
    } else if (event->type() == QEvent::WindowStateChange && m_keepMaximized.isValid()) {
        // Only the window manager's first word on the new window counts.
        const bool lost = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        if (lost && isVisible() && m_keepMaximized.elapsed() < 5000) {
            QTimer::singleShot(0, this, [this] {
                if (isVisible() && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
                    setWindowState(windowState() | Qt::WindowMaximized);
            });
        }
        m_keepMaximized.invalidate();
    }
    return QMainWindow::event(event);
}

void TfrmMainKivoVorlix::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The limit is on the outer width; the frame is known once shown.
    const int frame = std::max(0, frameGeometry().width() - width());
    setMinimumWidth(MinimumOuterWidth - frame);
}

bool TfrmMainKivoVorlix::Splitter1CanResize(int newWidth)
{
    bool accept = newWidth <= 410;
    m_toolbar->button(MainToolbar::Setup)->setVisible(newWidth >= 385);
    if (newWidth < 240)
        accept = false;
    return accept;
}

void TfrmMainKivoVorlix::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Closing the archive error box or the archive notice gives the window
        // back its activation: the failure they told of is not told again.
        const bool fromArchiveNotice =
            m_lastFocusWindow
            && ((m_archiveErrorBox && m_lastFocusWindow == m_archiveErrorBox->windowHandle())
                || (m_dataInfo && m_lastFocusWindow == m_dataInfo->windowHandle()));
        if (!fromArchiveNotice)
            FormActivate();
    } else if (event->type() == QEvent::WindowStateChange) {
        if (!(windowState() & Qt::WindowMinimized)) {
            // How the window comes back from the tray: the window manager
            // forgets it once the window is hidden.
            if (isVisible())
                m_shownState = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        } else if (m_tray->isAvailable()) {
            // Minimizing leaves only the tray icon.
            hideWhenIconic(0);
        }
    }
}

void TfrmMainKivoVorlix::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    QCoreApplication::quit();
}

void TfrmMainKivoVorlix::hideWhenIconic(int asked)
{
    // Qt may report a window that was hidden while minimized as minimized
    // once more while it is shown again, and may report a minimize before
    // the window manager has made the window an icon: the window goes when
    // the window manager says it is an icon, looked at for a second at most.
    constexpr int Looks = 20;
    QTimer::singleShot(asked == 0 ? 0 : 50, this, [this, asked] {
        if (!isVisible() || !(windowState() & Qt::WindowMinimized))
            return;
        if (X11Window::isIconic(windowHandle()))
            hide();
        else if (asked + 1 < Looks)
            hideWhenIconic(asked + 1);
    });
}

void TfrmMainKivoVorlix::hideToTray()
{
    if (!(windowState() & Qt::WindowMinimized)) {
        if (isVisible())
            m_shownState = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        showMinimized();
    }
    if (m_tray->isAvailable())
        hide();
}

void TfrmMainKivoVorlix::startInTray()
{
    hideToTray();
    // Started with the session, the program may be quicker than the panel
    // that holds the tray: minimized meanwhile, it goes to the tray when that
    // comes, unless the user has brought the window back in the meantime.
    TrayWait *wait = m_program.trayWait();
    if (!wait || m_tray->isAvailable())
        return;
    connect(
        wait, &TrayWait::trayAvailable, this,
        [this] {
            if (isVisible() && (windowState() & Qt::WindowMinimized))
                hideToTray();
        },
        Qt::SingleShotConnection);
    wait->start();
}

void TfrmMainKivoVorlix::tStartTimer()
{
    m_startTimer->stop();
    if (m_ticker->settings().startMinimized)
        startInTray();
    m_ticker->openArchive({});   // errors were shown on activation already
    m_ticker->refresh().RefreshNews();
}

void TfrmMainKivoVorlix::RestoreFromTray()
{
    Qt::WindowStates state = windowState() & ~(Qt::WindowMinimized | Qt::WindowActive);
    if (isHidden()) {
        // Maximized again if it was when it went to the tray. Hidden while
        // minimized, it still says "start iconic" to the window manager,
        // which would map it as an icon only.
        state = (state & ~(Qt::WindowMaximized | Qt::WindowFullScreen)) | m_shownState;
        X11Window::setNormalStartState(windowHandle());
    }
    setWindowState(state);
    show();
    raise();
    // The user asked for it elsewhere (the tray, a notification, a second
    // start): the window manager hears it as a request of now.
    if (X11Window::isActive())
        X11Window::requestActivation(windowHandle());
    else
        activateWindow();
    m_tray->setHint(windowTitle());
    m_tray->setAnimated(false);
    m_tray->setIconIndex(0);
}

void TfrmMainKivoVorlix::Schlafen1Click()
{
    m_ticker->setRefreshTimerEnabled(!m_tray->isAsleep());
}

void TfrmMainKivoVorlix::AnnounceNewHeadlines()
{
    m_archiveGrid->viewport()->update();
    m_alert->AnnounceNewHeadlines(m_ticker->settings(), windowTitle(), m_ticker->alertSettings(),
                                  m_ticker->refresh().freshHeadlines());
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

QString TfrmMainKivoVorlix::statusText() const
{
    return m_statusLabel->text();
}

void TfrmMainKivoVorlix::setBusy(bool busy)
{
    if (busy) {
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::BusyCursor);
    } else if (m_busyDepth > 0 && --m_busyDepth == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void TfrmMainKivoVorlix::showMessage(const QString &text, bool error)
{
    m_lastMessage = text;
    auto *box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::NoIcon, QStringLiteral("KivoVorlix"), text,
                                QMessageBox::Ok, boxParent(this));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("KivoMessage"));
    // The texts carry paths and the drivers' words, never markup.
    box->setTextFormat(Qt::PlainText);
    keepAboveOwnWindows(box);
    box->open();
    bringBoxForward(box);
}

} // namespace kivo
