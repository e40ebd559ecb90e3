#pragma once

// The six feeds the side-by-side benchmarks serve: every source of the
// catalogue at its own path, in its own dialect, with German titles. RDF items
// hold only a title and a link; RSS items also carry a description.

#include "benchdata.h"
#include "feeds/newssource.h"
#include "testhttpserver.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace benchdata {

// Feed numbers stay clear of the rows that fillArchive() writes.
inline constexpr qint64 FeedNumberBase = 100000000;

inline QByteArray feedEscape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// The number of the first headline of `source`'s feed.
inline qint64 feedFirstNumber(kivo::NewsSource source)
{
    return FeedNumberBase + qint64(int(source)) * 1000000;
}

// The feed of `source` with `items` headlines, numbered from its first
// number plus `shift` on; a later shift makes a feed that has dropped its
// oldest headlines and brought as many new ones. In number order, or with the
// newest first as publishers list them.
inline QByteArray feedDocument(kivo::NewsSource source, int items, qint64 shift = 0, bool newestFirst = false)
{
    const kivo::NewsSourceInfo &info = kivo::sourceInfo(source);
    const qint64 first = feedFirstNumber(source) + shift;
    const auto number = [&](qint64 i) { return newestFirst ? 2 * first + items - 1 - i : i; };
    QByteArray out;
    if (info.dialect == kivo::FeedDialect::Rss) {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
              "  <title>"
              + feedEscape(info.title)
              + "</title>\n  <link>http://example.invalid/</link>\n"
                "  <description>Nachrichten</description>\n"
                "  <image><title>Logo</title><url>http://example.invalid/l.png</url>"
                "<link>http://example.invalid/</link></image>\n";
        for (qint64 n = first; n < first + items; ++n) {
            const qint64 i = number(n);
            out += "  <item>\n    <title>" + feedEscape(title(i)) + "</title>\n    <link>http://" + feedEscape(link(i))
                   + "</link>\n    <guid>http://" + feedEscape(link(i)) + "</guid>\n    <description>Meldung "
                   + feedEscape(title(i)) + " mit weiteren Einzelheiten.</description>\n  </item>\n";
        }
        out += "</channel>\n</rss>\n";
    } else {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
              "xmlns=\"http://purl.org/rss/1.0/\">\n"
              "  <channel rdf:about=\"http://example.invalid/\">\n"
              "    <title>"
              + feedEscape(info.title)
              + "</title>\n    <link>http://example.invalid/</link>\n"
                "    <description>Nachrichten</description>\n  </channel>\n";
        if (info.firstItemIndex == 2)
            out += "  <image><title>Logo</title><url>http://example.invalid/logo.gif</url>"
                   "<link>http://example.invalid/</link></image>\n";
        for (qint64 n = first; n < first + items; ++n) {
            const qint64 i = number(n);
            out += "  <item>\n    <title>" + feedEscape(title(i)) + "</title>\n    <link>http://" + feedEscape(link(i))
                   + "</link>\n  </item>\n";
        }
        out += "</rdf:RDF>\n";
    }
    return out;
}

inline void serveFeeds(TestHttpServer &server, int items, qint64 shift = 0, bool newestFirst = false)
{
    for (kivo::NewsSource source : kivo::allNewsSources())
        server.setBody(kivo::sourceInfo(source).path, feedDocument(source, items, shift, newestFirst));
}

// The settings file of a benchmark's ticker: the source colours a user
// picks, no own start page, not started hidden, the extra SETUP lines given,
// and the four hosts on loopback.
inline bool writeLoopbackSetup(const QString &home, const QString &hostPort, const QByteArray &extraSetup = {})
{
    QDir().mkpath(home + QStringLiteral("/data"));
    QFile ini(home + QStringLiteral("/data/setup.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    const QByteArray hp = hostPort.toLatin1();
    ini.write("[SETUP]\ncolorheise=14474495\ncolorsec=14087638\ncolormobil=16770774\ncolorgolem=13432319\n"
              "colorpcwelt=13428479\ncolorcbase=16440555\ncolorread=13158600\nownhp=0\nstartmini=0\n"
              + extraSetup + "\n[HOSTS]\nHeiseHost=" + hp + "\nGolemHost=" + hp + "\nPcweltHost=" + hp
              + "\nCbaseHost=" + hp + "\nProductHomePage=http://" + hp + "/KivoVorlix\n");
    return ini.flush();
}

} // namespace benchdata
