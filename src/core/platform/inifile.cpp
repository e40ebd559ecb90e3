#include "inifile.h"

#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

namespace kivo {

namespace {

const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Narrower than QChar::isSpace(), which trims the names: a value keeps other white space at its
// ends, such as a no-break space.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimBlanks(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s.at(begin)))
        ++begin;
    while (end > begin && isBlank(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

// Line breaks inside a name or value would break the file apart.
QString singleLine(QString s)
{
    // Each character is replaced on its own, so a CR LF pair becomes two blanks.
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// Names are compared without regard to letter case. A lone CR may stand
// inside a name in the file, while a written name has it as a blank; both
// spellings name the same entry, for reading and writing.
QString foldedName(QStringView name)
{
    return singleLine(name.toString()).toCaseFolded();
}

// The size check keeps a lone quote character from counting as both the opening and the closing
// one. Two quotes with nothing between them are a quoted empty text.
bool isQuoted(const QString &s)
{
    return s.size() >= 2 && s.front() == QLatin1Char('"') && s.back() == QLatin1Char('"');
}

// Values that would lose blanks or quotes on reading are written in quotes;
// Windows strips those quotes again when reading.
QString encodeValue(const QString &value)
{
    const QString v = singleLine(value);
    // A value that already has quotes gets a second pair, because value() takes one pair off: "x"
    // is written as ""x"" and comes back as "x".
    if (isQuoted(v) || (!v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()))))
        return QLatin1Char('"') + v + QLatin1Char('"');
    return v;
}

QString decodeWindows1252(const QByteArray &bytes)
{
    // 0x80-0x9F; the five unassigned codes map to the C1 controls as on Windows.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b)));
    }
    return out;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::optional<int> parseInt(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() > 2 && t.at(0) == QLatin1Char('0') && (t.at(1) == QLatin1Char('x') || t.at(1) == QLatin1Char('X'))) {
        quint64 v = 0;
        for (qsizetype i = 2; i < t.size(); ++i) {
            const int digit = hexDigit(t.at(i).unicode());
            if (digit < 0)
                return std::nullopt;
            v = v * 16 + static_cast<quint64>(digit);
            if (v > std::numeric_limits<quint32>::max())
                return std::nullopt;
        }
        return static_cast<int>(static_cast<quint32>(v));
    }

    const bool negative = t.startsWith(QLatin1Char('-'));
    const qsizetype first = negative ? 1 : 0;
    if (t.size() <= first)
        return std::nullopt;
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min()) : qint64(std::numeric_limits<int>::max());
    qint64 v = 0;
    for (qsizetype i = first; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        if (v > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -v : v);
}

QString saveError(const QString &path, const QString &reason)
{
    // Both texts go into a single arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("Die Datei „%1“ konnte nicht gespeichert werden. %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

int parseProfileInt(const QString &text, int def)
{
    return parseInt(text).value_or(def);
}

// Decides what a line is and where its parts lie. Whatever is neither a header nor a key stays
// Kind::Other and is merely carried along: blank lines, comments, a '[' without ']', text without
// '=' and a '=' with no name before it. In "Name = Max" the name starts at 0 with length 4 and the
// value starts at 7.
IniDocument::Line IniDocument::makeLine(const QString &text, const QString &eol)
{
    Line line;
    line.text = text;
    line.eol = eol;

    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start == text.size())
        return line;
    const QChar first = text.at(start);
    if (first == QLatin1Char(';') || first == QLatin1Char('#'))
        return line;
    // The name is kept as a place in the text: one string a line, not two.
    const auto setName = [&line, &text](qsizetype from, qsizetype to) {
        while (from < to && text.at(from).isSpace())
            ++from;
        while (to > from && text.at(to - 1).isSpace())
            --to;
        line.nameStart = int(from);
        line.nameLength = int(to - from);
    };
    if (first == QLatin1Char('[')) {
        // The first ']' closes the name; text after it stays in the line but has no meaning. "[]"
        // is a section with an empty name.
        const qsizetype close = text.indexOf(QLatin1Char(']'), start + 1);
        if (close >= 0) {
            line.kind = Kind::Section;
            setName(start + 1, close);
        }
        return line;
    }
    // The first '=' separates name and value, so a value may itself contain '='.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return line;
    setName(0, eq);
    if (line.nameLength == 0)
        return line;
    line.kind = Kind::Key;
    // Blanks after '=' count as part of the prefix, which lets writeString() keep the spacing when
    // it replaces the value.
    qsizetype vs = eq + 1;
    while (vs < text.size() && isBlank(text.at(vs)))
        ++vs;
    line.valueStart = int(vs);
    return line;
}

bool IniDocument::load(const QString &path, qint64 maxSize)
{
    m_lines.clear();
    m_eol = QStringLiteral("\n");
    m_bom = false;
    m_exists = false;
    m_status = LoadStatus::Missing;
    m_loadError.clear();
    m_index = Index();

    auto refuse = [this](LoadStatus status, const QString &reason) {
        m_status = status;
        m_loadError = reason;
        return false;
    };
    // A pipe or a device would hold up the start, or never end; a link could
    // lead anywhere. Only a regular file at the name itself is read.
    QFile file;
    int error = 0;
    switch (openRegularFile(path, file, &error)) {
    case RegularOpen::Opened:
        break;
    case RegularOpen::Missing:
        return false;
    case RegularOpen::NotRegular: {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return refuse(LoadStatus::Unreadable, QStringLiteral("Unter diesem Namen liegt ein Ordner."));
        return refuse(LoadStatus::Unreadable, QStringLiteral("Sie ist keine gewöhnliche Datei."));
    }
    case RegularOpen::Failed:
        if (error == EACCES || error == EPERM)
            return refuse(LoadStatus::Unreadable, QStringLiteral("Es fehlt die Leseberechtigung."));
        return refuse(LoadStatus::Unreadable, QStringLiteral("Sie lässt sich nicht öffnen (%1).")
                                                  .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    // Asked of the open file: a link or a special file may say nothing true
    // about its size before.
    if (file.size() > maxSize)
        return refuse(LoadStatus::TooLarge, QStringLiteral("Sie ist mit %1 Bytes größer als die erlaubten %2 Bytes.")
                                                .arg(file.size())
                                                .arg(maxSize));
    QByteArray bytes = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(LoadStatus::Unreadable,
                      QStringLiteral("Beim Lesen ist ein Fehler aufgetreten (%1).").arg(file.errorString()));
    if (bytes.size() > maxSize)
        return refuse(LoadStatus::TooLarge, QStringLiteral("Sie ist größer als die erlaubten %1 Bytes.").arg(maxSize));

    if (bytes.startsWith(utf8Bom)) {
        m_bom = true;
        bytes.remove(0, utf8Bom.size());
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = decodeWindows1252(bytes);

    // Every line break is one of three texts, shared by all lines.
    static const QString lf = QStringLiteral("\n");
    static const QString crLf = QStringLiteral("\r\n");
    static const QString cr = QStringLiteral("\r");
    m_lines.reserve(text.count(QLatin1Char('\n')) + 1);
    bool eolKnown = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), pos);
        qsizetype end = nl < 0 ? text.size() : nl;
        const qsizetype next = nl < 0 ? text.size() : nl + 1;
        if (end > pos && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        // A CR that ends the file is a line break the way a reader takes it,
        // and is kept as one, so that saving gives it back.
        const QString &eol = nl < 0 ? (end < next ? cr : QString()) : (end < nl ? crLf : lf);
        if (!eolKnown && nl >= 0) {
            m_eol = eol;
            eolKnown = true;
        }
        m_lines.append(makeLine(text.mid(pos, end - pos), eol));
        pos = next;
    }

    m_exists = true;
    m_status = LoadStatus::Read;
    return true;
}

// Speaks of the last load() only: saving a new file does not turn it true.
bool IniDocument::exists() const
{
    return m_exists;
}

// Maps each section name to its first header and each header to the line after its section. With
// [A] at 0, [B] at 2 and [a] at 4 in five lines, "a" leads to 0 and the ends are 2, 4 and 5;
// lookups do not reach the second [a]. Const lookups also fill m_index, so threads sharing a
// document need a lock around reads too.
void IniDocument::buildIndex() const
{
    if (m_index.valid)
        return;
    Index index;
    int header = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        if (line.kind != Kind::Section)
            continue;
        if (header >= 0)
            index.sectionEnds.insert(header, i);
        header = i;
        const QString name = foldedName(line.name());
        if (!index.sections.contains(name))
            index.sections.insert(name, i);
    }
    if (header >= 0)
        index.sectionEnds.insert(header, int(m_lines.size()));
    // The fresh Index has no key tables, so those built for the old line numbers go away with it.
    index.valid = true;
    m_index = std::move(index);
}

// The reference points into m_index and should be used at once: building another section's table
// or rebuilding the index can invalidate it.
const QHash<QString, int> &IniDocument::sectionKeyIndex(int header) const
{
    buildIndex();
    auto found = m_index.keys.find(header);
    if (found != m_index.keys.end())
        return *found;
    // Built for a section when it is first asked for: most of a large file
    // may lie in sections the program never reads.
    QHash<QString, int> keys;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Line &line = m_lines.at(i);
        if (line.kind != Kind::Key)
            continue;
        const QString name = foldedName(line.name());
        if (!keys.contains(name))
            keys.insert(name, i);
    }
    return *m_index.keys.insert(header, std::move(keys));
}

int IniDocument::findSection(const QString &section) const
{
    buildIndex();
    return m_index.sections.value(foldedName(section.trimmed()), -1);
}

int IniDocument::sectionEnd(int header) const
{
    buildIndex();
    return m_index.sectionEnds.value(header, int(m_lines.size()));
}

int IniDocument::findKey(int header, const QString &key) const
{
    return sectionKeyIndex(header).value(foldedName(key.trimmed()), -1);
}

bool IniDocument::hasKeys(const QString &section) const
{
    const int header = findSection(section);
    return header >= 0 && !sectionKeyIndex(header).isEmpty();
}

// nullopt means that the section or key is absent. A key with nothing after '=' gives an empty
// text, so readString() then returns that and not its default. A ';' after the value is not a
// comment but belongs to the value.
std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int index = findKey(header, key);
    if (index < 0)
        return std::nullopt;
    const Line &line = m_lines.at(index);
    QString v = trimBlanks(line.text.mid(line.valueStart));
    if (isQuoted(v))
        v = v.mid(1, v.size() - 2);
    return v;
}

QString IniDocument::readString(const QString &section, const QString &key, const QString &def) const
{
    return value(section, key).value_or(def);
}

int IniDocument::readInt(const QString &section, const QString &key, int def) const
{
    const auto v = value(section, key);
    return v ? parseProfileInt(*v, def) : def;
}

bool IniDocument::readBool(const QString &section, const QString &key, bool def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    // Calls parseInt() directly to tell an unreadable text from a number: "-1" and "0x2" are true,
    // "0" is false, and "yes" gives the default.
    const auto n = parseInt(*v);
    return n ? *n != 0 : def;
}

void IniDocument::insertLine(int index, const QString &text)
{
    // The line before must end with a line break, or both would run together.
    // A CR at the end of its text stays text: a plain LF after it would make
    // the pair one line break when the file is read again. A lone CR that
    // ended the file becomes CR LF for the same reason.
    if (index > 0 && !m_lines[index - 1].eol.endsWith(QLatin1Char('\n'))) {
        Line &before = m_lines[index - 1];
        const bool endsWithCr = before.text.endsWith(QLatin1Char('\r')) || before.eol == QLatin1String("\r");
        before.eol = endsWithCr ? QStringLiteral("\r\n") : m_eol;
    }
    m_lines.insert(index, makeLine(text, m_eol));
    m_index.valid = false;
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = singleLine(section).trimmed();
    const QString keyName = singleLine(key).trimmed();
    // A line without a name before '=' would not be recognised as a key, so it could never be
    // found again.
    if (keyName.isEmpty())
        return;
    const QString encoded = encodeValue(value);

    const int header = findSection(sectionName);
    if (header < 0) {
        // A blank line sets the new section apart, unless the document is empty or already ends
        // with one.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            insertLine(int(m_lines.size()), QString());
        insertLine(int(m_lines.size()), QLatin1Char('[') + sectionName + QLatin1Char(']'));
        insertLine(int(m_lines.size()), keyName + QLatin1Char('=') + encoded);
        return;
    }

    const int index = findKey(header, keyName);
    if (index >= 0) {
        Line &line = m_lines[index];
        // The prefix up to the value stays, so "Name = Max" becomes "Name = Eva", with its line
        // break unchanged. Name and line number remain the same, which is why the index stays
        // valid here.
        line = makeLine(line.text.left(line.valueStart) + encoded, line.eol);
        return;
    }

    // Steps back over blank lines so that the new key joins the section's content and the gap
    // before the next header remains. With the header at 0, a key at 1, a blank line at 2 and the
    // next header at 3, the key goes in at 2. In a section without content it lands right below
    // the header.
    int last = sectionEnd(header) - 1;
    while (last > header && m_lines.at(last).text.trimmed().isEmpty())
        --last;
    insertLine(last + 1, keyName + QLatin1Char('=') + encoded);
}

void IniDocument::writeInt(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniDocument::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniDocument::save(const QString &path, QString *errorText, bool ownerOnly) const
{
    QString text;
    for (const Line &line : m_lines)
        text += line.text + line.eol;
    QByteArray bytes = m_bom ? utf8Bom : QByteArray();
    bytes += text.toUtf8();

    const QFileInfo info(path);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    auto fail = [&](const QString &reason) {
        if (errorText)
            *errorText = saveError(path, reason);
        return false;
    };

    if (!info.absoluteDir().exists())
        return fail(QStringLiteral("Der Ordner „%1“ existiert nicht.").arg(folder));

    // Written beside and renamed over the old file, never through a link at
    // its name; a version cut short (a full disk) never takes the old one's place.
    // A file its owner made read-only stays as it is.
    if (!info.isSymLink() && info.isFile() && !info.isWritable())
        return fail(QStringLiteral("Die Datei ist schreibgeschützt."));
    const int error = writeFileSafely(path, bytes, ownerOnly ? SafeModes::OwnerOnly : SafeModes::Inherited);
    switch (error) {
    case 0:
        return true;
    case EISDIR:
        return fail(QStringLiteral("Unter diesem Namen gibt es bereits einen Ordner."));
    case EACCES:
    case EPERM:
    case EROFS:
        return fail(QStringLiteral("Im Ordner „%1“ fehlt die Schreibberechtigung.").arg(folder));
    case ENOSPC:
    case EDQUOT:
    case EIO:
        return fail(QStringLiteral("Beim Schreiben ist ein Fehler aufgetreten (Datenträger voll?)."));
    default:
        return fail(QStringLiteral("Die neue Fassung konnte nicht an die Stelle der alten Datei treten."));
    }
}

// Walks all lines instead of using the index, because it must also see repeated sections and
// repeated keys, which lookups pass over.
bool IniDocument::anySectionHolds(const QString &key) const
{
    const QString wanted = key.trimmed();
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Key && line.name().compare(wanted, Qt::CaseInsensitive) == 0
            && !QStringView(line.text).mid(line.valueStart).trimmed().isEmpty())
            return true;
    }
    return false;
}

QStringList IniDocument::sectionKeys(const QString &section) const
{
    QStringList keys;
    const int header = findSection(section);
    if (header < 0)
        return keys;
    const int end = sectionEnd(header);
    QSet<QString> listed;
    for (int i = header + 1; i < end; ++i) {
        const Line &line = m_lines.at(i);
        // A repeated key is unreachable for reading, so it is listed once.
        if (line.kind != Kind::Key)
            continue;
        // The folded form serves only for comparison; the list gets the first spelling. "Color"
        // followed by "color" yields just "Color".
        const QString folded = foldedName(line.name());
        if (!listed.contains(folded)) {
            listed.insert(folded);
            keys.append(line.name().toString());
        }
    }
    return keys;
}

} // namespace kivo
