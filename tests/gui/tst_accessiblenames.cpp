// The names a screen reader reads for the main window's toolbar, taken from
// the AT-SPI bus as a screen reader takes them. Runs on a real X server
// (Xvfb) with a private session bus, which starts the accessibility bus.
#include "windows/mainwindow.h"
#include "mainwindowrig.h"

#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "widgetlookup.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kivo;
using testsupport::part;

class TestAccessibleNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void toolbarButtonsAreNamedOnTheBus();

private:
    QTemporaryDir m_home;
};

void TestAccessibleNames::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return false; });
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestAccessibleNames::toolbarButtonsAreNamedOnTheBus()
{
    MainWindowRig window;
    part<QTimer>(&window, "startTimer")->stop();
    window.ticker().setRefreshTimerEnabled(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The reader is another process; this one keeps its event loop running
    // meanwhile, for its accessibility bridge answers from there.
    QProcess reader;
    QSignalSpy finished(&reader, &QProcess::finished);
    reader.start(QStringLiteral(KIVO_ATSPITREE), {QString::number(QCoreApplication::applicationPid())});
    QVERIFY(finished.wait(120000));
    const QString errors = QString::fromLocal8Bit(reader.readAllStandardError());
    QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0, qPrintable(errors));

    // "depth<TAB>role<TAB>name" for every object; the buttons' rows in order.
    QStringList buttons;
    const QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 3 && fields[1].contains(QLatin1String("button")))
            buttons << fields[2];
        else if (fields.size() == 3 && fields[1] == QLatin1String("check box") && !fields[2].isEmpty())
            buttons << fields[2];   // the two toggling buttons
    }
    const QStringList toolbar = {
        QStringLiteral("Lokales Newsarchiv anzeigen"),
        QStringLiteral("News im externen Browser ansehen"),
        QStringLiteral("News via EMail versenden"),
        QStringLiteral("News in die Zwischenablage kopieren"),
        QStringLiteral("News Aktualisieren"),
        QStringLiteral("In den News Suchen"),
        QStringLiteral("zur Startseite"),
        QStringLiteral("Einstellungen"),
        QStringLiteral("Info und Copyright"),
    };
    QVERIFY2(buttons.size() >= toolbar.size(), qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(buttons.mid(0, toolbar.size()), toolbar);
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
