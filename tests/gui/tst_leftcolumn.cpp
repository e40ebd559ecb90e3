/*
 * Builds SetupPanel and MainToolbar afresh for each test, gives them a series of widths and
 * measures what comes out, partly from geometry and partly from grabbed pixels. The helpers in the
 * unnamed namespace do the measuring: captionCut and placementFault answer with an empty string
 * when the layout holds, and otherwise with a text of names and sizes that becomes the failure
 * message. showAt has to run before geometry is read, since it waits until the new width has
 * arrived. The tests share nothing but the application palette, which is stored at the start and
 * put back after each one.
 */
#include "feeds/newssource.h"
#include "kit/contrast.h"
#include "kit/glyphs.h"
#include "kit/widgets.h"
#include "windows/maintoolbar.h"
#include "windows/setuppanel.h"

#include "gradientcheck.h"
#include "widgetlookup.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QtTest>

using namespace kivo;
using testsupport::part;

// The setup panel and the toolbar at the top of the left column, at every
// width the splitter allows, in a light and a dark palette. The program runs
// this test twice: as it is, and scaled by 2 on a 1600 x 1000 screen.
class TestLeftColumn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void panelCutsNothing_data();
    void panelCutsNothing();
    void sourceNamesFitTheirPictures();
    void captionsReadOnTheGradient_data();
    void captionsReadOnTheGradient();
    void checkBoxesShowTheGradient();
    void subscribeButtonsShowTheirState();
    void toolbarButtonsNeverCoverEachOther_data();
    void toolbarButtonsNeverCoverEachOther();
    void toolbarKeepsTheDesignedPlacesWhereTheyFit();

private:
    // Taken in initTestCase, before a test can change the application palette. Qt Test runs
    // cleanup after a failed test too, so a dark palette does not leak into the next one.
    QPalette m_lightPalette;
};

namespace {
QPalette darkPalette()
{
    QPalette pal;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2a, 0x2a, 0x2a);
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, window);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Button, window);
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    pal.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    pal.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    pal.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    pal.setColor(QPalette::Shadow, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group writes the role for all groups, so these three entries have to
    // follow the general ones or they would be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return pal;
}

// The panel's own controls, the background and the colour dialog left out.
QList<QWidget *> controlsOf(QWidget *panel)
{
    // Direct children only, so their geometries are all in the panel's coordinates, which
    // placementFault relies on.
    QList<QWidget *> controls;
    for (QObject *child : panel->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // isHidden asks whether the widget itself was hidden, so a control still counts while the
        // panel as a whole is not shown.
        if (widget && !widget->isWindow() && !widget->isHidden()
            && widget->objectName() != QLatin1String("setupBackground"))
            controls.append(widget);
    }
    return controls;
}

// Empty when the text of a caption fits the room its widget gives it.
QString captionCut(QWidget *widget)
{
    const QFontMetrics fm = widget->fontMetrics();
    if (auto *box = qobject_cast<QCheckBox *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The indicator takes part of the box's width, so the style is asked for the rectangle
        // left to the caption.
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        if (room.width() < fm.horizontalAdvance(box->text()) || room.height() < fm.height())
            return QStringLiteral("%1: %2 x %3 für %4 x %5")
                .arg(box->text())
                .arg(room.width())
                .arg(room.height())
                .arg(fm.horizontalAdvance(box->text()))
                .arg(fm.height());
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (label->text().isEmpty())
            return QString();
        const QRect room = label->contentsRect();
        if (room.width() < fm.horizontalAdvance(label->text()) || room.height() < fm.height())
            return QStringLiteral("%1: %2 x %3").arg(label->text()).arg(room.width()).arg(room.height());
    } else if (auto *button = qobject_cast<QToolButton *>(widget)) {
        if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return QString();
        // The size hint covers icon, text and margins together, so a button smaller than its hint
        // in either direction counts as cut.
        if (button->width() < button->sizeHint().width() || button->height() < button->sizeHint().height())
            return QStringLiteral("%1: %2 x %3").arg(button->text()).arg(button->width()).arg(button->height());
    }
    // Reached by captions that fit and by widgets of other kinds, such as sliders and line edits,
    // which are not measured here.
    return QString();
}

// Empty when every widget lies inside its parent and none covers another.
QString placementFault(QWidget *parent, const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        // rect() starts at 0,0 and geometry() is relative to the parent, so the two can be
        // compared directly.
        if (!parent->rect().contains(widget->geometry()))
            return QStringLiteral("%1 ragt heraus: %2,%3 %4 x %5 in %6 x %7")
                .arg(widget->objectName())
                .arg(widget->x())
                .arg(widget->y())
                .arg(widget->width())
                .arg(widget->height())
                .arg(parent->width())
                .arg(parent->height());
    }
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            // Widgets that merely touch pass: with x from 0 to 9 and from 10 to 19 they share no
            // pixel. The inner loop starts at i + 1, so each pair is compared once and no widget
            // with itself.
            if (widgets[i]->geometry().intersects(widgets[j]->geometry()))
                return QStringLiteral("%1 überdeckt %2").arg(widgets[i]->objectName(), widgets[j]->objectName());
        }
    }
    return QString();
}

// Sets the width and keeps the present height. The checks inside return from the function when
// they fail, which is why it returns void.
void showAt(QWidget *widget, int width)
{
    widget->resize(width, widget->height());
    // The first call shows the widget; later calls in a width loop just resize it.
    if (!widget->isVisible()) {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    }
    // The window system may apply a resize later, so the width is polled instead of read once.
    QTRY_COMPARE(widget->width(), width);
}
} // namespace

void TestLeftColumn::initTestCase()
{
    m_lightPalette = QApplication::palette();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2")) {
        // The scaled run is only worth its name on the screen it asks for.
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        // Screen geometry is in device-independent pixels: 1600 x 1000 at a ratio of 2 gives 800 x
        // 500.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 500));
    }
}

void TestLeftColumn::cleanup()
{
    QApplication::setPalette(m_lightPalette);
}

void TestLeftColumn::panelCutsNothing_data()
{
    QTest::addColumn<bool>("alert");
    QTest::newRow("alert on") << true;
    QTest::newRow("alert off, sound and popup disabled") << false;
}

void TestLeftColumn::panelCutsNothing()
{
    QFETCH(bool, alert);
    SetupPanel panel;
    part<QSlider>(&panel, "intervalSlider")->setValue(30); // the longest interval text
    // Switching the alert off also disables controls below it. They stay in the list, since
    // controlsOf drops hidden widgets, not disabled ones.
    part<QCheckBox>(&panel, "alertBox")->setChecked(alert);
    // Down to the narrowest column less a scroll bar, for a low window.
    for (int width = 200; width <= 410; ++width) {
        showAt(&panel, width);
        const QList<QWidget *> controls = controlsOf(&panel);
        // Both helpers find no fault in an empty list, so this floor keeps the test from passing
        // without having measured anything.
        QVERIFY(controls.size() >= 35);
        const QString placed = placementFault(&panel, controls);
        QVERIFY2(placed.isEmpty(), qPrintable(QStringLiteral("Breite %1: %2").arg(width).arg(placed)));
        for (QWidget *control : controls) {
            const QString cut = captionCut(control);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("Breite %1: %2").arg(width).arg(cut)));
        }
    }
}

void TestLeftColumn::sourceNamesFitTheirPictures()
{
    const QSize size(74, 29);
    // The text rectangle depends on the picture's size alone, so one serves all sources; the font
    // is chosen per name as well.
    const QRect room = Glyphs::sourcePictureTextRect(size);
    QVERIFY(QRect(QPoint(), size).contains(room));
    for (NewsSource source : allNewsSources()) {
        const QString name = sourceInfo(source).title;
        const QFontMetrics fm(Glyphs::sourcePictureFont(name, size));
        // The result is the space the wrapped name would take, and it may be larger than the
        // rectangle passed in. The next check therefore catches a name that is too wide or has too
        // many lines.
        const QRect needed = fm.boundingRect(room, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, name);
        QVERIFY2(room.contains(needed), qPrintable(name));
        // No smaller than a small label.
        QVERIFY2(fm.height() >= 7, qPrintable(name));
    }
}

void TestLeftColumn::captionsReadOnTheGradient_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestLeftColumn::captionsReadOnTheGradient()
{
    QFETCH(bool, dark);
    SetupPanel panel;
    // Set after the widgets are made, as a desktop's theme may change.
    if (dark)
        QApplication::setPalette(darkPalette());
    const QPalette app = QApplication::palette();
    // Makes sure the row runs under the palette it is named for: the text is white in the dark one
    // and must not be white in the light one.
    QCOMPARE(app.color(QPalette::WindowText) == Qt::white, dark);
    showAt(&panel, SetupPanel::DesignWidth);

    const auto *gradient = part<GradientPanel>(&panel, "setupBackground");
    const QList<QColor> fill = {gradient->topColour(), gradient->bottomColour()};
    // The gradient is the same light blue under both palettes. By the WCAG formula white on this
    // colour reaches a contrast of about 1.9, so in the dark row the captions cannot simply take
    // the palette's white.
    QCOMPARE(fill.first(), QColor(158, 190, 245));
    QCOMPARE(fill.last(), QColor(193, 216, 248));
    int captions = 0;
    for (QWidget *control : controlsOf(&panel)) {
        const bool isButton = qobject_cast<QToolButton *>(control) != nullptr;
        if (isButton && static_cast<QToolButton *>(control)->text().isEmpty())
            continue; // pictures only
        // Sliders, line edits and other controls without a caption of their own are passed over.
        if (!qobject_cast<QCheckBox *>(control) && !qobject_cast<QLabel *>(control) && !isButton)
            continue;
        if (auto *label = qobject_cast<QLabel *>(control); label && label->text().isEmpty())
            continue; // the ticks
        ++captions;
        // Buttons draw their text in another palette role than labels and check boxes, so the ink
        // has to be read from the matching one.
        const QPalette::ColorRole role = isButton ? QPalette::ButtonText : QPalette::WindowText;
        // A palette holds separate colours for a window with and without focus, and the captions
        // must read in both.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor ink = control->palette().color(group, role);
            for (const QColor &under : fill) {
                QVERIFY2(Contrast::ratio(ink, under) >= 4.5,
                         qPrintable(QStringLiteral("%1: %2 auf %3")
                                        .arg(control->objectName(), gradientcheck::colourText(ink),
                                             gradientcheck::colourText(under))));
            }
            // In a palette whose text reads there, the captions keep it.
            if (!dark)
                QCOMPARE(ink, app.color(group, role));
        }
    }
    // The exact count shows that the filters above skipped no caption. Adding or removing one in
    // the panel means changing this number.
    QCOMPARE(captions, 13);

    // The toolbar's red "(Dev)" mark on the toolbar's own gradient.
    MainToolbar toolbar;
    toolbar.setDevMarkVisible(true);
    // The palette of the row is still set here, so the mark is checked under the light and the
    // dark one as well.
    showAt(&toolbar, SetupPanel::DesignWidth);
    auto *mark = part<QLabel>(&toolbar, "devLabel");
    QCOMPARE(mark->text(), QStringLiteral("(Dev)"));
    const QColor red = mark->palette().color(QPalette::WindowText);
    // Asks for a clear red: (180, 0, 0) passes, while (200, 40, 30) fails because 3 * 70 is 210.
    QVERIFY2(red.red() > 3 * (red.green() + red.blue()) && red.red() >= 128,
             qPrintable(gradientcheck::colourText(red)));
    for (const QColor &under : {toolbar.topColour(), toolbar.bottomColour()})
        QVERIFY2(Contrast::ratio(red, under) >= 4.5, qPrintable(gradientcheck::colourText(red)));
    // Drawn in that colour: pixels of it where the text is.
    const QImage drawn = mark->grab().toImage();
    // Smoothed glyph edges blend with the gradient and may miss the tolerance of 12, so a modest
    // number of matching pixels is enough.
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            inked += gradientcheck::nearColour(drawn.pixelColor(x, y), red, 12) ? 1 : 0;
    }
    QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
}

void TestLeftColumn::checkBoxesShowTheGradient()
{
    SetupPanel panel;
    showAt(&panel, SetupPanel::DesignWidth);
    // The background drawn by itself gives the expected colours; the grab below has the controls
    // painted over it.
    const QImage background = gradientcheck::renderPanel(part<QWidget>(&panel, "setupBackground"));
    const QImage shown = panel.grab().toImage();
    const qreal ratio = shown.devicePixelRatio();
    int boxes = 0;
    for (QCheckBox *box : panel.findChildren<QCheckBox *>()) {
        ++boxes;
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // The next loop samples the box's top row, which is free of the indicator only if the
        // indicator starts lower.
        QVERIFY(indicator.top() > 0);
        // The row above the indicator and the end of the box past its text.
        QList<QPoint> around;
        for (int x = 0; x <= indicator.right() + 1; ++x)
            around.append(box->geometry().topLeft() + QPoint(x, 0));
        // The 6 pixels leave room for the gap before the text. An indicator ending at 15 with a
        // text 80 wide gives 101, and a box no wider than that adds no points here.
        const int textEnd = indicator.right() + 6 + box->fontMetrics().horizontalAdvance(box->text());
        for (int x = textEnd; x < box->width(); ++x)
            around.append(box->geometry().topLeft() + QPoint(x, box->height() / 2));
        for (const QPoint &at : around) {
            const QColor expected = background.pixelColor(at);
            // The points are in logical pixels, the grab in device pixels: at a ratio of 2 the
            // point 10,5 is read at 20,10.
            const QColor got = shown.pixelColor((QPointF(at) * ratio).toPoint());
            QVERIFY2(gradientcheck::nearColour(got, expected, 3),
                     qPrintable(QStringLiteral("%1 bei %2,%3: %4 statt %5")
                                    .arg(box->objectName())
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(gradientcheck::colourText(got), gradientcheck::colourText(expected))));
        }
    }
    QCOMPARE(boxes, 10);
}

void TestLeftColumn::subscribeButtonsShowTheirState()
{
    SetupPanel panel;
    showAt(&panel, SetupPanel::DesignWidth);
    // Pixels of a strong or dark colour: the source's accent and name.
    const auto colourful = [](QWidget *widget) {
        const QImage image = widget->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The panel's own gradient does not count: (158, 190, 245) has a saturation of
                // about 90 and a value of 245.
                if (c.hsvSaturation() > 100 || c.value() < 110)
                    ++count;
            }
        }
        return count;
    };
    for (NewsSource source : allNewsSources()) {
        auto *button = part<QToolButton>(&panel, sourceInfo(source).subscribeButton);
        // A new panel starts with each source subscribed, so the single click below always means
        // unsubscribing.
        QVERIFY(button->isChecked());
        const int subscribed = colourful(button);
        // Qt keeps and owns this interface, so it is not deleted here. It reads the button's live
        // state, which lets the same pointer be asked again after the click.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QVERIFY(accessible->state().checkable);
        QVERIFY(accessible->state().checked);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isChecked());
        QVERIFY(!accessible->state().checked);
        QVERIFY(part<QLabel>(&panel, sourceInfo(source).indicator)->isHidden());
        const int unsubscribed = colourful(button);
        QVERIFY2(subscribed > 100, qPrintable(QString::number(subscribed)));
        // Integer division: with 250 colourful pixels the limit is 12, so at most 11 may remain.
        // The check above keeps the limit at 5 or more.
        QVERIFY2(unsubscribed < subscribed / 20,
                 qPrintable(QStringLiteral("%1 / %2").arg(unsubscribed).arg(subscribed)));
    }
}

void TestLeftColumn::toolbarButtonsNeverCoverEachOther_data()
{
    QTest::addColumn<bool>("setupShown");
    QTest::newRow("setup button shown") << true;
    QTest::newRow("setup button hidden") << false;
}

void TestLeftColumn::toolbarButtonsNeverCoverEachOther()
{
    QFETCH(bool, setupShown);
    MainToolbar toolbar;
    toolbar.button(MainToolbar::Setup)->setVisible(setupShown);
    // 240 and 410 are the narrowest and widest column the splitter accepts.
    for (int width = 240; width <= 410; ++width) {
        showAt(&toolbar, width);
        QList<QWidget *> buttons;
        for (int i = 0; i < MainToolbar::ButtonCount; ++i) {
            if (!toolbar.button(MainToolbar::Button(i))->isHidden())
                buttons.append(toolbar.button(MainToolbar::Button(i)));
        }
        // Guards the list itself, since a button hidden by mistake would otherwise just escape the
        // checks below.
        QCOMPARE(buttons.size(), setupShown ? 9 : 8);
        const QString fault = placementFault(&toolbar, buttons);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("Breite %1: %2").arg(width).arg(fault)));
        for (QWidget *button : buttons) {
            // The glyph keeps its room inside the frame.
            const int glyph = static_cast<QToolButton *>(button)->iconSize().width();
            // At least 16 pixels of picture and 6 more for the frame: a glyph of 24 needs a button
            // at least 30 wide.
            QVERIFY2(glyph >= 16 && glyph + 6 <= button->width(), qPrintable(QString::number(width)));
        }
        // Left to right in the designed order, the info button last.
        for (qsizetype i = 1; i < buttons.size(); ++i)
            QVERIFY(buttons[i - 1]->x() < buttons[i]->x() || buttons[i - 1]->y() < buttons[i]->y());
    }
}

void TestLeftColumn::toolbarKeepsTheDesignedPlacesWhereTheyFit()
{
    MainToolbar toolbar;
    for (const int width : {385, 398, 410}) {
        showAt(&toolbar, width);
        // Places are 40 apart and buttons 35 wide, which leaves a gap of 5. For i = 4 the button
        // covers x from 164 to 198.
        for (int i = MainToolbar::Archive; i <= MainToolbar::HomePage; ++i)
            QCOMPARE(toolbar.button(MainToolbar::Button(i))->geometry(), QRect(4 + 40 * i, 1, 35, 34));
        // Counted from the right edge: at 385 the info button starts at 349 and ends at 383,
        // leaving one column free, and the setup button starts 40 to its left, at 309.
        QCOMPARE(toolbar.button(MainToolbar::Info)->geometry(), QRect(width - 36, 1, 35, 34));
        QCOMPARE(toolbar.button(MainToolbar::Setup)->x(), width - 76);
        QCOMPARE(toolbar.height(), MainToolbar::Height);
    }
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(TestLeftColumn)
#include "tst_leftcolumn.moc"
