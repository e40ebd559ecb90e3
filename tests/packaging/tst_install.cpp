// `cmake --install` of this build into a fresh prefix: exactly the product,
// with the icon in every size.
#include "platform/fileversion.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace kivo;

// Installs the build once into a temporary directory and then inspects the result: the list of
// files, the pixels of the icons and the answer of the installed program. The slots share the
// prefix directory, which initTestCase fills before the others run; if it fails, Qt Test skips
// them. They only read the tree, so none depends on another's result. The directory goes away with
// the test object.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installsTheProductOnly();
    void iconSizes_data();
    void iconSizes();
    void installedProgramAnswers();

private:
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    // Merged so that readAll below also returns the error output, which becomes the failure
    // message.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(KIVO_CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(KIVO_BUILD_DIR),
                                                       QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    const QByteArray output = install.readAll();
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, output.constData());
}

void TestInstall::installsTheProductOnly()
{
    const QString id = QStringLiteral(KIVO_APP_ID);
    QStringList expected{
        QStringLiteral("bin/KivoVorlix"),
        QStringLiteral("share/applications/") + id + QStringLiteral(".desktop"),
        QStringLiteral("share/metainfo/") + id + QStringLiteral(".metainfo.xml"),
        QStringLiteral("share/icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg"),
        QStringLiteral("share/kivovorlix/nn.wav"),
        // What a Debian package carries beside the program.
        QStringLiteral("share/doc/kivovorlix/changelog.gz"),
        QStringLiteral("share/doc/kivovorlix/copyright"),
        QStringLiteral("share/lintian/overrides/kivovorlix"),
        QStringLiteral("share/man/man1/KivoVorlix.1.gz"),
    };
    // %1 stands twice in the pattern and the first arg fills both places: 16 gives
    // share/icons/hicolor/16x16/apps/ and the file name. A size added here belongs in
    // iconSizes_data too.
    for (int size : {16, 22, 32, 48, 64, 128, 256})
        expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id);
    // Directory iteration has no fixed order, so both lists are sorted before they are compared
    // whole; a missing file fails as surely as an extra one.
    expected.sort();

    QStringList installed;
    const QDir prefix(m_prefix.path());
    // Hidden files count as well, so a stray dotfile fails the comparison. Directories themselves
    // are not listed.
    QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        installed << prefix.relativeFilePath(it.next());
    installed.sort();
    QCOMPARE(installed, expected);

    QVERIFY(QFileInfo(prefix.filePath(QStringLiteral("bin/KivoVorlix"))).isExecutable());
    // The alert sound is the one the program carries.
    QFile wav(prefix.filePath(QStringLiteral("share/kivovorlix/nn.wav")));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // The tag that opens a WAV file; an empty file fails here too.
    QVERIFY(wav.read(4) == "RIFF");
}

void TestInstall::iconSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::iconSizes()
{
    QFETCH(int, size);
    const QString path = QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/%3.png")
                             .arg(m_prefix.path())
                             .arg(size)
                             .arg(QStringLiteral(KIVO_APP_ID));
    QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    // A rounded blue face on a transparent ground, with white bars on it.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // True for a fully opaque pixel within 8 of the colour in each channel, which leaves room for
    // rendering differences: for the face's red of 0x2a (42), 34 to 50 pass.
    const auto near = [](QRgb pixel, QColor colour) {
        return qAlpha(pixel) == 255 && qAbs(qRed(pixel) - colour.red()) <= 8
               && qAbs(qGreen(pixel) - colour.green()) <= 8 && qAbs(qBlue(pixel) - colour.blue()) <= 8;
    };
    // Sample points are fractions of the size, cut to whole pixels, so they scale with the icon:
    // at 16 the face is read at (1, 8) and the bar at (8, 4), at 256 at (30, 128) and (128, 76).
    const QRgb face = image.pixel(int(size * 0.12), int(size * 0.5));
    QVERIFY2(near(face, QColor(0x2a, 0x6f, 0xb8)), qPrintable(QString::number(face, 16)));
    const QRgb bar = image.pixel(int(size * 0.5), int(size * 0.3));
    QVERIFY2(near(bar, Qt::white), qPrintable(QString::number(bar, 16)));
}

void TestInstall::installedProgramAnswers()
{
    const QString program = m_prefix.filePath(QStringLiteral("bin/KivoVorlix"));
    QProcess run;
    run.start(program, {QStringLiteral("--version")});
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
    const QString version = FileVersionText(program);
    // Rules out an empty text and "-1" before the value serves as the expected output below.
    QVERIFY(!version.isEmpty() && version != QStringLiteral("-1"));
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()),
             QStringLiteral("KivoVorlix ") + version + QLatin1Char('\n'));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
