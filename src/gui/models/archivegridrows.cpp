/*
 * Allocates and fills the memory behind the grid rows. Pages maps aligned blocks, Arena packs
 * texts into them and hands out addresses, and RecordList puts fixed-size records into them. A
 * refill goes rewind(), appends, trim(): the blocks are reused and those left over are freed.
 * rewind() makes earlier addresses and records stale, since the next appends write over them.
 */
#include "archivegridrows.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace kivo {

ArchiveGridRows::Pages::Pages(size_t size)
    : m_size(size)
{
    // One page more than asked for, then cut to the alignment.
    void *const raw = mmap(nullptr, size + Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to the next 2 MiB boundary. With size 2 MiB and a mapping that starts 1 MiB past a
    // boundary, 4 MiB are mapped, 1 MiB is cut off the front and 1 MiB off the tail.
    const std::uintptr_t aligned = (begin + Size - 1) & ~std::uintptr_t(Size - 1);
    if (aligned > begin)
        munmap(raw, aligned - begin);
    const std::uintptr_t tail = begin + size + Size - (aligned + size);
    if (tail > 0)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    m_data = reinterpret_cast<char *>(aligned);
    // Only a hint: without huge pages the memory works all the same.
    madvise(m_data, size, MADV_HUGEPAGE);
}

quint64 ArchiveGridRows::Arena::append(const char *data, qsizetype size)
{
    const quint64 length = quint64(std::max<qsizetype>(size, 0));
    const auto room = [this](size_t block) { return m_blocks[block].pages.size() - m_blocks[block].used; };
    // Onwards only: the texts of later rows must lie at higher addresses.
    while (length > 0 && m_current + 1 < m_blocks.size() && length > room(m_current))
        ++m_current;
    // A text is not split over blocks, so it can be read in one run from at().
    if (m_blocks.empty() || length > room(m_current)) {
        const quint64 spans = std::max<quint64>(1, (length + Pages::Size - 1) >> Shift);
        // A 5 MiB text takes 3 spans, so its block has 6 MiB and 3 slots. The start is the slot
        // count so far times 2 MiB, which keeps address >> Shift equal to the slot index.
        Block block{Pages(size_t(spans << Shift)), quint64(m_slots.size()) << Shift, 0};
        for (quint64 i = 0; i < spans; ++i)
            m_slots.push_back(block.pages.data() + (i << Shift));
        m_blocks.push_back(std::move(block));
        m_current = m_blocks.size() - 1;
    }
    Block &block = m_blocks[m_current];
    const quint64 address = block.start + block.used;
    if (length > 0)
        std::memcpy(block.pages.data() + block.used, data, size_t(length));
    block.used += length;
    return address;
}

void ArchiveGridRows::Arena::rewind()
{
    for (Block &block : m_blocks)
        block.used = 0;
    m_current = 0;
}

void ArchiveGridRows::Arena::trim()
{
    // A fill that stored no bytes gives back everything, the first block too.
    if (!m_blocks.empty() && m_current == 0 && m_blocks.front().used == 0) {
        release();
        return;
    }
    while (!m_blocks.empty() && m_blocks.size() - 1 > m_current)
        m_blocks.pop_back();
    // The slots must end with the last block, because the next new block takes its start from
    // their count.
    m_slots.resize(m_blocks.empty() ? 0 : size_t((m_blocks.back().start + m_blocks.back().pages.size()) >> Shift));
}

void ArchiveGridRows::Arena::release()
{
    // Swapping with an empty vector also frees the capacity, which clear() would keep.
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
    // True when the next record needs a chunk that is not there yet; after rewind() the old chunks
    // serve first.
    if (size_t(m_size / ChunkSize) == m_chunks.size())
        m_chunks.emplace_back(Pages::Size);
    (*this)[m_size++] = record;
}

void ArchiveGridRows::RecordList::trim()
{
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

} // namespace kivo
