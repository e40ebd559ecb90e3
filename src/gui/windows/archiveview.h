#pragma once

#include "windows/headlineview.h"

namespace kivo {

class ArchiveGridModel;
class Ticker;

// The archive grid: every archived headline, newest first, coloured by its
// source or as read. Opening a row marks it read in the archive.
class ArchiveView : public HeadlineView
{
    Q_OBJECT
public:
    // The model is the program's, reading through the ticker's archive reader.
    ArchiveView(Ticker &ticker, ArchiveGridModel &model, QWidget *parent = nullptr);

    ArchiveGridModel &model() const { return *m_model; }
    // Reads the archive into the grid on a worker (into an empty grid the
    // first rows show at once; a grid that lists rows keeps them, and its
    // place, until the new order is read); empties it while the archive is
    // closed.
    void LoadArchiveGrid();
    // The fill colour of grid row r (r >= 1); invalid for the header and unknown sources.
    QColor dbGridCellColour(int gridRow) const;
    // Opens the current row: a web address is marked read and handed on
    // through linkChosen; anything else is reported through unopenable.
    void dbGridMouseDown();
    // The title and link of the current row; false without one.
    bool currentHeadline(QString *title, QString *link) const;

signals:
    void linkChosen(const QString &link);
    void unopenable(const QString &link);
    // The read mark could not be stored (a German message).
    void failed(const QString &message);

private:
    // A reload keeps the grid's place: the row at the top and the current
    // row, by their ids, where they are still listed.
    void rememberPlace();
    void restorePlace();
    struct Place
    {
        qint64 topId = 0;
        int topRow = -1;
        int scrollValue = 0;
        qint64 currentId = 0;
        int currentRow = -1;
        int currentColumn = 0;
        bool chosen = false;
    };
    Place m_place;

    Ticker &m_ticker;
    ArchiveGridModel *m_model = nullptr;
};

} // namespace kivo
