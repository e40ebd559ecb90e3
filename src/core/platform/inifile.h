#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo {

// A Windows-style INI file that is read and written the way the Windows
// private-profile functions do it: lookups ignore letter case, writes touch
// only the line concerned and leave everything else of the file as it was.
class IniDocument
{
public:
    // A settings file is a few kilobytes; anything far bigger is no settings
    // file, and reading it would hold up the start.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    enum class LoadStatus { Read, Missing, Unreadable, TooLarge };

    IniDocument() = default;

    // Reads the file. A missing file gives an empty document and returns
    // false; this is not an error the caller has to show. A file that exists
    // but cannot be read, or is larger than maxSize, also gives an empty
    // document: loadStatus() and loadError() say why, and such a file must not
    // be written over with what the document holds.
    bool load(const QString &path, qint64 maxSize = MaxFileSize);
    // Whether load() found and read the file.
    bool exists() const;
    LoadStatus loadStatus() const { return m_status; }
    // The German reason for Unreadable and TooLarge, empty otherwise.
    QString loadError() const { return m_loadError; }

    std::optional<QString> value(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    int readInt(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInt(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

    // Writes atomically (temporary file + rename). On failure returns false,
    // sets a German error text naming the file and leaves the old file alone.
    // The folder must exist already.
    // ownerOnly: the saved file is readable by its owner only (0600), set on
    // the new version before it takes the old one's place.
    bool save(const QString &path, QString *errorText = nullptr, bool ownerOnly = false) const;

    // Keys of the section in file order, spelled as in the file.
    QStringList sectionKeys(const QString &section) const;
    // Whether the section exists and holds at least one key.
    bool hasKeys(const QString &section) const;
    // Whether a key of this name holds a value that is not blank, in any section.
    bool anySectionHolds(const QString &key) const;

private:
    enum class Kind { Other, Section, Key };
    struct Line
    {
        QString text;
        QString eol; // "\n", "\r\n", "\r" for a lone CR that ends the file, or empty for a last line without line break
        Kind kind = Kind::Other;
        int nameStart = 0; // the trimmed section or key name within text
        int nameLength = 0;
        int valueStart = 0; // for keys: where the (untrimmed-left) value text starts

        QStringView name() const { return QStringView(text).mid(nameStart, nameLength); }
    };

    static Line makeLine(const QString &text, const QString &eol);
    int findSection(const QString &section) const;
    int sectionEnd(int header) const;
    int findKey(int header, const QString &key) const;
    void insertLine(int index, const QString &text);
    // Lookups go through hashes by folded name, built on demand, so that
    // reading n keys costs n steps, not n * n.
    void buildIndex() const;
    const QHash<QString, int> &sectionKeyIndex(int header) const;

    QList<Line> m_lines;
    QString m_eol = QStringLiteral("\n");
    bool m_bom = false;
    bool m_exists = false;
    LoadStatus m_status = LoadStatus::Missing;
    QString m_loadError;

    struct Index
    {
        bool valid = false;
        QHash<QString, int> sections; // folded name -> first header line
        QHash<int, int> sectionEnds; // header line -> line after the section
        QHash<int, QHash<QString, int>> keys; // header line -> folded key -> first key line
    };
    mutable Index m_index;
};

// Integer rule shared by all readers of the settings: decimal with an optional
// leading '-', or hexadecimal after "0x"/"0X" taken as a 32-bit pattern
// (0x8000000F gives -2147483633). Blanks around the text are ignored. Empty,
// unreadable, trailing garbage or out of 32-bit range gives def.
int parseProfileInt(const QString &text, int def);

} // namespace kivo
