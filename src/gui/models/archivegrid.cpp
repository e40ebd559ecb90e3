#include "archivegrid.h"

#include "archivegridrows.h"
#include "archive/archivestore.h"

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
        const int gridRow = m_rows.records.size() + 1;
        Rows::Record record{};
        record.title = m_rows.titles.append(raw.MELDUNG.data(), raw.MELDUNG.size());
        record.titleSize = quint32(raw.MELDUNG.size());
        record.link = m_rows.links.append(raw.LINK.data(), raw.LINK.size());
        record.linkSize = quint32(raw.LINK.size());
        record.newsId = qint32(raw.NEWSID);

        if (!raw.DATUM.isEmpty()) {
            if (m_lastDate == raw.DATUM) {
                record.day = m_lastDay;
                record.flags |= Rows::HasDate;
            } else if (parseIsoDate(raw.DATUM, &record.day)) {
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


// ---------------------------------------------------------------------------

ArchiveGridModel::ArchiveGridModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(std::make_unique<ArchiveGridRows>())
{
}

ArchiveGridModel::~ArchiveGridModel() = default;

int ArchiveGridModel::RowCount() const
{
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
        if (rec->flags & Rows::HasDate)
            return QLocale::system().toString(QDate::fromJulianDay(rec->day), QLocale::ShortFormat);
        return rec->flags & Rows::DatumText ? m_rows->text(gridRow, column) : QString();
    case ColMeldung:
        return QString::fromUtf8(rec->titleSize ? m_rows->titles.at(rec->title) : nullptr, rec->titleSize);
    case ColGelesen:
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
    if (rec.flags & Rows::GelesenText) {
        m_rows->texts.remove(Rows::textKey(gridRow, ColGelesen));
        rec.flags &= quint8(~Rows::GelesenText);
    }
    rec.read = Rows::ReadYes;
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
    if (!store.isOpen()) {
        clear();
        return true;
    }
    beginResetModel();
    // The memory of the last load is filled again, and what is left over freed.
    m_rows->rewind();
    Loader loader(*m_rows);
    const bool ok = store.readAllRows(loader, errorText);
    m_rows->trim();
    endResetModel();
    return ok;
}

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
            while (r < count && records[r].title + records[r].titleSize <= address)
                ++r;
            if (r >= count)
                break;
            const Rows::Record &rec = records[r];
            const char *const rowBegin = base + (rec.title - block.start);
            const char *const rowEnd = rowBegin + rec.titleSize;
            // A hit running on into the next title is no hit in this one.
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
    return m_rows->record(gridRow) ? index(gridRow - 1, 0) : QModelIndex();
}

qint64 ArchiveGridModel::bytesHeld() const
{
    const QHash<quint64, QString> &texts = m_rows->texts;
    qint64 textBytes = qint64(texts.capacity()) * qint64(sizeof(quint64) + sizeof(QString) + sizeof(void *));
    for (const QString &text : texts)
        textBytes += text.capacity() * qint64(sizeof(QChar));
    return m_rows->records.bytesHeld() + m_rows->titles.bytesHeld() + m_rows->links.bytesHeld() + textBytes;
}

int ArchiveGridModel::rowCount(const QModelIndex &parent) const
{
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
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kivo
