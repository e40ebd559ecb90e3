#include "fileversion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <elf.h>

#include <cstring>
#include <optional>

// Defined by versionnote.cpp; null when that object is not linked in.
extern "C" const std::uint16_t kivo_builtin_version[4] __attribute__((weak));

namespace kivo {

namespace {

constexpr char kOwner[] = "KivoVorlix"; // with its NUL: namesz 11
constexpr quint64 kNoteHeaderSize = 12;
constexpr quint64 kDescriptorSize = 8;

QString versionText(quint32 ms, quint32 ls)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xffffu).arg(ls >> 16).arg(ls & 0xffffu);
}

quint64 alignUp(quint64 value, quint64 alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

enum class Search { NotFound, Found, Damaged };

// Reads the parts of an ELF file needed to find the version note. Every read
// is checked against the file size; nothing is read beyond what is asked for.
class ElfVersionReader
{
public:
    explicit ElfVersionReader(QFile &file)
        : m_file(file)
        , m_size(quint64(file.size()))
    {
    }

    // Returns the version text, or "" when there is none.
    QString run()
    {
        if (!readHeader())
            return QString();

        Search result = Search::NotFound;
        const std::optional<Search> fromSections = searchSections();
        if (fromSections)
            result = *fromSections;
        else
            result = searchProgramHeaders(); // no usable section header table

        if (result == Search::Found)
            return versionText(m_ms, m_ls);
        return QString();
    }

private:
    bool readAt(quint64 offset, quint64 length, QByteArray &out)
    {
        if (offset > m_size || length > m_size - offset)
            return false;
        if (!m_file.seek(qint64(offset)))
            return false;
        out = m_file.read(qint64(length));
        return quint64(out.size()) == length;
    }

    quint16 u16(const char *p) const
    {
        return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 u32(const char *p) const
    {
        return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    quint64 u64(const char *p) const
    {
        return m_bigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
    }
    // An address-sized field (Elf32_Off / Elf64_Off and the like).
    quint64 word(const char *p) const { return m_is64 ? u64(p) : u32(p); }

    bool readHeader()
    {
        QByteArray ident;
        if (!readAt(0, EI_NIDENT, ident))
            return false;
        if (std::memcmp(ident.constData(), ELFMAG, SELFMAG) != 0)
            return false;
        const auto elfClass = quint8(ident[EI_CLASS]);
        const auto elfData = quint8(ident[EI_DATA]);
        if (elfClass != ELFCLASS32 && elfClass != ELFCLASS64)
            return false;
        if (elfData != ELFDATA2LSB && elfData != ELFDATA2MSB)
            return false;
        m_is64 = elfClass == ELFCLASS64;
        m_bigEndian = elfData == ELFDATA2MSB;

        QByteArray h;
        if (!readAt(0, m_is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr), h))
            return false;
        const char *p = h.constData();
        if (m_is64) {
            m_phoff = u64(p + offsetof(Elf64_Ehdr, e_phoff));
            m_shoff = u64(p + offsetof(Elf64_Ehdr, e_shoff));
            m_phentsize = u16(p + offsetof(Elf64_Ehdr, e_phentsize));
            m_phnum = u16(p + offsetof(Elf64_Ehdr, e_phnum));
            m_shentsize = u16(p + offsetof(Elf64_Ehdr, e_shentsize));
            m_shnum = u16(p + offsetof(Elf64_Ehdr, e_shnum));
        } else {
            m_phoff = u32(p + offsetof(Elf32_Ehdr, e_phoff));
            m_shoff = u32(p + offsetof(Elf32_Ehdr, e_shoff));
            m_phentsize = u16(p + offsetof(Elf32_Ehdr, e_phentsize));
            m_phnum = u16(p + offsetof(Elf32_Ehdr, e_phnum));
            m_shentsize = u16(p + offsetof(Elf32_Ehdr, e_shentsize));
            m_shnum = u16(p + offsetof(Elf32_Ehdr, e_shnum));
        }
        return true;
    }

    // Fields of section header "index" (the table is read entry by entry).
    struct Section
    {
        quint32 type = 0;
        quint64 offset = 0;
        quint64 size = 0;
        quint32 info = 0;
        quint64 align = 0;
    };

    bool readSection(quint64 index, Section &s)
    {
        QByteArray e;
        const quint64 minSize = m_is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
        if (!readAt(m_shoff + index * m_shentsize, minSize, e))
            return false;
        const char *p = e.constData();
        if (m_is64) {
            s.type = u32(p + offsetof(Elf64_Shdr, sh_type));
            s.offset = u64(p + offsetof(Elf64_Shdr, sh_offset));
            s.size = u64(p + offsetof(Elf64_Shdr, sh_size));
            s.info = u32(p + offsetof(Elf64_Shdr, sh_info));
            s.align = u64(p + offsetof(Elf64_Shdr, sh_addralign));
        } else {
            s.type = u32(p + offsetof(Elf32_Shdr, sh_type));
            s.offset = u32(p + offsetof(Elf32_Shdr, sh_offset));
            s.size = u32(p + offsetof(Elf32_Shdr, sh_size));
            s.info = u32(p + offsetof(Elf32_Shdr, sh_info));
            s.align = u32(p + offsetof(Elf32_Shdr, sh_addralign));
        }
        return true;
    }

    // Whether "count" entries of "entrySize" bytes at "offset" lie inside the file.
    bool tableFits(quint64 offset, quint64 entrySize, quint64 count) const
    {
        if (offset > m_size)
            return false;
        return count == 0 || (m_size - offset) / count >= entrySize;
    }

    // Walks the SHT_NOTE sections. Returns nullopt when the file has no usable
    // section header table, so that the program headers get a chance.
    std::optional<Search> searchSections()
    {
        const quint64 minEntry = m_is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
        if (m_shoff == 0 || m_shentsize < minEntry)
            return std::nullopt;

        quint64 count = m_shnum;
        if (count == 0) {
            // More than SHN_LORESERVE sections: the count is in entry 0.
            Section first;
            if (!readSection(0, first))
                return std::nullopt;
            count = first.size;
        }
        if (count == 0 || !tableFits(m_shoff, m_shentsize, count))
            return std::nullopt;

        for (quint64 i = 0; i < count; ++i) {
            Section s;
            if (!readSection(i, s))
                return std::nullopt;
            if (s.type != SHT_NOTE)
                continue;
            const Search r = searchNotes(s.offset, s.size, s.align);
            if (r != Search::NotFound)
                return r;
        }
        return Search::NotFound;
    }

    Search searchProgramHeaders()
    {
        const quint64 minEntry = m_is64 ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
        if (m_phoff == 0 || m_phentsize < minEntry)
            return Search::NotFound;

        quint64 count = m_phnum;
        if (count == PN_XNUM) {
            // The real count is in section 0, which needs the section headers.
            Section first;
            if (m_shoff == 0 || !readSection(0, first))
                return Search::NotFound;
            count = first.info;
        }
        if (count == 0 || !tableFits(m_phoff, m_phentsize, count))
            return Search::NotFound;

        for (quint64 i = 0; i < count; ++i) {
            QByteArray e;
            if (!readAt(m_phoff + i * m_phentsize, minEntry, e))
                return Search::NotFound;
            const char *p = e.constData();
            quint32 type = 0;
            quint64 offset = 0;
            quint64 size = 0;
            quint64 align = 0;
            if (m_is64) {
                type = u32(p + offsetof(Elf64_Phdr, p_type));
                offset = u64(p + offsetof(Elf64_Phdr, p_offset));
                size = u64(p + offsetof(Elf64_Phdr, p_filesz));
                align = u64(p + offsetof(Elf64_Phdr, p_align));
            } else {
                type = u32(p + offsetof(Elf32_Phdr, p_type));
                offset = u32(p + offsetof(Elf32_Phdr, p_offset));
                size = u32(p + offsetof(Elf32_Phdr, p_filesz));
                align = u32(p + offsetof(Elf32_Phdr, p_align));
            }
            if (type != PT_NOTE)
                continue;
            const Search r = searchNotes(offset, size, align);
            if (r != Search::NotFound)
                return r;
        }
        return Search::NotFound;
    }

    // Walks the notes in [offset, offset + size). Descriptor and next note
    // start at the next multiple of 4 from the note's start, or of 8 in areas
    // aligned to 8 (as GNU property notes are). A note area that lies outside
    // the file or whose entries overrun it yields no version.
    Search searchNotes(quint64 offset, quint64 size, quint64 areaAlign)
    {
        if (offset > m_size || size > m_size - offset)
            return Search::NotFound;
        const quint64 align = areaAlign == 8 ? 8 : 4;
        const quint64 end = offset + size;

        quint64 pos = offset;
        while (end - pos >= kNoteHeaderSize) {
            QByteArray h;
            if (!readAt(pos, kNoteHeaderSize, h))
                return Search::NotFound;
            const quint32 nameSize = u32(h.constData());
            const quint32 descSize = u32(h.constData() + 4);
            const quint32 type = u32(h.constData() + 8);

            // Offsets relative to pos; the 32-bit sizes cannot overflow them.
            const quint64 room = end - pos;
            const quint64 descStart = alignUp(kNoteHeaderSize + nameSize, align);
            if (descStart > room || descSize > room - descStart)
                return Search::NotFound; // overruns the note area

            if (nameSize == sizeof(kOwner) && type == kVersionNoteType) {
                QByteArray name;
                if (!readAt(pos + kNoteHeaderSize, nameSize, name))
                    return Search::NotFound;
                if (std::memcmp(name.constData(), kOwner, sizeof(kOwner)) == 0) {
                    QByteArray desc;
                    if (descSize != kDescriptorSize || !readAt(pos + descStart, descSize, desc))
                        return Search::Damaged;
                    m_ms = u32(desc.constData());
                    m_ls = u32(desc.constData() + 4);
                    return Search::Found;
                }
            }

            const quint64 next = alignUp(descStart + descSize, align);
            if (next >= room)
                break; // last note of the area (its padding may be missing)
            pos += next;
        }
        return Search::NotFound;
    }

    QFile &m_file;
    const quint64 m_size;
    bool m_is64 = false;
    bool m_bigEndian = false;
    quint64 m_phoff = 0;
    quint64 m_shoff = 0;
    quint64 m_phentsize = 0;
    quint64 m_phnum = 0;
    quint64 m_shentsize = 0;
    quint64 m_shnum = 0;
    quint32 m_ms = 0;
    quint32 m_ls = 0;
};

} // namespace

QString FileVersionText(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists())
        return QStringLiteral("-1");
    // Folders, devices, pipes and sockets carry no version (and a pipe would
    // block on open).
    if (!info.isFile())
        return QString();

    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    const QString text = ElfVersionReader(file).run();
    return text;
}

QString ownVersionText()
{
    return FileVersionText(QCoreApplication::applicationFilePath());
}

QString builtInVersionText()
{
    if (!kivo_builtin_version)
        return QString();
    const auto *v = kivo_builtin_version;
    return versionText((quint32(v[0]) << 16) | v[1], (quint32(v[2]) << 16) | v[3]);
}

} // namespace kivo
