#include "windows/mainwindow.h"
#include "mainwindowrig.h"
#include "windows/setuppanel.h"
#include "kit/widgets.h"
#include "platform/onlinecheck.h"

#include "widgetlookup.h"

#include <QDir>
#include <QLayout>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kivo;
using testsupport::part;

// The left column of the real main window at the widths the splitter allows
// and in a low window: toolbar buttons side by side, the setup panel whole.
class TestMainWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void toolbarButtonsNeverCoverEachOther();
    void setupPanelScrollsInALowWindow();

private:
    void resizeOuter(int outerWidth);

    QTemporaryDir m_home;
    std::unique_ptr<TfrmMainKivoVorlix> m_window;
};

void TestMainWindowLayout::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    // No refresh runs here: nothing is fetched.
    OnlineCheck::setOverride([] { return false; });
}

void TestMainWindowLayout::init()
{
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.path());
    m_window = std::make_unique<MainWindowRig>();
    part<QTimer>(&*m_window, "startTimer")->stop();
}

void TestMainWindowLayout::cleanup()
{
    m_window.reset();
}

// Sizes the window so that its outer width, frame included, is the given one.
void TestMainWindowLayout::resizeOuter(int outerWidth)
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const int frame = m_window->frameGeometry().width() - m_window->width();
    m_window->resize(outerWidth - frame, 622);
    QTRY_COMPARE(m_window->frameGeometry().width(), outerWidth);
}

void TestMainWindowLayout::toolbarButtonsNeverCoverEachOther()
{
    resizeOuter(1024);
    auto *splitter = part<AskingSplitter>(&*m_window, "splitter");
    auto *toolbar = part<GradientPanel>(&*m_window, "toolbar");
    const QList<GlyphButton *> buttons = toolbar->findChildren<GlyphButton *>();
    QCOMPARE(buttons.size(), 9);
    for (int width = 410; width >= 240; --width) {
        splitter->dragTo(width);
        QTRY_COMPARE(toolbar->width(), width);
        QCOMPARE(part<GlyphButton>(&*m_window, "setupButton")->isVisible(), width >= 385);
        for (GlyphButton *a : buttons) {
            if (a->isHidden())
                continue;
            QVERIFY2(toolbar->rect().contains(a->geometry()),
                     qPrintable(QStringLiteral("%1 bei %2").arg(a->objectName()).arg(width)));
            for (GlyphButton *b : buttons) {
                if (a != b && !b->isHidden())
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(
                                 QStringLiteral("%1 und %2 bei %3").arg(a->objectName(), b->objectName()).arg(width)));
            }
        }
    }
}

// A low window, as a desktop scaled by 2 gives, and the narrowest column: the
// panel needs more height than there is, and its last row can be scrolled to
// above the status bar.
void TestMainWindowLayout::setupPanelScrollsInALowWindow()
{
    resizeOuter(1024);
    m_window->resize(m_window->width(), 420);
    QTRY_COMPARE(m_window->height(), 420);
    part<AskingSplitter>(&*m_window, "splitter")->dragTo(240);
    QTRY_COMPARE(part<QWidget>(&*m_window, "leftColumn")->width(), 240);
    m_window->btnSetupClick();
    SetupPanel *panel = part<SetupPanel>(&*m_window, "setupPanel");
    QTRY_VERIFY(panel->isVisible());
    QTRY_VERIFY(panel->height() > 420);
    // The window keeps its height: the panel does not ask the window for more.
    const int columnLeast = part<QWidget>(&*m_window, "leftColumn")->layout()->minimumSize().height();
    QVERIFY2(columnLeast < 420, qPrintable(QString::number(columnLeast)));
    QCOMPARE(m_window->height(), 420);
    QWidget *close = part<QWidget>(panel, "closeButton");
    QWidget *holder = panel->parentWidget() ? panel->parentWidget()->parentWidget() : nullptr;
    QWidget *column = part<QWidget>(&*m_window, "leftColumn");
    // The status bar keeps its place at the bottom of the column.
    QWidget *status = part<QWidget>(&*m_window, "statusBar");
    QTRY_VERIFY2(column->rect().contains(status->geometry()), qPrintable(QString::number(status->y())));
    const int statusTop = status->y();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (auto *scroller = qobject_cast<QScrollArea *>(holder))
                scroller->ensureWidgetVisible(close);
            const QPoint at = close->mapTo(column, QPoint());
            return at.y() >= 0 && at.y() + close->height() <= statusTop;
        }(),
        10000);
    const QRect shown(close->mapTo(column, QPoint()), close->size());
    QVERIFY2(column->rect().contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                            .arg(shown.x())
                                                            .arg(shown.y())
                                                            .arg(shown.width())
                                                            .arg(shown.height())
                                                            .arg(column->width())
                                                            .arg(column->height())));
    QVERIFY2(shown.bottom() < part<QWidget>(&*m_window, "statusBar")->y(), qPrintable(QString::number(shown.bottom())));
    m_window->btnSetupClick();
    QVERIFY(panel->isHidden());
    QVERIFY(!panel->parentWidget()->isVisible());
}

QTEST_MAIN(TestMainWindowLayout)
#include "tst_mainwindowlayout.moc"
