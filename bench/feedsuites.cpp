// The ticker's feed reader over test feeds from elsewhere, for
// scripts/feedsuites.py: each file is read as two sources read their feeds,
// Heise (catalogue dialect RDF) and PCWelt (RSS), and what the reader gives is printed as one JSON line per file and
// source. It judges nothing itself.
//
//   kivo_feedsuites [--address URL] [--content-type VALUE] FILE|FOLDER...
//   kivo_feedsuites --jobs < job lines
//
// A folder stands for every file below it, in name order. With --jobs each
// line read is a JSON object:
//   {"file": path, "address": url, "contentType": value}
//       reads the file, with the address it came from and the Content-Type
//       it was served with (both may be left out);
//   {"text": text}
//       prints what the ticker makes of the text as a title (cut before an
//       address, bounded in length) and as a link (the address in it), so
//       that an expected title or link can be put in the ticker's terms.
//
// A file read gives, per source:
//   {"file", "source", "sourceDialect", "ok", "dialect",
//    "errorText", "items": [{"title", "link", "web", "listed"}]}
// with each item's link as the full address (addressForLink), "web" whether
// the ticker takes it for a web address at all, and "listed" whether the
// ticker lists the item (a title, a link, and the link a web address; as
// readSource in feeds/refreshcycle.cpp decides). A file that cannot be opened
// gives {"file", "failure"}. Every line is flushed as it is written, so that
// the driver knows which file a crash of the reader came with.
#include "feeds/feedreader.h"
#include "feeds/headline.h"
#include "feeds/newssource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

using namespace kivo;

namespace {
const NewsSource ReadAs[] = {nsHeise, nsPcwelt};

void printLine(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QString dialectName(FeedDialect dialect)
{
    switch (dialect) {
    case FeedDialect::Rdf:
        return QStringLiteral("rdf");
    case FeedDialect::Rss:
        return QStringLiteral("rss");
    case FeedDialect::Atom:
        return QStringLiteral("atom");
    }
    return QString();
}

// The one place the reader is called, as readSource calls it.
FeedItems readAsSource(const QByteArray &bytes, const NewsSourceInfo &info, const QUrl &address,
                       const QByteArray &contentType)
{
    return readFeedBytes(bytes, info.dialect, address, contentType);
}

QJsonObject itemObject(const Headline &item)
{
    const bool web = isWebLink(item.link);
    QJsonObject object;
    object.insert(QStringLiteral("title"), item.title);
    object.insert(QStringLiteral("link"), item.link.isEmpty() ? QString() : addressForLink(item.link));
    object.insert(QStringLiteral("web"), web);
    object.insert(QStringLiteral("listed"), web && !item.title.isEmpty() && !item.link.isEmpty());
    return object;
}

void readFile(const QString &path, const QUrl &address, const QByteArray &contentType)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine({{QStringLiteral("file"), path}, {QStringLiteral("failure"), file.errorString()}});
        return;
    }
    const QByteArray bytes = file.readAll();
    for (NewsSource source : ReadAs) {
        const NewsSourceInfo &info = sourceInfo(source);
        const FeedItems feed = readAsSource(bytes, info, address, contentType);
        QJsonArray items;
        for (const Headline &item : feed.items)
            items.append(itemObject(item));
        QJsonObject line;
        line.insert(QStringLiteral("file"), path);
        line.insert(QStringLiteral("source"), info.subscriptionKey);
        line.insert(QStringLiteral("sourceDialect"), dialectName(info.dialect));
        line.insert(QStringLiteral("ok"), feed.ok);
        line.insert(QStringLiteral("dialect"), feed.ok ? dialectName(feed.dialect) : QString());
        line.insert(QStringLiteral("errorText"), feed.errorText);
        line.insert(QStringLiteral("items"), items);
        printLine(line);
    }
}

// What the ticker makes of a text as a title and as a link.
void textForms(const QString &text)
{
    const QString link = cutLink(text);
    QJsonObject line;
    line.insert(QStringLiteral("text"), text);
    line.insert(QStringLiteral("title"), boundTitle(cutTitle(text)));
    line.insert(QStringLiteral("link"), link.isEmpty() ? QString() : addressForLink(link));
    line.insert(QStringLiteral("web"), isWebLink(link));
    printLine(line);
}

int runJobs()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kivo_feedsuites: cannot read the jobs from stdin\n");
        return 2;
    }
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            std::fprintf(stderr, "kivo_feedsuites: not a job: %s (%s)\n", line.constData(),
                         qPrintable(error.errorString()));
            return 2;
        }
        const QJsonObject job = document.object();
        if (job.contains(QStringLiteral("text"))) {
            textForms(job.value(QStringLiteral("text")).toString());
            continue;
        }
        readFile(job.value(QStringLiteral("file")).toString(), QUrl(job.value(QStringLiteral("address")).toString()),
                 job.value(QStringLiteral("contentType")).toString().toUtf8());
    }
    return 0;
}

QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    std::sort(files.begin(), files.end());
    return files;
}

int usage()
{
    std::fprintf(stderr, "usage: kivo_feedsuites [--address URL] [--content-type VALUE] FILE|FOLDER...\n"
                         "       kivo_feedsuites --jobs < job lines\n");
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args == QStringList{QStringLiteral("--jobs")})
        return runJobs();
    QUrl address;
    QByteArray contentType;
    QStringList paths;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if ((arg == QLatin1String("--address") || arg == QLatin1String("--content-type")) && i + 1 < args.size()) {
            if (arg == QLatin1String("--address"))
                address = QUrl(args.at(++i));
            else
                contentType = args.at(++i).toUtf8();
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            paths.append(arg);
        }
    }
    if (paths.isEmpty())
        return usage();
    for (const QString &path : std::as_const(paths)) {
        if (QFileInfo(path).isDir()) {
            for (const QString &file : filesBelow(path))
                readFile(file, address, contentType);
        } else {
            readFile(path, address, contentType);
        }
    }
    return 0;
}
