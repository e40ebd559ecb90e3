#pragma once

#include "archiverowpages.h"
#include "archive/archivestore.h"

#include <QAbstractTableModel>
#include <QChar>
#include <QList>
#include <QString>

namespace kivo {

class ArchiveFetcher;

// The archive grid: grid row 0 is the header with the six column titles,
// grid rows 1.. are the archive rows, newest first. As a Qt model it shows
// grid rows 1.. as rows 0..; row 0 of the grid is the horizontal header.
//
// The grid holds only the ids of its rows, read on a worker; the texts of a
// row are read when it comes into view (a page of rows at a time) and kept
// in the fetcher's cache. Until they are there, its cells are empty.
class ArchiveGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColDatum = 0, ColMeldung, ColGelesen, ColLink, ColTyp, ColNewsId };
    static constexpr int ColumnCount = 6;
    explicit ArchiveGridModel(ArchiveFetcher &fetcher, QObject *parent = nullptr);
    ~ArchiveGridModel() override;

    ArchiveFetcher &fetcher() const { return m_fetcher; }

    int RowCount() const; // header row + archive rows
    QString cell(int column, int gridRow) const; // "" out of range or not read yet
    QString title(int gridRow) const;
    QString link(int gridRow) const;
    QChar typeLetter(int gridRow) const; // the first letter of TYP; QChar() without one
    bool isRead(int gridRow) const; // read cell is exactly "1"
    qint64 newsId(int gridRow) const; // known as soon as the row is listed
    // The grid row of the row with this id, looked for from `near` on; 0 when
    // it is not listed.
    int gridRowOf(qint64 id, int near = 1) const { return m_rows.indexOf(id, near - 1) + 1; }
    // Whether the row's texts are here.
    bool hasRow(int gridRow) const;
    // Reads the row's texts now (a single lookup by its id), when they are
    // not here yet; false when they cannot be had.
    bool readNow(int gridRow);
    void setRead(int gridRow); // read cell becomes "1", view updated
    void clear(); // only the header row is left

    // Reads the archive again, on a worker. An empty grid shows the first
    // rows as soon as they are read (one model reset), the rest follow as
    // inserted rows. A grid that lists rows keeps them until the new order is
    // read whole and then takes it in one model reset, so that a view can
    // keep its place. loaded() ends it; an error keeps the rows read so far.
    void load(const ArchiveSettings &settings);
    bool isLoading() const { return m_loadTicket != 0; }
    // Whether the grid shows an archive: loaded (or loading) since the last clear().
    bool isConnected() const { return m_connected; }
    const ArchiveSettings &settings() const { return m_settings; }

    static int gridRow(const QModelIndex &index) { return index.isValid() ? index.row() + 1 : 0; }
    QModelIndex indexForGridRow(int gridRow) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How a stored DATUM shows: an ISO date in the user's short format, any
    // other text as it is.
    static QString dateText(const QString &stored);

signals:
    // The whole order has been read; the error text when reading stopped early.
    void loaded(const QString &error);
    // A load began or ended (or was given up by clear()).
    void loadingChanged(bool loading);

private:
    const ArchiveRow *rowFor(int gridRow) const { return m_rows.row(gridRow - 1); }
    void orderRead(quint64 ticket, const QList<qint64> &ids, bool last, const QString &error);
    void rowsArrived();

    ArchiveFetcher &m_fetcher;
    ArchiveSettings m_settings;
    ArchiveRowPages m_rows; // grid row r is m_rows' row r - 1
    quint64 m_loadTicket = 0;
    bool m_firstChunk = false;
    bool m_replaceWhole = false; // the rows listed stay until the new order is read
    QList<qint64> m_incoming; // the new order so far, while they stay
    bool m_connected = false;
};

} // namespace kivo
