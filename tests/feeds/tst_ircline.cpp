// The one IRC line a changed top headline becomes.
#include "feeds/ircline.h"

#include <QRegularExpression>
#include <QtTest>

using namespace kivo;

namespace {

// Twelve bytes in UTF-8, the closing blank included. Expected lines are built from this constant,
// so a changed prefix also shifts the byte sums used for the links and rows below.
const QString Prefix = QStringLiteral("KivoVorlix: ");
// One QChar but three bytes in UTF-8: the line limit counts the three bytes, while chopping one
// character removes it again.
const QString Ellipsis = QString(QChar(0x2026));

// 26 bytes: a cut title gets 400 - 12 ("KivoVorlix: ") - 3 ("…") - 1 - 26 = 358 bytes,
// a whole one 361.
const QString Link26 = QStringLiteral("www.example.invalid/a.html");
// 27 bytes: 357 for a cut title.
const QString Link27 = QStringLiteral("www.example.invalid/ab.html");
// 25 bytes: 359 for a cut title.
const QString Link25 = QStringLiteral("www.example.invalid/a.htm");

// Times counts copies, not bytes: "Wort " 71 times is 355 bytes, "ä" 178 times is 356.
QString repeated(const QString &part, int times)
{
    return part.repeated(times);
}

// A link of exactly `bytes` bytes.
QString linkOfSize(int bytes)
{
    // The start is 20 ASCII bytes, so characters and bytes agree and a size of 20 adds no padding.
    // Sizes below 20 can't be met.
    const QString start = QStringLiteral("www.example.invalid/");
    return start + QString(bytes - int(start.size()), QLatin1Char('p'));
}

// Expected line for a shortened title. Kept carries no closing blank, and it may be empty, which
// leaves the ellipsis alone before the link.
QString cutLine(const QString &kept, const QString &link)
{
    return Prefix + kept + Ellipsis + QLatin1Char(' ') + link;
}

// Expected line for an unshortened title. The blank before the link stays even when the title or
// the link is empty.
QString wholeLine(const QString &title, const QString &link)
{
    return Prefix + title + QLatin1Char(' ') + link;
}

const QRegularExpression LinkTooLong(QStringLiteral("Schlagzeile nicht gesendet.*Link.*zu lang"));

} // namespace

// Checks ircHeadlineLine() in two ways: line() compares hand-computed results at the edges of the
// byte limit, and everyLengthGivesOneWholeLine() sweeps title lengths and checks properties that
// hold whatever the place of the cut.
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
    QTest::addColumn<QString>("expected");   // empty: nothing may be posted

    const QString w71 = repeated(QStringLiteral("Wort "), 71);   // 355 bytes
    const QString w70 = repeated(QStringLiteral("Wort "), 70);

    QTest::newRow("short title unchanged")
        << QStringLiteral("Neuer Kernel: Größere Änderungen") << QStringLiteral("www.heise.de/newsticker/meldung/1")
        << QStringLiteral("KivoVorlix: Neuer Kernel: Größere Änderungen www.heise.de/newsticker/meldung/1");
    QTest::newRow("empty link unchanged")
        << QStringLiteral("Passwörter") << QString() << QStringLiteral("KivoVorlix: Passwörter ");
    // 72 * 5 + 1 = 361 title bytes, and 12 + 361 + 1 + 26 = 400.
    QTest::newRow("title exactly at the limit unchanged")
        << repeated(QStringLiteral("Wort "), 72) + QStringLiteral("x") << Link26
        << wholeLine(repeated(QStringLiteral("Wort "), 72) + QStringLiteral("x"), Link26);
    // With 362 bytes the ellipsis is needed and the room falls to 358. That ends inside the 72nd
    // word, so the cut goes back to the blank before it and keeps 354 bytes.
    QTest::newRow("one byte over is cut at the last blank")
        << repeated(QStringLiteral("Wort "), 72) + QStringLiteral("xy") << Link26 << cutLine(w70 + QStringLiteral("Wort"), Link26);
    QTest::newRow("5 KB of words")
        << repeated(QStringLiteral("Wort "), 1000) << Link26 << cutLine(w70 + QStringLiteral("Wort"), Link26);
    // 355 + 3 = 358 bytes fill the room exactly, and the next character is a blank, so "abc" is a
    // whole word.
    QTest::newRow("blank right after the room keeps the last word")
        << w71 + QStringLiteral("abc und mehr") << Link26 << cutLine(w71 + QStringLiteral("abc"), Link26);
    QTest::newRow("umlaut words")
        << repeated(QStringLiteral("Über "), 100) << Link26
        << cutLine(repeated(QStringLiteral("Über "), 58) + QStringLiteral("Über"), Link26);
    QTest::newRow("line breaks count as blanks")
        << repeated(QStringLiteral("Zeile\n"), 100) << Link26
        << cutLine(repeated(QStringLiteral("Zeile\n"), 58) + QStringLiteral("Zeile"), Link26);
    QTest::newRow("no-break spaces are no place to cut")
        << repeated(QStringLiteral("Wort\u00a0"), 100) << Link26
        << cutLine(repeated(QStringLiteral("Wort\u00a0"), 59) + QStringLiteral("Wort"), Link26);
    QTest::newRow("no blank: cut at the room")
        << QString(1000, QLatin1Char('x')) << Link26 << cutLine(QString(358, QLatin1Char('x')), Link26);
    // Going back to the last blank would leave no visible title, so these blanks don't count as a
    // place to cut.
    QTest::newRow("leading blanks only: cut at the room")
        << QStringLiteral("  ") + QString(1000, QLatin1Char('x')) << Link26
        << cutLine(QStringLiteral("  ") + QString(356, QLatin1Char('x')), Link26);
    // The room is 357 bytes and each letter takes two: 178 letters make 356, and the odd byte
    // stays unused rather than splitting a letter.
    QTest::newRow("umlauts without blank, odd room")
        << repeated(QStringLiteral("ä"), 500) << Link27 << cutLine(repeated(QStringLiteral("ä"), 178), Link27);
    QTest::newRow("emoji without blank")
        << repeated(QStringLiteral("😀"), 200) << Link25 << cutLine(repeated(QStringLiteral("😀"), 89), Link25);
    QTest::newRow("emoji across the cut")
        << QString(357, QLatin1Char('x')) + QStringLiteral("😀") + QString(100, QLatin1Char('x')) << Link26
        << cutLine(QString(357, QLatin1Char('x')), Link26);
    // A flag is two code points of four bytes each. 44 flags take 352 bytes, and the six left
    // would hold half a flag.
    QTest::newRow("flags stay whole")
        << repeated(QStringLiteral("🇩🇪"), 100) << Link26 << cutLine(repeated(QStringLiteral("🇩🇪"), 44), Link26);
    // Letter and accent take 1 + 2 bytes. 119 pairs make 357, and the one byte left would fit a
    // bare "e" without its accent.
    QTest::newRow("accents stay on their letters")
        << repeated(QStringLiteral("e\u0301"), 300) << Link26 << cutLine(repeated(QStringLiteral("e\u0301"), 119), Link26);

    // 12 + 3 + 1 + 384 = 400, so nothing of the title fits, while the whole title would need 401.
    QTest::newRow("title cut to nothing leaves the ellipsis")
        << QStringLiteral("Kurz") << linkOfSize(384) << cutLine(QString(), linkOfSize(384));
    QTest::newRow("no room for the ellipsis")
        << QStringLiteral("Kurz") << linkOfSize(385) << QString();
    // An empty title needs no ellipsis, so the link may be three bytes longer than in the cut
    // case: 12 + 1 + 387 = 400.
    QTest::newRow("empty title with a long link that still fits")
        << QString() << linkOfSize(387) << wholeLine(QString(), linkOfSize(387));
    QTest::newRow("link too long even without title")
        << QString() << linkOfSize(388) << QString();
    QTest::newRow("link too long with a title")
        << repeated(QStringLiteral("Wort "), 1000) << linkOfSize(600) << QString();
}

void TestIrcLine::line()
{
    QFETCH(QString, title);
    QFETCH(QString, link);
    QFETCH(QString, expected);

    // Both handlers must be set before the call. A row without a line fails if the warning is
    // missing, the other rows fail on any warning.
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, LinkTooLong);
    else
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const QString line = ircHeadlineLine(title, link);
    QCOMPARE(line, expected);
    QVERIFY(line.toUtf8().size() <= IrcLineMaxBytes);
}

void TestIrcLine::everyLengthGivesOneWholeLine_data()
{
    QTest::addColumn<QString>("unit");
    QTest::newRow("words") << QStringLiteral("Meldung ");
    QTest::newRow("umlauts and blanks") << QStringLiteral("Größe für Bürger ");
    QTest::newRow("emoji and blank") << QStringLiteral("😀a🇩🇪 ");
    QTest::newRow("accents, no blank") << QStringLiteral("e\u0301ö");
}

// Around the limit, title by title a character longer, with links of several
// lengths: every line fits, is valid text, ends with the whole link and holds
// the title or a start of it.
void TestIrcLine::everyLengthGivesOneWholeLine()
{
    QFETCH(QString, unit);
    // One copy more than the division gives, so the source has at least 500 UTF-16 units for each
    // row: "Meldung " gives 63 * 8 = 504.
    const QString source = unit.repeated(500 / int(unit.size()) + 1);
    // 384 is the longest link that leaves room for the ellipsis, so no combination here yields an
    // empty line. With 20 bytes a whole title may have 367.
    for (int linkBytes : {20, 99, 200, 350, 384}) {
        const QString link = linkOfSize(linkBytes);
        for (qsizetype length = 0; length <= 500; ++length) {
            QString title = source.left(length);
            // left() counts UTF-16 units and can split an emoji. A lone high surrogate has no
            // valid UTF-8 form and would fail the round trip below.
            if (title.size() > 0 && title.back().isHighSurrogate())
                title.chop(1);
            const QString line = ircHeadlineLine(title, link);
            const QByteArray bytes = line.toUtf8();
            const QString where = QStringLiteral("link %1, title %2").arg(linkBytes).arg(length);
            QVERIFY2(bytes.size() <= IrcLineMaxBytes, qPrintable(where));
            QVERIFY2(QString::fromUtf8(bytes) == line, qPrintable(where));
            QVERIFY2(line.startsWith(Prefix), qPrintable(where));
            QVERIFY2(line.endsWith(QLatin1Char(' ') + link), qPrintable(where));
            // What stands between the prefix and the blank before the link. The checks above must
            // pass first, or these offsets would mean nothing.
            const QString shown = line.mid(Prefix.size(), line.size() - Prefix.size() - link.size() - 1);
            if (wholeLine(title, link).toUtf8().size() <= IrcLineMaxBytes) {
                // A title that fits comes back unchanged, even with a blank at its end.
                QCOMPARE(shown, title);
            } else {
                QVERIFY2(shown.endsWith(Ellipsis), qPrintable(where));
                // Without the ellipsis, the rest must be an unaltered start of the title; an empty
                // rest passes too.
                QVERIFY2(title.startsWith(shown.chopped(1)), qPrintable(where));
                QVERIFY2(!shown.chopped(1).endsWith(QLatin1Char(' ')), qPrintable(where));
            }
        }
    }
}

// Runs without an application object, as these tests need no event loop.
QTEST_APPLESS_MAIN(TestIrcLine)
#include "tst_ircline.moc"
