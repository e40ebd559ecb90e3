#pragma once

#include "windows/mainsplitter.h"
#include "windows/messageboxes.h"
#include "windows/newscolumn.h"
#include "windows/setupactions.h"
#include "windows/sharingactions.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QTimer;
class QWindow;

namespace kivo {

class BrowserView;
class NewsAlert;
class TfrmNewsPopUp;
class TfrmNewsSearch;
class TfrmVorlixInfo;
class TrayIcon;
class TrayWindow;

// The main window: the news column (toolbar, setup panel, headline list and
// archive grid) on the left, the embedded browser on the right, the tray
// icon. It lays out, wires and shows; the ticker and the program do the work.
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
    NewsColumn &column() const { return *m_column; }
    ArchiveGridModel &dbModel() const { return m_column->dbModel(); }
    ArchiveView &archiveView() const { return m_column->archiveView(); }
    BrowserView &browser() const { return *m_browser; }
    TrayIcon &trayIcon() const { return *m_tray; }
    NewsAlert &alert() const { return *m_alert; }

    // The window and its toolbar.
    void FormResize();
    static bool FormCanResize(int newWidth) { return newWidth >= MinimumOuterWidth; }
    static constexpr int MinimumOuterWidth = 800;
    bool Splitter1CanResize(int newWidth) { return m_splitter->canResizeColumn(newWidth); }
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
    QString lastMessage() const { return m_column->messages().lastMessage(); }
    QString statusText() const { return m_column->statusText(); }

    // The headline list.
    void newsGridMouseMove();
    void OpenSelectedHeadline() { m_column->openChosenHeadline(); }
    // The window comes up and opens the headline with this link, as a click
    // on its row does (the announced headline, chosen in the desktop's notification).
    void OpenAnnouncedHeadline(const QString &link);
    // The headline row the user chose (the highlighted one), -1 for none.
    int currentNewsRow() const { return m_column->currentNewsRow(); }
    void setCurrentNewsRow(int row) { m_column->setCurrentNewsRow(row); }
    QColor newsGridCellColour(int row) const { return m_column->newsGridCellColour(row); }
    // Opens the link as the headline list does: the article text or the whole page.
    void openLink(const QString &link) { m_column->openLink(link); }
    void Navigate(const QString &address);

    // The setup panel.
    void btnSetupClick() { m_column->setup().btnSetupClick(); }
    void JvTransparentButton1Click() { m_column->setup().JvTransparentButton1Click(); }
    bool SaveSettings() { return m_column->setup().SaveSettings(); }

    // The archive view and the sharing buttons.
    void bHistoryClick() { m_column->bHistoryClick(); }
    void LoadArchiveGrid() { m_column->LoadArchiveGrid(); }
    void BtnClipClick() { m_column->sharing().BtnClipClick(); }
    void btnBrowseClick() { m_column->sharing().btnBrowseClick(); }
    void btnMailClick() { m_column->btnMailClick(); }
    static QUrl externalUrl(const QString &link) { return SharingActions::externalUrl(link); }
    void setExternalOpener(std::function<bool(const QUrl &)> opener)
    {
        m_column->sharing().setExternalOpener(std::move(opener));
    }
    void reportOpenFailure(const QUrl &url) { m_column->reportOpenFailure(url); }

    // Drawing attention to new headlines: tray, sound and popup.
    void AnnounceNewHeadlines();
    void ShowPopup();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormActivate() { m_column->openArchive(); }
    void FormClose();
    void showMessage(const QString &text, bool error) { m_column->messages().showMessage(text, error); }

    Program &m_program;
    Ticker *m_ticker = nullptr;
    HeadlineGridModel *m_newsModel = nullptr;
    TrayIcon *m_tray = nullptr;
    NewsAlert *m_alert = nullptr;
    MainSplitter *m_splitter = nullptr;
    NewsColumn *m_column = nullptr;
    BrowserView *m_browser = nullptr;
    TrayWindow *m_trayWindow = nullptr;
    QTimer *m_startTimer = nullptr;

    QPointer<QWindow> m_lastFocusWindow;
    bool m_closed = false;
    bool m_closingFromSignal = false;

    TfrmVorlixInfo *m_info = nullptr;
    TfrmNewsSearch *m_search = nullptr;
};

} // namespace kivo
