#include "searchresults.h"

#include <QStringEncoder>

#include <algorithm>

namespace kivo {

void SearchHits::clear()
{
    m_headlines.clear();
    m_archive.clear();
    m_arena.resize(0);
}

void SearchHits::reserveArchive(qsizetype hits)
{
    m_archive.reserve(size_t(hits));
}

void SearchHits::addHeadline(const QString &title, const QString &link)
{
    m_headlines.push_back({title, link});
}

void SearchHits::appendUtf8(QStringView text)
{
    const qsizetype start = m_arena.size();
    // Room for the worst case (3 bytes a unit), grown by doubling; untouched room costs no memory.
    const qsizetype needed = start + text.size() * 3;
    if (needed > m_arena.capacity())
        m_arena.reserve(std::max(needed, m_arena.capacity() * 2));
    m_arena.resize(needed);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *end = encoder.appendToBuffer(m_arena.data() + start, text);
    m_arena.resize(end - m_arena.constData());
}

void SearchHits::addArchive(QStringView title, QStringView link)
{
    ArchiveHit hit;
    hit.offset = m_arena.size();
    appendUtf8(title);
    hit.titleBytes = int(m_arena.size() - hit.offset);
    appendUtf8(link);
    hit.linkBytes = int(m_arena.size() - hit.offset - hit.titleBytes);
    m_archive.push_back(hit);
}

void SearchHits::trim()
{
    constexpr qsizetype Slack = 16 << 20;
    if (m_arena.capacity() > 2 * m_arena.size() + Slack)
        m_arena.squeeze();
    if (m_archive.capacity() * sizeof(ArchiveHit) > 2 * m_archive.size() * sizeof(ArchiveHit) + Slack)
        m_archive.shrink_to_fit();
}

QString SearchHits::title(qsizetype hit) const
{
    if (hit < 0 || hit >= size())
        return QString();
    if (hit < headlineCount())
        return m_headlines[size_t(hit)].title;
    const ArchiveHit &a = m_archive[size_t(hit - headlineCount())];
    return QString::fromUtf8(m_arena.constData() + a.offset, a.titleBytes);
}

QString SearchHits::link(qsizetype hit) const
{
    if (hit < 0 || hit >= size())
        return QString();
    if (hit < headlineCount())
        return m_headlines[size_t(hit)].link;
    const ArchiveHit &a = m_archive[size_t(hit - headlineCount())];
    return QString::fromUtf8(m_arena.constData() + a.offset + a.titleBytes, a.linkBytes);
}

SearchResultModel::SearchResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void SearchResultModel::clear()
{
    setHits(SearchHits());
}

void SearchResultModel::setHits(SearchHits hits)
{
    beginResetModel();
    m_hits = std::move(hits);
    endResetModel();
}

SearchHits SearchResultModel::takeHits()
{
    beginResetModel();
    SearchHits hits = std::move(m_hits);
    m_hits = SearchHits();
    endResetModel();
    return hits;
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return std::max(1, hitCount());
}

int SearchResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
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
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return section == ColTitle ? QStringLiteral(" Suchergebnisse:") : QString();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags SearchResultModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace kivo
