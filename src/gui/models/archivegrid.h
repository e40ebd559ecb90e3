#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include <memory>

namespace kivo {

class ArchiveStore;
struct ArchiveGridRows;

// The archive grid: grid row 0 is the header with the six column titles,
// grid rows 1.. are the archive rows, newest first. As a Qt model it shows
// grid rows 1.. as rows 0..; row 0 of the grid is the horizontal header.
//
// A million rows are held compactly (about 160 bytes a row): one small record
// per row, titles and links as UTF-8 in large blocks. Texts are made only for
// the cells asked for.
class ArchiveGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColDatum = 0, ColMeldung, ColGelesen, ColLink, ColTyp, ColNewsId };
    static constexpr int ColumnCount = 6;

    explicit ArchiveGridModel(QObject *parent = nullptr);
    ~ArchiveGridModel() override;

    int RowCount() const;                        // header row + archive rows
    QString cell(int column, int gridRow) const; // "" out of range
    QString title(int gridRow) const;
    QString link(int gridRow) const;
    QChar typeLetter(int gridRow) const;         // the first letter of TYP; QChar() without one
    bool isRead(int gridRow) const;              // read cell is exactly "1"
    int newsId(int gridRow) const;
    void setRead(int gridRow);                   // read cell becomes "1", view updated
    void clear();                                // only the header row is left

    // Reloads every archive row from the store (replacing the content, one
    // model reset). On an error the rows read so far stay, and false is
    // returned with the error text. Does nothing but clear() when the store
    // is not open (and returns true).
    bool load(ArchiveStore &store, QString *errorText = nullptr);

    // Grid rows (>= 1), in grid order, whose title contains every term as a
    // substring after the title's ASCII letters A-Z were lowered (nothing
    // else changes: umlauts compare as typed). Terms are given in UTF-8 and
    // must already be lowered that way. No terms: every row.
    QList<int> matchingRows(const QList<QByteArray> &terms) const;

    static int gridRow(const QModelIndex &index) { return index.isValid() ? index.row() + 1 : 0; }
    QModelIndex indexForGridRow(int gridRow) const;

    // Bytes held for the rows (records, text blocks, exceptional cells).
    qint64 bytesHeld() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::unique_ptr<ArchiveGridRows> m_rows;
};

} // namespace kivo
