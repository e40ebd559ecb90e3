#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace kivo {

// The hits of one search: first the headline list's, then the archive's, each
// kept as its own copy of title and link. Archive hits can run into the
// millions, so they lie back to back as UTF-8 in one buffer.
class SearchHits
{
public:
    // Forgets every hit but keeps the memory for the next search.
    void clear();
    void reserveArchive(qsizetype hits);
    void addHeadline(const QString &title, const QString &link);
    void addArchive(QStringView title, QStringView link);
    // Gives back memory held far beyond the hits (after a much larger search).
    void trim();

    qsizetype size() const { return qsizetype(m_headlines.size() + m_archive.size()); }
    bool isEmpty() const { return size() == 0; }
    qsizetype headlineCount() const { return qsizetype(m_headlines.size()); }
    // Out of range: "".
    QString title(qsizetype hit) const;
    QString link(qsizetype hit) const;

private:
    struct Headline
    {
        QString title;
        QString link;
    };
    struct ArchiveHit
    {
        qsizetype offset;  // of the title in m_arena; the link follows it
        int titleBytes;
        int linkBytes;
    };
    void appendUtf8(QStringView text);

    std::vector<Headline> m_headlines;
    std::vector<ArchiveHit> m_archive;
    QByteArray m_arena;
};

// The search window's grid: column 0 the title, column 1 the link, one row per
// hit. With no hit it shows one empty row below the header.
class SearchResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColTitle = 0, ColLink, ColumnCount };

    explicit SearchResultModel(QObject *parent = nullptr);

    void clear();
    void setHits(SearchHits hits);
    // Empties the grid and hands over the hits, so that the next search can
    // reuse their memory.
    SearchHits takeHits();

    int hitCount() const { return int(m_hits.size()); }
    bool isHit(int row) const { return row >= 0 && row < m_hits.size(); }
    QString title(int row) const { return m_hits.title(row); }
    QString link(int row) const { return m_hits.link(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    SearchHits m_hits;
};

} // namespace kivo
