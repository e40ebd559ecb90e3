#pragma once

#include "archivegrid.h"

#include <QHash>
#include <QString>

#include <sys/mman.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace kivo {

// The rows of the grid. Titles and links lie as UTF-8 in large blocks, every
// row has one small record; the few cells that fit no record are kept as text.
struct ArchiveGridRows
{
    // Anonymous memory in whole 2 MiB pages, offered to the kernel for
    // transparent huge pages: a load of a million rows touches some 150 MB
    // at once, and with 4 KiB pages each of them costs a page fault.
    class Pages
    {
    public:
        static constexpr size_t Size = size_t(1) << 21;

        explicit Pages(size_t size); // a multiple of Size
        ~Pages()
        {
            if (m_data)
                munmap(m_data, m_size);
        }
        Pages(Pages &&other) noexcept
            : m_data(std::exchange(other.m_data, nullptr))
            , m_size(std::exchange(other.m_size, 0))
        {
        }
        Pages &operator=(Pages &&other) noexcept
        {
            std::swap(m_data, other.m_data);
            std::swap(m_size, other.m_size);
            return *this;
        }
        Pages(const Pages &) = delete;
        Pages &operator=(const Pages &) = delete;

        char *data() const { return m_data; }
        size_t size() const { return m_size; }

    private:
        char *m_data = nullptr;
        size_t m_size = 0;
    };

    // Append-only bytes in blocks of Pages::Size (a longer text gets a block
    // of its own); an address names a byte across all blocks. Texts appended
    // one after another lie side by side unless a new block begins, and a
    // later text never lies at a lower address. A reload refills the blocks
    // it has.
    class Arena
    {
    public:
        static constexpr int Shift = 21;
        static_assert(quint64(1) << Shift == Pages::Size);

        quint64 append(const char *data, qsizetype size);
        const char *at(quint64 address) const
        {
            return m_slots[size_t(address >> Shift)] + (address & (Pages::Size - 1));
        }
        void rewind(); // empty, keeping the blocks
        void trim();   // frees the blocks the last fill left unused at the end
        void release();
        qint64 bytesHeld() const;

        struct Block
        {
            Pages pages;
            quint64 start = 0;
            quint64 used = 0;
        };
        const std::vector<Block> &blocks() const { return m_blocks; }

    private:
        std::vector<Block> m_blocks;
        std::vector<const char *> m_slots; // one per Pages::Size; a long block spans several
        size_t m_current = 0;              // the block being filled
    };

    enum Flag : quint8 {
        HasDate = 1,     // day holds DATUM
        DatumText = 2,   // DATUM kept as stored in texts
        GelesenText = 4, // GELESEN kept as stored in texts
        TypText = 8,     // TYP kept as stored in texts
    };
    enum Read : quint8 { ReadNo = 0, ReadYes = 1, ReadEmpty = 2 };

    struct Record
    {
        quint64 title; // arena addresses
        quint64 link;
        quint32 titleSize;
        quint32 linkSize;
        qint32 newsId;
        qint32 day;    // Julian day of DATUM when HasDate
        char16_t type; // TYP when it is one UTF-16 unit, else 0
        quint8 read;   // Read
        quint8 flags;  // Flag
    };

    // The records in chunks of one huge page each (nothing moves while loading).
    class RecordList
    {
    public:
        static constexpr int ChunkSize = int(Pages::Size / sizeof(Record));

        int size() const { return m_size; }
        Record &operator[](int i) { return chunk(i)[i % ChunkSize]; }
        const Record &operator[](int i) const { return chunk(i)[i % ChunkSize]; }
        void append(const Record &record);
        void rewind() { m_size = 0; }
        void trim();
        void release();
        qint64 bytesHeld() const;

    private:
        Record *chunk(int i) const { return reinterpret_cast<Record *>(m_chunks[size_t(i / ChunkSize)].data()); }

        std::vector<Pages> m_chunks;
        int m_size = 0;
    };

    static quint64 textKey(int gridRow, int column)
    {
        return quint64(gridRow) * ArchiveGridModel::ColumnCount + quint64(column);
    }
    const Record *record(int gridRow) const
    {
        return gridRow >= 1 && gridRow <= records.size() ? &records[gridRow - 1] : nullptr;
    }
    QString text(int gridRow, int column) const { return texts.value(textKey(gridRow, column)); }
    void rewind();
    void trim();
    void release();

    RecordList records;
    Arena titles;
    Arena links;
    QHash<quint64, QString> texts; // by textKey
};

} // namespace kivo
