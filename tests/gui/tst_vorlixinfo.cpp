/*
 * Tests the info dialog: its window, the place and font of each label, the gradient behind them,
 * the links and the close button. Each test makes its own dialog. The tests of place and look show
 * it without a modal loop, while links() and closeButton() run exec() through execWith(), which
 * acts on the dialog from inside the loop. Opened addresses go to an opener set by the test, or in
 * one test through Qt to recordUrl(), so no browser is started. A message handler installed before
 * the first test stays in force for the whole run.
 */
#include "windows/vorlixinfo.h"
#include "gradientcheck.h"
#include "kit/wincolor.h"
#include "kit/glyphs.h"
#include "kit/widgets.h"

#include <QDesktopServices>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace kivo;

namespace {

// The handler that quietHandler took the place of, set in initTestCase(); messages that are not
// dropped go on to it.
QtMessageHandler previousHandler = nullptr;

// The offscreen platform cannot raise a window that stays on top and says so
// at every show; everything else goes through.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("does not support raise()")))
        return;
    previousHandler(type, context, message);
}

// Runs `during` once the dialog's modal loop runs, then ends the loop if
// `during` left it open. Returns exec()'s result.
int execWith(TfrmVorlixInfo &dialog, const std::function<void()> &during)
{
    // Queued before exec(), the call is made once the dialog is shown and its loop takes events.
    // 42 is neither Accepted (1) nor Rejected (0), so a caller who gets it knows that `during`
    // left the dialog open.
    QTimer::singleShot(0, &dialog, [&dialog, during] {
        during();
        if (dialog.isVisible())
            dialog.done(42);
    });
    return dialog.exec();
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestVorlixInfo : public QObject
{
    Q_OBJECT

public slots:
    // Takes the place of the browser for http addresses.
    void recordUrl(const QUrl &url) { m_handled << url; }

private slots:
    void initTestCase();
    void window();
    void labels_data();
    void labels();
    void nothingOverlaps();
    void gradient();
    void links_data();
    void links();
    void defaultOpenerComesBack();
    void closeButton();

private:
    // Filled only while defaultOpenerComesBack() has recordUrl() registered for http; it is not
    // cleared, so that test's check for exactly one address needs it empty at the start.
    QList<QUrl> m_handled;
};

void TestVorlixInfo::initTestCase()
{
    previousHandler = qInstallMessageHandler(quietHandler);
}

void TestVorlixInfo::window()
{
    TfrmVorlixInfo dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("frmVorlixInfo"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("KivoVorlix - Info-"));
    QVERIFY(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    // Qt::Tool shares bits with other window types, so the type is taken out with the mask and
    // compared whole; the hints are single bits and can be tested one by one.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // families() gives the names asked for, not the font found, so this holds on a machine without
    // the font; pixel sizes do not depend on the screen's resolution.
    QCOMPARE(dialog.font().families().value(0), QStringLiteral("MS Sans Serif"));
    QCOMPARE(dialog.font().pixelSize(), 11);
    QCOMPARE(dialog.palette().color(QPalette::Window), WinColors::toQColor(WinColors::BtnFace, dialog.palette()));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(337, 223));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // Centred with its frame.
    const QRect screen = dialog.screen()->geometry();
    // One pixel is allowed for rounding: 337 px on a screen 800 px wide leave 463, which cannot be
    // split into two equal halves.
    const QPoint offset = dialog.frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));

    // Centred again when shown once more after being moved.
    dialog.hide();
    // Moved into the corner while hidden, so that the dialog can only be in the centre afterwards
    // if showing it put it there.
    dialog.move(0, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint again = dialog.frameGeometry().center() - screen.center();
    QVERIFY2(qAbs(again.x()) <= 1 && qAbs(again.y()) <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(again.x()).arg(again.y())));
}

// One row for each of the 11 labels, at its place in the dialog. A new label needs a row here and
// a higher count in nothingOverlaps().
void TestVorlixInfo::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("right"); // the text ends before this

    const QString sans = QStringLiteral("MS Sans Serif");
    const QString narrow = QStringLiteral("Arial Narrow");
    // The name serves as row title and as object name to look up; 337, the dialog's width, is the
    // limit where nothing stands to the right.
    const auto row = [](const char *name, const QString &text, QPoint pos, int px, const QString &family, bool link,
                        int right = 337) {
        QTest::newRow(name) << QString::fromLatin1(name) << text << pos << px << family << link << right;
    };
    row("makerHeading", QStringLiteral("Idee, Programmierung und Support:"), {8, 8}, 16, sans, false);
    row("makerLink", QStringLiteral("http://www.kivoedv.de"), {8, 40}, 11, sans, true);
    row("designerHeading", QStringLiteral("Buttonskins erstellt durch:"), {8, 72}, 16, sans, false);
    row("designerLink", QStringLiteral("http://www.buttonskins.de"), {8, 109}, 11, sans, true);
    row("copyrightLabel", QStringLiteral("Das Copyright aller News Meldungen liegt bei den Redaktionen der  jeweilig"),
        {4, 124}, 11, narrow, false);
    row("disclaimerLabel",
        QStringLiteral("abonierten RDF Channels. KivoEDV hat keinen Einfluss auf die Inhalte der News."), {4, 140}, 11,
        narrow, false);
    // Before the links on its right.
    row("newsroomsLabel", QStringLiteral("Homepages der  Redakionen:"), {3, 157}, 11, narrow, false, 130);
    row("heiseLink", QStringLiteral("http://www.heise.de"), {130, 159}, 11, sans, true);
    row("golemLink", QStringLiteral("http://www.golem.de"), {130, 175}, 11, sans, true);
    // Before the close button.
    row("pcWeltLink", QStringLiteral("http://www.pcwelt.de"), {130, 189}, 11, sans, true, 303);
    // 303 is the left edge of the close button, as closeButton() checks it; a label at x 130
    // therefore has 173 px for its text.
    row("computerbaseLink", QStringLiteral("http://www.computerbase.de"), {130, 203}, 11, sans, true, 303);
}

void TestVorlixInfo::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, pos);
    QFETCH(int, pixelSize);
    QFETCH(QString, family);
    QFETCH(bool, link);
    QFETCH(int, right);

    TfrmVorlixInfo dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *label = dialog.findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Mapped to the dialog because the label's parent is the gradient panel, not the dialog.
    QCOMPARE(label->mapTo(&dialog, QPoint(0, 0)), pos);
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->font().families().value(0), family);
    QVERIFY(label->isVisible());
    QVERIFY(!label->autoFillBackground());
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(qobject_cast<LinkLabel *>(label) != nullptr, link);
    if (link) {
        QVERIFY(label->font().underline());
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    }
    // Sized to the text, and the text ends where it must.
    QCOMPARE(label->size(), label->sizeHint());
    const int advance = label->fontMetrics().horizontalAdvance(text);
    QVERIFY(label->width() >= advance);
    QVERIFY2(label->x() + advance <= right, qPrintable(QString::number(label->x() + advance)));
    QVERIFY2(label->y() + label->height() <= dialog.height(), qPrintable(rectText(label->geometry())));
}

void TestVorlixInfo::nothingOverlaps()
{
    TfrmVorlixInfo dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QList<QWidget *> parts;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        parts << label;
    QCOMPARE(parts.size(), 11);
    auto *button = dialog.findChild<GlyphButton *>(QStringLiteral("closeButton"));
    QVERIFY(button);
    parts << button;

    // Each text's drawn extent: the labels may be taller than their glyphs, so
    // compare the width the text takes and the font's height.
    const auto extent = [&dialog](QWidget *w) {
        // The closest rows are 14 px apart: golemLink at y 175, pcWeltLink at 189,
        // computerbaseLink at 203. A text up to 14 px high just fits, one of 15 px would be
        // reported as an overlap.
        const QPoint at = w->mapTo(&dialog, QPoint(0, 0));
        if (auto *label = qobject_cast<QLabel *>(w))
            return QRect(at, QSize(label->fontMetrics().horizontalAdvance(label->text()),
                                   label->fontMetrics().ascent() + label->fontMetrics().descent() - 1));
        return QRect(at, w->size());
    };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QRect a = extent(parts.at(i));
        QVERIFY2(QRect(0, 0, 337, 223).contains(a), qPrintable(parts.at(i)->objectName()));
        // Starting after i takes each pair once and no part against itself; 12 parts make 66
        // pairs.
        for (qsizetype j = i + 1; j < parts.size(); ++j) {
            const QRect b = extent(parts.at(j));
            QVERIFY2(!a.intersects(b), qPrintable(QStringLiteral("%1 (%2) and %3 (%4)")
                                                      .arg(parts.at(i)->objectName(), rectText(a),
                                                           parts.at(j)->objectName(), rectText(b))));
        }
    }
}

void TestVorlixInfo::gradient()
{
    TfrmVorlixInfo dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto *panel = dialog.findChild<GradientPanel *>(QStringLiteral("background"));
    QVERIFY(panel);
    // The one gradient of the window.
    QCOMPARE(dialog.findChildren<GradientPanel *>(), QList<GradientPanel *>{panel});
    QCOMPARE(panel->geometry(), dialog.rect());
    // Everything sits on the gradient.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        QCOMPARE(label->parentWidget(), panel);

    // 0, 168 and 336 are the first, middle and last column of the 337 px wide panel; an empty
    // answer means no fault was found.
    const QString fault = gradientcheck::verticalBlendFault(panel, {0, 168, 336});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// links() uses each name twice, to find the label and as a key in its table of handlers, so a new
// row needs an entry there too.
void TestVorlixInfo::links_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("maker") << QStringLiteral("makerLink") << QUrl(QStringLiteral("http://www.kivoedv.de"));
    QTest::newRow("button designer") << QStringLiteral("designerLink")
                                     << QUrl(QStringLiteral("http://www.buttonskins.de"));
    QTest::newRow("Heise") << QStringLiteral("heiseLink") << QUrl(QStringLiteral("http://www.heise.de"));
    QTest::newRow("Golem") << QStringLiteral("golemLink") << QUrl(QStringLiteral("http://www.golem.de"));
    QTest::newRow("PCWelt") << QStringLiteral("pcWeltLink") << QUrl(QStringLiteral("http://www.pcwelt.de"));
    QTest::newRow("Computerbase") << QStringLiteral("computerbaseLink")
                                  << QUrl(QStringLiteral("http://www.computerbase.de"));
}

void TestVorlixInfo::links()
{
    QFETCH(QString, name);
    QFETCH(QUrl, expected);

    TfrmVorlixInfo dialog;
    QList<QUrl> opened;
    dialog.setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });

    auto *link = dialog.findChild<LinkLabel *>(name);
    QVERIFY(link);
    // It shows what it opens.
    QCOMPARE(link->text(), QStringLiteral("http://") + expected.host());

    bool stayedOpen = false;
    bool wasModal = false;
    // Both flags have to be read while the loop runs, since the dialog is closed afterwards. They
    // are checked outside because a failing QVERIFY would only return from the lambda.
    const int result = execWith(dialog, [&] {
        wasModal = QApplication::activeModalWidget() == &dialog;
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        stayedOpen = dialog.isVisible();
    });
    QVERIFY(wasModal);
    QVERIFY(stayedOpen);
    QCOMPARE(result, 42); // ended by the test, not by the link
    QCOMPARE(opened, QList<QUrl>{expected});
    QVERIFY(link->wasClicked());

    // The handler opens the same address on its own.
    opened.clear();
    const QHash<QString, void (TfrmVorlixInfo::*)()>
        handlers{{QStringLiteral("makerLink"), &TfrmVorlixInfo::JvLinkLabel1Click},
                 {QStringLiteral("designerLink"), &TfrmVorlixInfo::JvLinkLabel2Click},
                 {QStringLiteral("heiseLink"), &TfrmVorlixInfo::JvLinkLabel3Click},
                 {QStringLiteral("golemLink"), &TfrmVorlixInfo::JvLinkLabel4Click},
                 {QStringLiteral("pcWeltLink"), &TfrmVorlixInfo::JvLinkLabel5Click},
                 {QStringLiteral("computerbaseLink"), &TfrmVorlixInfo::JvLinkLabel6Click}};
    // value() gives a null member pointer for an unknown name, and the call below would go through
    // it.
    QVERIFY(handlers.contains(name));
    (dialog.*handlers.value(name))();
    QCOMPARE(opened, QList<QUrl>{expected});
}

void TestVorlixInfo::defaultOpenerComesBack()
{
    TfrmVorlixInfo dialog;
    int calls = 0;
    dialog.setUrlOpener([&calls](const QUrl &) {
        ++calls;
        return true;
    });
    dialog.JvLinkLabel3Click();
    QCOMPARE(calls, 1);
    // An empty opener puts the system's back instead of leaving none; with
    // no xdg-open on PATH that is Qt's.
    dialog.setUrlOpener({});
    // With PATH pointing to an empty folder no xdg-open can be found, whatever the machine has
    // installed, and the address goes to the handler set for http.
    QTemporaryDir noPrograms;
    QVERIFY(noPrograms.isValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(noPrograms.path()));
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "recordUrl");
    dialog.JvLinkLabel3Click();
    // Handler and PATH belong to the whole process, so both are put back before the checks: a
    // failing QCOMPARE leaves the function at once and would skip it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    qputenv("PATH", path);
    QCOMPARE(calls, 1);
    QCOMPARE(m_handled, QList<QUrl>{QUrl(QStringLiteral("http://www.heise.de"))});

    // A desktop that cannot open the address is reported, not ignored.
    QSignalSpy failed(&dialog, &TfrmVorlixInfo::openFailed);
    dialog.setUrlOpener([](const QUrl &) { return false; });
    dialog.JvLinkLabel4Click();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toUrl(), QUrl(QStringLiteral("http://www.golem.de")));
}

void TestVorlixInfo::closeButton()
{
    TfrmVorlixInfo dialog;
    auto *button = dialog.findChild<GlyphButton *>(QStringLiteral("closeButton"));
    QVERIFY(button);
    // The one button of the window.
    QCOMPARE(dialog.findChildren<GlyphButton *>(), QList<GlyphButton *>{button});
    QCOMPARE(button->size(), QSize(28, 29));
    // 28 by 29 px from here end at x 331 and y 222, inside the 337 by 223 px window.
    QCOMPARE(button->mapTo(&dialog, QPoint(0, 0)), QPoint(303, 193));
    QCOMPARE(button->toolTip(), QStringLiteral("Fenster schliessen"));
    // QIcon has no comparison of its own, so both icons are drawn at 24 px and compared as images.
    QCOMPARE(button->icon().pixmap(24).toImage(), Glyphs::toolbarIcon(Glyphs::Glyph::Close).pixmap(24).toImage());

    bool wasModal = false;
    const int result = execWith(dialog, [&] {
        wasModal = QApplication::activeModalWidget() == &dialog;
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QVERIFY(wasModal);
    // Rejected shows that the click ended the loop; had it not, execWith() would have returned 42.
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());

    // It can be shown again and closed by the handler as well.
    const int second = execWith(dialog, [&] { dialog.BCLoseClick(); });
    QCOMPARE(second, int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestVorlixInfo)
#include "tst_vorlixinfo.moc"
