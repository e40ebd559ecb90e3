#include "windows/newspopup.h"
#include "gradientcheck.h"
#include "widgetlookup.h"
#include "kit/wincolor.h"

#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace kivo;
using gradientcheck::colourText;
using testsupport::part;

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform can neither shape nor raise windows and says so at
// every step of the animation; everything else goes through.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message.contains(QLatin1String("does not support setting window masks"))
            || message.contains(QLatin1String("does not support raise()"))))
        return;
    previousHandler(type, context, message);
}

const QString Caption = QStringLiteral("KivoVorlix v 3.1.4.1");

// The timer that decides how long the popup shows.
QTimer *displayTimer(const TfrmNewsPopUp &popup)
{
    return popup.findChild<QTimer *>(QStringLiteral("displayTimer"));
}

// What the popup shows at one animation step: nothing, or a strip of the
// whole height from `left` to `right` (exclusive).
struct Strip
{
    bool empty = true;
    int left = 0;
    int right = 0;
};

Strip stripOf(const QRegion &shown, const QSize &size)
{
    Strip strip;
    if (shown.isEmpty())
        return strip;
    strip.empty = false;
    const QRect box = shown.boundingRect();
    strip.left = box.left();
    strip.right = box.right() + 1;
    // One rectangle of the full height.
    if (shown.rectCount() != 1 || box.top() != 0 || box.height() != size.height())
        strip.left = strip.right = -1;
    return strip;
}

// Every strip the popup shows from now on, with whether it was visible then.
class StepLog : public QObject
{
public:
    explicit StepLog(TfrmNewsPopUp *popup)
        : m_popup(popup)
    {
        connect(popup, &TfrmNewsPopUp::maskStepped, this, [this](const QRegion &shown) {
            QCOMPARE(shown, m_popup->currentMask());
            strips << stripOf(shown, m_popup->size());
            visible << m_popup->isVisible();
        });
    }
    QList<Strip> strips;
    QList<bool> visible;

private:
    TfrmNewsPopUp *m_popup;
};

// The strips must be centred and change by two pixels on each side per step.
void checkSymmetricSteps(const QList<Strip> &strips, int width, bool growing)
{
    for (qsizetype i = 0; i < strips.size(); ++i) {
        const Strip &s = strips.at(i);
        if (s.empty)
            continue;
        QVERIFY2(s.left >= 0 && s.right <= width,
                 qPrintable(QStringLiteral("step %1: %2..%3").arg(i).arg(s.left).arg(s.right)));
        QCOMPARE(s.left, width - s.right); // as much clipped on the left as on the right
        if (i == 0)
            continue;
        const Strip &before = strips.at(i - 1);
        if (before.empty)
            continue;
        // Two more (or fewer) pixels on each side; the final step may be less
        // where the window edge is reached.
        const int change = growing ? before.left - s.left : s.left - before.left;
        QVERIFY2(change == 2 || (change == 1 && (s.left == 0)),
                 qPrintable(QStringLiteral("step %1: %2 -> %3").arg(i).arg(before.left).arg(s.left)));
    }
}

} // namespace

class TestNewsPopUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void heading();
    void gradient_data();
    void gradient();
    void placement_data();
    void placement();
    void showPopupAppears();
    void doesNotTakeFocus();
    void timerLetsItDisappear();
    void timerEndsItWhileAppearing();
    void showPopupRestarts_data();
    void showPopupRestarts();
    void showAgainAfterHiding();
    void closeStopsEverything();
};

void TestNewsPopUp::initTestCase()
{
    previousHandler = qInstallMessageHandler(quietHandler);
}

void TestNewsPopUp::window()
{
    TfrmNewsPopUp popup;
    QCOMPARE(popup.objectName(), QStringLiteral("frmNewsPopUp"));
    const Qt::WindowFlags flags = popup.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    // Without the window manager's frame, which would not narrow with the
    // strip: the popup draws its caption bar itself.
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(popup.font().families().value(0), QStringLiteral("MS Sans Serif"));
    QCOMPARE(popup.font().pixelSize(), 11);
    QCOMPARE(popup.size(), QSize(177, 48));

    QTimer *timer = displayTimer(popup);
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 3000);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());
    QVERIFY(!popup.isAnimating());
    QVERIFY(!popup.isVisible());

    auto *panel = popup.findChild<QFrame *>(QStringLiteral("bevel"));
    QVERIFY(panel);
    // The client area of 177 x 33 below the 15 pixels of the caption bar.
    QCOMPARE(panel->geometry(), QRect(0, 15, 177, 33));
    auto *caption = popup.findChild<QWidget *>(QStringLiteral("captionBar"));
    QVERIFY(caption);
    QCOMPARE(caption->geometry(), QRect(0, 0, 177, 15));
    auto *close = popup.findChild<QToolButton *>(QStringLiteral("closeButton"));
    QVERIFY(close);
    QCOMPARE(close->toolTip(), QStringLiteral("Schließen"));
    QVERIFY(caption->geometry().contains(close->geometry()));
    QCOMPARE(panel->frameShape(), QFrame::Panel);
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    QCOMPARE(panel->lineWidth(), 1);

    auto *gradient = popup.findChild<BandedGradientPanel *>(QStringLiteral("background"));
    QVERIFY(gradient);
    QCOMPARE(gradient->steps(), 31);
    // Inside the bevel: the 31 rows are the 31 bands.
    QCOMPARE(gradient->mapTo(&popup, QPoint(0, 0)), QPoint(1, 16));
    QCOMPARE(gradient->size(), QSize(175, 31));

    popup.showPopup(Caption);
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QCOMPARE(popup.size(), QSize(177, 48));
    QCOMPARE(popup.minimumSize(), popup.maximumSize());
    QCOMPARE(part<QLabel>(&popup, "captionLabel")->text(), Caption);
    // The close box closes it before its time.
    close->click();
    QVERIFY(!popup.isVisible());
    QVERIFY(!timer->isActive());
}

void TestNewsPopUp::heading()
{
    TfrmNewsPopUp popup;
    auto *head = popup.findChild<QLabel *>(QStringLiteral("headingLabel"));
    QVERIFY(head);
    // The popup's one label besides the caption.
    QCOMPARE(popup.findChildren<QLabel *>(), QList<QLabel *>({part<QLabel>(&popup, "captionLabel"), head}));
    QCOMPARE(head->text(), QStringLiteral("KivoVorlix Ticker Update"));
    QCOMPARE(head->textFormat(), Qt::PlainText);
    // At 13, 6 of the client area below the caption bar.
    QCOMPARE(head->mapTo(&popup, QPoint(0, 0)), QPoint(13, 6 + 15));
    QCOMPARE(head->size(), QSize(150, 18));

    const QFont font = head->font();
    QCOMPARE(font.families().value(0), QStringLiteral("Trebuchet MS"));
    QVERIFY(font.families().contains(QStringLiteral("DejaVu Sans")));
    QCOMPARE(font.pixelSize(), 13);
    QVERIFY(font.bold());
    QVERIFY(font.underline());
    // Whatever face stands in, the text fits the heading.
    QVERIFY2(head->fontMetrics().horizontalAdvance(head->text()) <= 150,
             qPrintable(QString::number(head->fontMetrics().horizontalAdvance(head->text()))));

    QCOMPARE(head->palette().color(QPalette::WindowText), QColor(0x80, 0x80, 0x00));
    QCOMPARE(head->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(0x80, 0x80, 0x00));
    QVERIFY(!head->autoFillBackground());

    // Drawn on the gradient in olive: the label has no background of its own.
    popup.showPopup(Caption);
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    QVERIFY(appeared.wait());
    const QImage image = popup.grab().toImage();
    const QColor top = WinColors::fromBgr(14073244);
    int olive = 0;
    const QRect drawn(head->mapTo(&popup, QPoint(0, 0)), head->size());
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            if (image.pixelColor(x, y) == QColor(0x80, 0x80, 0x00))
                ++olive;
    QVERIFY(olive > 20);
    // Beside the text, the gradient's second row shows through.
    const QColor besideText = image.pixelColor(drawn.right(), drawn.top());
    QVERIFY2(besideText != popup.palette().color(QPalette::Window), qPrintable(colourText(besideText)));
    QVERIFY2(qAbs(besideText.red() - top.red()) < 30, qPrintable(colourText(besideText)));
}

void TestNewsPopUp::gradient_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rowsPerBand");
    QTest::newRow("as laid out") << 31 << 1;
    QTest::newRow("twice as high") << 62 << 2;
    QTest::newRow("three times") << 93 << 3;
}

void TestNewsPopUp::gradient()
{
    QFETCH(int, height);
    QFETCH(int, rowsPerBand);

    TfrmNewsPopUp popup;
    auto *panel = popup.findChild<BandedGradientPanel *>(QStringLiteral("background"));
    QVERIFY(panel);
    panel->resize(panel->width(), height);

    const QImage image = gradientcheck::renderPanel(panel);

    const QColor top = WinColors::fromBgr(14073244);
    QCOMPARE(top, QColor(156, 189, 214));
    const QColor bottom = WinColors::toQColor(WinColors::BtnFace, panel->palette());
    QCOMPARE(bottom, panel->palette().color(QPalette::Button));
    QVERIFY(top != bottom);

    QList<QColor> bands;
    for (int y = 0; y < image.height(); ++y) {
        const QColor row = image.pixelColor(0, y);
        // Each row is one flat colour.
        for (const int x : {1, panel->width() / 2, panel->width() - 1})
            QCOMPARE(image.pixelColor(x, y), row);
        if (bands.isEmpty() || bands.last() != row)
            bands << row;
    }
    QCOMPARE(bands.size(), 31);
    QCOMPARE(bands.first(), top);
    QCOMPARE(bands.last(), bottom);
    // Every band has the same height.
    for (int band = 0; band < 31; ++band) {
        for (int row = 0; row < rowsPerBand; ++row)
            QCOMPARE(image.pixelColor(0, band * rowsPerBand + row), bands.at(band));
    }
    // The steps run evenly from one colour to the other.
    for (int band = 0; band < 31; ++band) {
        const auto expected = [band](int from, int to) { return from + (to - from) * band / 30.0; };
        const QColor c = bands.at(band);
        QVERIFY2(qAbs(c.red() - expected(top.red(), bottom.red())) <= 1.0, qPrintable(colourText(c)));
        QVERIFY2(qAbs(c.green() - expected(top.green(), bottom.green())) <= 1.0, qPrintable(colourText(c)));
        QVERIFY2(qAbs(c.blue() - expected(top.blue(), bottom.blue())) <= 1.0, qPrintable(colourText(c)));
    }
}

void TestNewsPopUp::placement_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("keepClear");
    QTest::addColumn<QPoint>("expected");
    const QRect none;
    QTest::newRow("1024 x 768") << QRect(0, 0, 1024, 768) << none << QPoint(829, 698);
    QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << none << QPoint(1725, 1010);
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << none << QPoint(605, 530);
    // The area a panel at the bottom or at the left leaves.
    QTest::newRow("panel at the bottom") << QRect(0, 0, 1024, 740) << none << QPoint(829, 670);
    QTest::newRow("panel at the left") << QRect(48, 0, 976, 768) << none << QPoint(829, 698);
    // A tray icon in the corner: the popup stays above it.
    QTest::newRow("tray icon under the corner")
        << QRect(0, 0, 1024, 768) << QRect(1000, 740, 22, 22) << QPoint(829, 740 - 48 - 2);
    QTest::newRow("tray icon elsewhere") << QRect(0, 0, 1024, 768) << QRect(600, 740, 22, 22) << QPoint(829, 698);
}

void TestNewsPopUp::placement()
{
    QFETCH(QRect, area);
    QFETCH(QRect, keepClear);
    QFETCH(QPoint, expected);

    TfrmNewsPopUp popup;
    // Created in the corner of the primary screen's free area.
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(popup.pos(), QPoint(primary.right() + 1 - 195, primary.bottom() + 1 - 70));

    popup.placeFor(area, keepClear);
    QCOMPARE(popup.pos(), expected);
    QCOMPARE(popup.size(), QSize(177, 48));
    QVERIFY(area.contains(popup.geometry()));
    QVERIFY(!popup.geometry().intersects(keepClear));
}

void TestNewsPopUp::showPopupAppears()
{
    TfrmNewsPopUp popup;
    QTimer *timer = displayTimer(popup);
    QVERIFY(timer);
    // Each appearance goes to the corner of the area the panels leave now.
    popup.placeFor(QRect(0, 0, 640, 480));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint placed(area.right() + 1 - 195, area.bottom() + 1 - 70);
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    QSignalSpy disappeared(&popup, &TfrmNewsPopUp::disappeared);
    StepLog log(&popup);

    // The display timer runs before the first step of the animation.
    bool timerRanAtFirstStep = false;
    connect(&popup, &TfrmNewsPopUp::maskStepped, &popup, [&] {
        if (log.strips.size() == 1)
            timerRanAtFirstStep = timer->isActive();
    });

    popup.showPopup(Caption);
    QVERIFY(timerRanAtFirstStep);
    QCOMPARE(popup.windowTitle(), Caption);
    QVERIFY(popup.isVisible());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 3000);
    QVERIFY(timer->isSingleShot());
    QVERIFY(popup.isAnimating());
    // It starts with nothing showing.
    QCOMPARE(log.strips.size(), 1);
    QVERIFY(log.strips.first().empty);
    QVERIFY(popup.currentMask().isEmpty());
    QVERIFY(!popup.mask().isEmpty()); // clipped, not unmasked
    QCOMPARE(popup.pos(), placed);

    QVERIFY(appeared.wait());
    QCOMPARE(appeared.size(), 1);
    QCOMPARE(disappeared.size(), 0);
    QVERIFY(!popup.isAnimating());
    QVERIFY(popup.isVisible());
    QVERIFY(timer->isActive()); // the appearing is part of the three seconds
    // At the end the mask is gone.
    QVERIFY(popup.mask().isEmpty());
    QCOMPARE(popup.currentMask(), QRegion(popup.rect()));
    QCOMPARE(popup.pos(), placed);
    QCOMPARE(popup.size(), QSize(177, 48));

    // Widening strips from the empty start to the whole window:
    // 177 px wide, so 3, 7, 11, ... 175 px, then unmasked.
    const int width = popup.width();
    QList<int> widths;
    for (const Strip &s : std::as_const(log.strips))
        widths << (s.empty ? 0 : s.right - s.left);
    QList<int> expected{0};
    for (int w = 3; w < width; w += 4)
        expected << w;
    expected << width;
    QCOMPARE(widths, expected);
    checkSymmetricSteps(log.strips, width, true);
    QVERIFY(log.strips.size() <= 601);
    QVERIFY(!log.visible.contains(false));
}

void TestNewsPopUp::doesNotTakeFocus()
{
    QWidget other;
    other.setWindowTitle(QStringLiteral("Anderes Programm"));
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    TfrmNewsPopUp popup;
    popup.showPopup(Caption);
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    QVERIFY(appeared.wait());

    QVERIFY(!popup.isActiveWindow());
    QCOMPARE(QApplication::activeWindow(), &other);
    QVERIFY(other.isActiveWindow());
}

void TestNewsPopUp::timerLetsItDisappear()
{
    TfrmNewsPopUp popup;
    QTimer *timer = displayTimer(popup);
    QVERIFY(timer);
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    QSignalSpy disappeared(&popup, &TfrmNewsPopUp::disappeared);
    popup.showPopup(Caption);
    QVERIFY(appeared.wait());

    StepLog log(&popup);
    bool hiddenAtSignal = false;
    connect(&popup, &TfrmNewsPopUp::disappeared, &popup, [&] { hiddenAtSignal = !popup.isVisible(); });

    // Let the display timer run out at once instead of after three seconds.
    timer->start(1);
    QVERIFY(disappeared.wait());
    QCOMPARE(disappeared.size(), 1);
    QCOMPARE(appeared.size(), 1);
    QVERIFY(!timer->isActive());
    QVERIFY(!popup.isAnimating());
    QVERIFY(!popup.isVisible());
    QVERIFY(hiddenAtSignal);
    // Fully clipped at the end.
    QVERIFY(popup.currentMask().isEmpty());
    QVERIFY(!popup.mask().isEmpty());

    // Narrowing from the full width by two pixels on each side, every step
    // while the window still shows; hidden only after the last one.
    const int width = popup.width();
    QVERIFY(log.strips.size() > 2);
    QVERIFY(!log.strips.first().empty);
    QCOMPARE(log.strips.first().left, 0);
    QCOMPARE(log.strips.first().right, width);
    QVERIFY(log.strips.last().empty);
    QList<int> widths;
    for (const Strip &s : std::as_const(log.strips))
        widths << (s.empty ? 0 : s.right - s.left);
    QList<int> expected;
    for (int w = width; w > 0; w -= 4)
        expected << w;
    expected << 0;
    QCOMPARE(widths, expected);
    checkSymmetricSteps(log.strips, width, false);
    QVERIFY(!log.visible.contains(false));
    timer->setInterval(3000);

    // Timer1Timer itself does the same.
    popup.showPopup(Caption);
    QVERIFY(appeared.wait());
    popup.Timer1Timer();
    QVERIFY(!timer->isActive());
    QVERIFY(popup.isAnimating());
    QVERIFY(popup.isVisible());
    QVERIFY(disappeared.wait());
    QVERIFY(!popup.isVisible());

    // DisappearHorizontally alone narrows the window but does not hide it.
    popup.showPopup(Caption);
    QVERIFY(appeared.wait());
    timer->stop();
    popup.DisappearHorizontally();
    QVERIFY(disappeared.wait());
    QVERIFY(popup.isVisible());
    QVERIFY(popup.currentMask().isEmpty());
}

void TestNewsPopUp::timerEndsItWhileAppearing()
{
    TfrmNewsPopUp popup;
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    QSignalSpy disappeared(&popup, &TfrmNewsPopUp::disappeared);
    StepLog log(&popup);
    // The display time runs out after the strip has widened a little.
    connect(&popup, &TfrmNewsPopUp::maskStepped, &popup, [&] {
        if (log.strips.size() == 6)
            popup.Timer1Timer();
    });
    popup.showPopup(Caption);
    QVERIFY(disappeared.wait());
    QCOMPARE(appeared.size(), 0);
    QVERIFY(!popup.isVisible());
    QVERIFY(!popup.isAnimating());

    // The strip narrows from where it was, without jumping to full width.
    const QList<Strip> &strips = log.strips;
    QVERIFY(strips.size() > 8);
    const int widest = strips.at(5).right - strips.at(5).left;
    for (qsizetype i = 6; i < strips.size(); ++i) {
        const int w = strips.at(i).empty ? 0 : strips.at(i).right - strips.at(i).left;
        QVERIFY2(w <= widest, qPrintable(QStringLiteral("step %1: %2 > %3").arg(i).arg(w).arg(widest)));
    }
    QVERIFY(strips.last().empty);
}

void TestNewsPopUp::showPopupRestarts_data()
{
    QTest::addColumn<bool>("whileDisappearing");
    QTest::newRow("while appearing") << false;
    QTest::newRow("while disappearing") << true;
}

void TestNewsPopUp::showPopupRestarts()
{
    QFETCH(bool, whileDisappearing);

    TfrmNewsPopUp popup;
    QTimer *timer = displayTimer(popup);
    QVERIFY(timer);
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    QSignalSpy disappeared(&popup, &TfrmNewsPopUp::disappeared);
    popup.showPopup(Caption);
    if (whileDisappearing) {
        QVERIFY(appeared.wait());
        popup.Timer1Timer();
    }
    // A few steps into the animation.
    QSignalSpy steps(&popup, &TfrmNewsPopUp::maskStepped);
    QTRY_VERIFY(steps.size() >= 5);
    QVERIFY(popup.isAnimating());
    appeared.clear();

    StepLog log(&popup);
    const QString second = QStringLiteral("KivoVorlix v 3.1.4.2");
    popup.showPopup(second);
    QCOMPARE(popup.windowTitle(), second);
    QVERIFY(timer->isActive());
    QVERIFY(popup.isVisible());
    QVERIFY(popup.isAnimating());
    QVERIFY(popup.currentMask().isEmpty()); // from the start again

    QVERIFY(appeared.wait());
    QCOMPARE(appeared.size(), 1);
    QCOMPARE(disappeared.size(), 0);
    QVERIFY(popup.isVisible());
    QVERIFY(popup.mask().isEmpty());
    QVERIFY(timer->isActive());
    // Only the new appearing ran: strips from nothing to the full window.
    QVERIFY(log.strips.first().empty);
    checkSymmetricSteps(log.strips, popup.width(), true);
    for (qsizetype i = 1; i < log.strips.size(); ++i)
        QVERIFY(!log.strips.at(i).empty);
    QVERIFY(!popup.isAnimating());
}

void TestNewsPopUp::showAgainAfterHiding()
{
    TfrmNewsPopUp popup;
    QTimer *timer = displayTimer(popup);
    QVERIFY(timer);
    QSignalSpy appeared(&popup, &TfrmNewsPopUp::appeared);
    QSignalSpy disappeared(&popup, &TfrmNewsPopUp::disappeared);
    popup.showPopup(Caption);
    QVERIFY(appeared.wait());
    popup.Timer1Timer();
    QVERIFY(disappeared.wait());
    QVERIFY(!popup.isVisible());

    StepLog log(&popup);
    popup.showPopup(Caption);
    QVERIFY(popup.isVisible());
    QVERIFY(timer->isActive());
    QVERIFY(popup.currentMask().isEmpty());
    QVERIFY(appeared.wait());
    QVERIFY(popup.mask().isEmpty());
    QVERIFY(log.strips.size() > 2);
    // Shown only once the new appearing had started.
    QVERIFY(!log.visible.contains(false));
}

void TestNewsPopUp::closeStopsEverything()
{
    TfrmNewsPopUp popup;
    QTimer *timer = displayTimer(popup);
    QVERIFY(timer);
    QSignalSpy disappeared(&popup, &TfrmNewsPopUp::disappeared);
    popup.showPopup(Caption);
    QVERIFY(popup.isAnimating());
    QVERIFY(popup.close());
    QVERIFY(!popup.isVisible());
    QVERIFY(!popup.isAnimating());
    QVERIFY(!timer->isActive());
    QVERIFY(!popup.testAttribute(Qt::WA_QuitOnClose));
}

QTEST_MAIN(TestNewsPopUp)
#include "tst_newspopup.moc"
