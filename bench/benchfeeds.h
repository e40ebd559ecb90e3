#pragma once

// The six feeds the side-by-side benchmarks serve: every source of the
// catalogue at its own path, in its own dialect, with German titles. In the
// plain shape RDF items hold only a title and a link and RSS items also carry
// a description. In the publishers' shape the RDF channel lists every item in
// its rdf:Seq and the items carry a description and Dublin Core dates and
// authors; the RSS items carry a publication date, an author, a long
// description with escaped markup and the article as content:encoded.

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

enum class FeedShape { Plain, Publisher };

// A paragraph of about 270 characters of running text about item i.
inline QByteArray articleText(qint64 i)
{
    QByteArray text;
    for (int k = 0; k < 2; ++k)
        text += feedEscape(title(i + k))
                + " – wie aus gut unterrichteten Kreisen verlautet, soll die Umsetzung "
                  "noch in diesem Jahr beginnen. ";
    return text;
}

// The number of the first headline of `source`'s feed.
inline qint64 feedFirstNumber(kivo::NewsSource source)
{
    return FeedNumberBase + qint64(int(source)) * 1000000;
}

inline QByteArray publisherDocument(kivo::NewsSource source, int items, qint64 offset = 0)
{
    const kivo::NewsSourceInfo &info = kivo::sourceInfo(source);
    const qint64 first = FeedNumberBase + qint64(int(source)) * 1000000 + offset;
    QByteArray out;
    if (info.dialect == kivo::FeedDialect::Rss) {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n<channel>\n"
              "  <title>"
              + feedEscape(info.title)
              + "</title>\n  <link>http://example.invalid/</link>\n"
                "  <atom:link href=\"http://example.invalid/feed\" rel=\"self\" type=\"application/rss+xml\"/>\n"
                "  <description>Nachrichten</description>\n  <language>de-DE</language>\n"
                "  <lastBuildDate>Fri, 01 Jan 2027 06:00:00 +0100</lastBuildDate>\n"
                "  <image><title>Logo</title><url>http://example.invalid/l.png</url>"
                "<link>http://example.invalid/</link></image>\n";
        for (qint64 i = first; i < first + items; ++i) {
            const QByteArray text = articleText(i);
            out += "  <item>\n    <title>" + feedEscape(title(i)) + "</title>\n    <link>http://" + feedEscape(link(i))
                   + "</link>\n    <pubDate>Fri, 01 Jan 2027 0" + QByteArray::number(i % 10) + ":"
                   + QByteArray::number(10 + i % 50) + ":00 +0100</pubDate>\n    <dc:creator>Redaktion "
                   + QByteArray::number(i % 17)
                   + "</dc:creator>\n    <category>IT</category>\n    <guid isPermaLink=\"false\">id-"
                   + QByteArray::number(i)
                   + "</guid>\n    <description>&lt;p&gt;&lt;img src=&quot;http://example.invalid/"
                   + QByteArray::number(i) + ".jpg&quot; alt=&quot;&quot; /&gt;&lt;/p&gt;&lt;p&gt;" + text
                   + "&lt;/p&gt;</description>\n"
                     "    <content:encoded><![CDATA[<p><img src=\"http://example.invalid/"
                   + QByteArray::number(i) + ".jpg\" alt=\"\"/></p><p>" + text + "</p><p>" + articleText(i + 2)
                   + "</p>]]></content:encoded>\n  </item>\n";
        }
        out += "</channel>\n</rss>\n";
        return out;
    }
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
          "xmlns=\"http://purl.org/rss/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
          "xmlns:syn=\"http://purl.org/rss/1.0/modules/syndication/\">\n"
          "  <channel rdf:about=\"http://example.invalid/\">\n"
          "    <title>"
          + feedEscape(info.title)
          + "</title>\n    <link>http://example.invalid/</link>\n"
            "    <description>Nachrichten</description>\n    <dc:language>de</dc:language>\n"
            "    <syn:updatePeriod>hourly</syn:updatePeriod>\n    <items>\n      <rdf:Seq>\n";
    for (qint64 i = first; i < first + items; ++i)
        out += "        <rdf:li rdf:resource=\"http://" + feedEscape(link(i)) + "\"/>\n";
    out += "      </rdf:Seq>\n    </items>\n  </channel>\n";
    if (info.firstItemIndex == 2)
        out += "  <image rdf:about=\"http://example.invalid/logo.gif\"><title>Logo</title>"
               "<url>http://example.invalid/logo.gif</url><link>http://example.invalid/</link></image>\n";
    for (qint64 i = first; i < first + items; ++i)
        out += "  <item rdf:about=\"http://" + feedEscape(link(i)) + "\">\n    <title>" + feedEscape(title(i))
               + "</title>\n    <link>http://" + feedEscape(link(i)) + "</link>\n    <description>" + articleText(i)
               + "</description>\n    <dc:date>2027-01-01T0" + QByteArray::number(i % 10) + ":"
               + QByteArray::number(10 + i % 50) + ":00+01:00</dc:date>\n    <dc:creator>Redaktion "
               + QByteArray::number(i % 17) + "</dc:creator>\n  </item>\n";
    out += "</rdf:RDF>\n";
    return out;
}

// The items from number `offset` on, `items` of them: served with the next
// offset, the feed has dropped its first item and gained one at its end. In
// number order, or (plain feeds) with the newest first as publishers list them.
inline QByteArray feedDocument(kivo::NewsSource source, int items, FeedShape shape = FeedShape::Plain,
                               qint64 offset = 0, bool newestFirst = false)
{
    if (shape == FeedShape::Publisher)
        return publisherDocument(source, items, offset);
    const kivo::NewsSourceInfo &info = kivo::sourceInfo(source);
    const qint64 first = feedFirstNumber(source) + offset;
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

inline void serveFeeds(TestHttpServer &server, int items, FeedShape shape = FeedShape::Plain, qint64 offset = 0,
                       bool newestFirst = false)
{
    for (kivo::NewsSource source : kivo::allNewsSources())
        server.setBody(kivo::sourceInfo(source).path, feedDocument(source, items, shape, offset, newestFirst));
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
