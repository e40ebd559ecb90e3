// INI reading and the write round trip: the bytes are the file. Every key that
// can be found is read, one existing and one new key are written, the document
// is saved and read again; the written values must come back and every other
// value must stay as it was.

#include "fuzzcheck.h"
#include "platform/inifile.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kivo;

namespace {

constexpr int maxSections = 64;

// Section names as they might appear in the file; the document has no list of
// its sections, so the candidates are taken from the bytes in both encodings
// the reader knows. Names that match nothing just give no keys.
QStringList candidateSections(const QByteArray &bytes)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)}) {
        qsizetype open = text.indexOf(QLatin1Char('['));
        while (open >= 0 && names.size() < maxSections) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
            if (close < 0)
                break;
            const QString name = text.mid(open + 1, close - open - 1).trimmed();
            const QString folded = name.toCaseFolded();
            if (!seen.contains(folded)) {
                seen.insert(folded);
                names.append(name);
            }
            open = text.indexOf(QLatin1Char('['), open + 1);
        }
    }
    return names;
}

// What a reader gets back for a written value: line breaks become blanks.
QString asRead(QString value)
{
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

struct Entry
{
    QString section;
    QString key;
    QString value;

    bool sameEntry(const Entry &other) const
    {
        return section.compare(other.section, Qt::CaseInsensitive) == 0
               && key.compare(other.key, Qt::CaseInsensitive) == 0;
    }
};

// A later write to the same key replaces what an earlier one left.
void remember(QList<Entry> &written, const Entry &entry)
{
    written.removeIf([&entry](const Entry &e) { return e.sameEntry(entry); });
    written.append(entry);
}

QList<Entry> readAll(const IniDocument &doc, const QStringList &sections)
{
    QList<Entry> entries;
    for (const QString &section : sections) {
        const QStringList keys = doc.sectionKeys(section);
        for (const QString &key : keys) {
            const std::optional<QString> value = doc.value(section, key);
            // A listed key can always be read.
            FUZZ_CHECK(value.has_value());
            FUZZ_CHECK(doc.readString(section, key, QStringLiteral("-")) == *value);
            (void)doc.readInt(section, key, 0);
            (void)doc.readBool(section, key, false);
            entries.append({section, key, *value});
        }
    }
    return entries;
}

QTemporaryDir &workFolder()
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString inPath = workFolder().filePath(QStringLiteral("in.ini"));
    const QString outPath = workFolder().filePath(QStringLiteral("out.ini"));
    {
        QFile file(inPath);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    IniDocument doc;
    FUZZ_CHECK(doc.load(inPath));
    FUZZ_CHECK(doc.exists());
    const QStringList sections = candidateSections(bytes);
    const QList<Entry> before = readAll(doc, sections);

    // The value written comes from the middle of the input, so it varies too.
    const QString written = QString::fromUtf8(bytes.mid(bytes.size() / 2, 40));
    QList<Entry> changed;
    if (!before.isEmpty()) {
        const Entry &first = before.first();
        doc.writeString(first.section, first.key, written);
        remember(changed, {first.section, first.key, asRead(written)});
    }
    const QString newSection = QStringLiteral("FuzzNeu");
    const QString newKey = QStringLiteral("FuzzSchluessel");
    doc.writeString(newSection, newKey, written);
    doc.writeInt(newSection, QStringLiteral("FuzzZahl"), int(size) - 1000);
    remember(changed, {newSection, newKey, asRead(written)});
    remember(changed, {newSection, QStringLiteral("FuzzZahl"), QString::number(int(size) - 1000)});
    for (const Entry &entry : std::as_const(changed))
        FUZZ_CHECK(doc.value(entry.section, entry.key) == entry.value);
    FUZZ_CHECK(doc.readInt(newSection, QStringLiteral("FuzzZahl"), 0) == int(size) - 1000);

    QString error;
    FUZZ_CHECK(doc.save(outPath, &error));
    FUZZ_CHECK(error.isEmpty());

    IniDocument reread;
    FUZZ_CHECK(reread.load(outPath));
    for (const Entry &entry : std::as_const(changed))
        FUZZ_CHECK(reread.value(entry.section, entry.key) == entry.value);
    for (const Entry &entry : before) {
        const bool touched = std::any_of(changed.cbegin(), changed.cend(),
                                         [&entry](const Entry &c) { return c.sameEntry(entry); });
        if (!touched)
            FUZZ_CHECK(reread.value(entry.section, entry.key) == entry.value);
    }
    // A key that can be read is listed too.
    FUZZ_CHECK(reread.sectionKeys(newSection).contains(newKey, Qt::CaseInsensitive));
    return 0;
}
