#include "headlinegrid.h"

namespace kivo {

HeadlineGridModel::HeadlineGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString HeadlineGridModel::cell(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QString();
}

QString HeadlineGridModel::linkForRow(int row) const
{
    const int entry = row - 1;
    return entry >= 0 && entry < m_links.size() ? m_links.at(entry) : QString();
}

void HeadlineGridModel::setContent(const QStringList &rows, const QStringList &links, int fixedRows)
{
    beginResetModel();
    m_rows = rows.isEmpty() ? QStringList{QString()} : rows;
    m_links = links;
    const bool fixedChanged = m_fixedRows != fixedRows;
    m_fixedRows = fixedRows;
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, 0);
    if (fixedChanged)
        emit fixedRowsChanged(m_fixedRows);
}

void HeadlineGridModel::setRows(const QStringList &rows, int fixedRows)
{
    setContent(rows, m_links, fixedRows);
}

QModelIndex HeadlineGridModel::indexForGridRow(int row) const
{
    return row >= 1 && row < m_rows.size() ? index(row - 1, 0) : QModelIndex();
}

int HeadlineGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size()) - 1;
}

int HeadlineGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant HeadlineGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return QVariant();
    const int row = gridRow(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cell(row);
    case LinkRole:
        return linkForRow(row);
    default:
        return QVariant();
    }
}

QVariant HeadlineGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section != 0)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_rows.first();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags HeadlineGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kivo
