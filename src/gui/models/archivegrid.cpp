/*
 * Serves the archive as a table of ids whose texts are filled in on demand. load() asks the
 * fetcher for the order, orderRead() takes the ids in chunks into m_rows, and a cell whose texts
 * are not cached stays empty while m_rows requests its page. When pages come, rowsArrived() has
 * the views ask again. m_loadTicket ties chunks to the current load, so those of a load given up
 * or replaced are dropped. Grid rows count from 1 below the header, model rows and m_rows from 0,
 * hence the steps by one.
 */
#include "archivegrid.h"

#include "archive/archivefetcher.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <utility>

namespace kivo {

namespace {

const QString &headerText(int column)
{
    // In the order of enum Column; callers check the range before they index it.
    static const QString texts[ArchiveGridModel::ColumnCount] = {
        QStringLiteral("Datum"), QStringLiteral("News Meldung"), QStringLiteral("Gelesen"),
        QStringLiteral("Link"),  QStringLiteral("Typ"),          QStringLiteral("NewsID"),
    };
    return texts[column];
}

// "YYYY-MM-DD" as a date; invalid for anything else.
QDate isoDate(const QString &text)
{
    // The length is checked first, since the fixed positions below are read without another check.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    int value[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8};
    const int to[3] = {4, 7, 10};
    // "2024-03-05" gives 2024, 3 and 5. A day the calendar lacks, such as 2024-02-30, passes this
    // loop, but QDate makes it invalid and dateText() then shows the stored text.
    for (int part = 0; part < 3; ++part) {
        for (int i = from[part]; i < to[part]; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            value[part] = value[part] * 10 + (c - u'0');
        }
    }
    return QDate(value[0], value[1], value[2]);
}

} // namespace

ArchiveGridModel::ArchiveGridModel(ArchiveFetcher &fetcher, QObject *parent)
    : QAbstractTableModel(parent)
    , m_fetcher(fetcher)
    , m_rows(fetcher)
{
    connect(&m_fetcher, &ArchiveFetcher::orderRead, this, &ArchiveGridModel::orderRead);
    connect(&m_fetcher, &ArchiveFetcher::rowsArrived, this, &ArchiveGridModel::rowsArrived);
}

ArchiveGridModel::~ArchiveGridModel() = default;

QString ArchiveGridModel::dateText(const QString &stored)
{
    // Rows come by date, so the date formatted last mostly serves the next.
    static thread_local QString lastStored, lastShown;
    if (stored == lastStored && !stored.isEmpty())
        return lastShown;
    const QDate date = isoDate(stored);
    lastStored = stored;
    lastShown = date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : stored;
    return lastShown;
}

int ArchiveGridModel::RowCount() const
{
    return m_rows.size() + 1;
}

QString ArchiveGridModel::cell(int column, int gridRow) const
{
    if (column < 0 || column >= ColumnCount)
        return QString();
    if (gridRow == 0)
        return headerText(column);
    // Null for a row out of range or not read yet; in the second case the call also gets its page
    // requested, so painting a cell is what brings its texts.
    const ArchiveRow *row = rowFor(gridRow);
    if (!row)
        return QString();
    switch (Column(column)) {
    case ColDatum:
        return dateText(row->DATUM);
    case ColMeldung:
        return row->MELDUNG;
    case ColGelesen:
        return row->GELESEN;
    case ColLink:
        return row->LINK;
    case ColTyp:
        return row->TYP;
    case ColNewsId:
        return row->NEWSID;
    }
    return QString();
}

QString ArchiveGridModel::title(int gridRow) const
{
    return gridRow >= 1 ? cell(ColMeldung, gridRow) : QString();
}

QString ArchiveGridModel::link(int gridRow) const
{
    return gridRow >= 1 ? cell(ColLink, gridRow) : QString();
}

QChar ArchiveGridModel::typeLetter(int gridRow) const
{
    const ArchiveRow *row = rowFor(gridRow);
    return row && !row->TYP.isEmpty() ? row->TYP.front() : QChar();
}

// Also false while the row's texts are not here, so false alone does not mean unread.
bool ArchiveGridModel::isRead(int gridRow) const
{
    const ArchiveRow *row = rowFor(gridRow);
    return row && row->GELESEN == QLatin1String("1");
}

qint64 ArchiveGridModel::newsId(int gridRow) const
{
    // The id comes from the list itself, so this neither needs the texts nor requests them.
    return gridRow >= 1 && gridRow <= m_rows.size() ? m_rows.id(gridRow - 1) : 0;
}

bool ArchiveGridModel::hasRow(int gridRow) const
{
    return m_rows.has(gridRow - 1);
}

bool ArchiveGridModel::readNow(int gridRow)
{
    // Taken before the read, so that views are told only when the row's texts were missing.
    const bool had = hasRow(gridRow);
    if (!m_rows.readNow(gridRow - 1))
        return false;
    if (!had)
        emit dataChanged(index(gridRow - 1, 0), index(gridRow - 1, ColumnCount - 1));
    return true;
}

void ArchiveGridModel::setRead(int gridRow)
{
    // hasRow() goes first because it requests nothing; a row without texts is left unmarked.
    if (!hasRow(gridRow) || isRead(gridRow))
        return;
    m_fetcher.markRead(m_rows.id(gridRow - 1));
    emit dataChanged(index(gridRow - 1, 0), index(gridRow - 1, ColumnCount - 1));
}

void ArchiveGridModel::clear()
{
    // With the ticket at 0, orderRead() ignores chunks of the cancelled load that still arrive.
    if (m_loadTicket) {
        m_fetcher.cancelOrder();
        m_loadTicket = 0;
        emit loadingChanged(false);
    }
    m_connected = false;
    m_replaceWhole = false;
    m_incoming.clear();
    beginResetModel();
    m_rows.reset(m_settings);
    endResetModel();
}

void ArchiveGridModel::load(const ArchiveSettings &settings)
{
    m_settings = settings;
    m_connected = true;
    m_firstChunk = true;
    // Also true when this load replaces one that has already shown its first rows.
    m_replaceWhole = m_rows.size() > 0;
    m_incoming.clear();
    // A load started during another takes over its ticket, and loadingChanged(true) is not sent a
    // second time.
    const bool was = isLoading();
    m_loadTicket = m_fetcher.readOrder(settings);
    if (!was)
        emit loadingChanged(true);
}

void ArchiveGridModel::orderRead(quint64 ticket, const QList<qint64> &ids, bool last, const QString &error)
{
    if (ticket != m_loadTicket)
        return;
    if (m_replaceWhole) {
        m_incoming.append(ids);
        if (!last)
            return;
        m_replaceWhole = false;
        m_firstChunk = false;
        beginResetModel();
        // Done inside the reset, so that the cached texts and the ids change together for the
        // views.
        m_fetcher.forget();
        // The exchange leaves m_incoming empty, so the ids are not kept twice.
        m_rows.reset(m_settings, std::exchange(m_incoming, {}));
        endResetModel();
    } else if (m_firstChunk) {
        // The rows of the last load give way to the first ones of this.
        m_firstChunk = false;
        beginResetModel();
        m_fetcher.forget();
        m_rows.reset(m_settings, ids);
        endResetModel();
    } else if (!ids.isEmpty()) {
        // The last row is inclusive: 500 rows and 200 new ids give 500 to 699. An empty chunk
        // would put the last row before the first, hence the check above.
        beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + int(ids.size()) - 1);
        m_rows.append(ids);
        endInsertRows();
    }
    if (last) {
        // Cleared before the signals, so that isLoading() is already false in their slots.
        m_loadTicket = 0;
        emit loadingChanged(false);
        emit loaded(error);
    }
}

void ArchiveGridModel::rowsArrived()
{
    int first = 0;
    int last = 0;
    if (m_rows.arrived(&first, &last))
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

QModelIndex ArchiveGridModel::indexForGridRow(int gridRow) const
{
    return gridRow >= 1 && gridRow <= m_rows.size() ? index(gridRow - 1, 0) : QModelIndex();
}

int ArchiveGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int ArchiveGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return cell(index.column(), index.row() + 1);
}

QVariant ArchiveGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headerText(section);
    // For the vertical header Qt's default numbers rows from 1, which matches the grid row.
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kivo
