// Every row of the lists reads on its fill, in a light and in a dark
// desktop theme, and the row the user stands on shows.
#include "windows/headlineview.h"
#include "feeds/headlinegrid.h"
#include "kit/contrast.h"
#include "kit/glyphs.h"
#include "kit/wincolor.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QtTest>

using namespace kivo;

namespace {

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    return p;
}

// The colour in `area` that stands out most from `fill`: the ink of text or frame.
QColor inkIn(const QImage &image, const QRect &area, const QColor &fill)
{
    QColor best = fill;
    double bestRatio = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double r = Contrast::ratio(c, fill);
            if (r > bestRatio) {
                bestRatio = r;
                best = c;
            }
        }
    }
    return best;
}

} // namespace

class TestReadable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void contrastRatio_data();
    void contrastRatio();
    void everyRowReads_data();
    void everyRowReads();
    void toolbarGlyphsReadOnTheirButtons_data();
    void toolbarGlyphsReadOnTheirButtons();
};

void TestReadable::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestReadable::cleanup()
{
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TestReadable::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");

    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same") << QColor(0x12, 0x34, 0x56) << QColor(0x12, 0x34, 0x56) << 1.0;
    QTest::newRow("white on #EFEFEF") << QColor(Qt::white) << QColor(0xef, 0xef, 0xef) << 1.15;
    QTest::newRow("grey 777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
}

void TestReadable::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QCOMPARE(std::round(Contrast::ratio(a, b) * 100) / 100, ratio);
    QCOMPARE(Contrast::ratio(b, a), Contrast::ratio(a, b));
}

void TestReadable::everyRowReads_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QList<QColor>>("fills"); // invalid: the list's own drawing

    // The program's colours as stored: button face (its default), the read
    // grey, the strong and the pastel colours users pick.
    const QList<QColor> fills{WinColors::toQColor(WinColors::BtnFace),
                              WinColors::fromBgr(8421504),
                              WinColors::fromBgr(255),
                              WinColors::fromBgr(65280),
                              WinColors::fromBgr(16711680),
                              WinColors::fromBgr(65535),
                              QColor(0xff, 0xe0, 0xe0),
                              QColor(0xe0, 0xf0, 0xff),
                              QColor(Qt::white),
                              QColor(Qt::black),
                              QColor()};
    QTest::newRow("light theme") << false << fills;
    QTest::newRow("dark theme") << true << fills;
}

void TestReadable::everyRowReads()
{
    QFETCH(bool, dark);
    QFETCH(QList<QColor>, fills);
    if (dark)
        QApplication::setPalette(darkPalette());
    const QPalette palette = QApplication::palette();

    QStringList titles;
    QStringList links;
    for (int i = 0; i < fills.size(); ++i) {
        titles << QStringLiteral("HHHH Meldung %1").arg(i);
        links << QStringLiteral("https://www.heise.de/%1").arg(i);
    }
    HeadlineGridModel model;
    model.setContent(QStringLiteral("News Meldungen"), titles, links, true);
    HeadlineView view;
    view.setModel(&model);
    view.setItemDelegate(
        new RowColourDelegate([&fills](const QModelIndex &index) { return fills.value(index.row()); }, &view));
    view.setColumnWidth(0, 300);
    view.resize(320, 16 * fills.size() + 80);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The user stands on row 2 with the keyboard, and row 5 is the chosen one.
    view.setFocus();
    view.selectRow(5);
    view.selectionModel()->setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
    QVERIFY(view.hasFocus() || QTest::qWaitFor([&view] { return view.hasFocus(); }));
    const QImage image = view.viewport()->grab().toImage();

    for (int row = 0; row < fills.size(); ++row) {
        const QRect cell = view.visualRect(model.index(row, 0));
        // The fill where no text is, near the cell's right end.
        const QColor fill = image.pixelColor(cell.right() - 6, cell.center().y());
        if (fills[row].isValid() && row != 5)
            QCOMPARE(fill.rgb(), fills[row].rgb()); // the user's colour stays as chosen
        // The text: inside the frame, where the title is written.
        const QRect text = QRect(cell.left() + 3, cell.top() + 3, 80, cell.height() - 6);
        const QColor ink = inkIn(image, text, fill);
        QVERIFY2(Contrast::ratio(ink, fill) >= 4.5, qPrintable(QStringLiteral("Zeile %1: %2 auf %3, %4:1")
                                                                   .arg(row)
                                                                   .arg(ink.name(), fill.name())
                                                                   .arg(Contrast::ratio(ink, fill), 0, 'f', 2)));
        // A frame along the top of the rows the user stands on or chose, and only there.
        const QColor top = image.pixelColor(cell.left() + 150, cell.top());
        const bool framed = Contrast::ratio(top, fill) >= 4.5;
        QVERIFY2(framed == (row == 2 || row == 5), qPrintable(QStringLiteral("Zeile %1").arg(row)));
    }
    // Below the rows the list shows the theme's own base colour.
    const QColor empty = image.pixelColor(10, image.height() - 5);
    QCOMPARE(empty.rgb(), palette.color(QPalette::Base).rgb());
}

void TestReadable::toolbarGlyphsReadOnTheirButtons_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light theme") << false;
    QTest::newRow("dark theme") << true;
}

void TestReadable::toolbarGlyphsReadOnTheirButtons()
{
    QFETCH(bool, dark);
    // One icon, made before the theme changes: it follows the theme.
    const QIcon icon = Glyphs::toolbarIcon(Glyphs::Glyph::History);
    if (dark)
        QApplication::setPalette(darkPalette());
    const QColor button = QApplication::palette().color(QPalette::Button);
    for (const Glyphs::Glyph glyph : {Glyphs::Glyph::History, Glyphs::Glyph::Browse, Glyphs::Glyph::Search,
                                      Glyphs::Glyph::Refresh, Glyphs::Glyph::Close}) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(button);
        QPainter painter(&image);
        (glyph == Glyphs::Glyph::History ? icon : Glyphs::toolbarIcon(glyph)).paint(&painter, image.rect());
        painter.end();
        const QColor ink = inkIn(image, image.rect(), button);
        QVERIFY2(Contrast::ratio(ink, button) >= 3.0,
                 qPrintable(QStringLiteral("%1 auf %2").arg(ink.name(), button.name())));
    }
}

QTEST_MAIN(TestReadable)
#include "tst_readable.moc"
