#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTableView;

namespace kivo {

class ArchiveGridModel;
class GlyphButton;
class HeadlineGridModel;
class HeadlineSearch;
class SearchResultModel;

// Finds headlines by words in the current list and in the archive.
class TfrmNewsSearch : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DesignedWidth = 510; // outer size before the first search
    static constexpr int DesignedHeight = 91;
    static constexpr int ResultRowHeight = 16;
    static constexpr int EmptyHeight = 93; // outer height right after a search starts
    static constexpr int HeightPerHit = 17;
    static constexpr int GrowLimit = 600; // the window grows while lower than this

    // `mainCaption` is the main window's title; the headline list and the
    // archive grid are the main window's, read at every search.
    TfrmNewsSearch(const QString &mainCaption, const HeadlineGridModel &headlines, ArchiveGridModel &archive,
                   QWidget *parent = nullptr);
    ~TfrmNewsSearch() override;

    // Shown from the main window's search button: keeps earlier hits and height.
    void showFromMain();

    // Searches both lists for the words in the search box: the headline list
    // at once, the archive on a worker, its hits following as they are found.
    // A new search cancels the one before.
    void bSuchenClick();
    bool isSearching() const;
    // Copies the chosen hit's title and link to the clipboard.
    void BtnClipClick();
    // A press on the hit table; a left press has selected its row already.
    void resultGridMouseDown();
    void FormCanResize(int newOuterWidth);

    SearchResultModel &results() const { return *m_results; }
    // The selected hit, or -1.
    int selectedHit() const;

    // Reloads the archive grid (or empties it when the archive is not
    // connected); called before every search, which then asks the grid
    // whether the archive is connected.
    void setArchiveReload(std::function<void()> reload) { m_reloadArchive = std::move(reload); }

signals:
    // The last hit is in and the caption tells their number.
    void searchFinished();
    // A hit was chosen to be opened as the headline list opens its links.
    void linkChosen(const QString &link);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setOuterHeight(int height);
    void archiveHitsFound(const QList<qint64> &ids, bool last);
    void growForHits();
    void finishSearch();
    // The hit's texts, read now if they are still on their way.
    bool readHit(int hit);

    std::function<void()> m_reloadArchive;
    QString m_mainCaption;
    const HeadlineGridModel &m_headlines;
    ArchiveGridModel &m_archive;
    HeadlineSearch *m_search = nullptr;
    QString m_searchedText;

    // The search bar: the search box with the words and the copy button,
    // and on its right the panel with the search button.
    QWidget *m_searchBar = nullptr;
    QWidget *m_searchBox = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    GlyphButton *m_copyButton = nullptr;
    QWidget *m_searchButtonPanel = nullptr;
    GlyphButton *m_searchButton = nullptr;
    QTableView *m_hitTable = nullptr;

    SearchResultModel *m_results = nullptr;
    bool m_shownOnce = false;
    bool m_fittingFrame = false;
};

} // namespace kivo
