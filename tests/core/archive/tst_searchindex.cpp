// The search index of the archive file: what it narrows, how it is kept and
// how an archive made before it gets it.

#include "archive/archivereader.h"
#include "archive/archivestore.h"
#include "archive/searchindex.h"
#include "archive/searchterms.h"
#include "archivetestdb.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kivo;
using namespace archivetest;

namespace {

// Titles in which a search could go wrong, with the grid's order mixed up.
const QList<QByteArray> AwkwardTitles{
    "Linux 6.1 erschienen",
    "LINUX-Kernel: Patch für Ärger",
    "Kernel-Patchday bei Microsoft",
    "Ärger mit dem Äther",
    "ärgerlich: kleine Umlaute",
    "",
    "Kaputt \xC3 Linux \xE2\x82",
    "Übersicht: Tab\tgetrennt",
    "patch kernel",
    "Ersatz \xEF\xBF\xBD Zeichen",
    "Textdatum kernel",
    "Einlinuxwort und ZWEITES",
    "ÜBERSICHT groß STRASSE",
    "Kälte: 4\xE2\x84\xAA gemessen",
    "Me\xC3\x9Fwerte \xC5\xBFind da",
    "Zitat: \"Wir sind NEAR dran\" AND mehr",
    "Stern*chen und 100% Rabatt_Aktion",
    "O'Reilly´s Buch – ‚halb‘ und „ganz“ … €-Preis",
    "C++ - Minus -Zeichen -- doppelt",
    "GROSSE STRAẞE mit großem ẞ",
    "ΣΊΣΥΦΟΣ und σίσυφος",
    "Привет мир и ПРИВЕТ",
    "Emoji 😀 im 😀 Titel",
    "near and or not NOT AND OR",
    "%_%'\"*-^:()",
};

// The rows named by the index for an expression, through SQLite alone.
QList<qint64> candidates(const QString &path, const QByteArray &expression)
{
    QList<qint64> ids;
    sqlite3 *db = nullptr;
    // If opening or preparing fails the list stays empty, and the caller then reports each
    // expected row as missing.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "select rowid from MELDUNGEN_SUCHE where MELDUNGEN_SUCHE match ?", -1, &statement,
                               nullptr)
            == SQLITE_OK) {
            // SQLITE_STATIC makes no copy, which holds here because the expression outlives the
            // statement.
            sqlite3_bind_text(statement, 1, expression.constData(), int(expression.size()), SQLITE_STATIC);
            while (sqlite3_step(statement) == SQLITE_ROW)
                ids << sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    // SQLite may hand out a handle even when opening fails, so it is closed on both paths. Closing
    // null does nothing.
    sqlite3_close(db);
    return ids;
}

// The hits of the linear scan as the grid defines it: every row in the
// grid's order, each title decoded and tested.
QList<qint64> scanHits(const QString &path, const QStringList &terms)
{
    QList<qint64> hits;
    RawDb raw(path);
    // The cast to blob hands over the stored bytes, so that broken UTF-8 is decoded by Qt here and
    // not on the way. Only the first 1000 characters of a title count.
    for (const QVariantList &row : raw.rows(QStringLiteral("select NEWSID, cast(substr(MELDUNG, 1, 1000) as blob) from "
                                                           "MELDUNGEN order by DATUM desc, NEWSID desc"))) {
        if (titleMatches(QString::fromUtf8(row[1].toByteArray()), terms))
            hits << row[0].toLongLong();
    }
    return hits;
}

// Collects the ids in the order in which the reader reports them. A failure to open or to search
// gives the single id -1, which no row of these tests has, so an error cannot pass for a search
// without hits.
QList<qint64> readerHits(const QString &path, const QStringList &terms, QString *error)
{
    ArchiveReader reader;
    QList<qint64> hits;
    if (!reader.open(settingsFor(path), error)
        || !reader.findTitles(
            terms, [&hits](qint64 id) { hits << id; }, nullptr, error))
        hits = {-1};
    return hits;
}

// Every id of the table and of the index, and FTS5's own check of the
// index against the table.
struct IndexState
{
    // Both lists are in ascending order of id, so they can be compared directly.
    QList<qint64> rows, indexed;
    // An index can be consistent without being complete, as after a build that was killed between
    // two batches.
    bool consistent = false;
    bool complete = false;
};

// Needs a connection that may write, since the FTS5 check is given as an insert.
IndexState indexState(const QString &path)
{
    IndexState state;
    RawDb raw(path);
    for (const QVariantList &row : raw.rows(QStringLiteral("select NEWSID from MELDUNGEN order by NEWSID")))
        state.rows << row[0].toLongLong();
    // The index's own rows: its document sizes, one per indexed row.
    for (const QVariantList &row : raw.rows(QStringLiteral("select id from MELDUNGEN_SUCHE_docsize order by id")))
        state.indexed << row[0].toLongLong();
    // An insert into the column named like the table is a command to FTS5 and adds no row. It
    // fails if the index is damaged, so the result of exec() is the answer.
    state.consistent = raw.exec(
        QStringLiteral("insert into MELDUNGEN_SUCHE (MELDUNGEN_SUCHE) values ('integrity-check')"));
    state.complete = raw.value(QString::fromLatin1(searchindex::CompleteStatement)).toInt() == 1;
    return state;
}

// An archive of the version before the index: its schema and rows.
bool makeOldArchive(const QString &path, int count)
{
    // SQLite creates a missing file but not a missing directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    RawDb raw(path);
    // The schema is marked as version 1 and has no search table. BEGIN puts all rows into one
    // transaction, as a commit for each row would be slow.
    if (!raw.exec(QStringLiteral("CREATE TABLE MELDUNGEN (NEWSID INTEGER PRIMARY KEY, MELDUNG TEXT NOT NULL, "
                                 "LINK TEXT, GELESEN TEXT NOT NULL DEFAULT '0', TYP TEXT, DATUM DATE)"))
        || !raw.exec(QStringLiteral("CREATE INDEX MELDUNGEN_MELDUNG ON MELDUNGEN (MELDUNG)"))
        || !raw.exec(QStringLiteral("CREATE INDEX MELDUNGEN_DATUM ON MELDUNGEN (DATUM DESC, NEWSID DESC)"))
        || !raw.exec(QStringLiteral("PRAGMA user_version = 1")) || !raw.exec(QStringLiteral("BEGIN")))
        return false;
    // The division skips ids: i = 6 gives id 6 and i = 7 gives 8, so 7 is missing, and 15 is the
    // next one left out.
    for (int i = 1; i <= count; ++i) {
        // Every seventh id is missing, as after rows taken out.
        const int id = i + i / 7;
        // Each thirteenth row says "Lücke" and the others "Patch", so a search for the rare word
        // has few hits spread over the whole table. The dates start again after 997 rows, so the
        // order by date is not the order by id.
        if (!raw.exec(QStringLiteral(
                          "insert into MELDUNGEN (NEWSID, MELDUNG, LINK, TYP, DATUM) values (?, ?, ?, 'n', ?)"),
                      {id,
                       QStringLiteral("Meldung %1: %2 über Linux-Kernel und Ärger")
                           .arg(id)
                           .arg(i % 13 ? QStringLiteral("Patch") : QStringLiteral("Lücke")),
                       QStringLiteral("heise.de/%1").arg(id),
                       QDate(2020, 1, 1).addDays(i % 997).toString(Qt::ISODate)}))
            return false;
    }
    return raw.exec(QStringLiteral("COMMIT"));
}

} // namespace

// Each test works on an archive file of its own, so none depends on what another has written.
class TestSearchIndex : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void indexFoldsAsTheMatcherForEveryCharacter();
    void expressionQuotesEveryRun_data();
    void expressionQuotesEveryRun();
    void indexedHitsAreTheScansHits_data();
    void indexedHitsAreTheScansHits();
    void everyWriteKeepsTheIndex();
    void olderArchiveIsIndexedWhileSearched();
    void killedBuildGoesOnAtTheNextStart();
    void versionIsRaised();

private:
    QString dbPath() const { return m_dir->filePath(QStringLiteral("data/archiv.sqlite")); }
    // Replaced before each test function and each data row. Resetting it deletes the directory
    // along with the archive.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSearchIndex::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSearchIndex::cleanup()
{
    m_dir.reset();
}

// Works in two passes. The first fills sqliteFold, which holds for each code point the character
// that SQLite folds it to. The second folds each code point with Qt and demands that SQLite treats
// the character and its Qt folding alike.
void TestSearchIndex::indexFoldsAsTheMatcherForEveryCharacter()
{
    // SQLite's folding of every character, read back from a trigram index of
    // the character three times over; against Qt's folding, which the
    // matcher uses. A character a term may hand to the index must be folded
    // alike for everything that the matcher folds into it.
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &raw), SQLITE_OK);
    // Closes the database even when a failed check leaves the function early.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, &sqlite3_close);
    // The vocabulary table of type "instance" lists each term together with the rowid it stands
    // in. One transaction spans the inserts, as there are more than a million of them.
    QCOMPARE(sqlite3_exec(db.get(),
                          "create virtual table t using fts5(x, tokenize='trigram');"
                          "create virtual table v using fts5vocab(t, 'instance'); begin",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_stmt *insert = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db.get(), "insert into t (rowid, x) values (?, ?)", -1, &insert, nullptr), SQLITE_OK);
    for (char32_t c = 1; c < 0x110000; ++c) {
        // Surrogates are no characters of their own and have no valid UTF-8 form.
        if (c >= 0xD800 && c < 0xE000)
            continue;
        // A trigram index makes no term from fewer than three characters, and exactly one from
        // three.
        const QByteArray three = QString::fromUcs4(&c, 1).repeated(3).toUtf8();
        // The rowid is the code point itself, so the vocabulary leads from a term back to its
        // character.
        sqlite3_bind_int64(insert, 1, c);
        // SQLITE_TRANSIENT lets SQLite copy the bytes, because the binding outlasts this round's
        // buffer.
        sqlite3_bind_text(insert, 2, three.constData(), int(three.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    QCOMPARE(sqlite3_exec(db.get(), "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    // Zero stands for a character from which no term came back.
    std::vector<char32_t> sqliteFold(0x110000, 0);
    sqlite3_stmt *vocab = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db.get(), "select doc, term from v", -1, &vocab, nullptr), SQLITE_OK);
    while (sqlite3_step(vocab) == SQLITE_ROW) {
        // The term is the folded character three times over, so its first character is enough.
        const QList<uint> term = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(vocab, 1)))
                                     .toUcs4();
        sqliteFold[size_t(sqlite3_column_int64(vocab, 0))] = term.isEmpty() ? 0 : term.first();
    }
    sqlite3_finalize(vocab);

    // Counts the characters compared, so that a foldsAlike() which refuses nearly everything
    // cannot pass with nothing tested.
    int alike = 0;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const QList<uint> folded = QString::fromUcs4(&c, 1).toCaseFolded().toUcs4();
        // Left out are characters that fold to several, and those that foldsAlike() keeps away
        // from the index anyway.
        if (folded.size() != 1 || !searchindex::foldsAlike(folded.first()))
            continue;
        const char32_t x = folded.first();
        // The Kelvin sign, for example, folds to k in Qt. A title with that sign is found through
        // the index by a term with k only if SQLite folds both to the same character.
        QVERIFY2(sqliteFold[c] != 0 && sqliteFold[c] == sqliteFold[x],
                 qPrintable(QStringLiteral("U+%1 faltet zu U+%2")
                                .arg(uint(c), 4, 16, QLatin1Char('0'))
                                .arg(uint(x), 4, 16, QLatin1Char('0'))));
        ++alike;
    }
    // The German letters and the usual punctuation are among them.
    QVERIFY(alike > 600);
    for (const char32_t c : {U'a', U'k', U's', U'ä', U'ß', U'„', U'–', U'€'})
        QVERIFY(searchindex::foldsAlike(c));
}

// The rows fix the form of the expression: folded runs in quotes, joined by AND. Runs of fewer
// than three characters are dropped, and an empty expression means that the index cannot narrow
// the search.
void TestSearchIndex::expressionQuotesEveryRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expression");

    QTest::newRow("one word") << QStringLiteral("Linux") << QByteArray(R"("linux")");
    QTest::newRow("two words") << QStringLiteral("kernel patch") << QByteArray(R"("kernel" AND "patch")");
    // "ab" and "4k" have two characters each and so make no trigram. Asking the index for them
    // would find nothing, although titles may contain them.
    QTest::newRow("short words left out") << QStringLiteral("ab linux 4k") << QByteArray(R"("linux")");
    QTest::newRow("only short words") << QStringLiteral("ab c de") << QByteArray();
    // FTS5 writes a quote inside a string as two. Of the three quotes at each end one delimits the
    // string and two stand for the quote in the text.
    QTest::newRow("quotes doubled") << QStringLiteral("\"near\"") << QByteArray(R"("""near""")");
    // In quotes the operators are plain words. OR is missing because it has only two characters.
    QTest::newRow("operators are text") << QStringLiteral("NEAR AND OR NOT")
                                        << QByteArray(R"("near" AND "and" AND "not")");
    QTest::newRow("specials") << QStringLiteral("*x* %_' -minus ^:()")
                              << QByteArray(R"x("*x*" AND "%_'" AND "-minus" AND "^:()")x");
    QTest::newRow("umlauts") << QStringLiteral("ÄRGER straße") << QByteArray(R"("ärger" AND "straße")");
    // Sigma is folded differently by Qt and SQLite, and what remains on either side of it is too
    // short, so nothing is left to ask the index for.
    QTest::newRow("Greek folds otherwise: left out") << QStringLiteral("σίσυφος") << QByteArray();
    // The expression no longer says that the two runs stand together around a sigma. It may
    // therefore name too many rows, and the matcher has to decide on each title.
    QTest::newRow("split at what folds otherwise") << QStringLiteral("abcσdef") << QByteArray(R"("abc" AND "def")");
    // The emoji ends the run "ab" at two characters, so only "cde" remains.
    QTest::newRow("emoji splits") << QStringLiteral("ab😀cde") << QByteArray(R"("cde")");
    QTest::newRow("tab splits") << QStringLiteral("tab\tgetrennt") << QByteArray(R"("tab" AND "getrennt")");
}

void TestSearchIndex::expressionQuotesEveryRun()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expression);
    QCOMPARE(searchindex::matchExpression(ParseSearchTerms(text)), expression);
}

// There is no column for the expected hits, as the test works them out by the linear scan. The
// texts cover folding, quoting, SQL wildcards, FTS5 syntax, terms too short for the index and the
// empty search.
void TestSearchIndex::indexedHitsAreTheScansHits_data()
{
    QTest::addColumn<QString>("text");

    const QList<std::pair<const char *, QString>> texts{
        {"one word", QStringLiteral("linux")},
        {"upper case", QStringLiteral("LINUX")},
        {"two words", QStringLiteral("kernel patch")},
        {"inside a word", QStringLiteral("atchda")},
        {"upper umlaut", QStringLiteral("ÄRGER")},
        {"lower umlaut", QStringLiteral("ärger")},
        {"Ü folds", QStringLiteral("übersicht")},
        {"ß", QStringLiteral("straße")},
        {"capital ß", QStringLiteral("STRAẞE")},
        {"ss is not ß", QStringLiteral("strasse")},
        {"Kelvin sign by k", QStringLiteral("4k gemessen")},
        {"long s by s", QStringLiteral("sind")},
        {"Greek final sigma", QStringLiteral("σίσυφοσ")},
        {"Greek upper", QStringLiteral("ΣΊΣΥΦΟΣ")},
        {"Cyrillic", QStringLiteral("привет")},
        {"emoji", QStringLiteral("😀 im")},
        {"quote", QStringLiteral("\"wir")},
        {"quotes around", QStringLiteral("\"Wir sind NEAR dran\"")},
        {"phrase as words", QStringLiteral("near dran")},
        {"NEAR", QStringLiteral("NEAR")},
        {"AND OR NOT", QStringLiteral("and or not")},
        {"star", QStringLiteral("stern*chen")},
        {"star alone", QStringLiteral("***")},
        {"percent", QStringLiteral("100%")},
        {"underscore", QStringLiteral("rabatt_aktion")},
        {"like wildcards", QStringLiteral("%_%")},
        {"apostrophe", QStringLiteral("o'reilly")},
        {"acute accent", QStringLiteral("reilly´s")},
        {"minus", QStringLiteral("-zeichen")},
        {"double minus", QStringLiteral("--")},
        {"C++", QStringLiteral("c++")},
        {"typographic quotes", QStringLiteral("„ganz“")},
        {"euro", QStringLiteral("€-preis")},
        {"ellipsis", QStringLiteral("… €")},
        {"FTS syntax", QStringLiteral("^:()")},
        {"broken sequence beside", QStringLiteral("kaputt")},
        {"replacement character", QStringLiteral("\uFFFD")},
        {"tab", QStringLiteral("tab\tgetrennt")},
        {"short and long", QStringLiteral("ab kernel")},
        {"only short", QStringLiteral("ä ü")},
        {"no hit", QStringLiteral("nirgends")},
        {"every row", QString()},
    };
    for (const auto &[name, text] : texts)
        QTest::newRow(name) << text;
}

// Compares the reader with the scan twice, first with a complete index and then with one marked as
// incomplete. In between it checks that the index by itself misses no hit.
void TestSearchIndex::indexedHitsAreTheScansHits()
{
    QFETCH(QString, text);
    ArchiveStore store;
    // Opening the store creates the schema, including the index, before the rows are written
    // directly.
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    {
        RawDb raw(dbPath());
        for (int i = 0; i < AwkwardTitles.size(); ++i) {
            // The dates go against the ids, so that the grid's order is its
            // own, and some are no dates at all.
            const auto date = [](int i) -> QVariant {
                // Rows with i % 6 of 1 get null, those with 2 an integer and those with 3 a
                // fraction. The others get a text date: i = 4 gives 28 % 5 = 3 and so 2024-01-04.
                // Dates repeat, so the id has to settle the order among equal ones.
                switch (i % 6) {
                case 1:
                    return QVariant(QMetaType::fromType<QString>());
                case 2:
                    return 20240101 + i % 3;
                case 3:
                    return 1.5;
                default:
                    return QDate(2024, 1, 1).addDays((i * 7) % 5).toString(Qt::ISODate);
                }
            };
            // The title is bound as bytes and cast to text inside SQLite, so that broken UTF-8
            // reaches the file as it is.
            QVERIFY(raw.exec(QStringLiteral("insert into MELDUNGEN (NEWSID, DATUM, MELDUNG, GELESEN, LINK, TYP) "
                                            "values (?, ?, cast(? as text), '0', 'heise.de/x', 'n')"),
                             {i + 1, date(i), QVariant(AwkwardTitles.at(i))}));
        }
    }
    // Without a complete index the first comparison would not test the search through it.
    QVERIFY(indexState(dbPath()).complete);
    const QStringList terms = ParseSearchTerms(text);
    const QList<qint64> expected = scanHits(dbPath(), terms);
    QString error;
    // The lists are compared in order, so the reader must keep the grid's order and not only find
    // the same rows.
    QCOMPARE(readerHits(dbPath(), terms, &error), expected);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // Where the terms narrow, the index names every hit.
    const QByteArray expression = searchindex::matchExpression(terms);
    // An empty expression, as from "ä ü", leaves nothing to ask the index.
    if (!expression.isEmpty()) {
        const QList<qint64> named = candidates(dbPath(), expression);
        // The index may name rows that are no hits, as the matcher sorts them out. A hit that it
        // does not name would be lost.
        for (const qint64 id : expected)
            QVERIFY2(named.contains(id), qPrintable(QStringLiteral("Zeile %1 fehlt im Index").arg(id)));
    }

    // And the walk over every title, while the index is not complete, gives the same.
    QVERIFY(RawDb(dbPath()).exec(QStringLiteral("update SUCHINDEX set ZIEL = STAND + 1")));
    // The update moved ZIEL past STAND, which marks the index as unfinished, and left its rows
    // alone. Order and hits must not depend on which way the reader takes.
    QCOMPARE(readerHits(dbPath(), terms, &error), expected);
}

// Takes one archive through each kind of write and checks after each that the index names exactly
// the rows of the table.
void TestSearchIndex::everyWriteKeepsTheIndex()
{
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    // A failed check leaves only this lambda. The test is marked as failed but runs on.
    const auto check = [this](int rows) {
        const IndexState state = indexState(dbPath());
        QVERIFY(state.consistent);
        QVERIFY(state.complete);
        QCOMPARE(state.rows.size(), rows);
        QCOMPARE(state.indexed, state.rows);
    };
    // The refresh, one by one and in a batch.
    QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Erste Meldung über Linux"), QStringLiteral("a")));
    // The single headline has id 1, so the fifty of the batch get ids 2 to 51.
    store.beginBatch();
    for (int i = 0; i < 50; ++i)
        QVERIFY(store.ArchiveHeadline(QLatin1Char('g'), QStringLiteral("Meldung %1 im Stapel").arg(i),
                                      QStringLiteral("b")));
    QVERIFY(store.endBatch().isEmpty());
    check(51);
    // The import.
    QList<CopiedRow> copied;
    // The imported rows follow with ids 52 to 71.
    for (int i = 0; i < 20; ++i)
        copied << CopiedRow{QStringLiteral("Importiert %1 Kernel").arg(i), QStringLiteral("c"), QStringLiteral("n"),
                            QStringLiteral("1"), QStringLiteral("2020-02-02")};
    QCOMPARE(store.copyRows(copied), qint64(20));
    check(71);
    // Rows changed and taken out by another program.
    RawDb raw(dbPath());
    // The old words must leave the index and the new ones enter it, or a search would find the row
    // by a title it no longer has.
    QVERIFY(raw.exec(QStringLiteral("update MELDUNGEN set MELDUNG = 'Umbenannt: Wayland' where NEWSID = 3")));
    // A change that does not touch the title must leave the index as it is.
    QVERIFY(raw.exec(QStringLiteral("update MELDUNGEN set GELESEN = '1' where NEWSID = 4")));
    // Ids 2 and 5 are from the batch and 60 from the import, so 71 rows become 68.
    QVERIFY(raw.exec(QStringLiteral("delete from MELDUNGEN where NEWSID in (2, 5, 60)")));
    check(68);
    QString error;
    QCOMPARE(readerHits(dbPath(), ParseSearchTerms(QStringLiteral("wayland")), &error), QList<qint64>{3});
    const QStringList stack = ParseSearchTerms(QStringLiteral("stapel"));
    const QList<qint64> stackHits = readerHits(dbPath(), stack, &error);
    QCOMPARE(stackHits, scanHits(dbPath(), stack));
    QCOMPARE(stackHits.size(), 47); // 50, less one renamed and two taken out
    QVERIFY(!stackHits.contains(2) && !stackHits.contains(3) && !stackHits.contains(5));
    // An emptied table must leave an empty index that still counts as complete.
    QVERIFY(raw.exec(QStringLiteral("delete from MELDUNGEN")));
    check(0);
}

// Opens a version 1 archive, which starts the build of its index, and writes and searches while
// that build runs.
void TestSearchIndex::olderArchiveIsIndexedWhileSearched()
{
    // Three full batches and a remainder, so that the build reports progress several times and
    // does not end on a full batch.
    const int count = 3 * SearchIndexBuilder::BatchRows + 123;
    QVERIFY(makeOldArchive(dbPath(), count));
    // The searches cover a rare word, a number too short for the index, a word that only the
    // headlines added during the build contain, and one without hits.
    const QList<QStringList> searches{ParseSearchTerms(QStringLiteral("lücke")),
                                      ParseSearchTerms(QStringLiteral("meldung 12")),
                                      ParseSearchTerms(QStringLiteral("ärger neu")),
                                      ParseSearchTerms(QStringLiteral("xyz"))};
    QList<QList<qint64>> before;
    for (const QStringList &terms : searches)
        before << scanHits(dbPath(), terms);

    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    // The pause between batches stretches the build, so that writes and searches fall in the
    // middle of it.
    store.setSearchIndexPause(50);
    // Both spies exist before open(), which starts the build, so no signal is missed.
    QSignalSpy progress(&store, &ArchiveStore::searchIndexProgress);
    QSignalSpy finished(&store, &ArchiveStore::searchIndexFinished);
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    // The version is raised as soon as the archive is open, while the index is still being built.
    QCOMPARE(RawDb(dbPath()).value(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    QVERIFY(store.buildingSearchIndex());

    // The ticker goes on archiving during the build; the searches find what
    // the walk over every title finds, at every stage.
    int added = 0;
    int rounds = 0;
    while (finished.isEmpty()) {
        // The new row comes before the searches, so each round looks for a headline that was
        // written during the build.
        QVERIFY(store.ArchiveHeadline(QLatin1Char('n'), QStringLiteral("Neu %1: Ärger neu").arg(added++), QString()));
        // The scan is repeated each round, because "ärger neu" gains a hit with every headline
        // added.
        for (const QStringList &terms : searches)
            QCOMPARE(readerHits(dbPath(), terms, &error), scanHits(dbPath(), terms));
        ++rounds;
        // wait() runs the event loop for up to 20 ms and returns false if the build has not
        // finished. The limit of 500 rounds ends the test if the build never does.
        QVERIFY(finished.wait(20) || rounds < 500);
    }
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(progress.size() >= 3);
    QCOMPARE(progress.last().at(0).toInt(), 100);
    QVERIFY(!store.buildingSearchIndex());
    const IndexState state = indexState(dbPath());
    QVERIFY(state.consistent);
    QVERIFY(state.complete);
    // Rows added during the build must be neither missing nor indexed twice.
    QCOMPARE(state.rows.size(), count + added);
    QCOMPARE(state.indexed, state.rows);
    for (int i = 0; i < searches.size(); ++i) {
        const QList<qint64> hits = readerHits(dbPath(), searches[i], &error);
        QCOMPARE(hits, scanHits(dbPath(), searches[i]));
        // Only the first two searches can be held against the old result, since no added headline
        // contains "lücke" or "meldung". The third has gained hits.
        if (i < 2)
            QCOMPARE(hits, before[i]);
    }
}

// Kills a building process up to three times, checks what it left behind, and then lets a store in
// this process finish the work.
void TestSearchIndex::killedBuildGoesOnAtTheNextStart()
{
    // Six batches leave room for a kill before the build is through.
    const int count = 6 * SearchIndexBuilder::BatchRows;
    QVERIFY(makeOldArchive(dbPath(), count));
    const QList<qint64> expected = scanHits(dbPath(), ParseSearchTerms(QStringLiteral("lücke")));
    // Each round starts from the state in which the last kill left the file.
    for (int round = 0; round < 3; ++round) {
        // A ticker that builds, killed after some batches.
        QProcess child;
        // Standard output carries the progress lines that are read below, while errors go straight
        // to the output of the test.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child is this same program. main() sees the variable and builds the index of the
        // named archive instead of running the tests.
        environment.insert(QStringLiteral("KIVO_SEARCHINDEX_CHILD"), dbPath());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray seen;
        // Ends at the first progress line, or when nothing more arrives within 20 seconds. The
        // check that follows then shows what was read.
        while (!seen.contains("progress") && child.waitForReadyRead(20000))
            seen += child.readAll();
        QVERIFY2(seen.contains("progress"), seen.constData());
        // Waits 15 ms longer in the second round and 30 ms in the third, so that the kills land at
        // different points of the build.
        if (round > 0)
            QTest::qWait(15 * round);
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        // CrashExit shows that the child was still running and ended by the signal, not by itself.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The child is gone by now, so this reads what really reached the file. A batch cut off
        // midway is rolled back by SQLite.
        const IndexState killed = indexState(dbPath());
        QVERIFY(killed.consistent);
        QCOMPARE(killed.rows.size(), count);
        // A finished build leaves the following rounds nothing to interrupt.
        if (killed.complete)
            break;
        // Whatever is indexed so far is a beginning of the rows.
        QCOMPARE(killed.indexed, killed.rows.mid(0, killed.indexed.size()));
    }
    // The next start builds on to the end.
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QSignalSpy finished(&store, &ArchiveStore::searchIndexFinished);
    QVERIFY(store.open());
    // If a child has already finished the build, no signal is to be expected and the wait would
    // only time out.
    if (store.buildingSearchIndex())
        QVERIFY(finished.wait(60000));
    const IndexState state = indexState(dbPath());
    QVERIFY(state.consistent);
    QVERIFY(state.complete);
    QCOMPARE(state.rows.size(), count);
    QCOMPARE(state.indexed, state.rows);
    QString error;
    // No row was written since the archive was made, so the hits must be those found before the
    // first kill.
    QCOMPARE(readerHits(dbPath(), ParseSearchTerms(QStringLiteral("lücke")), &error), expected);
}

void TestSearchIndex::versionIsRaised()
{
    // The index raises the version: the version before it, which knows
    // only version 1, refuses what this one writes; and this one takes
    // version 1 files.
    QVERIFY(makeOldArchive(dbPath(), 10));
    ArchiveStore store;
    store.setSettings(settingsFor(dbPath()));
    QVERIFY(store.open());
    // Closed first, so that the values below are read from the file alone.
    store.close();
    RawDb raw(dbPath());
    // Asks only for a version above 1, so the test still holds if the number is raised again.
    QVERIFY(raw.value(QStringLiteral("PRAGMA user_version")).toInt() > 1);
    QCOMPARE(raw.value(QStringLiteral("select count(*) from sqlite_master where name = 'MELDUNGEN_SUCHE'")).toInt(), 1);
}

// As a child process: a ticker that opens the archive and builds its index,
// telling each batch, until it is killed.
static int runChild(const QString &path)
{
    ArchiveStore store;
    store.setSettings(settingsFor(path));
    // A shorter pause than in the test above. It still leaves gaps between batches in which the
    // kill can land.
    store.setSearchIndexPause(5);
    QObject::connect(&store, &ArchiveStore::searchIndexProgress, [](int percent) {
        std::printf("progress %d\n", percent);
        // Output to a pipe is buffered. Without the flush the parent would wait in vain for the
        // line, and the kill would discard it.
        std::fflush(stdout);
    });
    // Reports the end but does not quit. The process stays in its event loop, so the parent's kill
    // still ends it as a crash.
    QObject::connect(&store, &ArchiveStore::searchIndexFinished, [](bool, const QString &) {
        std::printf("finished\n");
        std::fflush(stdout);
    });
    // The child then exits without a progress line, on which the parent's check fails.
    if (!store.open())
        return 2;
    return QCoreApplication::exec();
}

// Written out instead of using Qt's macro, because the program is both the test and the child that
// the test starts.
int main(int argc, char **argv)
{
    // The path comes through the environment, since arguments on the command line are read by
    // QTest.
    const QByteArray child = qgetenv("KIVO_SEARCHINDEX_CHILD");
    if (!child.isEmpty()) {
        // The application object must exist before the store, whose build reports through signals
        // and needs the event loop.
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(child));
    }
    QCoreApplication app(argc, argv);
    TestSearchIndex test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_searchindex.moc"
