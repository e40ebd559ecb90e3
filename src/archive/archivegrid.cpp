#include "archivegrid.h"

#include "archivestore.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace kivo {

namespace {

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
    constexpr quint64 Ones = 0x0101010101010101ULL;
    constexpr quint64 High = 0x8080808080808080ULL;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, from + i, 8);
        const quint64 low7 = word & ~High;
        const quint64 aboveZ = low7 + (0x7f - 'Z') * Ones; // high bit set where low7 > 'Z'
        const quint64 fromA = low7 + (0x80 - 'A') * Ones;  // high bit set where low7 >= 'A'
        const quint64 upper = (fromA ^ aboveZ) & ~word & High;
        word |= upper >> 2;                                // 0x80 >> 2 == 0x20
        std::memcpy(to + i, &word, 8);
    }
    for (; i < size; ++i) {
        const char c = from[i];
        to[i] = c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
    }
}

} // namespace

// ---------------------------------------------------------------------------

quint64 ArchiveGridModel::Arena::append(const char *data, qsizetype size)
{
    const quint64 length = quint64(std::max<qsizetype>(size, 0));
    const auto room = [this](size_t block) { return m_blocks[block].size - m_blocks[block].used; };
    // Onwards only: the texts of later rows must lie at higher addresses.
    while (length > 0 && m_current + 1 < m_blocks.size() && length > room(m_current))
        ++m_current;
    if (m_blocks.empty() || length > room(m_current)) {
        const quint64 spans = std::max<quint64>(1, (length + BlockSize - 1) >> Shift);
        Block block;
        block.start = quint64(m_slots.size()) << Shift;
        block.size = spans << Shift;
        block.bytes.reset(new char[block.size]);
        for (quint64 i = 0; i < spans; ++i)
            m_slots.push_back(block.bytes.get() + (i << Shift));
        m_blocks.push_back(std::move(block));
        m_current = m_blocks.size() - 1;
    }
    Block &block = m_blocks[m_current];
    const quint64 address = block.start + block.used;
    if (length > 0)
        std::memcpy(block.bytes.get() + block.used, data, size_t(length));
    block.used += length;
    return address;
}

void ArchiveGridModel::Arena::rewind()
{
    for (Block &block : m_blocks)
        block.used = 0;
    m_current = 0;
}

void ArchiveGridModel::Arena::trim()
{
    if (!m_blocks.empty() && m_current == 0 && m_blocks.front().used == 0) {
        release();
        return;
    }
    while (!m_blocks.empty() && m_blocks.size() - 1 > m_current && m_blocks.back().used == 0)
        m_blocks.pop_back();
    m_slots.resize(m_blocks.empty() ? 0 : size_t((m_blocks.back().start + m_blocks.back().size) >> Shift));
}

void ArchiveGridModel::Arena::release()
{
    std::vector<Block>().swap(m_blocks);
    std::vector<const char *>().swap(m_slots);
    m_current = 0;
}

qint64 ArchiveGridModel::Arena::bytesHeld() const
{
    qint64 bytes = qint64(m_blocks.capacity() * sizeof(Block) + m_slots.capacity() * sizeof(const char *));
    for (const Block &block : m_blocks)
        bytes += qint64(block.size);
    return bytes;
}

void ArchiveGridModel::RecordList::append(const Record &record)
{
    if (size_t(m_size >> Shift) == m_chunks.size())
        m_chunks.emplace_back(new Record[ChunkSize]);
    (*this)[m_size++] = record;
}

void ArchiveGridModel::RecordList::trim()
{
    m_chunks.resize(size_t((m_size + ChunkSize - 1) >> Shift));
}

void ArchiveGridModel::RecordList::release()
{
    std::vector<std::unique_ptr<Record[]>>().swap(m_chunks);
    m_size = 0;
}

qint64 ArchiveGridModel::RecordList::bytesHeld() const
{
    return qint64(m_chunks.size() * ChunkSize * sizeof(Record) + m_chunks.capacity() * sizeof(void *));
}

// ---------------------------------------------------------------------------

// Turns the store's rows into records; rows come sorted by date, so the
// last date parsed is mostly the next one too.
class ArchiveGridModel::Loader final : public ArchiveStore::RowSink
{
public:
    explicit Loader(ArchiveGridModel &model)
        : m_model(model)
    {
    }

    void row(const ArchiveStore::RawRow &raw) override
    {
        ArchiveGridModel &m = m_model;
        const int gridRow = m.m_rows.size() + 1;
        Record record{};
        record.title = m.m_titles.append(raw.MELDUNG.data(), raw.MELDUNG.size());
        record.titleSize = quint32(raw.MELDUNG.size());
        record.link = m.m_links.append(raw.LINK.data(), raw.LINK.size());
        record.linkSize = quint32(raw.LINK.size());
        record.newsId = qint32(raw.NEWSID);

        if (!raw.DATUM.isEmpty()) {
            if (m_lastDate == raw.DATUM) {
                record.day = m_lastDay;
                record.flags |= HasDate;
            } else if (parseIsoDate(raw.DATUM, &record.day)) {
                m_lastDate = raw.DATUM.toByteArray();
                m_lastDay = record.day;
                record.flags |= HasDate;
            } else {
                keep(gridRow, ColDatum, raw.DATUM, &record, DatumText);
            }
        }

        if (raw.GELESEN == "0")
            record.read = ReadNo;
        else if (raw.GELESEN == "1")
            record.read = ReadYes;
        else if (raw.GELESEN.isEmpty())
            record.read = ReadEmpty;
        else
            keep(gridRow, ColGelesen, raw.GELESEN, &record, GelesenText);

        if (raw.TYP.size() == 1 && uchar(raw.TYP[0]) < 0x80 && raw.TYP[0] != 0) {
            record.type = char16_t(raw.TYP[0]);
        } else if (!raw.TYP.isEmpty()) {
            const QString typ = QString::fromUtf8(raw.TYP);
            if (typ.size() == 1 && !typ[0].isNull())
                record.type = typ[0].unicode();
            else
                keep(gridRow, ColTyp, raw.TYP, &record, TypText);
        }
        m.m_rows.append(record);
    }

private:
    void keep(int gridRow, int column, QByteArrayView text, Record *record, Flag flag)
    {
        m_model.m_texts.insert(textKey(gridRow, column), QString::fromUtf8(text));
        record->flags |= flag;
    }

    ArchiveGridModel &m_model;
    QByteArray m_lastDate;
    qint32 m_lastDay = 0;
};

// ---------------------------------------------------------------------------

ArchiveGridModel::ArchiveGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

ArchiveGridModel::~ArchiveGridModel() = default;

int ArchiveGridModel::RowCount() const
{
    return m_rows.size() + 1;
}

const ArchiveGridModel::Record *ArchiveGridModel::record(int gridRow) const
{
    return gridRow >= 1 && gridRow <= m_rows.size() ? &m_rows[gridRow - 1] : nullptr;
}

QString ArchiveGridModel::storedText(int gridRow, int column) const
{
    return m_texts.value(textKey(gridRow, column));
}

QString ArchiveGridModel::cell(int column, int gridRow) const
{
    if (column < 0 || column >= ColumnCount)
        return QString();
    if (gridRow == 0)
        return headerText(column);
    const Record *rec = record(gridRow);
    if (!rec)
        return QString();
    switch (Column(column)) {
    case ColDatum:
        if (rec->flags & HasDate)
            return QLocale::system().toString(QDate::fromJulianDay(rec->day), QLocale::ShortFormat);
        return rec->flags & DatumText ? storedText(gridRow, column) : QString();
    case ColMeldung:
        return QString::fromUtf8(rec->titleSize ? m_titles.at(rec->title) : nullptr, rec->titleSize);
    case ColGelesen:
        if (rec->flags & GelesenText)
            return storedText(gridRow, column);
        return rec->read == ReadYes ? QStringLiteral("1") : rec->read == ReadNo ? QStringLiteral("0") : QString();
    case ColLink:
        return QString::fromUtf8(rec->linkSize ? m_links.at(rec->link) : nullptr, rec->linkSize);
    case ColTyp:
        if (rec->type)
            return QString(QChar(rec->type));
        return rec->flags & TypText ? storedText(gridRow, column) : QString();
    case ColNewsId:
        return QString::number(rec->newsId);
    }
    return QString();
}

QString ArchiveGridModel::title(int gridRow) const
{
    return gridRow >= 1 ? cell(ColMeldung, gridRow) : QString();
}

QString ArchiveGridModel::link(int gridRow) const
{
    return gridRow >= 1 ? cell(ColLink, gridRow) : QString();
}

QChar ArchiveGridModel::typeLetter(int gridRow) const
{
    const Record *rec = record(gridRow);
    if (!rec)
        return QChar();
    if (rec->type)
        return QChar(rec->type);
    if (rec->flags & TypText) {
        const QString text = storedText(gridRow, ColTyp);
        return text.isEmpty() ? QChar() : text.front();
    }
    return QChar();
}

bool ArchiveGridModel::isRead(int gridRow) const
{
    const Record *rec = record(gridRow);
    return rec && rec->read == ReadYes && !(rec->flags & GelesenText);
}

int ArchiveGridModel::newsId(int gridRow) const
{
    const Record *rec = record(gridRow);
    return rec ? rec->newsId : 0;
}

void ArchiveGridModel::setRead(int gridRow)
{
    if (!record(gridRow) || isRead(gridRow))
        return;
    Record &rec = m_rows[gridRow - 1];
    if (rec.flags & GelesenText) {
        m_texts.remove(textKey(gridRow, ColGelesen));
        rec.flags &= quint8(~GelesenText);
    }
    rec.read = ReadYes;
    emit dataChanged(index(gridRow - 1, 0), index(gridRow - 1, ColumnCount - 1));
}

void ArchiveGridModel::clear()
{
    beginResetModel();
    m_rows.release();
    m_titles.release();
    m_links.release();
    m_texts = QHash<quint64, QString>();
    endResetModel();
}

bool ArchiveGridModel::load(ArchiveStore &store, QString *errorText)
{
    if (!store.isOpen()) {
        clear();
        return true;
    }
    beginResetModel();
    // The memory of the last load is filled again, then what is left over freed.
    m_rows.rewind();
    m_titles.rewind();
    m_links.rewind();
    m_texts.clear();
    Loader loader(*this);
    const bool ok = store.readAllRows(loader, errorText);
    m_rows.trim();
    m_titles.trim();
    m_links.trim();
    endResetModel();
    return ok;
}

QList<int> ArchiveGridModel::matchingRows(const QList<QByteArray> &terms) const
{
    QList<int> result;
    const int count = m_rows.size();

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

    // Each block holds the titles of consecutive rows without gaps, so a
    // block is lowered and searched in one go; a hit names its row.
    std::vector<char> lowered;
    int r = 0;
    for (int b = 0; b < m_titles.blockCount() && r < count; ++b) {
        const quint64 start = m_titles.blockStart(b);
        const size_t used = size_t(m_titles.blockUsed(b));
        if (used == 0)
            continue;
        if (lowered.size() < used)
            lowered.resize(used);
        lowerAscii(m_titles.at(start), lowered.data(), used);
        const char *const base = lowered.data();
        const char *const end = base + used;
        const char *pos = base;
        while (pos < end) {
            const auto *hit = static_cast<const char *>(memmem(pos, size_t(end - pos), first.data(), size_t(first.size())));
            if (!hit)
                break;
            const quint64 address = start + quint64(hit - base);
            while (r < count && m_rows[r].title + m_rows[r].titleSize <= address)
                ++r;
            if (r >= count)
                break;
            const Record &rec = m_rows[r];
            const char *const rowBegin = base + (rec.title - start);
            const char *const rowEnd = rowBegin + rec.titleSize;
            // A hit running on into the next title means no hit in this one.
            if (hit + first.size() <= rowEnd) {
                bool all = true;
                for (size_t t = 1; all && t < needles.size(); ++t)
                    all = memmem(rowBegin, rec.titleSize, needles[t].data(), size_t(needles[t].size())) != nullptr;
                if (all)
                    result.append(r + 1);
            }
            pos = rowEnd;
            ++r;
        }
    }
    return result;
}

QModelIndex ArchiveGridModel::indexForGridRow(int gridRow) const
{
    return record(gridRow) ? index(gridRow - 1, 0) : QModelIndex();
}

qint64 ArchiveGridModel::bytesHeld() const
{
    qint64 texts = qint64(m_texts.capacity()) * qint64(sizeof(quint64) + sizeof(QString) + sizeof(void *));
    for (const QString &text : m_texts)
        texts += text.capacity() * qint64(sizeof(QChar));
    return m_rows.bytesHeld() + m_titles.bytesHeld() + m_links.bytesHeld() + texts;
}

int ArchiveGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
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
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kivo
