/*
 * Serves a headline list to Qt views as a flat one-column table whose rows are counted by the
 * titles alone. setContent() is the one place that changes the stored lists, and setHeader() goes
 * through it too, so either call is one model reset. data() reads through title(), link() and
 * source(), which check the row against their own list, because the lists may differ in length.
 */
#include "headlinegrid.h"

namespace kivo {

HeadlineGridModel::HeadlineGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString HeadlineGridModel::title(int row) const
{
    return row >= 0 && row < m_titles.size() ? m_titles.at(row) : QString();
}

QString HeadlineGridModel::link(int row) const
{
    return row >= 0 && row < m_links.size() ? m_links.at(row) : QString();
}

std::optional<NewsSource> HeadlineGridModel::source(int row) const
{
    if (row < 0 || row >= m_sources.size())
        return std::nullopt;
    return m_sources.at(row);
}

void HeadlineGridModel::setContent(const QString &header, const QStringList &titles, const QStringList &links,
                                   bool headerFixed, const QList<NewsSource> &sources)
{
    beginResetModel();
    m_header = header;
    m_titles = titles;
    m_links = links;
    m_sources = sources;
    const bool fixedChanged = m_headerFixed != headerFixed;
    m_headerFixed = headerFixed;
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, 0);
    // Sent after the reset has ended, so a receiver that reads the model back sees the new
    // content. An unchanged flag sends nothing.
    if (fixedChanged)
        emit headerFixedChanged(m_headerFixed);
}

void HeadlineGridModel::setHeader(const QString &header, bool headerFixed)
{
    // With no titles rowCount() becomes 0, while link(row) and source(row) still answer for the
    // kept entries.
    setContent(header, QStringList(), m_links, headerFixed, m_sources);
}

int HeadlineGridModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : int(m_titles.size());
}

int HeadlineGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant HeadlineGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return title(index.row());
    case LinkRole:
        return link(index.row());
    case SourceRole:
        // A row without a known source gives an invalid QVariant, not a number that could pass for
        // a source.
        if (const std::optional<NewsSource> from = source(index.row()))
            return int(*from);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant HeadlineGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section != 0)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_header;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags HeadlineGridModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kivo
