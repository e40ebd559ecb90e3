// The one IRC line a changed top headline becomes.
#include "feeds/ircline.h"

#include <QRegularExpression>
#include <QtTest>

using namespace kivo;

namespace {

const QString Prefix = QStringLiteral("KivoVorlix: ");
// One QChar but three bytes in UTF-8: the size limit counts three, while taking it off a string
// takes one.
const QString Ellipsis = QString(QChar(0x2026));

// Takes a string, not a character, since an emoji or a flag needs more than one QChar.
QString repeated(const QString &part, int times)
{
    return part.repeated(times);
}

// A link of exactly `bytes` bytes.
QString linkOfSize(int bytes)
{
    // These are 20 ASCII bytes, so the size asked for must be at least 20, and characters and
    // bytes are the same number here.
    const QString start = QStringLiteral("www.example.invalid/");
    return start + QString(bytes - int(start.size()), QLatin1Char('p'));
}

// A link that leaves `room` bytes for a cut title: the line also holds
// "KivoVorlix: " (12 bytes), "…" (3) and the blank before the link. A title
// that is not cut has 3 bytes more.
QString linkForRoom(int room)
{
    // Room 300 gives a link 316 bytes below the limit. Negative rooms are allowed and make links
    // that leave no place for the ellipsis.
    return linkOfSize(IrcLineMaxBytes - 16 - room);
}

QString cutLine(const QString &kept, const QString &link)
{
    return Prefix + kept + Ellipsis + QLatin1Char(' ') + link;
}

// The blank after the title stays even when title or link is empty.
QString wholeLine(const QString &title, const QString &link)
{
    return Prefix + title + QLatin1Char(' ') + link;
}

// The warning expected whenever a headline is dropped because its link leaves no room.
const QRegularExpression LinkTooLong(QStringLiteral("Schlagzeile nicht gesendet.*Link.*zu lang"));

} // namespace

// One slot checks chosen cases against exact lines; the other runs through many lengths and checks
// what must hold for all of them.
class TestIrcLine : public QObject
{
    Q_OBJECT
private slots:
    void line_data();
    void line();
    void everyLengthGivesOneWholeLine_data();
    void everyLengthGivesOneWholeLine();
};

void TestIrcLine::line_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected"); // empty: nothing may be posted

    const QString link = linkForRoom(300); // 303 bytes for a whole title
    const QString wort = QStringLiteral("Wort ");

    QTest::newRow("short title unchanged")
        << QStringLiteral("Neuer Kernel: Größere Änderungen") << QStringLiteral("www.heise.de/newsticker/meldung/1")
        << QStringLiteral("KivoVorlix: Neuer Kernel: Größere Änderungen www.heise.de/newsticker/meldung/1");
    QTest::newRow("empty link unchanged")
        << QStringLiteral("Passwörter") << QString() << QStringLiteral("KivoVorlix: Passwörter ");
    // 60 times 5 bytes plus 3 make 303, which fills the line to its last byte without an ellipsis.
    QTest::newRow("title exactly at the limit unchanged")
        << repeated(wort, 60) + QStringLiteral("xyz") << link
        << wholeLine(repeated(wort, 60) + QStringLiteral("xyz"), link);
    // At 304 bytes the ellipsis is needed and 300 bytes remain. They end in a blank, which is
    // dropped, leaving 59 × 5 + 4 = 299.
    QTest::newRow("one byte over is cut at the last blank")
        << repeated(wort, 60) + QStringLiteral("xyzw") << link
        << cutLine(repeated(wort, 59) + QStringLiteral("Wort"), link);
    QTest::newRow("5 KB of words") << repeated(wort, 1000) << link
                                   << cutLine(repeated(wort, 59) + QStringLiteral("Wort"), link);
    // The title's first 300 bytes end exactly with "abcde". As a blank follows, the word is whole
    // and must not be given up.
    QTest::newRow("blank right after the room keeps the last word")
        << repeated(wort, 59) + QStringLiteral("abcde und mehr") << link
        << cutLine(repeated(wort, 59) + QStringLiteral("abcde"), link);
    // Each word takes 6 bytes with its blank, because Ü needs two. 303 bytes hold 50 words and a
    // piece of the next, so the cut goes back to the last blank.
    QTest::newRow("umlaut words") << repeated(QStringLiteral("Über "), 100) << linkForRoom(303)
                                  << cutLine(repeated(QStringLiteral("Über "), 49) + QStringLiteral("Über"),
                                             linkForRoom(303));
    QTest::newRow("line breaks count as blanks")
        << repeated(QStringLiteral("Zeile\n"), 100) << link
        << cutLine(repeated(QStringLiteral("Zeile\n"), 49) + QStringLiteral("Zeile"), link);
    // Each unit has 6 bytes, so 302 bytes hold 50 units and "Wo"; the cut falls inside the word
    // since a no-break space offers no earlier place.
    QTest::newRow("no-break spaces are no place to cut")
        << repeated(QStringLiteral("Wort\u00a0"), 100) << linkForRoom(302)
        << cutLine(repeated(QStringLiteral("Wort\u00a0"), 50) + QStringLiteral("Wo"), linkForRoom(302));
    QTest::newRow("no blank: cut at the room")
        << QString(1000, QLatin1Char('x')) << link << cutLine(QString(300, QLatin1Char('x')), link);
    // Cutting back to the last blank would leave no title at all, so the room decides: 2 blanks
    // and 298 letters.
    QTest::newRow("leading blanks only: cut at the room")
        << QStringLiteral("  ") + QString(1000, QLatin1Char('x')) << link
        << cutLine(QStringLiteral("  ") + QString(298, QLatin1Char('x')), link);
    // 150 umlauts take 300 of the 301 bytes; the odd byte stays unused, as half a character would
    // be invalid UTF-8.
    QTest::newRow("umlauts without blank, odd room") << repeated(QStringLiteral("ä"), 500) << linkForRoom(301)
                                                     << cutLine(repeated(QStringLiteral("ä"), 150), linkForRoom(301));
    QTest::newRow("emoji without blank") << repeated(QStringLiteral("😀"), 200) << linkForRoom(303)
                                         << cutLine(repeated(QStringLiteral("😀"), 75), linkForRoom(303));
    // The emoji would take bytes 300 to 303, so it is dropped whole and 299 letters remain.
    QTest::newRow("emoji across the cut")
        << QString(299, QLatin1Char('x')) + QStringLiteral("😀") + QString(100, QLatin1Char('x')) << link
        << cutLine(QString(299, QLatin1Char('x')), link);
    // A flag is two code points of 4 bytes each. 37 flags take 296 bytes, and the 4 left over
    // would hold just half a flag.
    QTest::newRow("flags stay whole") << repeated(QStringLiteral("🇩🇪"), 100) << link
                                      << cutLine(repeated(QStringLiteral("🇩🇪"), 37), link);
    // Letter and combining accent take 3 bytes together. After 100 pairs one byte is left, enough
    // for an "e" but not for its accent.
    QTest::newRow("accents stay on their letters")
        << repeated(QStringLiteral("e\u0301"), 300) << linkForRoom(301)
        << cutLine(repeated(QStringLiteral("e\u0301"), 100), linkForRoom(301));

    // Prefix, ellipsis, blank and link alone fill the line exactly.
    QTest::newRow("title cut to nothing leaves the ellipsis")
        << QStringLiteral("Kurz") << linkForRoom(0) << cutLine(QString(), linkForRoom(0));
    // One byte less than the row above, so not even the ellipsis fits and nothing is posted.
    QTest::newRow("no room for the ellipsis") << QStringLiteral("Kurz") << linkForRoom(-1) << QString();
    // An empty title needs no ellipsis, which frees its 3 bytes for the link; the next row goes
    // one byte beyond that.
    QTest::newRow("empty title with a long link that still fits")
        << QString() << linkForRoom(-3) << wholeLine(QString(), linkForRoom(-3));
    QTest::newRow("link too long even without title") << QString() << linkForRoom(-4) << QString();
    QTest::newRow("link too long with a title")
        << repeated(wort, 1000) << linkOfSize(IrcLineMaxBytes + 200) << QString();
}

void TestIrcLine::line()
{
    QFETCH(QString, title);
    QFETCH(QString, link);
    QFETCH(QString, expected);

    // Has to be set up before the call. The test then fails if the expected warning does not come,
    // and in the other rows if there is a warning at all.
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, LinkTooLong);
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const QString line = ircHeadlineLine(title, link);
    QCOMPARE(line, expected);
    // Measured in UTF-8 bytes, since that is what the limit counts; the number of characters may
    // be smaller.
    QVERIFY(line.toUtf8().size() <= IrcLineMaxBytes);
}

void TestIrcLine::everyLengthGivesOneWholeLine_data()
{
    QTest::addColumn<QString>("unit");
    QTest::newRow("words") << QStringLiteral("Meldung ");
    QTest::newRow("umlauts and blanks") << QStringLiteral("Größe für Bürger ");
    QTest::newRow("emoji and blank") << QStringLiteral("😀a🇩🇪 ");
    // A unit without any blank, so each cut falls back on the room, between letters of different
    // byte lengths.
    QTest::newRow("accents, no blank") << QStringLiteral("e\u0301ö");
}

// Around the limit, title by title a character longer, with links of several
// lengths: every line fits, is valid text, ends with the whole link and holds
// the title or a start of it.
void TestIrcLine::everyLengthGivesOneWholeLine()
{
    QFETCH(QString, unit);
    // Rounded up to cover 500 characters: "Meldung " has 8, so 63 repeats give 504.
    const QString source = unit.repeated(500 / int(unit.size()) + 1);
    // From the shortest link the helper can make up to the one that leaves room for the ellipsis
    // alone. None is so long that the headline would be dropped.
    for (int linkBytes : {20, 99, 200, IrcLineMaxBytes - 50, IrcLineMaxBytes - 16}) {
        const QString link = linkOfSize(linkBytes);
        for (qsizetype length = 0; length <= 500; ++length) {
            QString title = source.left(length);
            // Cutting by QChar can split an emoji; a lone first half would not be valid text to
            // begin with, so it is taken off.
            if (title.size() > 0 && title.back().isHighSurrogate())
                title.chop(1);
            const QString line = ircHeadlineLine(title, link);
            const QByteArray bytes = line.toUtf8();
            const QString where = QStringLiteral("link %1, title %2").arg(linkBytes).arg(length);
            QVERIFY2(bytes.size() <= IrcLineMaxBytes, qPrintable(where));
            // A split surrogate pair would come back from UTF-8 as a replacement character and
            // make the two differ.
            QVERIFY2(QString::fromUtf8(bytes) == line, qPrintable(where));
            QVERIFY2(line.startsWith(Prefix), qPrintable(where));
            QVERIFY2(line.endsWith(QLatin1Char(' ') + link), qPrintable(where));
            // What is left between the prefix and the blank before the link: the title, or its
            // start with the ellipsis.
            const QString shown = line.mid(Prefix.size(), line.size() - Prefix.size() - link.size() - 1);
            // A title that fits whole must not be cut, so shortening too early fails here.
            if (wholeLine(title, link).toUtf8().size() <= IrcLineMaxBytes) {
                QCOMPARE(shown, title);
            } else {
                QVERIFY2(shown.endsWith(Ellipsis), qPrintable(where));
                // Taking off one QChar removes the ellipsis; the rest must be an unchanged start
                // of the title.
                QVERIFY2(title.startsWith(shown.chopped(1)), qPrintable(where));
                QVERIFY2(!shown.chopped(1).endsWith(QLatin1Char(' ')), qPrintable(where));
            }
        }
    }
}

// Runs without an application object, as building a line needs no event loop.
QTEST_APPLESS_MAIN(TestIrcLine)
#include "tst_ircline.moc"
