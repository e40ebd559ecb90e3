/*
 * Shows the archive model as a grid and turns a press or Enter on a row into an opened link. The
 * base view emits openRequested; the handler here checks the row, stores its read mark and hands
 * the link on by signal. The model counts grid rows from the header (row 0), while Qt's indexes
 * start at the first data row, so the code adds or subtracts 1 wherever it crosses over. A model
 * reset runs through rememberPlace and restorePlace, which share m_place and find rows again by
 * id.
 */
#include "archiveview.h"

#include "feeds/headline.h"
#include "kit/wincolor.h"
#include "models/archivegrid.h"
#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include <utility>

namespace kivo {

namespace {
const QColor FixedRowColour = WinColors::fromBgr(11837086);
}

ArchiveView::ArchiveView(Ticker &ticker, ArchiveGridModel &model, QWidget *parent)
    : HeadlineView(parent)
    , m_ticker(ticker)
    , m_model(&model)
{
    setObjectName(QStringLiteral("archiveGrid"));
    setAccessibleName(QStringLiteral("Lokales Newsarchiv"));
    setPressSelectsWithAnyButton(true);
    setModel(m_model);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setMinimumSectionSize(1);
    const int widths[ArchiveGridModel::ColumnCount] = {65, 600, 1, 1, 1, 1};
    for (int c = 0; c < ArchiveGridModel::ColumnCount; ++c)
        setColumnWidth(c, widths[c]);
    // The colour is asked for by grid row at each paint and not stored, so a new read mark or a
    // changed colour setting shows at the next repaint.
    setItemDelegate(new RowColourDelegate(
        [this](const QModelIndex &index) { return dbGridCellColour(ArchiveGridModel::gridRow(index)); }, this));
    setHeaderFixed(true, FixedRowColour);
    connect(this, &HeadlineView::openRequested, this, &ArchiveView::dbGridMouseDown);
    // After the view's own handling of the reset, which forgets the current row.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &ArchiveView::rememberPlace);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ArchiveView::restorePlace);
}

// Runs while the old rows are still in the model; once the reset is done, their ids could no
// longer be looked up.
void ArchiveView::rememberPlace()
{
    m_place = Place();
    const int top = rowAt(0);
    if (top >= 0) {
        m_place.topRow = top;
        m_place.topId = m_model->newsId(top + 1);
    }
    m_place.scrollValue = verticalScrollBar()->value();
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        m_place.currentRow = current.row();
        m_place.currentColumn = current.column();
        m_place.currentId = m_model->newsId(current.row() + 1);
        // A row can be current without being selected; restorePlace must not select such a row.
        m_place.chosen = chosenRow() == current.row();
    }
}

void ArchiveView::restorePlace()
{
    // Takes the place and empties m_place, so a remembered place is used for one reset only.
    const Place place = std::exchange(m_place, Place());
    if (m_model->rowCount() == 0)
        return;
    if (place.currentId > 0) {
        const int row = m_model->gridRowOf(place.currentId, place.currentRow + 1) - 1;
        if (row >= 0) {
            const QModelIndex index = m_model->index(row, place.currentColumn);
            // Only the current row: setCurrentIndex() would scroll to it.
            selectionModel()->setCurrentIndex(index, place.chosen ? QItemSelectionModel::ClearAndSelect
                                                                        | QItemSelectionModel::Rows
                                                                  : QItemSelectionModel::NoUpdate);
        }
    }
    // The scroll bar takes the new number of rows now, not at the next layout.
    updateGeometries();
    // Shifts the old scroll value by as many rows as the top row has moved. With value 100 and the
    // top row going from 40 to 43, scrolling by item gives 103; scrolling by pixel with 16-pixel
    // rows gives 148.
    int value = place.scrollValue;
    if (place.topId > 0) {
        const int top = m_model->gridRowOf(place.topId, place.topRow + 1) - 1;
        if (top >= 0) {
            const int step = verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : rowHeight(top);
            value += (top - place.topRow) * step;
        }
    }
    verticalScrollBar()->setValue(value);
}

void ArchiveView::LoadArchiveGrid()
{
    if (!m_ticker.DbConnected())
        m_model->clear();
    else
        m_model->load(m_ticker.archiveSettings()); // an error keeps the rows read so far
}

// The read colour wins over the source colour. An invalid colour makes the delegate paint the cell
// in the palette's own colours.
QColor ArchiveView::dbGridCellColour(int gridRow) const
{
    if (gridRow <= 0)
        return QColor();
    const TickerSettings &settings = m_ticker.settings();
    if (m_model->isRead(gridRow))
        return WinColors::toQColor(settings.readColour);
    NewsSource source;
    if (!sourceForTypeLetter(m_model->typeLetter(gridRow), &source))
        return QColor();
    return WinColors::toQColor(settings.sourceColour[source]);
}

void ArchiveView::dbGridMouseDown()
{
    if (!OnlineCheck::IsOnline() || m_model->RowCount() <= 1)
        return;
    const int row = chosenRow() + 1; // grid rows count the header
    if (row <= 0)
        return;
    // A row just scrolled into view may still be on its way.
    if (!m_model->readNow(row))
        return;
    const QString link = m_model->link(row);
    // A row that cannot be opened has not been read.
    if (!webAddressForLink(link).isValid()) {
        emit unopenable(link);
        return;
    }
    if (!m_model->isRead(row)) {
        // The archive is marked first and the grid only after that succeeded, so the grid shows no
        // mark that was not stored. On failure the link is not handed on either.
        QString error;
        if (!m_ticker.archive().markRead(m_model->newsId(row), &error)) {
            emit failed(error);
            return;
        }
        m_model->setRead(row);
    }
    emit linkChosen(link);
}

// Leaves both strings untouched when it returns false. Unlike opening, it needs no network and
// sets no read mark.
bool ArchiveView::currentHeadline(QString *title, QString *link) const
{
    const int row = chosenRow() + 1;
    if (row <= 0 || !m_model->readNow(row))
        return false;
    *title = m_model->title(row);
    *link = m_model->link(row);
    return true;
}

} // namespace kivo
