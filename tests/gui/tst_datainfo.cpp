/*
 * Checks a fixed-size dialog about database drivers down to pixels and link addresses, and also
 * the German sentence that explains why an archive cannot be opened. The dialog tests build a
 * window of their own each time; clicks on links end in a replaced opener that records or swallows
 * the address, so no browser or mail program starts. Link addresses come from built-in defaults,
 * from a test's own set or from an INI document. The cause rows share files prepared once in a
 * temporary folder, so every row has to leave that folder as it found it.
 */
#include "archive/archivecause.h"
#include "gradientcheck.h"
#include "windows/datainfo.h"
#include "platform/inifile.h"
#include "kit/wincolor.h"
#include "kit/glyphs.h"
#include "kit/widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

using namespace kivo;

namespace {

const QString Caption = QStringLiteral("KivoVorlix v 3.1.4.1");

// How many pixels of the image are close to the colour.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 40)
{
    // Nearly transparent pixels do not count. With a tolerance of 40 the link colours cannot be
    // mistaken for each other: purple has 128 red, while pure red has 255 and blue 0, so each is
    // more than 40 away.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && qAbs(c.red() - colour.red()) <= tolerance
                && qAbs(c.green() - colour.green()) <= tolerance && qAbs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Replaces the content of an existing file. A failed check leaves only this helper and not the
// function that called it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden entries are included so that a forgotten dot file is noticed, and the order by name makes
// two lists comparable. For a path that is a plain file the list is empty.
QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The messages show paths with the separators of the platform, so expected texts have to do the
// same.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Runs `during` once the dialog's modal loop runs, then ends the loop if
// `during` left it open. Returns exec()'s result.
int execWith(TfrmDataInfo &dialog, const std::function<void()> &during)
{
    // A timer of zero fires as soon as exec() runs its event loop; called before exec(), `during`
    // would not see a modal dialog. If the window never appears, `during` is left out but the
    // dialog is still ended, so the test cannot hang.
    QTimer::singleShot(0, &dialog, [&dialog, during] {
        if (QTest::qWaitForWindowExposed(&dialog))
            during();
        // 42 is neither Accepted (1) nor Rejected (0), so the result tells whether the test or the
        // dialog itself ended the loop.
        if (dialog.isVisible())
            dialog.done(42);
    });
    return dialog.exec();
}

// What the test does to the target path before it asks for the cause.
enum class Protect { None, ImmutableTarget, UnreadableTarget };

} // namespace

// Lets the test table store the enum in a column and QFETCH read it back. The macro specialises a
// template of Qt and so has to stand outside the namespace above.
Q_DECLARE_METATYPE(Protect)

class TestDataInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void window();
    void labels_data();
    void labels();
    void gradient();
    void closeButton();
    void links_data();
    void links();
    void linkLabelStates();
    void longLinkTextFits();
    void fromIni_data();
    void fromIni();
    void causeLine();

    void failureCause_data();
    void failureCause();

private:
    // Filled by failureCause_data() and used by all of its rows; removed with the test object.
    QTemporaryDir m_dir;
};

// If this check fails, Qt runs none of the tests, as they would have no folder to work in.
void TestDataInfo::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestDataInfo::window()
{
    TfrmDataInfo dialog(Caption);
    QCOMPARE(dialog.objectName(), QStringLiteral("frmDataInfo"));
    QCOMPARE(dialog.windowTitle(), Caption);
    QVERIFY(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    // A fixed dialog: title and close button only.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::MSWindowsFixedSizeDialogHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // This is the family asked for, not the one the system found in its place, so the check holds
    // on machines without that font.
    QCOMPARE(dialog.font().families().value(0), QStringLiteral("MS Sans Serif"));
    QCOMPARE(dialog.font().pixelSize(), 11);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(492, 259));
    // Equal limits are what keeps the user from resizing the window.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Centred with its frame.
    const QRect screen = dialog.screen()->geometry();
    // The frame includes the title bar, so the position of the content alone would be off by part
    // of its height. Centres are whole numbers, hence the tolerance of one pixel.
    const QPoint offset = dialog.frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

// The expected layout, one row per label, with positions counted from the top left corner of the
// dialog.
void TestDataInfo::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("link");

    const QString sans = QStringLiteral("MS Sans Serif");
    const QString narrow = QStringLiteral("Arial Narrow");
    // The name serves both as the row name and as the object name by which the label is found.
    // Three rows pass true at the end and have to be link labels.
    const auto row = [](const char *name, const QString &text, QPoint pos, int px, const QString &family,
                        bool link = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << text << pos << px << family << link;
    };
    row("driverNeededLabel", QStringLiteral("Für die Datenbank und Archivierungsfunktion brauchen Sie einen"), {0, 0},
        16, sans);
    row("extraDriverLabel", QStringLiteral("zusätzlichen Datenbanktreiber."), {0, 24}, 16, sans);
    row("installHintLabel", QStringLiteral("Klicken Sie einen der folgenden Links und installieren Sie den Treiber"),
        {0, 48}, 16, sans);
    row("restartHintLabel", QStringLiteral("nach Herstellerangaben. Starten Sie dann KivoVorlix neu."), {0, 72}, 16,
        sans);
    row("firstOptionLabel", QStringLiteral("Treiberoption 1:"), {8, 102}, 11, sans);
    row("productPageLink", QStringLiteral("zstylegroup IBOLE Treiber Homepage besuchen"), {2, 118}, 13, sans, true);
    row("freeVersionLabel", QStringLiteral("(Download Free Version 5)"), {88, 136}, 11, sans);
    row("secondOptionLabel", QStringLiteral("Treiberoption 2:"), {8, 158}, 11, sans);
    row("downloadLink", QStringLiteral("IbOleDB von www.firebird-datenbank.de"), {2, 179}, 13, sans, true);
    row("directLinkLabel", QStringLiteral("(Direktlink)"), {112, 200}, 11, sans);
    row("untestedSystemsLabel",
        QStringLiteral("Da es unmöglich ist alle möglichen Windowskonfigurationen zu testen, ist es möglich das nur "
                       "einer der beiden Treiber"),
        {4, 224}, 11, narrow);
    // The text ends in an arrow that points to the mail link on the same line. It starts at 5 and
    // the link at 416, so it may be at most 411 pixels wide.
    row("problemsLabel",
        QStringLiteral("auf Ihrem System  funktioniert. Falls Sie Probleme mit der Installation der Datenbanktreiber "
                       "haben -> "),
        {5, 237}, 11, narrow);
    row("mailLink", QStringLiteral("KivoEDV Mailen"), {416, 238}, 11, sans, true);
}

// Builds a new dialog for each row and checks one label in it.
void TestDataInfo::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, pos);
    QFETCH(int, pixelSize);
    QFETCH(QString, family);
    QFETCH(bool, link);

    TfrmDataInfo dialog(Caption);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *label = dialog.findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Mapped to the dialog, so the expected position holds no matter which child widget the label
    // sits in.
    QCOMPARE(label->mapTo(&dialog, QPoint(0, 0)), pos);
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->font().families().value(0), family);
    QVERIFY(label->isVisible());
    // A label that filled its background would cover the gradient behind it.
    QVERIFY(!label->autoFillBackground());
    // As plain text, characters such as "<" or "&" in a label are not taken for markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Sized to the text.
    QCOMPARE(label->size(), label->sizeHint());
    // The size hint alone could be met by a label that clips; the measured text width rules that
    // out.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    // The cast gives null for an ordinary label, so this catches both a link that is none and a
    // plain text that can be clicked.
    QCOMPARE(qobject_cast<LinkLabel *>(label) != nullptr, link);
    // Every text fits into the window; the last line ends before the mail link.
    const int textRight = label->x() + label->fontMetrics().horizontalAdvance(text);
    QVERIFY2(textRight <= dialog.width(), qPrintable(QString::number(textRight)));
    // Fitting into the window is not enough for this one, because the mail link shares its line.
    if (name == QLatin1String("problemsLabel")) {
        auto *mailLink = dialog.findChild<QLabel *>(QStringLiteral("mailLink"));
        QVERIFY(mailLink);
        QVERIFY2(label->x() + label->fontMetrics().horizontalAdvance(text) <= mailLink->x(),
                 qPrintable(QString::number(label->fontMetrics().horizontalAdvance(text))));
    }
}

// The panel has to fill the whole dialog, and its blend has to run the same way at both edges and
// in the middle.
void TestDataInfo::gradient()
{
    TfrmDataInfo dialog(Caption);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *panel = dialog.findChild<GradientPanel *>();
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), dialog.rect());

    // The three numbers are columns: with a width of 492 they are the first, the middle and the
    // last one. The helper returns an empty text when nothing is wrong, otherwise the text to
    // print.
    const QString fault = gradientcheck::verticalBlendFault(panel, {0, 245, 491});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Checks place and look of the button first, then closes a running dialog with it.
void TestDataInfo::closeButton()
{
    TfrmDataInfo dialog(Caption);
    auto *button = dialog.findChild<GlyphButton *>(QStringLiteral("closeButton"));
    QVERIFY(button);
    QCOMPARE(button->geometry().size(), QSize(28, 29));
    QCOMPARE(button->mapTo(&dialog, QPoint(0, 0)), QPoint(463, 188));
    QCOMPARE(button->toolTip(), QStringLiteral("Fenster schliessen"));
    // Two icons cannot be compared directly, so both are drawn at 24 pixels and compared as
    // images.
    QCOMPARE(button->icon().pixmap(24).toImage(), Glyphs::toolbarIcon(Glyphs::Glyph::Close).pixmap(24).toImage());

    // Has to be read inside the loop; after exec() no modal widget is active any more.
    bool wasModal = false;
    const int result = execWith(dialog, [&] {
        wasModal = QApplication::activeModalWidget() == &dialog;
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QVERIFY(wasModal);
    // Rejected instead of 42 shows that the click ended the dialog and not the helper.
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

// Each of the three links once with the built-in addresses and once with addresses of the test's
// own.
void TestDataInfo::links_data()
{
    QTest::addColumn<bool>("ownLinks");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUrl>("expected");
    QTest::addColumn<QString>("link2Text");

    const QString defaultText = QStringLiteral("IbOleDB von www.firebird-datenbank.de");
    QTest::newRow("product page") << false << QStringLiteral("productPageLink")
                                  << QUrl(QStringLiteral("http://www.zstyle.de/eng/iboledb_prod.htm")) << defaultText;
    QTest::newRow("download") << false << QStringLiteral("downloadLink")
                              << QUrl(QStringLiteral("http://www.firebird-datenbank.de/LinkedDocuments/IbOleDb.zip"))
                              << defaultText;
    QTest::newRow("mail") << false << QStringLiteral("mailLink")
                          << QUrl(QStringLiteral("mailto:support@kivoedv.de?subject=KivoVorlix Datenbankproblem&body="))
                          << defaultText;

    const QString ownText = QStringLiteral("IbOleDB von 127.0.0.1");
    QTest::newRow("own product page") << true << QStringLiteral("productPageLink")
                                      << QUrl(QStringLiteral("http://127.0.0.1:8080/eng/iboledb_prod.htm")) << ownText;
    QTest::newRow("own download") << true << QStringLiteral("downloadLink")
                                  << QUrl(QStringLiteral("http://127.0.0.1:8081/LinkedDocuments/IbOleDb.zip"))
                                  << ownText;
    // Only the address is replaced; subject and empty body stay the same as in the built-in mail
    // link.
    QTest::newRow("own mail") << true << QStringLiteral("mailLink")
                              << QUrl(QStringLiteral("mailto:hilfe@example.invalid?subject=KivoVorlix "
                                                     "Datenbankproblem&body="))
                              << ownText;
}

// Clicks one link in the running dialog and checks what was handed to the opener. The links are
// set before the dialog runs, as the label text depends on them.
void TestDataInfo::links()
{
    QFETCH(bool, ownLinks);
    QFETCH(QString, name);
    QFETCH(QUrl, expected);
    QFETCH(QString, link2Text);

    TfrmDataInfo dialog(Caption);
    if (ownLinks) {
        DataInfoLinks own;
        own.productPage = QStringLiteral("http://127.0.0.1:8080/eng/iboledb_prod.htm");
        own.download = QStringLiteral("http://127.0.0.1:8081/LinkedDocuments/IbOleDb.zip");
        own.supportMail = QStringLiteral("hilfe@example.invalid");
        dialog.setLinks(own);
    }
    QList<QUrl> opened;
    // Catches the address instead of starting a program, and lets the test count the calls.
    dialog.setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });

    auto *link = dialog.findChild<LinkLabel *>(name);
    QVERIFY(link);
    // Checked in every row, because the label of the download link changes with the links no
    // matter which one is clicked.
    auto *link2 = dialog.findChild<LinkLabel *>(QStringLiteral("downloadLink"));
    QVERIFY(link2);
    QCOMPARE(link2->text(), link2Text);
    QCOMPARE(link2->size(), link2->sizeHint());

    bool stayedOpen = false;
    const int result = execWith(dialog, [&] {
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        // Read right after the click, before the helper ends the dialog: following a link must
        // leave the window open.
        stayedOpen = dialog.isVisible();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(result, 42); // ended by the test, not by the link
    QCOMPARE(opened.size(), 1);
    const QUrl url = opened.first();
    QCOMPARE(url, expected);
    if (url.scheme() == QLatin1String("mailto")) {
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("KivoVorlix Datenbankproblem"));
        // The value alone would be empty for a missing item too, so its presence is checked first.
        QVERIFY(query.hasQueryItem(QStringLiteral("body")));
        QVERIFY(query.queryItemValue(QStringLiteral("body")).isEmpty());
        // What the mail program gets: the blank encoded, not a '+'.
        QVERIFY2(url.toEncoded().contains("?subject=KivoVorlix%20Datenbankproblem&body="), url.toEncoded());
    }
}

// Follows a link label through its colours: blue at first, purple under the mouse, red once
// clicked.
void TestDataInfo::linkLabelStates()
{
    TfrmDataInfo dialog(Caption);
    dialog.setUrlOpener([](const QUrl &) { return true; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *link = dialog.findChild<LinkLabel *>(QStringLiteral("productPageLink"));
    QVERIFY(link);
    auto *other = dialog.findChild<QLabel *>(QStringLiteral("freeVersionLabel"));
    QVERIFY(other);
    QVERIFY(link->font().underline());
    QCOMPARE(link->font().pixelSize(), 13);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link->contentsMargins(), QMargins());
    QCOMPARE(link->margin(), 0);
    QVERIFY(!link->autoFillBackground());

    const QColor blue(0, 0, 255), red(255, 0, 0), purple(128, 0, 128);
    // Counts what is really painted, since a right palette does not prove that the label uses it.
    const auto drawnIn = [link](const QColor &colour) { return pixelsNear(link->grab().toImage(), colour); };

    QCOMPARE(link->palette().color(QPalette::WindowText), blue);
    // Blue must appear and the other colour must not, so a half-painted label fails as well.
    QVERIFY(drawnIn(blue) > 0);
    QCOMPARE(drawnIn(red), 0);

    QTest::mouseMove(link, link->rect().center());
    QVERIFY(link->isHot());
    QCOMPARE(link->palette().color(QPalette::WindowText), purple);
    QVERIFY(drawnIn(purple) > 0);
    QCOMPARE(drawnIn(blue), 0);

    // The mouse has to move onto another widget for the link to notice that it has left.
    QTest::mouseMove(other, other->rect().center());
    QVERIFY(!link->isHot());
    QCOMPARE(link->palette().color(QPalette::WindowText), blue);

    // A press that ends outside, or another button, is no click.
    QSignalSpy clicks(link, &LinkLabel::clicked);
    QTest::mousePress(link, Qt::LeftButton, {}, link->rect().center());
    // The release goes to the same label but 20 pixels beyond its corner, like a press that the
    // user drags away to call off.
    QTest::mouseRelease(link, Qt::LeftButton, {}, link->rect().bottomRight() + QPoint(20, 20));
    QTest::mouseClick(link, Qt::RightButton, {}, link->rect().center());
    QCOMPARE(clicks.size(), 0);
    QVERIFY(!link->wasClicked());

    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    QCOMPARE(clicks.size(), 1);
    QVERIFY(link->wasClicked());
    // While the mouse is over the label, purple hides the new colour; red can be seen only after
    // leaving.
    QTest::mouseMove(other, other->rect().center());
    QVERIFY(!link->isHot());
    QCOMPARE(link->palette().color(QPalette::WindowText), red);
    QVERIFY(drawnIn(red) > 0);
    QCOMPARE(drawnIn(blue), 0);

    // Over a clicked link the hover colour wins, and red comes back after.
    QTest::mouseMove(link, link->rect().center());
    QVERIFY(link->isHot());
    QCOMPARE(link->palette().color(QPalette::WindowText), purple);
    QTest::mouseMove(other, other->rect().center());
    QVERIFY(!link->isHot());
    QCOMPARE(link->palette().color(QPalette::WindowText), red);

    // The other links keep their colour.
    auto *link2 = dialog.findChild<LinkLabel *>(QStringLiteral("downloadLink"));
    QVERIFY(link2);
    QCOMPARE(link2->palette().color(QPalette::WindowText), blue);

    // A font given later keeps the underline and refits the label.
    QFont bigger = link->font();
    // The underline is switched off on purpose: the label has to put it back by itself.
    bigger.setUnderline(false);
    bigger.setPixelSize(20);
    const QSize before = link->size();
    link->setFont(bigger);
    QVERIFY(link->font().underline());
    QCOMPARE(link->size(), link->sizeHint());
    QVERIFY(link->height() > before.height());
}

// A host name too long for the window is squeezed by narrowing the letters, not by a smaller size
// or by cutting the text.
void TestDataInfo::longLinkTextFits()
{
    TfrmDataInfo dialog(Caption);
    auto *link = dialog.findChild<LinkLabel *>(QStringLiteral("downloadLink"));
    QVERIFY(link);
    // Kept to show at the end that the narrowing is fully taken back.
    const int naturalWidth = link->width();

    DataInfoLinks links;
    const QString host = QStringLiteral("ein-ganz-besonders-langer-rechnername.fuer-die-firebird-datenbanktreiber"
                                        ".beispiel.invalid");
    links.download = QStringLiteral("http://") + host + QStringLiteral("/IbOleDb.zip");
    dialog.setLinks(links);
    const QString text = QStringLiteral("IbOleDB von ") + host;
    QCOMPARE(link->text(), text);
    QCOMPARE(link->font().pixelSize(), 13);
    // The same font with its stretch removed gives the width without narrowing. If that already
    // fitted into 492 pixels, the next check would prove nothing.
    QFont unnarrowed = link->font();
    unnarrowed.setStretch(QFont::AnyStretch);
    QVERIFY(link->x() + QFontMetrics(unnarrowed).horizontalAdvance(text) > 492); // needs narrowing
    QVERIFY2(link->x() + link->fontMetrics().horizontalAdvance(text) <= 492,
             qPrintable(QString::number(link->fontMetrics().horizontalAdvance(text))));
    QCOMPARE(link->size(), link->sizeHint());

    // Going back to a short text has to start from the normal letter width again, not from the
    // narrowed one.
    dialog.setLinks(DataInfoLinks());
    QCOMPARE(link->text(), QStringLiteral("IbOleDB von www.firebird-datenbank.de"));
    QCOMPARE(link->width(), naturalWidth);
}

// Each row gives the content of the file and the three values expected from it; a missing or blank
// entry falls back to its default.
void TestDataInfo::fromIni_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("productPage");
    QTest::addColumn<QString>("download");
    QTest::addColumn<QString>("supportMail");

    const QString product = QStringLiteral("http://www.zstyle.de/eng/iboledb_prod.htm");
    const QString download = QStringLiteral("http://www.firebird-datenbank.de/LinkedDocuments/IbOleDb.zip");
    const QString mail = QStringLiteral("support@kivoedv.de");

    // A null array stands for "no file at all", which is not the same as a file without content.
    QTest::newRow("no file") << QByteArray() << product << download << mail;
    // The key names also occur here, but in other sections, and must not be picked up from there.
    QTest::newRow("no section") << QByteArray("[SETUP]\nProductPage=http://127.0.0.1/x\n[HOSTS]\nDownload=y\n")
                                << product << download << mail;
    QTest::newRow("section") << QByteArray("[SETUP]\nfoo=1\n[DATAINFO]\nProductPage=http://127.0.0.1:9000/p.htm\n"
                                           "Download=http://127.0.0.1:9001/d.zip\nSupportMail=hilfe@example.invalid\n")
                             << QStringLiteral("http://127.0.0.1:9000/p.htm")
                             << QStringLiteral("http://127.0.0.1:9001/d.zip")
                             << QStringLiteral("hilfe@example.invalid");
    // Section and key are found in any letter case, the blanks around the value go, and the two
    // keys not given keep their defaults.
    QTest::newRow("letter case, one key") << QByteArray("[datainfo]\r\nsupportmail = hilfe@example.invalid \r\n")
                                          << product << download << QStringLiteral("hilfe@example.invalid");
    // An entry without a value, or with blanks only, must not leave a link without an address.
    QTest::newRow("empty values") << QByteArray("[DATAINFO]\nProductPage=\nDownload=   \nSupportMail=\n") << product
                                  << download << mail;
}

void TestDataInfo::fromIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, productPage);
    QFETCH(QString, download);
    QFETCH(QString, supportMail);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.ini"));
    // Asks for null and not for empty, so that only the "no file" row goes without one.
    if (!ini.isNull())
        writeBytes(path, ini);
    IniDocument doc;
    // Loading fails without a file, and the document is used all the same: the defaults have to
    // come out of it.
    QCOMPARE(doc.load(path), !ini.isNull());

    const DataInfoLinks links = DataInfoLinks::fromIni(doc);
    QCOMPARE(links.productPage, productPage);
    QCOMPARE(links.download, download);
    QCOMPARE(links.supportMail, supportMail);
}

// Setting a cause makes the window taller by one line at the bottom and moves nothing; clearing it
// restores the old size.
void TestDataInfo::causeLine()
{
    TfrmDataInfo dialog(Caption);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList names{QStringLiteral("problemsLabel"), QStringLiteral("untestedSystemsLabel"),
                            QStringLiteral("mailLink"), QStringLiteral("closeButton"),
                            QStringLiteral("driverNeededLabel")};
    QList<QRect> before;
    int lowest = 0;
    // Notes where the lower widgets and one at the top stand, and the lowest edge among them,
    // which the new line has to stay below.
    for (const QString &name : names) {
        auto *w = dialog.findChild<QWidget *>(name);
        QVERIFY(w);
        before << w->geometry();
        lowest = qMax(lowest, w->geometry().bottom());
    }
    auto *line = dialog.findChild<QLabel *>(QStringLiteral("causeLabel"));
    QVERIFY(line);
    // The label exists from the start but is hidden, so it takes no space in the window without a
    // cause.
    QVERIFY(!line->isVisible());
    QVERIFY(dialog.cause().isEmpty());

    const QString text = QStringLiteral("In den Ordner „/var/lib/kivo“ kann nicht geschrieben werden.");
    dialog.setCause(text);
    QCOMPARE(dialog.cause(), text);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), text);
    QVERIFY(line->y() > lowest);
    QVERIFY(line->height() >= line->fontMetrics().height());
    // The growth equals the height of the line: 20 pixels, for example, would give 492 by 279.
    QCOMPARE(dialog.size(), QSize(492, 259 + line->height()));
    QVERIFY(dialog.rect().contains(line->geometry()));
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(dialog.findChild<QWidget *>(names.at(i))->geometry(), before.at(i));
    auto *panel = dialog.findChild<GradientPanel *>();
    QVERIFY(panel);
    // If the panel kept its old size, the new line would stand on a bare strip below the gradient.
    QCOMPARE(panel->geometry(), dialog.rect());

    // An empty text is how the line is taken away again.
    dialog.setCause(QString());
    QVERIFY(!line->isVisible());
    QCOMPARE(dialog.size(), QSize(492, 259));
    QCOMPARE(panel->geometry(), dialog.rect());
}

// Prepares one file or folder for each kind of failure and then lists the expected sentences. It
// runs once, before the rows, so all rows work on the same files.
void TestDataInfo::failureCause_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Protect>("protect");
    QTest::addColumn<QString>("target"); // what protect applies to
    QTest::addColumn<QString>("expected");

    const QString sqlite = QStringLiteral("QSQLITE");
    const QDir root(m_dir.path());

    // A real SQLite file.
    const QString real = root.filePath(QStringLiteral("real/archive.sqlite"));
    QVERIFY(root.mkpath(QStringLiteral("real")));
    {
        const QString connection = QStringLiteral("tst-datainfo-real");
        {
            // The inner block destroys query and database before removeDatabase(), which otherwise
            // warns about a connection in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(sqlite, connection);
            db.setDatabaseName(real);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // SQLite leaves a new file empty until something is stored. The table brings the
            // header onto the disk.
            QVERIFY(query.exec(QStringLiteral("create table MELDUNGEN (NEWSID integer)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    QVERIFY(root.mkpath(QStringLiteral("random")));
    const QString random = root.filePath(QStringLiteral("random/archive.sqlite"));
    QByteArray noise(4096, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(20240527);
    for (char &c : noise)
        c = char(generator.bounded(256));
    noise[0] = 'Q'; // never the SQLite header by chance
    writeBytes(random, noise);

    QVERIFY(root.mkpath(QStringLiteral("short")));
    const QString shortFile = root.filePath(QStringLiteral("short/archive.sqlite"));
    // Fifteen characters, while the header has sixteen bytes. A check of the visible text alone
    // would take this file for a database.
    writeBytes(shortFile, QByteArray("SQLite format 3")); // the header without its zero byte

    QVERIFY(root.mkpath(QStringLiteral("empty")));
    const QString empty = root.filePath(QStringLiteral("empty/archive.sqlite"));
    // SQLite accepts a file of zero bytes as a new database, so no cause is expected for it.
    writeBytes(empty, QByteArray(""));

    // A file in the place where two of the rows would need a folder.
    const QString blocker = root.filePath(QStringLiteral("blocker"));
    writeBytes(blocker, QByteArray("kein Ordner"));

    QVERIFY(root.mkpath(QStringLiteral("locked")));
    const QString locked = root.filePath(QStringLiteral("locked"));
    QVERIFY(root.mkpath(QStringLiteral("lockedfile")));
    const QString lockedFile = root.filePath(QStringLiteral("lockedfile/archive.sqlite"));
    // QFile::copy() does not overwrite, so an older copy would make it fail.
    QFile::remove(lockedFile);
    QVERIFY(QFile::copy(real, lockedFile));
    QVERIFY(root.mkpath(QStringLiteral("unreadable")));
    const QString unreadable = root.filePath(QStringLiteral("unreadable/archive.sqlite"));
    QFile::remove(unreadable);
    QVERIFY(QFile::copy(real, unreadable));
    // Creates a folder that bears the name of the archive file.
    QVERIFY(root.mkpath(QStringLiteral("folder/archive.sqlite")));
    const QString folderPath = root.filePath(QStringLiteral("folder/archive.sqlite"));

    // An empty text means that no cause was found.
    const QString noCause;
    QTest::newRow("unknown driver")
        << QStringLiteral("QNOSUCHDRIVER") << real << Protect::None << QString()
        << QStringLiteral("Der Qt-Datenbanktreiber „QNOSUCHDRIVER“ wird für das Archiv nicht unterstützt: Tragen "
                          "Sie in [ARCHIVE] Driver=QSQLITE für eine Archivdatei oder Driver=QPSQL für einen "
                          "PostgreSQL-Server ein.");
    // The name of the driver counts in any letter case.
    QTest::newRow("driver in lower case") << QStringLiteral("qsqlite") << real << Protect::None << QString() << noCause;
    QTest::newRow("real SQLite file") << sqlite << real << Protect::None << QString() << noCause;
    QTest::newRow("random bytes") << sqlite << random << Protect::None << QString()
                                  << QStringLiteral("Die Datei „%1“ ist keine SQLite-Datenbank.").arg(native(random));
    QTest::newRow("cut header") << sqlite << shortFile << Protect::None << QString()
                                << QStringLiteral("Die Datei „%1“ ist keine SQLite-Datenbank.").arg(native(shortFile));
    QTest::newRow("empty file") << sqlite << empty << Protect::None << QString() << noCause;
    // A file that does not exist yet is no fault as long as its folder can be written to.
    QTest::newRow("new file") << sqlite << root.filePath(QStringLiteral("real/neu.sqlite")) << Protect::None
                              << QString() << noCause;
    // Missing folders are no fault either, if they could be made; the check itself must not make
    // them.
    QTest::newRow("new folders") << sqlite << root.filePath(QStringLiteral("neu/unter/archive.sqlite")) << Protect::None
                                 << QString() << noCause;
    // Both places in the sentence carry the same number, so a single argument fills them: the
    // folder wanted and the file in its way are one path.
    QTest::newRow("parent is a file")
        << sqlite << root.filePath(QStringLiteral("blocker/archive.sqlite")) << Protect::None << QString()
        << QStringLiteral("Der Ordner „%1“ für das Archiv kann nicht angelegt werden, weil „%1“ eine Datei ist.")
               .arg(native(blocker));
    // Here the two differ: the first is the folder the archive needs, the second the file further
    // up that prevents it.
    QTest::newRow("grandparent is a file")
        << sqlite << root.filePath(QStringLiteral("blocker/unter/archive.sqlite")) << Protect::None << QString()
        << QStringLiteral("Der Ordner „%1“ für das Archiv kann nicht angelegt werden, weil „%2“ eine Datei ist.")
               .arg(native(blocker + QStringLiteral("/unter")), native(blocker));
    QTest::newRow("path is a folder")
        << sqlite << folderPath << Protect::None << QString()
        << QStringLiteral("„%1“ ist ein Ordner und keine Archivdatei.").arg(native(folderPath));
    QTest::newRow("immutable folder")
        << sqlite << locked + QStringLiteral("/archive.sqlite") << Protect::ImmutableTarget << locked
        << QStringLiteral("In den Ordner „%1“ kann nicht geschrieben werden.").arg(native(locked));
    // The sentence names the folder to be made and also the existing one above it that refuses the
    // writing.
    QTest::newRow("folder below an immutable one")
        << sqlite << locked + QStringLiteral("/neu/archive.sqlite") << Protect::ImmutableTarget << locked
        << QStringLiteral("Der Ordner „%1“ für das Archiv kann nicht angelegt werden, weil in „%2“ nicht geschrieben "
                          "werden kann.")
               .arg(native(locked + QStringLiteral("/neu")), native(locked));
    QTest::newRow("immutable file")
        << sqlite << lockedFile << Protect::ImmutableTarget << lockedFile
        << QStringLiteral("Die Archivdatei „%1“ ist schreibgeschützt.").arg(native(lockedFile));
    // The file is a real database, so only the missing permission can be the reason.
    QTest::newRow("unreadable file")
        << sqlite << unreadable << Protect::UnreadableTarget << unreadable
        << QStringLiteral("Die Archivdatei „%1“ kann nicht gelesen werden.").arg(native(unreadable));
}

// Applies the protection, asks for the cause and checks the sentence, and also that asking changed
// nothing on the disk.
void TestDataInfo::failureCause()
{
    QFETCH(QString, driver);
    QFETCH(QString, path);
    QFETCH(Protect, protect);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    if (protect == Protect::ImmutableTarget) {
        // Root may write regardless of permissions, but not where the immutable flag is set. Any
        // result other than 0, also when the command cannot be started, skips the row.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), target}) != 0)
            QSKIP("chattr +i is not possible here (needs root and a file system that supports it)");
    } else if (protect == Protect::UnreadableTarget) {
        QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions()));
        // Tries whether the missing permissions really bind this user; for root they do not, and
        // the row would test nothing.
        QFile probe(target);
        if (probe.open(QIODevice::ReadOnly)) {
            // Restored by hand, because the guard that does this for the later exits is not set up
            // yet.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QSKIP("a file without permissions is still readable for root");
        }
    }
    // Runs on every way out, also after a failed check. With the flag left on, the next row using
    // the same folder would start from a changed state and the temporary folder could not be
    // removed.
    const auto undo = qScopeGuard([protect, target] {
        if (protect == Protect::ImmutableTarget)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), target});
        else if (protect == Protect::UnreadableTarget)
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });

    // The check leaves nothing behind: no probe file, no new folder.
    const QString top = m_dir.path();
    // Lists the top folder and the content of each entry, two levels in all. A new folder chain
    // such as neu/unter already shows by its first part.
    QStringList entriesBefore;
    for (const QString &entry : folderEntries(top))
        entriesBefore << entry << folderEntries(top + QLatin1Char('/') + entry);

    // The driver's own message goes in as the third argument; none of the expected sentences
    // repeats it.
    const QString cause = archiveFailureCause(driver, path, QStringLiteral("unable to open database file"));
    QCOMPARE(cause, expected);

    QStringList entriesAfter;
    for (const QString &entry : folderEntries(top))
        entriesAfter << entry << folderEntries(top + QLatin1Char('/') + entry);
    QCOMPARE(entriesAfter, entriesBefore);
}

// The moc output for the class above has to be included here, since the class is declared in a
// source file and not in a header.
QTEST_MAIN(TestDataInfo)
#include "tst_datainfo.moc"
