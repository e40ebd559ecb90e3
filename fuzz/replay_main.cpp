// Runs one fuzz target over every kept input: the crash regressions and the
// seed corpus. Built with the normal compiler, without libFuzzer.

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

class TestFuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void replay_data();
    void replay();
};

namespace {
// Adds a row for every file of the folder; returns how many there are.
int addInputs(const QString &folder, const QString &label)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        QTest::newRow(qPrintable(label + QLatin1Char('/') + name)) << dir.filePath(name);
    return int(names.size());
}
} // namespace

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("path");
    // The regressions folder stays empty until the target has found something.
    addInputs(QStringLiteral(KIVO_FUZZ_REGRESSIONS), QStringLiteral("regressions"));
    const int seeds = addInputs(QStringLiteral(KIVO_FUZZ_CORPUS), QStringLiteral("corpus"));
    QVERIFY2(seeds > 0, "no seed inputs found");
}

void TestFuzzReplay::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray bytes = file.readAll();
    // A broken property aborts inside the target; a clean run returns 0.
    QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0);
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "replay_main.moc"
