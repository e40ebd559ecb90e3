/*
 * Lists search hits in one table, headline hits first and archive hits after them. Headline hits
 * carry their texts; archive hits are held as ids in m_archive, whose row is the model row less
 * the number of headlines. setHeadlineHits() starts a new result and drops the archive hits, so it
 * has to come before appendArchiveHits(), which may be called repeatedly as ids are found.
 */
#include "searchresults.h"

#include "archive/archivefetcher.h"

#include <algorithm>

namespace kivo {

SearchResultModel::SearchResultModel(ArchiveFetcher &fetcher, QObject *parent)
    : QAbstractTableModel(parent)
    , m_fetcher(fetcher)
    , m_archive(fetcher)
{
    connect(&m_fetcher, &ArchiveFetcher::rowsArrived, this, &SearchResultModel::rowsArrived);
}

void SearchResultModel::clear()
{
    setHeadlineHits({});
}

void SearchResultModel::setHeadlineHits(std::vector<std::pair<QString, QString>> hits)
{
    beginResetModel();
    m_headlines = std::move(hits);
    // These settings only stand in until the first archive hits bring their own.
    m_archive.reset(ArchiveSettings());
    endResetModel();
}

void SearchResultModel::appendArchiveHits(const ArchiveSettings &settings, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    // Later batches keep the settings of the first, since a reset here would drop the ids already
    // listed.
    if (m_archive.size() == 0)
        m_archive.reset(settings);
    // Without hits rowCount() is still 1. Three ids take it to 3, while inserting three rows would
    // tell views 4, so this has to be a reset.
    if (hitCount() == 0) {
        // The empty row gives way.
        beginResetModel();
        m_archive.append(ids);
        endResetModel();
        return;
    }
    // With 15 hits listed, four more become rows 15 to 18.
    beginInsertRows(QModelIndex(), hitCount(), hitCount() + int(ids.size()) - 1);
    m_archive.append(ids);
    endInsertRows();
}

QString SearchResultModel::title(int row) const
{
    if (!isHit(row))
        return QString();
    if (row < int(m_headlines.size()))
        return m_headlines[size_t(row)].first;
    // Null until the row's texts are here; the cell is empty so long.
    const ArchiveRow *found = archiveRow(row);
    return found ? found->MELDUNG : QString();
}

QString SearchResultModel::link(int row) const
{
    if (!isHit(row))
        return QString();
    if (row < int(m_headlines.size()))
        return m_headlines[size_t(row)].second;
    const ArchiveRow *found = archiveRow(row);
    return found ? found->LINK : QString();
}

bool SearchResultModel::hasTexts(int row) const
{
    // A headline hit has its texts from the start; only archive hits can lack them.
    return isHit(row) && (!isArchiveHit(row) || m_archive.has(row - int(m_headlines.size())));
}

bool SearchResultModel::readNow(int row)
{
    if (!isHit(row))
        return false;
    // Returns early so that dataChanged goes out only for a row whose texts were just read.
    if (hasTexts(row))
        return true;
    if (!m_archive.readNow(row - int(m_headlines.size())))
        return false;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

void SearchResultModel::rowsArrived()
{
    // With 5 headlines, archive rows 0 to 127 are model rows 5 to 132.
    const int offset = int(m_headlines.size());
    int first = 0;
    int last = 0;
    if (m_archive.arrived(&first, &last))
        emit dataChanged(index(offset + first, 0), index(offset + last, ColumnCount - 1));
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // At least one row, which stays empty while there are no hits.
    return std::max(1, hitCount());
}

int SearchResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    // The tooltip gives the same text as the cell.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    switch (index.column()) {
    case ColTitle:
        return title(index.row());
    case ColLink:
        return link(index.row());
    default:
        return QVariant();
    }
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // No row numbers, which Qt's default would supply.
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        // The link column lies beyond the window's edge; its name is for screen readers.
        return section == ColTitle ? QStringLiteral(" Suchergebnisse:") : QStringLiteral("Link");
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags SearchResultModel::flags(const QModelIndex &index) const
{
    // The empty row can be selected too, so a selected row is not necessarily a hit.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kivo
