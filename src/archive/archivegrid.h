#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace kivo {

class ArchiveStore;

// The archive grid: grid row 0 is the header with the six column titles,
// grid rows 1.. are the archive rows, newest first. As a Qt model it shows
// grid rows 1.. as rows 0..; row 0 of the grid is the horizontal header.
//
// A million rows are held compactly: one small record per row, titles and
// links as UTF-8 in two block arenas. Texts are made only for the cells asked for.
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
    // Append-only byte storage in blocks of BlockSize (a longer text gets a
    // block of its own); an address names a byte across all blocks. Texts
    // appended one after another lie side by side unless a new block begins.
    // A reload refills the blocks it has (fresh memory costs a page fault
    // for every 4 KiB touched).
    class Arena
    {
    public:
        static constexpr int Shift = 20;
        static constexpr quint64 BlockSize = quint64(1) << Shift;

        quint64 append(const char *data, qsizetype size);
        const char *at(quint64 address) const
        {
            return m_slots[address >> Shift] + (address & (BlockSize - 1));
        }
        void rewind();  // empty, keeping the blocks
        void trim();    // frees the blocks the last fill left empty at the end
        void release(); // frees everything
        qint64 bytesHeld() const;
        // Block i: its first address and the bytes used in it.
        int blockCount() const { return int(m_blocks.size()); }
        quint64 blockStart(int block) const { return m_blocks[size_t(block)].start; }
        quint64 blockUsed(int block) const { return m_blocks[size_t(block)].used; }

    private:
        struct Block
        {
            std::unique_ptr<char[]> bytes;
            quint64 start = 0;
            quint64 size = 0;
            quint64 used = 0;
        };
        std::vector<Block> m_blocks;
        std::vector<const char *> m_slots; // one per BlockSize; a long block spans several
        size_t m_current = 0;              // the block being filled
    };

    enum Flag : quint8 {
        HasDate = 1,     // day holds DATUM
        DatumText = 2,   // DATUM kept as stored in m_texts
        GelesenText = 4, // GELESEN kept as stored in m_texts
        TypText = 8,     // TYP kept as stored in m_texts
    };
    enum Read : quint8 { ReadNo = 0, ReadYes = 1, ReadEmpty = 2 };

    struct Record
    {
        quint64 title;     // arena addresses
        quint64 link;
        quint32 titleSize;
        quint32 linkSize;
        qint32 newsId;
        qint32 day;        // Julian day of DATUM when HasDate
        char16_t type;     // TYP when it is one UTF-16 unit, else 0
        quint8 read;       // Read
        quint8 flags;      // Flag
    };

    // The records in chunks of ChunkSize (no reallocation while loading).
    class RecordList
    {
    public:
        static constexpr int Shift = 15;
        static constexpr int ChunkSize = 1 << Shift;

        int size() const { return m_size; }
        Record &operator[](int i) { return m_chunks[size_t(i >> Shift)][i & (ChunkSize - 1)]; }
        const Record &operator[](int i) const { return m_chunks[size_t(i >> Shift)][i & (ChunkSize - 1)]; }
        void append(const Record &record);
        void rewind() { m_size = 0; }
        void trim();
        void release();
        qint64 bytesHeld() const;

    private:
        std::vector<std::unique_ptr<Record[]>> m_chunks;
        int m_size = 0;
    };

    class Loader;

    const Record *record(int gridRow) const;
    QString storedText(int gridRow, int column) const;
    static quint64 textKey(int gridRow, int column) { return quint64(gridRow) * ColumnCount + quint64(column); }

    RecordList m_rows;
    Arena m_titles;
    Arena m_links;
    // The rare cells that do not fit a record (an unparsable date and such), by textKey.
    QHash<quint64, QString> m_texts;
};

} // namespace kivo
