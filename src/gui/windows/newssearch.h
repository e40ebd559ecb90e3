#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QTableView;

namespace kivo {

class ArchiveGridModel;
class GlyphButton;
class HeadlineGridModel;
class SearchResultModel;

// What the search window needs from the main window.
class SearchHost
{
public:
    virtual ~SearchHost() = default;
    // The main window's caption.
    virtual QString mainCaption() const = 0;
    // Reloads the archive grid (empty when the archive is not connected).
    virtual void LoadArchiveGrid() = 0;
    virtual const HeadlineGridModel &headlineGrid() const = 0;
    virtual const ArchiveGridModel &archiveGrid() const = 0;
    // Opens the link as the headline list does (article text or whole page).
    virtual void openLink(const QString &link) = 0;
    virtual bool isOnline() const = 0;
};

} // namespace kivo

// Finds headlines by words in the current list and in the archive.
class TfrmNewsSearch : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 510;   // outer size before the first search
    static constexpr int DesignedHeight = 91;
    static constexpr int ResultRowHeight = 16;
    static constexpr int EmptyHeight = 93;  // outer height right after a search starts
    static constexpr int HeightPerHit = 17;
    static constexpr int GrowLimit = 600;   // the window grows while lower than this

    explicit TfrmNewsSearch(kivo::SearchHost &host, QWidget *parent = nullptr);
    ~TfrmNewsSearch() override;

    // Shown from the main window's search button: keeps earlier hits and height.
    void showFromMain();

    void bSuchenClick();
    void BtnClipClick();
    // A press on the result grid; a left press has selected its row already.
    void resultGridMouseDown();
    void FormCanResize(int newOuterWidth);

    kivo::SearchResultModel &results() const { return *m_results; }
    // The selected hit, or -1.
    int selectedHit() const;

    QWidget *psearch = nullptr;
    QWidget *pSearchBox = nullptr;
    QLineEdit *eSearch = nullptr;
    kivo::GlyphButton *BtnClip = nullptr;
    QWidget *Panel1 = nullptr;
    kivo::GlyphButton *bSuchen = nullptr;
    QTableView *resultGrid = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setOuterHeight(int height);

    kivo::SearchHost &m_host;
    kivo::SearchResultModel *m_results = nullptr;
    bool m_shownOnce = false;
    bool m_fittingFrame = false;
};
