// The names a screen reader reads for the program's controls, taken from the
// AT-SPI bus as a screen reader takes them. Runs on a real X server (Xvfb)
// with a private session bus, which starts the accessibility bus launcher;
// the accessibility status is off at the start and switched on as the
// desktop's settings switch it.
#include "mainwindowrig.h"

#include "platform/onlinecheck.h"
#include "ticker/ticker.h"

#include "widgetlookup.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace kivo;
using testsupport::part;

namespace {

// One object of the tree: "depth<TAB>role<TAB>name[<TAB>columns]".
struct Node
{
    int depth = 0;
    QString role;
    QString name;
    QStringList columns;
};

QList<Node> nodesOf(const QString &tree)
{
    QList<Node> nodes;
    for (const QString &line : tree.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3)
            continue;
        Node node{fields[0].toInt(), fields[1], fields[2], {}};
        if (fields.size() > 3)
            node.columns = fields[3].split(QLatin1Char('|'));
        nodes << node;
    }
    return nodes;
}

} // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void comesOnTheBusWhenSwitchedOnLater();
    void toolbarButtonsAreNamedOnTheBus();
    void everyControlIsNamedOnTheBus();
    void tablesNameTheirColumns();

private:
    // The desktop's switch, as its settings (or a screen reader) set it on
    // the bus launcher.
    static bool setAccessibility(bool on);
    // The tree as read from the bus; nothing when the program is not on it.
    static std::optional<QString> readTree(bool once);

    QTemporaryDir m_home;
    std::unique_ptr<ProgramWindowsRig> m_windows;
};

bool TestAccessibleNames::setAccessibility(bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(set, QDBus::Block, 30000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning("%s", qPrintable(reply.errorMessage()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<QString> TestAccessibleNames::readTree(bool once)
{
    // The reader is another process; this one keeps its event loop running
    // meanwhile, for its accessibility bridge answers from there.
    QProcess reader;
    QSignalSpy finished(&reader, &QProcess::finished);
    QStringList arguments{QString::number(QCoreApplication::applicationPid())};
    if (once)
        arguments << QStringLiteral("--once");
    reader.start(QStringLiteral(KIVO_ATSPITREE), arguments);
    if (!finished.wait(120000))
        return std::nullopt;
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        qInfo("%s", reader.readAllStandardError().constData());
        return std::nullopt;
    }
    return QString::fromUtf8(reader.readAllStandardOutput());
}

void TestAccessibleNames::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("KIVOVORLIX_HOME", m_home.path().toUtf8());
    OnlineCheck::setOverride([] { return false; });
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    // The launcher writes the switch into the desktop's settings: never the user's.
    QCOMPARE(qgetenv("GSETTINGS_BACKEND"), QByteArray("memory"));
    // Off before any window: the program starts without a screen reader.
    QVERIFY(setAccessibility(false));

    m_windows = std::make_unique<ProgramWindowsRig>();
    TfrmMainKivoVorlix &window = m_windows->frmMainKivoVorlix;
    part<QTimer>(&window, "startTimer")->stop();
    window.ticker().setRefreshTimerEnabled(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    m_windows->frmNewsSearch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_windows->frmNewsSearch));
}

void TestAccessibleNames::cleanupTestCase()
{
    m_windows.reset();
    OnlineCheck::setOverride({});
}

void TestAccessibleNames::comesOnTheBusWhenSwitchedOnLater()
{
    // While the desktop's accessibility is off the program stays off the bus.
    QVERIFY(!readTree(true));
    QVERIFY(setAccessibility(true));
    const std::optional<QString> tree = readTree(false);
    QVERIFY2(tree, "the program did not come onto the accessibility bus");
    QVERIFY2(tree->contains(QStringLiteral("Lokales Newsarchiv anzeigen")), qPrintable(*tree));
}

void TestAccessibleNames::toolbarButtonsAreNamedOnTheBus()
{
    QVERIFY(setAccessibility(true));
    const std::optional<QString> tree = readTree(false);
    QVERIFY(tree);
    // The buttons' rows in order.
    QStringList buttons;
    for (const Node &node : nodesOf(*tree)) {
        if (node.role.contains(QLatin1String("button")))
            buttons << node.name;
        else if (node.role == QLatin1String("check box") && !node.name.isEmpty())
            buttons << node.name; // the two toggling buttons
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
    QVERIFY2(buttons.size() >= toolbar.size(), qPrintable(*tree));
    QCOMPARE(buttons.mid(0, toolbar.size()), toolbar);
}

void TestAccessibleNames::everyControlIsNamedOnTheBus()
{
    QVERIFY(setAccessibility(true));
    const std::optional<QString> tree = readTree(false);
    QVERIFY(tree);
    qInfo("%s", qPrintable(*tree));
    // What a user operates or reads: each is announced by a name.
    const QStringList controls = {
        QStringLiteral("push button"),  QStringLiteral("toggle button"), QStringLiteral("check box"),
        QStringLiteral("radio button"), QStringLiteral("slider"),        QStringLiteral("spin button"),
        QStringLiteral("text"),         QStringLiteral("entry"),         QStringLiteral("password text"),
        QStringLiteral("combo box"),    QStringLiteral("table"),         QStringLiteral("tree table"),
        QStringLiteral("list"),         QStringLiteral("frame"),         QStringLiteral("graphic"),
    };
    QStringList unnamed;
    int counted = 0;
    QStringList above; // the names on the way to the current object
    bool webView = false;
    for (const Node &node : nodesOf(*tree)) {
        above = above.mid(0, node.depth);
        // The page inside the web view reads its own title; the view is named.
        if (node.role == QLatin1String("web document")) {
            webView = true;
            if (above.value(node.depth - 1).isEmpty())
                unnamed << QStringLiteral("web view");
        }
        above << node.name;
        if (!controls.contains(node.role))
            continue;
        ++counted;
        if (node.name.trimmed().isEmpty())
            unnamed << node.role;
    }
    QVERIFY2(counted > 20 && webView, qPrintable(*tree));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void TestAccessibleNames::tablesNameTheirColumns()
{
    QVERIFY(setAccessibility(true));
    const std::optional<QString> tree = readTree(false);
    QVERIFY(tree);
    QStringList tables;
    for (const Node &node : nodesOf(*tree)) {
        if (node.role == QLatin1String("table"))
            tables << node.name + QStringLiteral(": ") + node.columns.join(QLatin1Char('|'));
    }
    qInfo("%s", qPrintable(tables.join(QLatin1Char('\n'))));
    QVERIFY2(tables.size() >= 2, qPrintable(*tree));
    for (const QString &table : tables) {
        const QStringList columns = table.mid(table.indexOf(QStringLiteral(": ")) + 2).split(QLatin1Char('|'));
        for (const QString &column : columns)
            QVERIFY2(!column.trimmed().isEmpty(), qPrintable(table));
    }
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
