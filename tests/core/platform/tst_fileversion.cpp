/*
 * Checks that the version stored in an ELF note can be read back through FileVersionText, from
 * this test's own executable, from ELF images assembled in memory and from files without a
 * version. buildElf uses ElfWriter and note to lay out an image of a chosen class and byte order,
 * with at most one deliberate fault; the test writes it to a temporary folder and compares the
 * text that comes back. Two failures are kept apart: "-1" for a name that cannot be found, an
 * empty string for something that exists but yields no version.
 */
#include "platform/fileversion.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <elf.h>

#include <cstring>

using kivo::FileVersionText;

namespace {

// Writes ELF fields in the byte order and class of the file being built.
class ElfWriter
{
public:
    ElfWriter(bool is64, bool bigEndian)
        : m_is64(is64)
        , m_bigEndian(bigEndian)
    {
    }

    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        m_bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        m_data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        m_bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        m_data.append(b, 4);
    }
    void u64(quint64 v)
    {
        char b[8];
        m_bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        m_data.append(b, 8);
    }
    // Address-sized field: eight bytes in the 64-bit class, four in the 32-bit class. Offsets,
    // sizes and flags pass through here so that one sequence of calls fits both layouts.
    void word(quint64 v) { m_is64 ? u64(v) : u32(quint32(v)); }
    void bytes(const QByteArray &b) { m_data.append(b); }
    // Counts from the start of this writer's own buffer. The note area is padded in a separate
    // writer, so its alignment holds in the file only because it is placed at 52 or 84 (32-bit) or
    // at 64 or 120 (64-bit).
    void padTo(int alignment)
    {
        while (m_data.size() % alignment)
            m_data.append('\0');
    }
    qsizetype size() const { return m_data.size(); }
    QByteArray data() const { return m_data; }

private:
    QByteArray m_data;
    bool m_is64;
    bool m_bigEndian;
};

enum Tables { SectionHeaders = 1, ProgramHeaders = 2, BothTables = 3 };

// The single fault buildElf puts into an otherwise well-formed file. The GNU note in front stays
// intact in each case, so a reader has to step over it before it meets a fault in our note.
enum class Damage {
    None,
    NoOwnNote,
    OtherOwner,
    OwnerPrefixOnly,
    OtherType,
    ShortDescriptor,
    DescriptorPastEnd,
    NameSizePastEnd,
    NoteSectionBeyondFile,
    SectionTableBeyondFile,
    BadMagic,
    BadClass,
    BadByteOrder,
};

// Appends one note record: name size, descriptor size and type as 32-bit words, then the name and
// the descriptor. The name size includes the terminating zero, so "GNU" gives 4 and "KivoVorlix"
// 11. Declared sizes are passed separately from the content so that a record can misstate its
// length; a declaredNameSize of 0 means the true size.
void note(ElfWriter &w, const QByteArray &owner, quint32 type, quint32 declaredDescSize, const QByteArray &desc,
          int alignment, quint32 declaredNameSize = 0)
{
    QByteArray name = owner;
    name.append('\0');
    w.u32(declaredNameSize ? declaredNameSize : quint32(name.size()));
    w.u32(declaredDescSize);
    w.u32(type);
    w.bytes(name);
    w.padTo(alignment);
    w.bytes(desc);
    // This padding decides where the next note starts. The GNU note takes 12 + 4 + 20 = 36 bytes,
    // which stays 36 at alignment 4 but becomes 40 at alignment 8, so a reader that assumes 4
    // would miss our note there.
    w.padTo(alignment);
}

// A minimal ELF file: header, optional program header table with one PT_NOTE,
// a note area (a GNU build-id note first, then ours), the section name table
// and an optional section header table.
QByteArray buildElf(bool is64, bool bigEndian, int tables, int noteAlign, quint32 ms, quint32 ls, Damage damage)
{
    const quint16 ehsize = is64 ? 64 : 52;
    const quint16 phentsize = is64 ? 56 : 32;
    const quint16 shentsize = is64 ? 64 : 40;
    const bool withPh = tables & ProgramHeaders;
    const bool withSh = tables & SectionHeaders;

    // Note area first, to know its size.
    ElfWriter notes(is64, bigEndian);
    note(notes, QByteArrayLiteral("GNU"), NT_GNU_BUILD_ID, 20, QByteArray(20, '\xab'), noteAlign);
    if (damage != Damage::NoOwnNote) {
        ElfWriter desc(is64, bigEndian);
        desc.u32(ms);
        desc.u32(ls);
        QByteArray owner = QByteArrayLiteral("KivoVorlix");
        // Only the case of the last letter differs, so comparing lengths or ignoring case would
        // still accept this owner.
        if (damage == Damage::OtherOwner)
            owner = QByteArrayLiteral("KivoVorliX");
        else if (damage == Damage::OwnerPrefixOnly)
            owner = QByteArrayLiteral("Kivo");
        quint32 type = kivo::kVersionNoteType;
        if (damage == Damage::OtherType)
            type += 1;
        quint32 descSize = 8;
        QByteArray descBytes = desc.data();
        // Declared size and content shrink together, which leaves a consistent note with half a
        // version. DescriptorPastEnd keeps the eight real bytes and misstates only the size.
        if (damage == Damage::ShortDescriptor) {
            descSize = 4;
            descBytes.truncate(4);
        } else if (damage == Damage::DescriptorPastEnd) {
            descSize = 0x7ffffff0u;
        }
        // Close enough to the 32-bit limit for sums to wrap: 0xfffffff0 + 20 is 4 in 32-bit
        // arithmetic.
        const quint32 nameSize = damage == Damage::NameSizePastEnd ? 0xfffffff0u : 0;
        note(notes, owner, type, descSize, descBytes, noteAlign, nameSize);
    }
    // Index 0 is the empty name. The note name fills 1 to 16, its terminator is 17 and ".shstrtab"
    // begins at 18. The section() calls below pass 1 and 18, so a changed name needs changed
    // numbers there.
    const QByteArray shstrtab = QByteArrayLiteral("\0.note.kivovorlix\0.shstrtab\0");

    const quint64 phoff = withPh ? ehsize : 0;
    const quint64 notesOff = ehsize + (withPh ? phentsize : 0);
    const quint64 strOff = notesOff + quint64(notes.size());
    // Rounds up to a multiple of 8 and must agree with the padTo(8) in front of the table. For a
    // 32-bit file with sections only, 52 + 68 + 28 = 148 becomes (148 + 7) & ~7 = 152.
    quint64 shoff = withSh ? (strOff + quint64(shstrtab.size()) + 7) & ~quint64(7) : 0;
    // Computed before shoff is falsified, so with a section table it is the true end of the file.
    // Both "beyond file" faults are placed relative to it.
    const quint64 fileEnd = shoff + 3 * shentsize;
    if (damage == Damage::SectionTableBeyondFile)
        shoff = fileEnd + 4096;

    ElfWriter w(is64, bigEndian);
    // Split in two because a hex escape takes every hex digit that follows; in one piece the E
    // would become part of the escape.
    w.bytes(QByteArrayLiteral("\x7f"
                              "ELF"));
    w.u8(damage == Damage::BadClass ? 3 : (is64 ? ELFCLASS64 : ELFCLASS32));
    w.u8(damage == Damage::BadByteOrder ? 0 : (bigEndian ? ELFDATA2MSB : ELFDATA2LSB));
    w.u8(EV_CURRENT);
    w.padTo(EI_NIDENT);
    w.u16(ET_EXEC);
    w.u16(is64 ? (bigEndian ? EM_PPC64 : EM_X86_64) : (bigEndian ? EM_PPC : EM_386));
    w.u32(EV_CURRENT);
    w.word(0); // e_entry
    w.word(phoff); // e_phoff
    w.word(shoff); // e_shoff
    w.u32(0); // e_flags
    w.u16(ehsize);
    w.u16(phentsize);
    w.u16(withPh ? 1 : 0);
    w.u16(shentsize);
    w.u16(withSh ? 3 : 0);
    w.u16(withSh ? 2 : 0);
    Q_ASSERT(w.size() == ehsize);

    if (withPh) {
        w.u32(PT_NOTE);
        // p_flags is the second field of a 64-bit entry but the next to last of a 32-bit one, so
        // word() alone cannot cover both classes.
        if (is64) {
            w.u32(PF_R);
            w.u64(notesOff);
            w.u64(notesOff); // p_vaddr
            w.u64(notesOff); // p_paddr
            w.u64(quint64(notes.size()));
            w.u64(quint64(notes.size()));
            w.u64(quint64(noteAlign));
        } else {
            w.u32(quint32(notesOff));
            w.u32(quint32(notesOff));
            w.u32(quint32(notesOff));
            w.u32(quint32(notes.size()));
            w.u32(quint32(notes.size()));
            w.u32(PF_R);
            w.u32(quint32(noteAlign));
        }
    }
    w.bytes(notes.data());
    w.bytes(shstrtab);

    if (withSh) {
        w.padTo(8);
        const auto section = [&](quint32 name, quint32 type, quint64 flags, quint64 offset, quint64 size,
                                 quint64 align) {
            w.u32(name);
            w.u32(type);
            w.word(flags);
            w.word(0); // sh_addr
            w.word(offset);
            w.word(size);
            w.u32(0); // sh_link
            w.u32(0); // sh_info
            w.word(align);
            w.word(0); // sh_entsize
        };
        const quint64 noteSectionOff = damage == Damage::NoteSectionBeyondFile ? fileEnd + 64 : notesOff;
        section(0, SHT_NULL, 0, 0, 0, 0);
        section(1, SHT_NOTE, SHF_ALLOC, noteSectionOff, quint64(notes.size()), quint64(noteAlign));
        section(18, SHT_STRTAB, 0, strOff, quint64(shstrtab.size()), 1);
    }

    QByteArray elf = w.data();
    if (damage == Damage::BadMagic)
        elf[1] = 'X';
    return elf;
}

// File offset of the named section of a native 64-bit ELF image, or -1.
qsizetype noteSectionOffset(const QByteArray &elf, const char *sectionName)
{
    Elf64_Ehdr eh;
    if (elf.size() < qsizetype(sizeof eh))
        return -1;
    std::memcpy(&eh, elf.constData(), sizeof eh);
    // Loads one section header by index, or returns false if it would reach past the end of the
    // image. The step between entries comes from the file's e_shentsize.
    const auto header = [&](quint64 index, Elf64_Shdr &sh) {
        const quint64 at = eh.e_shoff + index * eh.e_shentsize;
        if (at + sizeof sh > quint64(elf.size()))
            return false;
        std::memcpy(&sh, elf.constData() + at, sizeof sh);
        return true;
    };
    Elf64_Shdr names;
    if (!header(eh.e_shstrndx, names))
        return -1;
    for (quint64 i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        if (!header(i, sh))
            return -1;
        const quint64 nameAt = names.sh_offset + sh.sh_name;
        if (nameAt < quint64(elf.size()) && QByteArray(elf.constData() + nameAt) == QByteArray(sectionName))
            return qsizetype(sh.sh_offset);
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestFileVersion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void ownExecutableCarriesBuiltInVersion();
    void namesWithoutVersion_data();
    void namesWithoutVersion();
    void handBuiltElf_data();
    void handBuiltElf();
    void damagedCopiesOfOwnExecutable_data();
    void damagedCopiesOfOwnExecutable();

private:
    QString writeFile(const QString &name, const QByteArray &content);

    // Removed with its contents when the test object is destroyed. File names are reused from row
    // to row, which works because writeFile truncates.
    QTemporaryDir m_dir;
};

void TestFileVersion::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Returns the full path, or a null string if opening or writing failed, so callers check for an
// empty path. The QFile closes on return, which flushes the content before FileVersionText opens
// the file.
QString TestFileVersion::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return QString();
    return path;
}

void TestFileVersion::ownExecutableCarriesBuiltInVersion()
{
    const QString builtIn = kivo::builtInVersionText();
    // Four dotted numbers are demanded first; otherwise the comparisons below would also pass if
    // both sides were empty or "-1".
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(builtIn).hasMatch(),
             qPrintable(builtIn));
    QCOMPARE(FileVersionText(QCoreApplication::applicationFilePath()), builtIn);
    QCOMPARE(kivo::ownVersionText(), builtIn);
}

void TestFileVersion::namesWithoutVersion_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("-1");
    QTest::newRow("file in missing folder") << QStringLiteral("missing-folder") << QStringLiteral("-1");
    QTest::newRow("empty name") << QStringLiteral("empty-name") << QStringLiteral("-1");
    QTest::newRow("folder") << QStringLiteral("folder") << QString();
    QTest::newRow("empty file") << QStringLiteral("empty") << QString();
    QTest::newRow("text file") << QStringLiteral("text") << QString();
    QTest::newRow("ELF magic only") << QStringLiteral("magic") << QString();
    QTest::newRow("/bin/sh (ELF without our note)") << QStringLiteral("sh") << QString();
}

void TestFileVersion::namesWithoutVersion()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);

    QString path;
    if (kind == QLatin1String("missing")) {
        path = m_dir.filePath(QStringLiteral("gibt-es-nicht.exe"));
    } else if (kind == QLatin1String("missing-folder")) {
        path = m_dir.filePath(QStringLiteral("fehlt/kivovorlix"));
    } else if (kind == QLatin1String("empty-name")) {
        path = QString();
    } else if (kind == QLatin1String("folder")) {
        path = m_dir.filePath(QStringLiteral("ordner"));
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("empty")) {
        path = writeFile(QStringLiteral("leer"), QByteArray());
    } else if (kind == QLatin1String("text")) {
        // Owner name and a plausible version appear here as plain text; without an ELF structure
        // around them they must not count as a version.
        path = writeFile(QStringLiteral("text.txt"), QByteArrayLiteral("KivoVorlix 1.2.3.4\nkein Programm\n"));
    } else if (kind == QLatin1String("magic")) {
        path = writeFile(QStringLiteral("magic"), QByteArrayLiteral("\x7f"
                                                                    "ELF"));
    } else if (kind == QLatin1String("sh")) {
        path = QStringLiteral("/bin/sh");
        QVERIFY(QFileInfo::exists(path));
    }
    // An empty path at this point means that writeFile failed or that a kind has no branch above.
    // Stopping here keeps such a row from silently testing the empty name instead.
    if (kind != QLatin1String("empty-name"))
        QVERIFY(!path.isEmpty());

    const QString text = FileVersionText(path);
    QCOMPARE(text, expected);
}

void TestFileVersion::handBuiltElf_data()
{
    QTest::addColumn<bool>("is64");
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("noteAlign");
    // ms and ls each pack two 16-bit parts, high half first: 0x000a0014 and 0x001e0028 give
    // 10.20.30.40.
    QTest::addColumn<quint32>("ms");
    QTest::addColumn<quint32>("ls");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("expected");

    const auto ok = Damage::None;
    QTest::newRow("32-bit big-endian") << false << true << int(SectionHeaders) << 4 << 0x00010002u << 0x00030004u << ok
                                       << QStringLiteral("1.2.3.4");
    // 0xfffffffe splits into 65535 and 65534, 0x01000000 into 256 and 0, so parts read as signed
    // or as single bytes would show up.
    QTest::newRow("32-bit little-endian, 16-bit extremes") << false << false << int(SectionHeaders) << 4 << 0xfffffffeu
                                                           << 0x01000000u << ok << QStringLiteral("65535.65534.256.0");
    QTest::newRow("64-bit little-endian") << true << false << int(SectionHeaders) << 4 << 0x000a0014u << 0x001e0028u
                                          << ok << QStringLiteral("10.20.30.40");
    QTest::newRow("64-bit big-endian") << true << true << int(SectionHeaders) << 4 << 0x00010002u << 0x00030004u << ok
                                       << QStringLiteral("1.2.3.4");
    QTest::newRow("both tables") << false << true << int(BothTables) << 4 << 0x00050006u << 0x00070008u << ok
                                 << QStringLiteral("5.6.7.8");
    QTest::newRow("32-bit big-endian, program headers only")
        << false << true << int(ProgramHeaders) << 4 << 0x00070000u << 0x00000009u << ok << QStringLiteral("7.0.0.9");
    QTest::newRow("64-bit little-endian, program headers only")
        << true << false << int(ProgramHeaders) << 4 << 0x00000002u << 0x00000001u << ok << QStringLiteral("0.2.0.1");
    QTest::newRow("notes padded to 8, sections")
        << true << false << int(SectionHeaders) << 8 << 0x00030001u << 0x00040001u << ok << QStringLiteral("3.1.4.1");
    QTest::newRow("notes padded to 8, program headers only")
        << true << true << int(ProgramHeaders) << 8 << 0x00030001u << 0x00040001u << ok << QStringLiteral("3.1.4.1");
    // The section table offset points past the end while PT_NOTE is intact, so the version must
    // still be found. The same fault without program headers is listed below and expects an empty
    // text.
    QTest::newRow("section table beyond end, program headers used")
        << false << true << int(BothTables) << 4 << 0x00010002u << 0x00030004u << Damage::SectionTableBeyondFile
        << QStringLiteral("1.2.3.4");

    const struct
    {
        const char *name;
        bool is64;
        bool bigEndian;
        int tables;
        Damage damage;
    } broken[] = {
        {"only a foreign note", false, true, SectionHeaders, Damage::NoOwnNote},
        {"other owner", false, true, SectionHeaders, Damage::OtherOwner},
        {"owner name prefix only", true, false, SectionHeaders, Damage::OwnerPrefixOnly},
        {"other note type", false, true, SectionHeaders, Damage::OtherType},
        {"descriptor too short", true, false, SectionHeaders, Damage::ShortDescriptor},
        {"descriptor size past section end", false, true, SectionHeaders, Damage::DescriptorPastEnd},
        {"descriptor size past segment end", true, false, ProgramHeaders, Damage::DescriptorPastEnd},
        {"name size past section end", true, true, SectionHeaders, Damage::NameSizePastEnd},
        {"note section beyond end of file", false, false, SectionHeaders, Damage::NoteSectionBeyondFile},
        {"section table beyond end, no program headers", true, false, SectionHeaders, Damage::SectionTableBeyondFile},
        {"bad magic", false, true, BothTables, Damage::BadMagic},
        {"bad class", true, false, BothTables, Damage::BadClass},
        {"bad byte order", false, true, BothTables, Damage::BadByteOrder},
    };
    for (const auto &b : broken) {
        QTest::newRow(b.name) << b.is64 << b.bigEndian << b.tables << 4 << 0x00010002u << 0x00030004u << b.damage
                              << QString();
    }
}

void TestFileVersion::handBuiltElf()
{
    QFETCH(bool, is64);
    QFETCH(bool, bigEndian);
    QFETCH(int, tables);
    QFETCH(int, noteAlign);
    QFETCH(quint32, ms);
    QFETCH(quint32, ls);
    QFETCH(Damage, damage);
    QFETCH(QString, expected);

    const QByteArray elf = buildElf(is64, bigEndian, tables, noteAlign, ms, ls, damage);
    const QString path = writeFile(QStringLiteral("handgebaut.elf"), elf);
    QVERIFY(!path.isEmpty());
    QCOMPARE(FileVersionText(path), expected);
}

void TestFileVersion::damagedCopiesOfOwnExecutable_data()
{
    // The two flags state which results count as correct. Cutting at half or by one byte allows
    // both, because what survives depends on how the linker laid out the executable. A wrong
    // version or "-1" fails in every row.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("versionAllowed");
    QTest::addColumn<bool>("emptyAllowed");

    QTest::newRow("cut to 10 bytes") << QStringLiteral("cut10") << false << true;
    QTest::newRow("cut to 64 bytes") << QStringLiteral("cut64") << false << true;
    QTest::newRow("cut to half") << QStringLiteral("half") << true << true;
    QTest::newRow("last byte missing") << QStringLiteral("lastbyte") << true << true;
    QTest::newRow("section headers removed") << QStringLiteral("nosections") << true << false;
    QTest::newRow("descriptor size huge") << QStringLiteral("deschuge") << false << true;
    QTest::newRow("descriptor size 4") << QStringLiteral("desc4") << false << true;
    QTest::newRow("name size huge") << QStringLiteral("namehuge") << false << true;
}

void TestFileVersion::damagedCopiesOfOwnExecutable()
{
    QFETCH(QString, damage);
    QFETCH(bool, versionAllowed);
    QFETCH(bool, emptyAllowed);

    QFile self(QCoreApplication::applicationFilePath());
    QVERIFY(self.open(QIODevice::ReadOnly));
    QByteArray copy = self.readAll();
    QVERIFY(copy.size() > 4096);

    // Find our note through the section headers (the binary is native 64-bit).
    QCOMPARE(quint8(copy[EI_CLASS]), quint8(ELFCLASS64));
    // Looked up while the copy is still undamaged: the patches below need the offset, and a
    // truncated copy may have lost its section table.
    const qsizetype note = noteSectionOffset(copy, ".note.kivovorlix");
    QVERIFY(note > 0);
    // Confirms the layout before patching: name size at +0, descriptor size at +4, type at +8,
    // then 11 name bytes and one of padding. If the layout changed unnoticed, the patches would
    // hit other bytes and the rows would test something else.
    QCOMPARE(qFromUnaligned<quint32>(copy.constData() + note), quint32(sizeof("KivoVorlix")));
    QCOMPARE(qFromUnaligned<quint32>(copy.constData() + note + 4), quint32(8));
    QCOMPARE(qFromUnaligned<quint32>(copy.constData() + note + 8), kivo::kVersionNoteType);
    QCOMPARE(QByteArray(copy.constData() + note + 12, 12), QByteArray("KivoVorlix\0\0", 12));

    if (damage == QLatin1String("cut10")) {
        copy.truncate(10);
    } else if (damage == QLatin1String("cut64")) {
        copy.truncate(64);
    } else if (damage == QLatin1String("half")) {
        copy.truncate(copy.size() / 2);
    } else if (damage == QLatin1String("lastbyte")) {
        copy.chop(1);
    } else if (damage == QLatin1String("nosections")) {
        // The note is then only reachable through its PT_NOTE segment.
        qToUnaligned<quint64>(0, copy.data() + offsetof(Elf64_Ehdr, e_shoff));
        // Offset, count and name table index are cleared together, so the header says there is no
        // section table instead of pointing at a broken one.
        qToUnaligned<quint16>(0, copy.data() + offsetof(Elf64_Ehdr, e_shnum));
        qToUnaligned<quint16>(0, copy.data() + offsetof(Elf64_Ehdr, e_shstrndx));
    } else if (damage == QLatin1String("deschuge")) {
        qToUnaligned<quint32>(0xfffffff0u, copy.data() + note + 4);
    } else if (damage == QLatin1String("desc4")) {
        qToUnaligned<quint32>(4, copy.data() + note + 4);
    } else if (damage == QLatin1String("namehuge")) {
        qToUnaligned<quint32>(0xfffffff0u, copy.data() + note);
    }

    const QString path = writeFile(QStringLiteral("kopie"), copy);
    QVERIFY(!path.isEmpty());
    const QString text = FileVersionText(path);
    const bool ok = (versionAllowed && text == kivo::builtInVersionText()) || (emptyAllowed && text.isEmpty());
    QVERIFY2(ok, qPrintable(QStringLiteral("Ergebnis: \"%1\"").arg(text)));
}

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
