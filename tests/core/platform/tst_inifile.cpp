/*
 * Checks how IniDocument reads, edits and saves INI text, and how parseProfileInt turns text into
 * an int. Most tests write exact bytes into a temporary folder, load them into a document and
 * compare the answers, the bytes after a save, or both. Functions ending in _data fill a table,
 * and Qt Test calls the function of the same name once for each row. Edits are made in memory
 * first and reach the disk only through save, so several tests load the saved file into a second
 * document to see what was really stored. The last three tests make save fail and check what is
 * left behind in the folder.
 */
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <unistd.h>

using kivo::IniDocument;

namespace {

// Writes the bytes unchanged, with no text mode, so line endings and encodings in the fixtures
// reach the disk exactly as spelled. An older file of the same name is truncated first. A failed
// check marks the running test as failed but returns only from this helper, so the caller carries
// on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An unreadable file yields a marker text instead of an empty array, so a failed open cannot pass
// for an empty file in a comparison.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<nicht lesbar>");
    return file.readAll();
}

// Expects input with bare LF. Text that already has CRLF would come out as CR CR LF.
QByteArray crlf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

// Hidden entries are included so that a leftover temporary file with a leading dot would show up
// too. Sorting by name gives a fixed order for comparing lists.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Passed as the default to readString. No fixture holds this text as a value, so getting it back
// means the key was not found, which an empty string could not show.
const QString kDefault = QStringLiteral("<vorgabe>");

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs each _data slot with
// its test by name, so renaming one means renaming the other.
class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void loadMissingAndExisting();
    void lookup_data();
    void lookup();
    void readNumbers_data();
    void readNumbers();
    void parseProfileInt_data();
    void parseProfileInt();
    void writeKeepsLayout_data();
    void writeKeepsLayout();
    void writeSequenceToNewFile();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void sectionKeys();
    void encoding_data();
    void encoding();
    void windows1252FileIsSavedAsUtf8();
    void saveIntoMissingFolderFails();
    void saveOverFolderFails();
    void saveIntoReadOnlyFolderKeepsOldFile();

private:
    // Lives as long as the test object, so tests and rows share this folder. Each test uses its
    // own file name in it; tests that check the folder's complete contents create a separate
    // QTemporaryDir instead.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void TestIniFile::loadMissingAndExisting()
{
    QVERIFY(m_dir.isValid());
    const QString file = path(QStringLiteral("vorhanden.ini"));
    writeBytes(file, "[Allgemein]\nSprache=de\n");

    IniDocument doc;
    QVERIFY(doc.load(file));
    QVERIFY(doc.exists());
    QCOMPARE(doc.value(QStringLiteral("Allgemein"), QStringLiteral("Sprache")),
             std::optional<QString>(QStringLiteral("de")));

    // Loading a missing file afterwards leaves nothing of the old content.
    QVERIFY(!doc.load(path(QStringLiteral("fehlt.ini"))));
    // exists() follows the latest load: it was true after the first file and must turn false here.
    QVERIFY(!doc.exists());
    QVERIFY(!doc.value(QStringLiteral("Allgemein"), QStringLiteral("Sprache")).has_value());
    QVERIFY(doc.sectionKeys(QStringLiteral("Allgemein")).isEmpty());
    // A failed load must not create the file it looked for.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("fehlt.ini"))));
}

// The expected text counts only where found is true. The rows refer to the fixture written in
// lookup().
void TestIniFile::lookup_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const char *section, const char *key, bool found, const QString &expected) {
        QTest::newRow(name) << QString::fromUtf8(section) << QString::fromUtf8(key) << found << expected;
    };
    row("exact", "Allgemein", "Sprache", true, QStringLiteral("de"));
    row("case of section and key", "ALLGEMEIN", "sPRACHE", true, QStringLiteral("de"));
    row("blanks around names", "  allgemein ", " INTERVALL ", true, QStringLiteral("30"));
    row("header with blanks", "Netz", "proxy", true, QStringLiteral("http://127.0.0.1:8080"));
    // The fixture has Sprache=de and further down sprache=zweite in the same section. Names
    // compare without case, so these are duplicates and the earlier line supplies the value.
    row("first matching key wins", "Allgemein", "sprache", true, QStringLiteral("de"));
    // Neu stands only under the second header, [allgemein]. Sections of equal name are not merged,
    // so the key counts as missing.
    row("second section of same name ignored", "allgemein", "Neu", false, QString());
    // A key with nothing after the equals sign is found and has an empty value, which differs from
    // a missing key.
    row("empty value", "Allgemein", "Leer", true, QString());
    row("only blanks", "Allgemein", "Nur Blanks", true, QString());
    row("tabs trimmed", "Allgemein", "Tab", true, QStringLiteral("wert mit innen  zwei"));
    // One enclosing pair of quotes is removed after trimming, and the blanks inside it survive.
    row("quoted value", "Allgemein", "Zitat", true, QStringLiteral("  mit Blanks  "));
    row("quoted empty", "Allgemein", "ZitatLeer", true, QString());
    row("opening quote only", "Allgemein", "Halb", true, QStringLiteral("\"offen"));
    // The one character is both first and last in the value, so stripping a pair needs at least
    // two characters.
    row("single quote char", "Allgemein", "Einzeln", true, QStringLiteral("\""));
    row("inner quotes kept", "Allgemein", "Innen", true, QStringLiteral("a \"b\" c"));
    // Only the first equals sign separates key and value; the rest belongs to the value.
    row("equals sign in value", "Allgemein", "Gleich", true, QStringLiteral("a=b=c"));
    row("semicolon comment", "Allgemein", "Kommentar", false, QString());
    // Asks for the name with its semicolon, to prove that the comment line is not stored as a key
    // called ";Kommentar".
    row("semicolon comment with prefix", "Allgemein", ";Kommentar", false, QString());
    row("hash comment", "Allgemein", "Raute", false, QString());
    row("indented comment", "Allgemein", "Eingerueckt", false, QString());
    row("line without equals sign", "Allgemein", "Zeile ohne Gleichheitszeichen", false, QString());
    // Keys above the first header belong to no section, and an empty section name does not reach
    // them.
    row("key before first section", "", "Oben", false, QString());
    row("key of another section", "Netz", "Sprache", false, QString());
    row("missing section", "Fehlt", "Sprache", false, QString());
    row("missing key", "Allgemein", "Fehlt", false, QString());
}

void TestIniFile::lookup()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, expected);

    const QString file = path(QStringLiteral("lookup.ini"));
    // Irregular blanks, tabs and quotes are deliberate, since rows depend on them. For example, "
    // Intervall  =   30   " must give 30, and "  [  Netz  ]" must match Netz.
    writeBytes(file, "; Einstellungen\n"
                     "Oben=vor jeder Sektion\n"
                     "[Allgemein]\n"
                     "Sprache=de\n"
                     "  Intervall  =   30   \n"
                     "Leer=\n"
                     "Nur Blanks= \t \n"
                     "Tab=\t wert mit innen  zwei\t\n"
                     "Zitat=\"  mit Blanks  \"\n"
                     "ZitatLeer=\"\"\n"
                     "Halb=\"offen\n"
                     "Einzeln=\"\n"
                     "Innen=a \"b\" c\n"
                     "Gleich=a=b=c\n"
                     ";Kommentar=nein\n"
                     "#Raute=nein\n"
                     "   ; Eingerueckt=nein\n"
                     "Zeile ohne Gleichheitszeichen\n"
                     "sprache=zweite\n"
                     "\n"
                     "  [  Netz  ]\n"
                     "Proxy=http://127.0.0.1:8080\n"
                     "[allgemein]\n"
                     "Sprache=en\n"
                     "Neu=nur in der zweiten\n");

    IniDocument doc;
    QVERIFY(doc.load(file));
    const std::optional<QString> v = doc.value(section, key);
    QCOMPARE(v.has_value(), found);
    if (found)
        QCOMPARE(*v, expected);
    // readString must agree with value(): the default replaces only a missing key. For Leer the
    // result is an empty string, not kDefault.
    QCOMPARE(doc.readString(section, key, kDefault), found ? expected : kDefault);
}

// Each row feeds the same key line to readInt and readBool. Any number other than 0 reads as true,
// and text that is not a number gives the caller's default for both.
void TestIniFile::readNumbers_data()
{
    QTest::addColumn<QByteArray>("line"); // whole key line, empty for a missing key
    QTest::addColumn<int>("intDefault");
    QTest::addColumn<int>("expectedInt");
    QTest::addColumn<bool>("boolDefault");
    QTest::addColumn<bool>("expectedBool");

    QTest::newRow("decimal") << QByteArray("Wert=42") << 7 << 42 << false << true;
    // The defaults are 7 and true, so the results 0 and false can only come from the file.
    QTest::newRow("zero") << QByteArray("Wert=0") << 7 << 0 << true << false;
    QTest::newRow("negative") << QByteArray("Wert=-5") << 7 << -5 << false << true;
    QTest::newRow("hex") << QByteArray("Wert = 0x10 ") << 7 << 16 << false << true;
    // Quotes are stripped before the number is parsed, so "12" in quotes gives 12.
    QTest::newRow("quoted") << QByteArray("Wert=\"12\"") << 7 << 12 << false << true;
    QTest::newRow("garbage, default true") << QByteArray("Wert=ja") << 7 << 7 << true << true;
    QTest::newRow("garbage, default false") << QByteArray("Wert=ja") << -3 << -3 << false << false;
    // A number followed by other characters is rejected as a whole; 1x gives 7, not 1.
    QTest::newRow("trailing garbage") << QByteArray("Wert=1x") << 7 << 7 << false << false;
    // For numbers, an empty value counts as unusable and gives the default, unlike readString,
    // which returns the empty text.
    QTest::newRow("empty, default true") << QByteArray("Wert=") << 7 << 7 << true << true;
    QTest::newRow("empty, default false") << QByteArray("Wert=") << 8 << 8 << false << false;
    QTest::newRow("missing, default true") << QByteArray() << 9 << 9 << true << true;
    QTest::newRow("missing, default false") << QByteArray() << 0 << 0 << false << false;
    QTest::newRow("key differs in case") << QByteArray("WERT=3") << 7 << 3 << false << true;
}

void TestIniFile::readNumbers()
{
    QFETCH(QByteArray, line);
    QFETCH(int, intDefault);
    QFETCH(int, expectedInt);
    QFETCH(bool, boolDefault);
    QFETCH(bool, expectedBool);

    const QString file = path(QStringLiteral("zahlen.ini"));
    // Anders=1 keeps the section present even when line is empty, so the "missing" rows test a
    // missing key and not a missing section.
    writeBytes(file, "[Zahlen]\nAnders=1\n" + line + "\n");
    IniDocument doc;
    QVERIFY(doc.load(file));
    QCOMPARE(doc.readInt(QStringLiteral("Zahlen"), QStringLiteral("Wert"), intDefault), expectedInt);
    QCOMPARE(doc.readBool(QStringLiteral("Zahlen"), QStringLiteral("Wert"), boolDefault), expectedBool);
}

// The default is mostly 77, a number that none of the texts stands for, so a result of 77 shows
// that the text was rejected.
void TestIniFile::parseProfileInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("def");
    QTest::addColumn<int>("expected");

    constexpr int max = std::numeric_limits<int>::max();
    constexpr int min = std::numeric_limits<int>::min();
    auto row = [](const char *name, const char *text, int def, int expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << def << expected;
    };
    row("zero", "0", 77, 0);
    row("decimal", "123", 77, 123);
    row("leading zeros", "00012", 77, 12);
    row("negative", "-123", 77, -123);
    row("minus zero", "-0", 77, 0);
    row("blanks around", " 7 ", 77, 7);
    row("tabs around negative", "\t-7\t", 77, -7);
    row("hex lower x", "0x0A", 77, 10);
    row("hex upper X", "0X1f", 77, 31);
    // Hex digits give the 32-bit pattern, read as a signed int: 0x8000000F is 2147483663, and
    // minus 4294967296 that makes -2147483633.
    row("hex high bit", "0x8000000F", 77, -2147483633);
    row("hex all ones", "0xFFFFFFFF", 77, -1);
    // Leading zeros do not count towards the 32-bit limit. This text has ten digits and gives 255,
    // while 0x100000000 has nine and is rejected because its value needs 33 bits.
    row("hex leading zeros", "0x00000000FF", 77, 255);
    row("hex too long", "0x100000000", 77, 77);
    row("hex without digits", "0x", 77, 77);
    row("hex bad digit", "0x1G", 77, 77);
    // A minus sign is accepted only before decimal digits.
    row("negative hex", "-0x5", 77, 77);
    row("largest", "2147483647", 77, max);
    // The magnitude 2147483648 does not fit in a positive int, so a parser that negates at the end
    // needs a wider type to accept this lowest value.
    row("smallest", "-2147483648", 77, min);
    row("one above largest", "2147483648", 77, 77);
    // Values out of range give the default; they are neither clamped nor wrapped.
    row("one below smallest", "-2147483649", 77, 77);
    row("far too large", "99999999999999999999", 77, 77);
    row("empty", "", 77, 77);
    row("blanks only", "   ", -1, -1);
    row("letters", "abc", 77, 77);
    row("trailing garbage", "12abc", 77, 77);
    row("inner blank", "1 2", 77, 77);
    row("minus only", "-", 77, 77);
    row("plus sign", "+5", 77, 77);
    row("decimal point", "1.5", 77, 77);
    row("default passed through", "nichts", min, min);
}

void TestIniFile::parseProfileInt()
{
    QFETCH(QString, text);
    QFETCH(int, def);
    QFETCH(int, expected);
    QCOMPARE(kivo::parseProfileInt(text, def), expected);
}

// Each row compares the complete file after a single writeString, so a change to any other line,
// blank or line ending fails the test.
void TestIniFile::writeKeepsLayout_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray base = "; Kopf\n"
                            "[Allgemein]\n"
                            "Sprache = de\n"
                            "; Intervall in Minuten\n"
                            "Intervall=30\n"
                            "Zeile ohne Wert\n"
                            "\n"
                            "[Netz]\n"
                            "Proxy=\n"
                            "# Ende\n";

    auto row = [](const char *name, const QByteArray &original, const char *section, const char *key, const char *value,
                  const QByteArray &expected) {
        QTest::newRow(name) << original << QString::fromUtf8(section) << QString::fromUtf8(key)
                            << QString::fromUtf8(value) << expected;
    };

    // Only the value changes from de to en. The row asks for SPRACHE in allgemein, yet the
    // spelling in the file and the blanks around the equals sign stay.
    const QByteArray updated = "; Kopf\n"
                               "[Allgemein]\n"
                               "Sprache = en\n"
                               "; Intervall in Minuten\n"
                               "Intervall=30\n"
                               "Zeile ohne Wert\n"
                               "\n"
                               "[Netz]\n"
                               "Proxy=\n"
                               "# Ende\n";
    row("update keeps spelling and spacing", base, "allgemein", "SPRACHE", "en", updated);
    row("update keeps spelling and spacing, CRLF", crlf(base), "allgemein", "SPRACHE", "en", crlf(updated));

    row("update empty value", base, "NETZ", "proxy", "http://127.0.0.1:3128",
        "; Kopf\n[Allgemein]\nSprache = de\n; Intervall in Minuten\nIntervall=30\nZeile ohne Wert\n\n"
        "[Netz]\nProxy=http://127.0.0.1:3128\n# Ende\n");

    // A new key goes after the last non-blank line of its section, here behind "Zeile ohne Wert",
    // so the blank line before [Netz] keeps separating the sections.
    const QByteArray appended = "; Kopf\n"
                                "[Allgemein]\n"
                                "Sprache = de\n"
                                "; Intervall in Minuten\n"
                                "Intervall=30\n"
                                "Zeile ohne Wert\n"
                                "Neu=1\n"
                                "\n"
                                "[Netz]\n"
                                "Proxy=\n"
                                "# Ende\n";
    row("new key before next section", base, "Allgemein", "Neu", "1", appended);
    row("new key before next section, CRLF", crlf(base), "Allgemein", "Neu", "1", crlf(appended));

    // The comment "# Ende" belongs to the last section, so the new key comes after it.
    row("new key in last section", base, "Netz", "Port", "8080",
        "; Kopf\n[Allgemein]\nSprache = de\n; Intervall in Minuten\nIntervall=30\nZeile ohne Wert\n\n"
        "[Netz]\nProxy=\n# Ende\nPort=8080\n");

    // A new section is set off by one blank line. The two rows below show that an existing blank
    // line is not doubled and that an empty file gets none at the top.
    const QByteArray newSection = base + "\n[Anzeige]\nFarbe=rot\n";
    row("new section at end", base, "Anzeige", "Farbe", "rot", newSection);
    row("new section at end, CRLF", crlf(base), "Anzeige", "Farbe", "rot", crlf(newSection));
    row("new section after trailing blank line", "[A]\nx=1\n\n", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n");
    row("new section in empty file", "", "A", "k", "v", "[A]\nk=v\n");

    // The unfinished last line must first get its line break, or the new key would be glued onto
    // x=1.
    row("no final line break, new key", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n");
    // An update in place adds no final line break: the file ended without one and still does.
    row("no final line break, update", "[A]\nx=1", "a", "X", "2", "[A]\nx=2");
    row("no final line break, new section", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n");

    row("section without keys", "[Leer]\n\n[B]\nb=1\n", "Leer", "k", "v", "[Leer]\nk=v\n\n[B]\nb=1\n");
    // Writing uses the first matching section, as reading does. The y in the second [a] stays 2,
    // and a new y appears in the first.
    row("first of two equal sections", "[A]\nx=1\n\n[a]\ny=2\n", "A", "y", "3", "[A]\nx=1\ny=3\n\n[a]\ny=2\n");
    row("first of two equal keys", "[A]\nk=1\nK=2\n", "a", "k", "9", "[A]\nk=9\nK=2\n");
    // A commented-out key is not revived; it stays as it is and a real key is added below.
    row("key only in comment", "[A]\n;k=1\n", "A", "k", "2", "[A]\n;k=1\nk=2\n");
    // Names are trimmed before they are stored, so the new header is [B] and not [ B ].
    row("blanks around written names", "[A]\n", " B ", " k ", "v", "[A]\n\n[B]\nk=v\n");
    row("utf-8 bom kept", "\xEF\xBB\xBF[A]\nk=1\n", "a", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n");
    // Without the quotes, reading would trim the blanks and return x instead of " x ".
    row("value with outer blanks is quoted", "[A]\nk=1\n", "A", "k", " x ", "[A]\nk=\" x \"\n");
}

void TestIniFile::writeKeepsLayout()
{
    QFETCH(QByteArray, original);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    // A fresh folder for each row, so the listing below shows only what this save left there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("setup.ini"));
    writeBytes(file, original);

    IniDocument doc;
    QVERIFY(doc.load(file));
    doc.writeString(section, key, value);
    QString error;
    QVERIFY2(doc.save(file, &error), qPrintable(error));
    QCOMPARE(readBytes(file), expected);
    // The temporary file is gone after the rename.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("setup.ini")});

    // The saved file must return the value for the caller's own spelling of the names, including
    // other case or outer blanks.
    IniDocument reread;
    QVERIFY(reread.load(file));
    QCOMPARE(reread.readString(section, key, kDefault), value);
}

void TestIniFile::writeSequenceToNewFile()
{
    const QString file = path(QStringLiteral("neu.ini"));
    IniDocument doc;
    // A failed load leaves an empty but usable document, which the writes below fill. This relies
    // on no other test creating neu.ini.
    QVERIFY(!doc.load(file));

    doc.writeString(QStringLiteral("Allgemein"), QStringLiteral("Sprache"), QStringLiteral("de"));
    doc.writeInt(QStringLiteral("Allgemein"), QStringLiteral("Intervall"), -15);
    doc.writeBool(QStringLiteral("Anzeige"), QStringLiteral("Ton"), true);
    doc.writeBool(QStringLiteral("Anzeige"), QStringLiteral("Blinken"), false);
    // Returns to Allgemein after Anzeige was started; the key must join its own section and not
    // the end of the document.
    doc.writeInt(QStringLiteral("Allgemein"), QStringLiteral("Kleinste"), std::numeric_limits<int>::min());
    // Replaces the de written above. The first spelling, Sprache, and its place at the top of the
    // section remain.
    doc.writeString(QStringLiteral("allgemein"), QStringLiteral("SPRACHE"), QStringLiteral("en"));
    doc.writeInt(QStringLiteral("Zahlen"), QStringLiteral("Groesste"), std::numeric_limits<int>::max());

    QCOMPARE(doc.sectionKeys(QStringLiteral("ALLGEMEIN")),
             (QStringList{QStringLiteral("Sprache"), QStringLiteral("Intervall"), QStringLiteral("Kleinste")}));

    QString error;
    QVERIFY2(doc.save(file, &error), qPrintable(error));
    // A document without an earlier file is saved with LF line ends, and booleans are stored as 1
    // and 0.
    QCOMPARE(readBytes(file), QByteArray("[Allgemein]\n"
                                         "Sprache=en\n"
                                         "Intervall=-15\n"
                                         "Kleinste=-2147483648\n"
                                         "\n"
                                         "[Anzeige]\n"
                                         "Ton=1\n"
                                         "Blinken=0\n"
                                         "\n"
                                         "[Zahlen]\n"
                                         "Groesste=2147483647\n"));

    IniDocument reread;
    QVERIFY(reread.load(file));
    QVERIFY(reread.exists());
    QCOMPARE(reread.readInt(QStringLiteral("Allgemein"), QStringLiteral("Intervall"), 0), -15);
    QCOMPARE(reread.readInt(QStringLiteral("Allgemein"), QStringLiteral("Kleinste"), 0),
             std::numeric_limits<int>::min());
    QCOMPARE(reread.readInt(QStringLiteral("Zahlen"), QStringLiteral("Groesste"), 0), std::numeric_limits<int>::max());
    // Both booleans are read with the opposite value as default, so a lost key cannot pass as a
    // correct result.
    QCOMPARE(reread.readBool(QStringLiteral("Anzeige"), QStringLiteral("Ton"), false), true);
    QCOMPARE(reread.readBool(QStringLiteral("Anzeige"), QStringLiteral("Blinken"), true), false);
}

void TestIniFile::valueRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    auto same = [](const char *name, const QString &v) { QTest::newRow(name) << v << v; };
    same("plain", QStringLiteral("Nachrichten aus aller Welt"));
    same("empty", QString());
    same("umlauts", QStringLiteral("Grüße aus Köln – 5 €"));
    same("outer blanks", QStringLiteral("  führend und folgend  "));
    same("leading tab", QStringLiteral("\tTab"));
    // Reading strips one enclosing pair of quotes, so a value that has its own pair must be
    // written in a way that brings it back whole.
    same("enclosed in quotes", QStringLiteral("\"in Anführung\""));
    same("single quote", QStringLiteral("\""));
    same("equals signs", QStringLiteral("a=b"));
    // A semicolon starts a comment only at the beginning of a line, not after the equals sign.
    same("semicolon", QStringLiteral("; kein Kommentar"));
    // A value must fit on one line, so each CR and each LF becomes a blank. The LF after Zeile1
    // gives one blank, the CR LF after Zeile2 gives two.
    QTest::newRow("line breaks") << QStringLiteral("Zeile1\nZeile2\r\nZeile3")
                                 << QStringLiteral("Zeile1 Zeile2  Zeile3");
}

void TestIniFile::valueRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    const QString file = path(QStringLiteral("rund.ini"));
    // The rows share this file name, so the previous row's file is removed. The result is ignored
    // because there is nothing to remove on the first row.
    QFile::remove(file);
    IniDocument doc;
    doc.writeString(QStringLiteral("Test"), QStringLiteral("Wert"), value);
    // A second key after the tested one shows whether the value spilled over into the following
    // line.
    doc.writeString(QStringLiteral("Test"), QStringLiteral("Danach"), QStringLiteral("x"));
    QString error;
    QVERIFY2(doc.save(file, &error), qPrintable(error));

    IniDocument reread;
    QVERIFY(reread.load(file));
    QCOMPARE(reread.readString(QStringLiteral("Test"), QStringLiteral("Wert"), kDefault), expected);
    // The value must not have broken the file into more lines or keys.
    QCOMPARE(reread.sectionKeys(QStringLiteral("Test")),
             (QStringList{QStringLiteral("Wert"), QStringLiteral("Danach")}));
    QCOMPARE(reread.readString(QStringLiteral("Test"), QStringLiteral("Danach"), kDefault), QStringLiteral("x"));
}

void TestIniFile::sectionKeys()
{
    const QString file = path(QStringLiteral("keys.ini"));
    writeBytes(file, "vorher=1\n"
                     "[Quellen]\n"
                     "  Zweite = b\n"
                     "; Erste=nein\n"
                     "Erste=a\n"
                     "ohne Gleichheitszeichen\n"
                     "ZWEITE=doppelt\n"
                     "\n"
                     "Dritte=\n"
                     "[Andere]\n"
                     "Fremd=1\n"
                     "[quellen]\n"
                     "Vierte=nur hier\n");
    IniDocument doc;
    QVERIFY(doc.load(file));
    // Keys come in file order with the spelling of their first line: ZWEITE repeats Zweite and is
    // dropped, while Dritte counts despite its empty value. Comments, lines without an equals sign
    // and Vierte from the second [quellen] are left out.
    const QStringList expected{QStringLiteral("Zweite"), QStringLiteral("Erste"), QStringLiteral("Dritte")};
    QCOMPARE(doc.sectionKeys(QStringLiteral(" QUELLEN ")), expected);
    QVERIFY(doc.sectionKeys(QStringLiteral("Fehlt")).isEmpty());

    doc.writeString(QStringLiteral("Quellen"), QStringLiteral("Fuenfte"), QStringLiteral("5"));
    // The new key is listed last in the first section, and the next check shows that the
    // neighbouring section did not receive it.
    QCOMPARE(doc.sectionKeys(QStringLiteral("Quellen")), expected + QStringList{QStringLiteral("Fuenfte")});
    QCOMPARE(doc.sectionKeys(QStringLiteral("Andere")), QStringList{QStringLiteral("Fremd")});
}

// Bytes that form valid UTF-8 are read as such; otherwise the file is read as Windows-1252.
void TestIniFile::encoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("utf-8 umlauts") << QByteArray("[Allgemein]\nOrt=M\xc3\xbcnchen\n") << QStringLiteral("Allgemein")
                                   << QStringLiteral("Ort") << QStringLiteral("München");
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF[Allgemein]\nOrt=K\xc3\xb6ln\n")
                                    << QStringLiteral("Allgemein") << QStringLiteral("Ort") << QStringLiteral("Köln");
    // The literal is split after \xdf because a hex escape takes in as many hex digits as follow,
    // and the e would become part of it.
    QTest::newRow("windows-1252 umlauts")
        << QByteArray("[Allgemein]\r\nOrt=M\xfcnchen, Stra\xdf"
                      "e\r\n")
        << QStringLiteral("Allgemein") << QStringLiteral("Ort") << QStringLiteral("München, Straße");
    // In this range Windows-1252 has printable characters where Latin-1 has control codes, so
    // decoding as Latin-1 would fail here: 0x80 must become the euro sign.
    QTest::newRow("windows-1252 0x80-0x9F")
        << QByteArray("[Allgemein]\nZeichen=\x80 \x84Zitat\x93 \x96 \x9c\n") << QStringLiteral("Allgemein")
        << QStringLiteral("Zeichen") << QStringLiteral("€ „Zitat“ – œ");
    QTest::newRow("windows-1252 section name")
        << QByteArray("[\xc4nderungen]\nA=\xe4\n") << QStringLiteral("Änderungen") << QStringLiteral("A")
        << QStringLiteral("ä");
    // The byte C3 opens a two-byte UTF-8 sequence, but the file ends there. The text is therefore
    // not valid UTF-8, and Windows-1252 turns C3 into Ã instead of losing it.
    QTest::newRow("cut utf-8 sequence at end")
        << QByteArray("[A]\nk=ab\xc3") << QStringLiteral("A") << QStringLiteral("k") << QStringLiteral("abÃ");
}

void TestIniFile::encoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString file = path(QStringLiteral("kodierung.ini"));
    writeBytes(file, bytes);
    IniDocument doc;
    QVERIFY(doc.load(file));
    QCOMPARE(doc.readString(section, key, kDefault), expected);
}

// Saving converts the whole file, not just the edited line: FC in München becomes C3 BC, and the
// comment line changes too. CRLF line ends stay, and no byte order mark is added.
void TestIniFile::windows1252FileIsSavedAsUtf8()
{
    const QString file = path(QStringLiteral("alt.ini"));
    writeBytes(file, "; \xc4lter\r\n[Allgemein]\r\nOrt=M\xfcnchen\r\n\r\n[Netz]\r\nProxy=\r\n");
    IniDocument doc;
    QVERIFY(doc.load(file));
    doc.writeString(QStringLiteral("Allgemein"), QStringLiteral("Gruss"), QStringLiteral("Grüße"));
    QString error;
    QVERIFY2(doc.save(file, &error), qPrintable(error));
    QCOMPARE(readBytes(file),
             QByteArray("; \xc3\x84lter\r\n[Allgemein]\r\nOrt=M\xc3\xbcnchen\r\nGruss=Gr\xc3\xbc\xc3\x9f"
                        "e\r\n"
                        "\r\n[Netz]\r\nProxy=\r\n"));
}

void TestIniFile::saveIntoMissingFolderFails()
{
    // No test creates this folder, and save must not create it either.
    const QString folder = path(QStringLiteral("fehlt"));
    const QString file = folder + QStringLiteral("/setup.ini");
    IniDocument doc;
    doc.writeString(QStringLiteral("Allgemein"), QStringLiteral("Sprache"), QStringLiteral("de"));

    QString error;
    QVERIFY(!doc.save(file, &error));
    // The message must name the target path in the platform's own notation, so that a user can
    // tell which file was meant.
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(folder));
    // The error pointer is optional; a failing save without it must still just return false.
    QVERIFY(!doc.save(file)); // no error text wanted
    QVERIFY(!QFileInfo::exists(folder));
}

void TestIniFile::saveOverFolderFails()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("setup.ini"));
    // A folder now occupies the target name, so the document cannot be put in its place.
    QVERIFY(QDir().mkpath(target));

    IniDocument doc;
    doc.writeString(QStringLiteral("Allgemein"), QStringLiteral("Sprache"), QStringLiteral("de"));
    QString error;
    QVERIFY(!doc.save(target, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(target)), qPrintable(error));
    QVERIFY(QFileInfo(target).isDir());
    // Only the folder itself may remain; a temporary file left by the failed save would appear as
    // a second entry.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("setup.ini")});
}

void TestIniFile::saveIntoReadOnlyFolderKeepsOldFile()
{
    // Permission bits do not stop root, so save would succeed and the checks below would fail.
    if (geteuid() == 0)
        QSKIP("root can write into read-only folders");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("setup.ini"));
    const QByteArray original = "[Allgemein]\nSprache=de\n";
    writeBytes(file, original);

    IniDocument doc;
    QVERIFY(doc.load(file));
    doc.writeString(QStringLiteral("Allgemein"), QStringLiteral("Sprache"), QStringLiteral("en"));
    doc.writeString(QStringLiteral("Neu"), QStringLiteral("Wert"), QStringLiteral("1"));

    const QFile::Permissions before = QFile::permissions(dir.path());
    // Without write permission no entry can be created or renamed in the folder, while read and
    // execute still let the test list it and open the file.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Declared after dir, so it runs before dir is destroyed, also when a check returns early. The
    // folder must be writable again by then, or its contents could not be deleted.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(dir.path(), before); });

    QString error;
    QVERIFY(!doc.save(file, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    // The document in memory already holds the new values, but the failed save must leave the old
    // file byte for byte as it was.
    QCOMPARE(readBytes(file), original);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("setup.ini")});
}

// Supplies main() with a QCoreApplication, so the tests need no display. The moc output is
// included below because a class with Q_OBJECT defined in a .cpp file needs its generated code in
// the same unit.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
