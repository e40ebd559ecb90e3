#pragma once

#include "archiverowpages.h"
#include "archive/archivestore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <vector>

namespace kivo {

class ArchiveFetcher;

// The search window's grid: column 0 the title, column 1 the link, one row per
// hit; first the headline list's hits, then the archive's. With no hit it
// shows one empty row below the header.
//
// Archive hits can run into the millions: only their ids are kept, and their
// texts are read as they come into view, as the archive grid reads its rows.
class SearchResultModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColTitle = 0, ColLink, ColumnCount };
    explicit SearchResultModel(ArchiveFetcher &fetcher, QObject *parent = nullptr);

    void clear();
    // The headline list's hits, in list order; clears every hit before.
    void setHeadlineHits(std::vector<std::pair<QString, QString>> hits);
    // Archive hits (ids) found in `settings`' archive, appended in order.
    void appendArchiveHits(const ArchiveSettings &settings, const QList<qint64> &ids);

    int hitCount() const { return int(m_headlines.size()) + m_archive.size(); }
    bool isHit(int row) const { return row >= 0 && row < hitCount(); }
    bool isArchiveHit(int row) const { return isHit(row) && row >= int(m_headlines.size()); }
    // "" out of range, and for an archive hit whose texts are not here yet.
    QString title(int row) const;
    QString link(int row) const;
    // Whether the hit's texts are here.
    bool hasTexts(int row) const;
    // Reads an archive hit's texts now (one lookup by its id), when they are not here.
    bool readNow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const ArchiveRow *archiveRow(int row) const { return m_archive.row(row - int(m_headlines.size())); }
    void rowsArrived();

    ArchiveFetcher &m_fetcher;
    std::vector<std::pair<QString, QString>> m_headlines;
    ArchiveRowPages m_archive;
};

} // namespace kivo
