#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace kivo {

class ArchiveGridModel;
class ArchiveView;
class HeadlineGridModel;
class HeadlineView;
class MainToolbar;
class MessageBoxes;
class Program;
class SetupActions;
class SetupPanel;
class SharingActions;
class TfrmDataInfo;
class TfrmVorlixInfo;
class Ticker;

// The main window's left column, from top to bottom: the toolbar, the setup
// panel (hidden at start), the headline list and in its place the archive
// grid, the status bar. It shows the program's headline list and archive,
// switches between them, opens and closes the setup panel and tells in its
// status bar what could not be opened. An opened row is shown as its
// article text, or goes out through navigationRequested to be shown whole.
class NewsColumn : public QWidget
{
    Q_OBJECT
public:
    explicit NewsColumn(Program &program, QWidget *parent = nullptr);
    ~NewsColumn() override;

    MainToolbar &toolbar() const { return *m_toolbar; }
    SetupPanel &setupPanel() const { return *m_setupPanel; }
    HeadlineView &headlineList() const { return *m_headlineList; }
    ArchiveView &archiveView() const { return *m_archiveGrid; }
    ArchiveGridModel &dbModel() const;
    SharingActions &sharing() const { return *m_sharing; }
    SetupActions &setup() const { return *m_setup; }
    MessageBoxes &messages() const { return *m_messages; }
    // The info window and the driver notice, which the archive button shows
    // when the archive's driver is missing; what they could not open is told
    // in the status bar.
    void setSecondaryWindows(TfrmVorlixInfo *info, TfrmDataInfo *dataInfo);
    TfrmDataInfo *dataInfo() const { return m_dataInfo; }

    // Opens the archive; why it did not open is told in the archive error box.
    void openArchive();

    // The status bar.
    QString statusText() const;
    void showStatus(const QString &text, const QString &hint = QString());
    // The publisher's credit stands in the status bar only while its article
    // is shown: a page shown whole or any other page takes it away again.
    void showArticleCredit(const QString &credit);
    void dropArticleCredit();
    void reportUnopenableLink(const QString &link);
    // The desktop could not open an address: the status bar says so.
    void reportOpenFailure(const QUrl &url);

    // The headline list.
    int currentNewsRow() const;
    void setCurrentNewsRow(int row);
    // The fill colour of a headline row; invalid for the default drawing.
    QColor newsGridCellColour(int row) const;
    // The headline chosen in the list shown, the archive grid or the list.
    bool currentHeadline(QString *title, QString *link) const;
    // The headline chosen in the list is opened and marked read; a German
    // message when the mark could not be stored.
    void openChosenHeadline();
    // Opens the link as the headline list does: the article text or the whole page.
    void openLink(const QString &link);

    // "Dieses Feature kommt noch".
    void btnMailClick();

    // The archive view.
    void bHistoryClick();
    void LoadArchiveGrid();

    // The busy cursor, while any of the ticker's work, an opening or a
    // reading of the archive runs.
    void setBusy(bool busy);

signals:
    // The address is to be shown whole in the browser.
    void navigationRequested(const QString &address);

private:
    void buildLists();
    void toggleArchiveView();
    void showArchiveFailure(const QString &error);

    Program &m_program;
    Ticker &m_ticker;
    HeadlineGridModel &m_newsModel;
    MainToolbar *m_toolbar = nullptr;
    SetupPanel *m_setupPanel = nullptr;
    HeadlineView *m_headlineList = nullptr;
    ArchiveView *m_archiveGrid = nullptr;
    QLabel *m_statusLabel = nullptr;
    MessageBoxes *m_messages = nullptr;
    SharingActions *m_sharing = nullptr;
    SetupActions *m_setup = nullptr;
    TfrmDataInfo *m_dataInfo = nullptr;
    bool m_creditShown = false;
    int m_busyDepth = 0;
};

} // namespace kivo
