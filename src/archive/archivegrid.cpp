/*
 * Holds the archive as a compact in-memory table for a grid view and searches its titles. On load
 * the store pushes raw rows into a sink, which appends title and link bytes to two arenas and adds
 * one fixed-size record per row; cells that fit no record go into a hash keyed by row and column.
 * Reads go from the grid row to its record and from there to the arena or hash. Grid rows count
 * from 1, with 0 as the header, while records and model rows count from 0. The search depends on
 * titles lying in row order, so rows must be appended one after another and never moved.
 */
#include "archivegrid.h"

#include "archivestore.h"

#include <QDate>
#include <QHash>
#include <QLocale>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <numeric>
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
            // Swapping hands the old mapping to the other object, whose destructor unmaps it, so
            // neither mapping is leaked or freed twice.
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
        // The upper bits of an address choose the slot and the lower 21 the byte in it: address
        // 2097162 is slot 1, offset 10.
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
            // Address of the block's first byte, a multiple of Pages::Size; the next free address
            // is start + used.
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

    // The fields run from wide to narrow to avoid gaps: they add up to 36 bytes, which 8-byte
    // alignment rounds up to 40.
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
        // With 40-byte records this is 2097152 / 40 = 52428, leaving 32 bytes at the end of each
        // chunk unused.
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
        // There is no bounds check: i must lie in a chunk that exists, which append() ensures
        // before it writes.
        Record *chunk(int i) const { return reinterpret_cast<Record *>(m_chunks[size_t(i / ChunkSize)].data()); }

        std::vector<Pages> m_chunks;
        int m_size = 0;
    };

    // Unique as long as column stays below ColumnCount: with six columns, row 3 and column 2 give
    // 3 * 6 + 2 = 20, and row 4 starts at 24.
    static quint64 textKey(int gridRow, int column)
    {
        return quint64(gridRow) * ArchiveGridModel::ColumnCount + quint64(column);
    }
    const Record *record(int gridRow) const
    {
        // Null for the header row and for rows outside the table, so callers can pass any number
        // and test the result.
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

namespace {

using Rows = ArchiveGridRows;

const QString &headerText(int column)
{
    static const QString texts[ArchiveGridModel::ColumnCount] = {
        QStringLiteral("Datum"), QStringLiteral("News Meldung"), QStringLiteral("Gelesen"),
        QStringLiteral("Link"),  QStringLiteral("Typ"),          QStringLiteral("NewsID"),
    };
    return texts[column];
}

// "YYYY-MM-DD" as a Julian day; false for anything else.
bool parseIsoDate(QByteArrayView text, qint32 *day)
{
    // The fixed length and the digit test below shut out signs, blanks and times. "2024-02-30"
    // gets through both and fails only at QDate::isValid. On failure *day is left untouched.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int value[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8};
    const int to[3] = {4, 7, 10};
    for (int part = 0; part < 3; ++part) {
        for (int i = from[part]; i < to[part]; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9')
                return false;
            value[part] = value[part] * 10 + (c - '0');
        }
    }
    const QDate date(value[0], value[1], value[2]);
    if (!date.isValid())
        return false;
    *day = qint32(date.toJulianDay());
    return true;
}

// Copies `size` bytes with A-Z lowered; every other byte stays.
void lowerAscii(const char *from, char *to, size_t size)
{
    // Eight bytes are handled at once, each in its own lane. With the top bit masked off, the
    // largest sum is 0x7f + 0x3f = 0xbe, so no lane carries into its neighbour and the byte order
    // does not matter.
    constexpr quint64 Ones = 0x0101010101010101ULL;
    constexpr quint64 High = 0x8080808080808080ULL;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, from + i, 8);
        const quint64 low7 = word & ~High;
        const quint64 aboveZ = low7 + (0x7f - 'Z') * Ones; // high bit set where low7 > 'Z'
        const quint64 fromA = low7 + (0x80 - 'A') * Ones;  // high bit set where low7 >= 'A'
        // The two sums differ in the high bit only for A to Z. 'A' (0x41) gives 0x80 and 0x66, so
        // its bit is set; '[' (0x5b) gives 0x9a and 0x80, and the bits cancel. ~word leaves out
        // bytes from 0x80 up, so UTF-8 sequences stay intact.
        const quint64 upper = (fromA ^ aboveZ) & ~word & High;
        word |= upper >> 2;                                // 0x80 >> 2 == 0x20
        std::memcpy(to + i, &word, 8);
    }
    for (; i < size; ++i) {
        const char c = from[i];
        to[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
    }
}

// Turns the store's rows into records. They come sorted by date, so the
// date parsed last mostly serves the next row too.
class Loader final : public ArchiveStore::RowSink
{
public:
    explicit Loader(Rows &rows)
        : m_rows(rows)
    {
    }

    void row(const ArchiveStore::RawRow &raw) override
    {
        // The row number this record will have once it is appended at the end; the texts stored on
        // the way are filed under it.
        const int gridRow = m_rows.records.size() + 1;
        Rows::Record record{};
        record.title = m_rows.titles.append(raw.MELDUNG.data(), raw.MELDUNG.size());
        record.titleSize = quint32(raw.MELDUNG.size());
        record.link = m_rows.links.append(raw.LINK.data(), raw.LINK.size());
        record.linkSize = quint32(raw.LINK.size());
        record.newsId = qint32(raw.NEWSID);

        // The test for empty must come before the comparison: m_lastDate starts out empty, and a
        // first row without a date would otherwise match it and be given day 0.
        if (!raw.DATUM.isEmpty()) {
            if (m_lastDate == raw.DATUM) {
                record.day = m_lastDay;
                record.flags |= Rows::HasDate;
            } else if (parseIsoDate(raw.DATUM, &record.day)) {
                // Only a date that parsed is remembered, as a copy of its own, so m_lastDate and
                // m_lastDay belong together at all times.
                m_lastDate = raw.DATUM.toByteArray();
                m_lastDay = record.day;
                record.flags |= Rows::HasDate;
            } else {
                keep(gridRow, ArchiveGridModel::ColDatum, raw.DATUM, &record, Rows::DatumText);
            }
        }

        if (raw.GELESEN == "0")
            record.read = Rows::ReadNo;
        else if (raw.GELESEN == "1")
            record.read = Rows::ReadYes;
        else if (raw.GELESEN.isEmpty())
            record.read = Rows::ReadEmpty;
        else
            keep(gridRow, ArchiveGridModel::ColGelesen, raw.GELESEN, &record, Rows::GelesenText);

        // One ASCII byte is taken over without building a QString. A longer sequence such as "ä"
        // is decoded and still fits if it gives one UTF-16 unit; an emoji gives two and is kept as
        // text. NUL is excluded because type 0 means that no letter is stored.
        if (raw.TYP.size() == 1 && uchar(raw.TYP[0]) < 0x80 && raw.TYP[0] != 0) {
            record.type = char16_t(raw.TYP[0]);
        } else if (!raw.TYP.isEmpty()) {
            const QString typ = QString::fromUtf8(raw.TYP);
            if (typ.size() == 1 && !typ[0].isNull())
                record.type = typ[0].unicode();
            else
                keep(gridRow, ArchiveGridModel::ColTyp, raw.TYP, &record, Rows::TypText);
        }
        m_rows.records.append(record);
    }

private:
    void keep(int gridRow, int column, QByteArrayView text, Rows::Record *record, Rows::Flag flag)
    {
        m_rows.texts.insert(Rows::textKey(gridRow, column), QString::fromUtf8(text));
        record->flags |= flag;
    }

    Rows &m_rows;
    QByteArray m_lastDate;
    qint32 m_lastDay = 0;
};

} // namespace

// ---------------------------------------------------------------------------

ArchiveGridRows::Pages::Pages(size_t size)
    : m_size(size)
{
    // One page more than asked for, then cut to the alignment.
    void *const raw = mmap(nullptr, size + Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    // Example with Size 0x200000 and a request of the same size: begin 0x201000 is rounded up to
    // 0x400000, 0x1ff000 bytes are cut off in front, and the mapping's end at 0x601000 leaves a
    // tail of 0x1000.
    const std::uintptr_t aligned = (begin + Size - 1) & ~std::uintptr_t(Size - 1);
    if (aligned > begin)
        munmap(raw, aligned - begin);
    const std::uintptr_t tail = begin + size + Size - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    // m_size holds the size asked for, without the extra page, so the destructor unmaps exactly
    // what the two cuts left.
    m_data = reinterpret_cast<char *>(aligned);
    // Only a hint: without huge pages the memory works all the same.
    madvise(m_data, size, MADV_HUGEPAGE);
}

quint64 ArchiveGridRows::Arena::append(const char *data, qsizetype size)
{
    const quint64 length = quint64(std::max<qsizetype>(size, 0));
    // Bytes still free in a block. A text is never split across two blocks, so it needs this much
    // room in one piece.
    const auto room = [this](size_t block) { return m_blocks[block].pages.size() - m_blocks[block].used; };
    // Onwards only: the texts of later rows must lie at higher addresses.
    while (length > 0 && m_current + 1 < m_blocks.size() && length > room(m_current))
        ++m_current;
    // Reached with too little room only when the last block is current, so a new block at the end
    // keeps the addresses rising.
    if (m_blocks.empty() || length > room(m_current)) {
        // Rounded up to whole pages: 5,000,000 bytes take 3 spans. The minimum of 1 gives an empty
        // text a block too when there is none yet.
        const quint64 spans = std::max<quint64>(1, (length + Pages::Size - 1) >> Shift);
        Block block{Pages(size_t(spans << Shift)), quint64(m_slots.size()) << Shift, 0};
        // A long block gets a slot for each 2 MiB it covers, so that at() also finds bytes beyond
        // its first page.
        for (quint64 i = 0; i < spans; ++i)
            m_slots.push_back(block.pages.data() + (i << Shift));
        m_blocks.push_back(std::move(block));
        m_current = m_blocks.size() - 1;
    }
    Block &block = m_blocks[m_current];
    // An empty text gets the next free address and takes no space. That address may lie just past
    // a full block, so it must not be passed to at().
    const quint64 address = block.start + block.used;
    if (length > 0)
        std::memcpy(block.pages.data() + block.used, data, size_t(length));
    block.used += length;
    return address;
}

void ArchiveGridRows::Arena::rewind()
{
    // Blocks and slots keep their places, so the start addresses hold for the next fill. The old
    // bytes remain but will be overwritten.
    for (Block &block : m_blocks)
        block.used = 0;
    m_current = 0;
}

void ArchiveGridRows::Arena::trim()
{
    // After a fill without any bytes the first block is not needed either; the loop below would
    // keep it.
    if (!m_blocks.empty() && m_current == 0 && m_blocks.front().used == 0) {
        release();
        return;
    }
    while (!m_blocks.empty() && m_blocks.size() - 1 > m_current)
        m_blocks.pop_back();
    // The slots of the removed blocks point to unmapped memory and must go as well; the end
    // address of the last block gives the number that remains.
    m_slots.resize(m_blocks.empty() ? 0 : size_t((m_blocks.back().start + m_blocks.back().pages.size()) >> Shift));
}

void ArchiveGridRows::Arena::release()
{
    // Swapping with an empty vector also gives back its capacity, which clear() would keep.
    std::vector<Block>().swap(m_blocks);
    std::vector<const char *>().swap(m_slots);
    m_current = 0;
}

qint64 ArchiveGridRows::Arena::bytesHeld() const
{
    qint64 bytes = qint64(m_blocks.capacity() * sizeof(Block) + m_slots.capacity() * sizeof(const char *));
    for (const Block &block : m_blocks)
        bytes += qint64(block.pages.size());
    return bytes;
}

void ArchiveGridRows::RecordList::append(const Record &record)
{
    // True only when the next record would fall behind the last chunk, for example record 52428
    // with one chunk. After a rewind the old chunks are still there and are filled first.
    if (size_t(m_size / ChunkSize) == m_chunks.size())
        m_chunks.emplace_back(Pages::Size);
    (*this)[m_size++] = record;
}

void ArchiveGridRows::RecordList::trim()
{
    // Rounded up, so a partly filled chunk stays; with no records it is 0 and every chunk is
    // freed.
    const size_t needed = size_t((m_size + ChunkSize - 1) / ChunkSize);
    if (m_chunks.size() > needed)
        m_chunks.erase(m_chunks.begin() + qsizetype(needed), m_chunks.end());
}

void ArchiveGridRows::RecordList::release()
{
    std::vector<Pages>().swap(m_chunks);
    m_size = 0;
}

qint64 ArchiveGridRows::RecordList::bytesHeld() const
{
    return qint64(m_chunks.size() * Pages::Size + m_chunks.capacity() * sizeof(Pages));
}

void ArchiveGridRows::rewind()
{
    records.rewind();
    titles.rewind();
    links.rewind();
    // The keys contain row numbers, so leftover texts would be filed under rows of the next load.
    texts.clear();
}

void ArchiveGridRows::trim()
{
    records.trim();
    titles.trim();
    links.trim();
}

void ArchiveGridRows::release()
{
    records.release();
    titles.release();
    links.release();
    texts = QHash<quint64, QString>();
}

// ---------------------------------------------------------------------------

ArchiveGridModel::ArchiveGridModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(std::make_unique<ArchiveGridRows>())
{
}

ArchiveGridModel::~ArchiveGridModel() = default;

int ArchiveGridModel::RowCount() const
{
    // Counts the header row as well, unlike rowCount(), which Qt's views use.
    return m_rows->records.size() + 1;
}

QString ArchiveGridModel::cell(int column, int gridRow) const
{
    if (column < 0 || column >= ColumnCount)
        return QString();
    if (gridRow == 0)
        return headerText(column);
    const Rows::Record *rec = m_rows->record(gridRow);
    if (!rec)
        return QString();
    switch (Column(column)) {
    case ColDatum:
        // The date is formatted on each call with the system's short format; only the day number
        // is stored.
        if (rec->flags & Rows::HasDate)
            return QLocale::system().toString(QDate::fromJulianDay(rec->day), QLocale::ShortFormat);
        return rec->flags & Rows::DatumText ? m_rows->text(gridRow, column) : QString();
    case ColMeldung:
        // An empty title skips at(), because its address may belong to a slot that does not exist:
        // after one completely filled block it is 2097152, which is slot 1.
        return QString::fromUtf8(rec->titleSize ? m_rows->titles.at(rec->title) : nullptr, rec->titleSize);
    case ColGelesen:
        // The flag is asked first because read stays at ReadNo in such a row; a stored "2" would
        // otherwise show as "0".
        if (rec->flags & Rows::GelesenText)
            return m_rows->text(gridRow, column);
        return rec->read == Rows::ReadYes  ? QStringLiteral("1")
               : rec->read == Rows::ReadNo ? QStringLiteral("0")
                                           : QString();
    case ColLink:
        return QString::fromUtf8(rec->linkSize ? m_rows->links.at(rec->link) : nullptr, rec->linkSize);
    case ColTyp:
        if (rec->type)
            return QString(QChar(rec->type));
        return rec->flags & Rows::TypText ? m_rows->text(gridRow, column) : QString();
    case ColNewsId:
        return QString::number(rec->newsId);
    }
    return QString();
}

QString ArchiveGridModel::title(int gridRow) const
{
    // cell() answers row 0 with the column heading, which must not pass for a title.
    return gridRow >= 1 ? cell(ColMeldung, gridRow) : QString();
}

QString ArchiveGridModel::link(int gridRow) const
{
    return gridRow >= 1 ? cell(ColLink, gridRow) : QString();
}

QChar ArchiveGridModel::typeLetter(int gridRow) const
{
    const Rows::Record *rec = m_rows->record(gridRow);
    if (!rec)
        return QChar();
    if (rec->type)
        return QChar(rec->type);
    if (rec->flags & Rows::TypText) {
        const QString text = m_rows->text(gridRow, ColTyp);
        return text.isEmpty() ? QChar() : text.front();
    }
    return QChar();
}

bool ArchiveGridModel::isRead(int gridRow) const
{
    const Rows::Record *rec = m_rows->record(gridRow);
    return rec && rec->read == Rows::ReadYes && !(rec->flags & Rows::GelesenText);
}

int ArchiveGridModel::newsId(int gridRow) const
{
    const Rows::Record *rec = m_rows->record(gridRow);
    return rec ? rec->newsId : 0;
}

void ArchiveGridModel::setRead(int gridRow)
{
    if (!m_rows->record(gridRow) || isRead(gridRow))
        return;
    Rows::Record &rec = m_rows->records[gridRow - 1];
    // The stored text would still win in cell() and isRead(), so it is removed together with its
    // flag before the row counts as read.
    if (rec.flags & Rows::GelesenText) {
        m_rows->texts.remove(Rows::textKey(gridRow, ColGelesen));
        rec.flags &= quint8(~Rows::GelesenText);
    }
    rec.read = Rows::ReadYes;
    // The whole row is announced, not just the one cell, so that a view also redraws whatever else
    // it shows by the read state.
    emit dataChanged(index(gridRow - 1, 0), index(gridRow - 1, ColumnCount - 1));
}

void ArchiveGridModel::clear()
{
    beginResetModel();
    m_rows->release();
    endResetModel();
}

bool ArchiveGridModel::load(ArchiveStore &store, QString *errorText)
{
    // A closed store counts as an empty archive, not as an error: the grid is emptied and
    // errorText stays untouched.
    if (!store.isOpen()) {
        clear();
        return true;
    }
    beginResetModel();
    // The memory of the last load is filled again, and what is left over freed.
    m_rows->rewind();
    Loader loader(*m_rows);
    // If reading fails midway, the rows delivered so far stay in the grid; trim and endResetModel
    // must run in that case too.
    const bool ok = store.readAllRows(loader, errorText);
    m_rows->trim();
    endResetModel();
    return ok;
}

// Returns the grid rows, in ascending order, whose title contains every term. The titles are
// lowered for A to Z but the terms are not, so callers must pass them lowered and in UTF-8; a term
// with a capital A to Z finds nothing.
QList<int> ArchiveGridModel::matchingRows(const QList<QByteArray> &terms) const
{
    QList<int> result;
    const Rows::RecordList &records = m_rows->records;
    const int count = records.size();

    std::vector<QByteArrayView> needles;
    for (const QByteArray &term : terms) {
        if (!term.isEmpty())
            needles.emplace_back(term);
    }
    if (needles.empty()) {
        result.resize(count);
        std::iota(result.begin(), result.end(), 1);
        return result;
    }
    // The longest term is mostly the rarest: it picks the candidates.
    std::stable_sort(needles.begin(), needles.end(),
                     [](QByteArrayView a, QByteArrayView b) { return a.size() > b.size(); });
    const QByteArrayView first = needles.front();

    // A block holds the titles of consecutive rows without gaps, so it is
    // lowered and searched in one go; a hit names its row.
    std::vector<char> lowered;
    // Runs on across all blocks and never goes back, since hits and titles both come in ascending
    // address order. Each record is thus passed once, however many hits there are.
    int r = 0;
    for (const Rows::Arena::Block &block : m_rows->titles.blocks()) {
        if (r >= count)
            break;
        if (block.used == 0)
            continue;
        const size_t used = size_t(block.used);
        if (lowered.size() < used)
            lowered.resize(used);
        lowerAscii(block.pages.data(), lowered.data(), used);
        const char *const base = lowered.data();
        const char *const end = base + used;
        const char *pos = base;
        while (pos < end) {
            const auto *hit =
                static_cast<const char *>(memmem(pos, size_t(end - pos), first.data(), size_t(first.size())));
            if (!hit)
                break;
            const quint64 address = block.start + quint64(hit - base);
            // Skips the titles that end at or before the hit, empty ones included. With "abc" at
            // 0, an empty title at 3 and "bcd" at 3, a hit for "bc" at 3 passes the first two and
            // names the third row.
            while (r < count && records[r].title + records[r].titleSize <= address)
                ++r;
            if (r >= count)
                break;
            const Rows::Record &rec = records[r];
            const char *const rowBegin = base + (rec.title - block.start);
            const char *const rowEnd = rowBegin + rec.titleSize;
            // A hit running on into the next title is no hit in this one.
            if (hit + first.size() <= rowEnd) {
                // The other terms are looked for within this title alone, in the lowered copy, and
                // the first one missing ends the test.
                bool all = true;
                for (size_t t = 1; all && t < needles.size(); ++t)
                    all = memmem(rowBegin, rec.titleSize, needles[t].data(), size_t(needles[t].size())) != nullptr;
                if (all)
                    result.append(r + 1);
            }
            // The rest of the title can be skipped in either case: the row is already decided, and
            // after a hit that runs over the end any later one would do so too. It also keeps a
            // row from being listed twice.
            pos = rowEnd;
            ++r;
        }
    }
    return result;
}

QModelIndex ArchiveGridModel::indexForGridRow(int gridRow) const
{
    return m_rows->record(gridRow) ? index(gridRow - 1, 0) : QModelIndex();
}

qint64 ArchiveGridModel::bytesHeld() const
{
    const QHash<quint64, QString> &texts = m_rows->texts;
    // An estimate: the hash does not reveal its real size, so each place is counted as key, value
    // and one pointer.
    qint64 textBytes = qint64(texts.capacity()) * qint64(sizeof(quint64) + sizeof(QString) + sizeof(void *));
    for (const QString &text : texts)
        textBytes += text.capacity() * qint64(sizeof(QChar));
    return m_rows->records.bytesHeld() + m_rows->titles.bytesHeld() + m_rows->links.bytesHeld() + textBytes;
}

int ArchiveGridModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent must get 0.
    return parent.isValid() ? 0 : m_rows->records.size();
}

int ArchiveGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    return cell(index.column(), index.row() + 1);
}

QVariant ArchiveGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headerText(section);
    // The vertical header is left to Qt, which numbers sections from 1 and so shows the grid row
    // numbers.
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kivo
