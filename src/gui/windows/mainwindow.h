#pragma once

#include <QMainWindow>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QMessageBox;
class QStatusBar;
class QTimer;
class QWindow;

namespace kivo {

class ArchiveGridModel;
class ArchiveView;
class AskingSplitter;
class BrowserView;
class DesktopOpener;
class HeadlineGridModel;
class HeadlineView;
class MainToolbar;
class NewsAlert;
class Program;
class SetupPanel;
class TfrmDataInfo;
class TfrmNewsPopUp;
class TfrmNewsSearch;
class TfrmVorlixInfo;
class Ticker;
class TrayIcon;

// The main window: toolbar, setup panel, headline list and archive grid on
// the left, the embedded browser on the right, the tray icon. It lays out,
// wires and shows; the ticker does the work.
class TfrmMainKivoVorlix : public QMainWindow
{
    Q_OBJECT
public:
    // Shows what the program holds; the program outlives the window.
    explicit TfrmMainKivoVorlix(Program &program, QWidget *parent = nullptr);
    ~TfrmMainKivoVorlix() override;

    // The other windows, created after this one.
    void setSecondaryWindows(TfrmNewsPopUp *popup, TfrmVorlixInfo *info, TfrmDataInfo *dataInfo,
                             TfrmNewsSearch *search);

    Program &program() const { return m_program; }
    Ticker &ticker() const { return *m_ticker; }
    HeadlineGridModel &newsModel() const { return *m_newsModel; }
    ArchiveGridModel &dbModel() const;
    ArchiveView &archiveView() const { return *m_archiveGrid; }
    BrowserView &browser() const { return *m_browser; }
    TrayIcon &trayIcon() const { return *m_tray; }

    // The window and its toolbar.
    void FormResize();
    static bool FormCanResize(int newWidth);
    static constexpr int MinimumOuterWidth = 800;
    bool Splitter1CanResize(int newWidth);
    void tStartTimer();
    void RestoreFromTray();
    void Schlafen1Click();
    void bInfoClick();
    void bSuchenClick();
    void brefreshClick();
    void btnHomepageClick();
    // Ends the program as closing the window does, without asking anything.
    void closeFromSignal();
    // The text of the last message box the window showed.
    QString lastMessage() const { return m_lastMessage; }
    QString statusText() const;

    // The headline list.
    void newsGridMouseMove();
    void OpenSelectedHeadline();
    // The window comes up and opens the headline with this link, as a click
    // on its row does (the announced headline, chosen in the desktop's notification).
    void OpenAnnouncedHeadline(const QString &link);
    // The headline row the user chose (the highlighted one), -1 for none.
    int currentNewsRow() const;
    void setCurrentNewsRow(int row);
    // The fill colour of a headline row; invalid for the default drawing.
    QColor newsGridCellColour(int row) const;
    // Opens the link as the headline list does: the article text or the whole page.
    void openLink(const QString &link);
    void Navigate(const QString &address);

    // The setup panel.
    void btnSetupClick();
    void JvTransparentButton1Click();
    // False (with a message) when the settings could not be written, or when
    // the file was there at start but could not be read.
    bool SaveSettings();

    // The archive view and the sharing buttons.
    void bHistoryClick();
    void LoadArchiveGrid();
    void BtnClipClick();
    void btnBrowseClick();
    void btnMailClick();
    // The address the desktop opens for a stored link: http or https only.
    static QUrl externalUrl(const QString &link);
    // Tests replace the desktop's "open" (false when it could not open the
    // address); an empty function restores it, which reports a failure of
    // the desktop's program after it started, too.
    void setExternalOpener(std::function<bool(const QUrl &)> opener);
    // The desktop could not open an address: the status bar says so.
    void reportOpenFailure(const QUrl &url);

    // Drawing attention to new headlines: tray, sound and popup.
    void AnnounceNewHeadlines();
    void ShowPopup();
    NewsAlert &alert() const { return *m_alert; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void buildLists(QWidget *column);
    void connectToolbar();
    void connectTicker();
    void connectSetupPanel();
    void connectKeys();
    void copyFromKeyboard();
    void FormCreate();
    void FormActivate();
    void FormClose();
    void hideToTray();
    // "KivoVorlix minimiert Starten": to the tray, or minimized until it comes.
    void startInTray();
    // Hides the minimized window once the window manager keeps it as an icon.
    void hideWhenIconic(int asked);
    void takeEditedSettings();
    void setBusy(bool busy);
    void showMessage(const QString &text, bool error);
    void showArchiveError(const QString &text);
    void showArchiveFailure(const QString &error);
    void toggleArchiveView();
    void reportUnopenableLink(const QString &link);
    void showStatus(const QString &text, const QString &hint = QString());
    // How far the search index of an older archive is built; its end hides it.
    void showSearchIndexProgress(int percent);
    void showSearchIndexFinished(bool complete, const QString &errorText);
    // An empty browser pane says that there is no network, not just white.
    void showNoNetwork(const std::optional<QTime> &nextTry);
    // The publisher's credit stands in the status bar only while its article
    // is shown: a page shown whole or any other page takes it away again.
    void showArticleCredit(const QString &credit);
    void dropArticleCredit();
    bool currentHeadline(QString *title, QString *link) const;

    Program &m_program;
    Ticker *m_ticker = nullptr;
    HeadlineGridModel *m_newsModel = nullptr;

    AskingSplitter *m_splitter = nullptr;
    QWidget *m_leftColumn = nullptr;
    MainToolbar *m_toolbar = nullptr;
    SetupPanel *m_setupPanel = nullptr;
    HeadlineView *m_headlineList = nullptr;
    ArchiveView *m_archiveGrid = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_searchIndexLabel = nullptr;
    BrowserView *m_browser = nullptr;
    TrayIcon *m_tray = nullptr;
    QTimer *m_startTimer = nullptr;
    NewsAlert *m_alert = nullptr;

    std::function<bool(const QUrl &)> m_openExternal;
    DesktopOpener *m_desktop = nullptr;
    QString m_lastMessage;
    QPointer<QMessageBox> m_archiveErrorBox;
    QPointer<QWindow> m_lastFocusWindow;
    // Since the native window was made anew while maximized.
    QElapsedTimer m_keepMaximized;
    // Maximized or full screen as the window was last shown; it opens maximized.
    Qt::WindowStates m_shownState = Qt::WindowMaximized;
    bool m_closed = false;
    bool m_closingFromSignal = false;
    int m_busyDepth = 0;
    bool m_creditShown = false;

    TfrmNewsPopUp *m_popup = nullptr;
    TfrmVorlixInfo *m_info = nullptr;
    TfrmDataInfo *m_dataInfo = nullptr;
    TfrmNewsSearch *m_search = nullptr;
};

} // namespace kivo
