#pragma once

// A benchmark run as a process of its own: the driver starts this program
// again with a flag of its own, so that each run's memory and start stand
// alone, and the child reports its figures on stdout as "FIG <key> <value>"
// lines.

#include "figures.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>
#include <unistd.h>

namespace benchrun {

// --- The driver's side.

// Each key's values, one per run, in the order the runs came.
using Figures = QMap<QString, std::vector<qint64>>;

// The environment of a child: the driver's own, offscreen, without proxies
// (the feeds are on loopback) and without the GPU in the embedded browser.
inline QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    return env;
}

// Runs this program again with `args` for at most `limitSeconds` and adds
// its figures to `figures`. Whether it ended well; if not, says so on stderr
// as "<what> fehlgeschlagen" with the end of the child's stderr.
inline bool runChild(const QStringList &args, int limitSeconds, Figures &figures, const QString &what)
{
    QProcess child;
    child.setProcessEnvironment(childEnvironment());
    child.start(QCoreApplication::applicationFilePath(), args);
    const bool finished = child.waitForFinished(limitSeconds * 1000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts.at(0) == "FIG")
            figures[QString::fromUtf8(parts.at(1))].push_back(parts.at(2).toLongLong());
    }
    if (finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return true;
    err() << what << " fehlgeschlagen" << (finished ? "" : " (Zeit abgelaufen)") << ":\n"
          << QString::fromLocal8Bit(child.readAllStandardError().right(4000)) << '\n';
    err().flush();
    return false;
}

// --- The child's side.

// The QApplication as the ticker's main() builds it: the browser's sandbox
// off for root, OpenGL contexts shared, the program's name, and no quitting
// when a window closes.
inline std::unique_ptr<QApplication> tickerApplication(int &argc, char *argv[])
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KivoVorlix"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app;
}

// A figure for the driver: "FIG <key> <value>", written at once.
inline void say(const QString &key, qint64 value)
{
    const QByteArray line = "FIG " + key.toUtf8() + ' ' + QByteArray::number(value) + '\n';
    ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

// Says why a run failed on stderr; false, for `return fail(...)`.
inline bool fail(const QString &why)
{
    err() << why << '\n';
    err().flush();
    return false;
}

} // namespace benchrun
