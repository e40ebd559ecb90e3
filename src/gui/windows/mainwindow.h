#pragma once

#include "archive/archivestore.h"
#include "windows/datainfo.h"
#include "windows/newssearch.h"
#include "feeds/endpoints.h"
#include "feeds/refreshcycle.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QColorDialog;
class QLabel;
class QMessageBox;
class QSoundEffect;
class QWindow;
class QLineEdit;
class QStatusBar;
class QTableView;
class QThreadPool;
class QTimer;
class TfrmDataInfo;
class TfrmNewsPopUp;
class TfrmNewsSearch;
class TfrmVorlixInfo;

namespace kivo {
class ArchiveStore;
class ArchiveGridModel;
class AskingSplitter;
class HttpFetcher;
class IniDocument;
class IrcPostingThread;
class ColourPanel;
class BrowserView;
class GlyphButton;
class GradientPanel;
class HeadlineGridModel;
class HeadlineView;
class SetupPanel;
class TrayIcon;
} // namespace kivo

// The main window: toolbar, setup panel, headline list and archive grid on
// the left, the embedded browser on the right, the tray icon and the timers.
class TfrmMainKivoVorlix : public QMainWindow, public kivo::RefreshHost, public kivo::SearchHost
{
    Q_OBJECT
public:
    explicit TfrmMainKivoVorlix(QWidget *parent = nullptr);
    ~TfrmMainKivoVorlix() override;

    // The other windows, created after this one.
    void setSecondaryWindows(TfrmNewsPopUp *popup, TfrmVorlixInfo *info, TfrmDataInfo *dataInfo,
                             TfrmNewsSearch *search);

    // Handlers and operations.
    void FormResize();
    static bool FormCanResize(int newWidth);
    static constexpr int MinimumOuterWidth = 800;
    bool Splitter1CanResize(int newWidth);
    void tStartTimer();
    void RestoreFromTray();
    void Schlafen1Click();
    void newsGridMouseMove();
    void bInfoClick();
    void bSuchenClick();
    void brefreshClick();
    void OpenSelectedHeadline();
    // Hands the page to the article worker, which cuts it to the article
    // text and writes data/temp.html; the browser then shows that file.
    void GrabberDoneStream(const QString &url, const QByteArray &page);
    void btnHomepageClick();
    void adoConAfterConnect();
    void adoConAfterDisconnect();
    void adoConDisconnect();
    static QString articleFilePath();
    void btnSetupClick();
    void cbAutoClick(bool on);
    void setRefreshTimerEnabled(bool enabled);
    void sInterChanged(int minutes);
    void colourPanelClick(kivo::ColourPanel *panel);
    void JvTransparentButton1Click();
    void LoadSettings(const kivo::IniDocument &ini);
    // False (with a message) when the settings could not be written, or when
    // the file was there at start but could not be read.
    bool SaveSettings();
    static QString settingsPath();
    // Ends the program as closing the window does, without asking anything.
    void closeFromSignal();
    // The text of the last message box the window showed.
    QString lastMessage() const { return m_lastMessage; }
    void bHistoryClick();
    void LoadArchiveGrid() override;
    void dbGridMouseDown();
    QColor dbGridCellColour(int gridRow) const;
    void BtnClipClick();
    void btnBrowseClick();
    void btnMailClick();
    // The address the desktop opens for a stored link: http or https only.
    static QUrl externalUrl(const QString &link);
    // Tests replace the desktop's "open"; an empty function restores it.
    void setExternalOpener(std::function<void(const QUrl &)> opener);
    kivo::ArchiveGridModel &dbModel() const { return *m_dbModel; }

    // SearchHost
    QString mainCaption() const override;
    const kivo::HeadlineGridModel &headlineGrid() const override;
    const kivo::ArchiveGridModel &archiveGrid() const override;
    void openLink(const QString &link) override;
    bool isOnline() const override;

    // The fill colour of a headline row; invalid for the default drawing.
    QColor newsGridCellColour(int gridRow) const;

    // RefreshHost
    bool isSubscribed(kivo::NewsSource source) const override;
    bool ircSupportEnabled() const override;
    bool ownHomePageEnabled() const override;
    QString ownHomePageText() const override;
    bool DbConnected() const override { return m_dbConnected; }
    bool archivePending() const override { return m_archiveChecking; }
    void PostToIrc(const QString &line) override;
    void ArchiveHeadline(QChar typeLetter, const QString &title, const QString &link) override;
    void beginArchiving() override;
    QString endArchiving() override;
    void AnnounceNewHeadlines() override;
    void ShowPopup();
    static QString soundFilePath();
    // How many times the alert started the sound.
    int soundsPlayed() const { return m_soundsPlayed; }
    // Tests decide whether the program counts as the active application.
    void setApplicationActiveCheck(std::function<bool()> check);
    void Navigate(const QString &address) override;
    void showStatusText(const QString &text) override;
    void setBusy(bool busy) override;

    // State and parts that other windows and the tests look at.
    const QStringList &ReadHeadlines() const { return m_readHeadlines; }
    kivo::RefreshCycle &refresh() const { return *m_refresh; }
    kivo::HeadlineGridModel &newsModel() const { return *m_newsModel; }
    const kivo::FeedEndpoints &endpoints() const { return m_endpoints; }
    int currentNewsRow() const;
    void setCurrentNewsRow(int gridRow);
    QString statusText() const;

    kivo::SetupPanel *pSetup = nullptr;
    QWidget *pNews = nullptr;
    kivo::GradientPanel *pButton = nullptr;
    kivo::GlyphButton *bHistory = nullptr;
    kivo::GlyphButton *btnBrowse = nullptr;
    kivo::GlyphButton *btnMail = nullptr;
    kivo::GlyphButton *BtnClip = nullptr;
    kivo::GlyphButton *brefresh = nullptr;
    kivo::GlyphButton *bSuchen = nullptr;
    kivo::GlyphButton *btnHomepage = nullptr;
    kivo::GlyphButton *btnSetup = nullptr;
    kivo::GlyphButton *bInfo = nullptr;
    QLabel *lDev = nullptr;
    kivo::HeadlineView *newsGrid = nullptr;
    kivo::HeadlineView *dbGrid = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLineEdit *eClip = nullptr;
    kivo::AskingSplitter *Splitter1 = nullptr;
    QWidget *Panel2 = nullptr;
    kivo::BrowserView *browser = nullptr;
    QTimer *tRefresh = nullptr;
    QTimer *tStart = nullptr;
    kivo::TrayIcon *TrayIcon = nullptr;
    QColorDialog *ColorDia = nullptr;
    kivo::ArchiveStore *adoCon = nullptr;
    kivo::HttpFetcher *Grabber = nullptr;
    QSoundEffect *WavePlay = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildToolbar();
    void FormCreate();
    void FormActivate();
    void FormClose();
    void layoutToolbar();
    void hideToTray();
    void connectSetupPanel();
    void showMessage(const QString &text, bool error);
    void showArchiveError(const QString &text);
    // Opens the archive without holding up the window: an existing file is
    // checked for damage on a worker first. `done` runs once the archive is
    // open (true) or has failed (false, with the reason); at once when it is
    // open already or there is no file to check.
    void openArchive(std::function<void(bool opened, const QString &error)> done);
    void showArchiveFailure(const QString &error);
    void toggleArchiveView();
    void startGrabber(const QString &link);
    void reportUnopenableLink(const QString &link);
    void markReadInArchive(const QString &title);
    bool currentHeadline(QString *title, QString *link) const;
    void ensureSoundFile();
    bool isApplicationActive() const;
    void sendIrcQueue();

    kivo::HeadlineGridModel *m_newsModel = nullptr;
    kivo::ArchiveGridModel *m_dbModel = nullptr;
    kivo::ArchiveSettings m_archiveSettings;
    kivo::DataInfoLinks m_dataInfoLinks;
    std::function<void(const QUrl &)> m_openExternal;
    std::function<bool()> m_applicationActive;
    int m_soundsPlayed = 0;
    kivo::IrcPostingThread *m_ircPosting = nullptr;
    QStringList m_ircQueue;
    kivo::RefreshCycle *m_refresh = nullptr;
    kivo::FeedEndpoints m_endpoints;
    QLabel *m_statusLabel = nullptr;
    QStringList m_readHeadlines;
    QColor m_lastConfirmedColour = Qt::black;
    QString m_lastMessage;
    // Why the settings file could not be read at start; it is then never written.
    QString m_settingsRefusal;
    quint64 m_grabGeneration = 0;
    QThreadPool *m_articleWorker = nullptr;
    QPointer<QMessageBox> m_archiveErrorBox;
    QPointer<QWindow> m_lastFocusWindow;
    bool m_dbConnected = false;
    bool m_archiveChecking = false;
    QList<std::function<void(bool, const QString &)>> m_archiveWaiters;
    bool m_closed = false;
    bool m_closingFromSignal = false;
    int m_busyDepth = 0;

    TfrmNewsPopUp *m_popup = nullptr;
    TfrmVorlixInfo *m_info = nullptr;
    TfrmDataInfo *m_dataInfo = nullptr;
    TfrmNewsSearch *m_search = nullptr;
};
