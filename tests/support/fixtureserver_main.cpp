// Serves a folder of fixture files over HTTP on loopback, for screenshots and
// for trying the ticker by hand: every file below the folder is served under
// its relative path, with an ETag and a Last-Modified, so that a client that
// asks whether a file changed gets "304 Not Modified". Prints "PORT <n>" once
// it listens, then a line for every answer ("GET /rss/news.xml 304 0": method,
// path, status, body bytes), and runs until killed.
#include "testhttpserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <cstdio>

namespace {
// The date format of HTTP headers, always in English and UTC.
QByteArray httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}
} // namespace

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
        TestHttpServer::Response response;
        response.body = file.readAll();
        const bool html = response.body.startsWith("<!DOCTYPE html") || response.body.startsWith("<html");
        response.contentType = html ? "text/html; charset=utf-8" : "text/xml";
        response.addHeader("ETag",
                           '"' + QCryptographicHash::hash(response.body, QCryptographicHash::Sha1).toHex().left(16)
                               + '"');
        response.addHeader("Last-Modified", httpDate(QFileInfo(path).lastModified()));
        server.setRoute(rel, response);
    }
    server.setLogger([](const QByteArray &line) {
        std::fprintf(stdout, "%s\n", line.constData());
        std::fflush(stdout);
    });
    std::fprintf(stdout, "PORT %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
