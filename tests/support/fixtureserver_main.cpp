// Serves a folder of fixture files over HTTP on loopback, for screenshots and
// for trying the ticker by hand: every file below the folder is served under
// its relative path. Prints "PORT <n>" once it listens, runs until killed.
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "Aufruf: kivo_fixtureserver <Ordner>\n";
        return 2;
    }
    const QDir root(args.at(1));
    TestHttpServer server;
    QDirIterator it(root.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString rel = QLatin1Char('/') + root.relativeFilePath(path);
        const QByteArray body = file.readAll();
        const bool html = body.startsWith("<!DOCTYPE html") || body.startsWith("<html");
        const QByteArray type = html ? "text/html; charset=utf-8" : "text/xml";
        server.setBody(rel, body, type);
    }
    QTextStream(stdout) << "PORT " << server.port() << Qt::endl;
    return app.exec();
}
