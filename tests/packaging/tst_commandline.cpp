// --help and --version of the real program, started without any display.
#include "platform/fileversion.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace kivo;

// Starts the built executable as a child process once per data row and checks both output streams,
// the exit state and the text. A row pairs an argument list with a flag that says whether help or
// version text is due; Qt Test fills the table from the _data slot and then calls the test slot
// for each row.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
};

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << false;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << true;
    // The unknown option and the stray word come first, so the row passes only if the program
    // skips both and still reaches --version.
    QTest::newRow("unknown argument ignored")
        << QStringList{QStringLiteral("--gibtesnicht"), QStringLiteral("x"), QStringLiteral("--version")} << false;
    QTest::newRow("the first answer wins")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--version")} << true;
    QTest::newRow("the first answer wins, reversed")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--help")} << false;
}

void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    // Without a display the X11 platform cannot start: the program must answer
    // before it sets up any window.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Set explicitly, since an inherited value such as offscreen would let a GUI start without a
    // display and the row would prove nothing.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KIVO_EXECUTABLE), arguments);
    // Also false when the program could not be started, so a wrong path stops the test here.
    QVERIFY(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(err.isEmpty(), err.constData());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    if (help) {
        QVERIFY2(out.startsWith(QStringLiteral(
                     "Aufruf: KivoVorlix [--autostart | --help | --version | --import-archive DATEI]\n")),
                 qPrintable(out));
        // The leading line break and two spaces tie each option to the start of its own line; the
        // usage line alone does not satisfy them.
        for (const QString &option :
             {QStringLiteral("\n  --autostart\n"), QStringLiteral("\n  --help "), QStringLiteral("\n  --version ")})
            QVERIFY2(out.contains(option), qPrintable(option));
        QVERIFY(out.contains(QStringLiteral("KIVOVORLIX_HOME")));
        QVERIFY(out.contains(QStringLiteral("XDG_DATA_HOME")));
    } else {
        // The same four numbers as the version record in the executable.
        const QString version = FileVersionText(QStringLiteral(KIVO_EXECUTABLE));
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch());
        QCOMPARE(out, QStringLiteral("KivoVorlix ") + version + QLatin1Char('\n'));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
