#include "mainwindow.h"

#include "windows/browserview.h"
#include "kit/glyphs.h"
#include "windows/headlineview.h"
#include "windows/settings.h"
#include "windows/setuppanel.h"
#include "windows/trayicon.h"
#include "kit/widgets.h"
#include "archive/archivecause.h"
#include "windows/datainfo.h"
#include "windows/newssearch.h"
#include "archive/archivestore.h"
#include "feeds/headline.h"
#include "feeds/headlinegrid.h"
#include "irc/mirccontrol.h"
#include "windows/vorlixinfo.h"
#include "irc/ircposter.h"
#include "platform/apppaths.h"
#include "platform/fileversion.h"
#include "kit/fonts.h"
#include "platform/httpfetcher.h"
#include "platform/inifile.h"
#include "platform/onlinecheck.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSoundEffect>
#include <QSlider>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <cmath>

using namespace kivo;

namespace {
const QString CreationHeader = QString(44, QLatin1Char(' ')) + QStringLiteral("News Meldungen");
}

TfrmMainKivoVorlix::TfrmMainKivoVorlix(QWidget *parent)
    : QMainWindow(parent)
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
    tStart = new QTimer(this);
    tStart->setObjectName(QStringLiteral("tStart"));
    tStart->setInterval(1000);
    connect(tStart, &QTimer::timeout, this, &TfrmMainKivoVorlix::tStartTimer);
    tStart->start();

    buildLayout();

    tRefresh = new QTimer(this);
    tRefresh->setObjectName(QStringLiteral("tRefresh"));
    connect(tRefresh, &QTimer::timeout, this, &TfrmMainKivoVorlix::brefreshClick);

    TrayIcon = new kivo::TrayIcon(this);
    connect(TrayIcon, &TrayIcon::doubleClicked, this, &TfrmMainKivoVorlix::RestoreFromTray);
    connect(TrayIcon->Wiederherstellen1, &QAction::triggered, this, &TfrmMainKivoVorlix::RestoreFromTray);
    connect(TrayIcon->Schlafen1, &QAction::triggered, this, &TfrmMainKivoVorlix::Schlafen1Click);
    connect(TrayIcon->Beenden1, &QAction::triggered, this, &QWidget::close);

    m_refresh = new RefreshCycle(*this, *m_newsModel, this);

    adoCon = new ArchiveStore(this);
    adoCon->setObjectName(QStringLiteral("adoCon"));
    connect(adoCon, &ArchiveStore::AfterConnect, this, &TfrmMainKivoVorlix::adoConAfterConnect);
    connect(adoCon, &ArchiveStore::AfterDisconnect, this, &TfrmMainKivoVorlix::adoConAfterDisconnect);
    connect(adoCon, &ArchiveStore::Disconnect, this, &TfrmMainKivoVorlix::adoConDisconnect);

    Grabber = new HttpFetcher(this);
    Grabber->setObjectName(QStringLiteral("Grabber"));
    Grabber->setUserAgent(QStringLiteral("TJvMultiHttpGrabber Component"));
    m_articleWorker = new QThreadPool(this);
    m_articleWorker->setMaxThreadCount(1);

    m_ircPosting = new IrcPostingThread(this);
    m_ircPosting->setObjectName(QStringLiteral("ircPosting"));

    WavePlay = new QSoundEffect(this);
    WavePlay->setObjectName(QStringLiteral("WavePlay"));
    WavePlay->setLoopCount(1);

    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        if (window && window != windowHandle())
            m_lastFocusWindow = window;
    });

    connect(brefresh, &QToolButton::clicked, this, &TfrmMainKivoVorlix::brefreshClick);
    connect(bSuchen, &QToolButton::clicked, this, &TfrmMainKivoVorlix::bSuchenClick);
    connect(bInfo, &QToolButton::clicked, this, &TfrmMainKivoVorlix::bInfoClick);
    connect(btnHomepage, &QToolButton::clicked, this, &TfrmMainKivoVorlix::btnHomepageClick);
    connect(newsGrid, &HeadlineView::openRequested, this, &TfrmMainKivoVorlix::OpenSelectedHeadline);
    connect(newsGrid, &HeadlineView::mouseMoved, this, &TfrmMainKivoVorlix::newsGridMouseMove);
    connect(dbGrid, &HeadlineView::openRequested, this, &TfrmMainKivoVorlix::dbGridMouseDown);
    connect(dbGrid, &HeadlineView::mouseMoved, this, &TfrmMainKivoVorlix::newsGridMouseMove);
    connect(bHistory, &QToolButton::clicked, this, &TfrmMainKivoVorlix::bHistoryClick);
    connect(BtnClip, &QToolButton::clicked, this, &TfrmMainKivoVorlix::BtnClipClick);
    connect(btnBrowse, &QToolButton::clicked, this, &TfrmMainKivoVorlix::btnBrowseClick);
    connect(btnMail, &QToolButton::clicked, this, &TfrmMainKivoVorlix::btnMailClick);
    setExternalOpener({});
    connectSetupPanel();

    FormCreate();
}

TfrmMainKivoVorlix::~TfrmMainKivoVorlix() = default;

void TfrmMainKivoVorlix::setSecondaryWindows(TfrmNewsPopUp *popup, TfrmVorlixInfo *info, TfrmDataInfo *dataInfo,
                                             TfrmNewsSearch *search)
{
    m_popup = popup;
    m_info = info;
    m_dataInfo = dataInfo;
    if (m_dataInfo)
        m_dataInfo->setLinks(m_dataInfoLinks);
    m_search = search;
}

void TfrmMainKivoVorlix::FormCreate()
{
    lDev->hide();
    m_dbConnected = false;
    pSetup->setFixedHeight(SetupPanel::DesignHeight);
    m_newsModel->setRows({CreationHeader}, 0);
    dbGrid->hide();
    newsGrid->show();

    const QString title = QStringLiteral("KivoVorlix v ") + FileVersionText(QCoreApplication::applicationFilePath());
    setWindowTitle(title);
    TrayIcon->setHint(title);
    m_readHeadlines.clear();

    AppPaths::ensureDataFolder();
    ensureSoundFile();
    const SettingsFile::Loaded settingsFile = SettingsFile::load(settingsPath());
    const IniDocument &ini = settingsFile.ini;
    m_endpoints = FeedEndpoints::fromIni(ini);
    m_refresh->setEndpoints(m_endpoints);
    m_dataInfoLinks = DataInfoLinks::fromIni(ini);
    m_ircPosting->setSettings(IrcSettings::fromIni(ini).relaySettings());
    m_archiveSettings = ArchiveSettings::fromIni(ini);
    adoCon->setSettings(m_archiveSettings);
    LoadSettings(ini);
    // A file that is there but cannot be read keeps everything the user had
    // in it: the program runs on the defaults and never writes over it.
    m_settingsRefusal = settingsFile.refusal(settingsPath());
    if (!m_settingsRefusal.isEmpty()) {
        qWarning("%s", qPrintable(m_settingsRefusal));
        showMessage(m_settingsRefusal, true);
    }

    tRefresh->setInterval(pSetup->sInter->value() * 60000);
    setRefreshTimerEnabled(pSetup->cbAuto->isChecked());
}

void TfrmMainKivoVorlix::FormActivate()
{
    openArchive([this](bool opened, const QString &error) {
        if (!opened)
            showArchiveError(archiveOpenFailureText(m_archiveSettings.driver, m_archiveSettings.databasePath(), error));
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
    m_archiveErrorBox->open();
}

void TfrmMainKivoVorlix::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    tRefresh->stop();
    tStart->stop();
    TrayIcon->setAnimated(false);
    adoCon->close();
    m_readHeadlines.clear();
    if (!m_settingsRefusal.isEmpty())
        return;
    QString error;
    if (!Settings::SaveSettings(*pSetup, settingsPath(), &error)) {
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
    const int total = Splitter1->width() > 0 ? Splitter1->width() : width();
    Splitter1->setSizes({newsWidth, std::max(0, total - newsWidth - Splitter1->handleWidth())});
    pSetup->BCLose->move(pSetup->width() - 33, pSetup->BCLose->y());
    layoutToolbar();
}

bool TfrmMainKivoVorlix::FormCanResize(int newWidth)
{
    return newWidth >= MinimumOuterWidth;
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
    btnSetup->setVisible(newWidth >= 385);
    if (newWidth < 240)
        accept = false;
    return accept;
}

void TfrmMainKivoVorlix::layoutToolbar()
{
    bInfo->move(pButton->width() - bInfo->width() - 1, bInfo->y());
    btnSetup->move(bInfo->x() - 40, btnSetup->y());
}

bool TfrmMainKivoVorlix::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pButton && event->type() == QEvent::Resize)
        layoutToolbar();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMainKivoVorlix::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Closing the archive error box gives the window back its activation;
        // that is no return from another window of the program.
        const bool fromErrorBox = m_archiveErrorBox && m_lastFocusWindow
                                  && m_lastFocusWindow == m_archiveErrorBox->windowHandle();
        if (!fromErrorBox)
            FormActivate();
    } else if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)
               && TrayIcon->isAvailable()) {
        // Minimizing leaves only the tray icon.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void TfrmMainKivoVorlix::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    QCoreApplication::quit();
}

void TfrmMainKivoVorlix::hideToTray()
{
    if (!(windowState() & Qt::WindowMinimized))
        showMinimized();
    if (TrayIcon->isAvailable())
        hide();
}

void TfrmMainKivoVorlix::tStartTimer()
{
    tStart->stop();
    if (pSetup->cbMini->isChecked())
        hideToTray();
    openArchive({});   // errors were shown on activation already
    m_refresh->RefreshNews();
}

void TfrmMainKivoVorlix::RestoreFromTray()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    TrayIcon->setHint(windowTitle());
    TrayIcon->setAnimated(false);
    TrayIcon->setIconIndex(0);
}

void TfrmMainKivoVorlix::Schlafen1Click()
{
    // The action toggles its own check mark before this runs.
    setRefreshTimerEnabled(!TrayIcon->Schlafen1->isChecked());
}

void TfrmMainKivoVorlix::newsGridMouseMove()
{
    TrayIcon->setAnimated(false);
}

void TfrmMainKivoVorlix::bInfoClick()
{
    if (m_info)
        m_info->exec();
}

void TfrmMainKivoVorlix::bSuchenClick()
{
    if (!m_search)
        return;
    m_search->showFromMain();
}

void TfrmMainKivoVorlix::brefreshClick()
{
    m_refresh->RefreshNews();
}

int TfrmMainKivoVorlix::currentNewsRow() const
{
    return HeadlineGridModel::gridRow(newsGrid->currentIndex());
}

void TfrmMainKivoVorlix::setCurrentNewsRow(int gridRow)
{
    newsGrid->setCurrentIndex(m_newsModel->indexForGridRow(gridRow));
}

QString TfrmMainKivoVorlix::statusText() const
{
    return m_statusLabel->text();
}

QColor TfrmMainKivoVorlix::newsGridCellColour(int gridRow) const
{
    if (gridRow <= 0 || m_newsModel->links().isEmpty())
        return QColor();
    if (containsIgnoringCase(m_readHeadlines, m_newsModel->cell(gridRow)))
        return pSetup->readQColor();
    return pSetup->sourceQColor(listColourSource(m_newsModel->linkForRow(gridRow)));
}

bool TfrmMainKivoVorlix::isSubscribed(NewsSource source) const
{
    return pSetup->isSubscribed(source);
}

bool TfrmMainKivoVorlix::ircSupportEnabled() const
{
    return pSetup->cbMirc->isChecked();
}

bool TfrmMainKivoVorlix::ownHomePageEnabled() const
{
    return pSetup->cbOwnHp->isChecked();
}

QString TfrmMainKivoVorlix::ownHomePageText() const
{
    return pSetup->eUrl->text();
}

void TfrmMainKivoVorlix::ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link)
{
    adoCon->ArchiveHeadline(typeLetter, title, link);
}

void TfrmMainKivoVorlix::beginArchiving()
{
    adoCon->beginBatch();
}

QString TfrmMainKivoVorlix::endArchiving()
{
    return adoCon->endBatch();
}

void TfrmMainKivoVorlix::Navigate(const QString &address)
{
    if (!browser->Navigate(address))
        reportUnopenableLink(address);
}

void TfrmMainKivoVorlix::showStatusText(const QString &text)
{
    m_statusLabel->setText(text);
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
