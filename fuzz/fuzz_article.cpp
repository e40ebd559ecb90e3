// Article extraction as the article view does it: cut the page to the article
// block and rewrite its addresses for every page code of the link.
// The first byte picks the link from a table; with its top bit set the link is
// instead the input up to the first line break. The rest is the page.

#include "feeds/articletext.h"
#include "feeds/headline.h"
#include "fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

using namespace kivo;

namespace {

const char *const links[] = {
    "www.heise.de/security/news/meldung/1.html",
    "www.heise.de/mobil/newsticker/meldung/2.html",
    "www.heise.de/newsticker/meldung/0001.html",
    "https://www.heise.de/newsticker/meldung/a%20b/../c.html?x=1#oben",
    "www.golem.de/news/0001.html",
    "https://www.golem.de:8443/news/%C3%BC/0002.html",
    "www.pcwelt.de/news/1.html",
    "www.computerbase.de/heise/golem/1.html",
};

const SiteRule *ruleWithCredit(const ArticleText &extractor, const QString &credit)
{
    for (const SiteRule &rule : extractor.siteTable()) {
        if (rule.credit == credit)
            return &rule;
    }
    return nullptr;
}

bool hasLineBreak(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (line.contains('\r') || line.contains('\n'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString link;
    QByteArray page;
    if (data[0] & 0x80) {
        const qsizetype eol = rest.indexOf('\n');
        link = QString::fromUtf8(eol < 0 ? rest : rest.left(eol));
        page = eol < 0 ? QByteArray() : rest.mid(eol + 1);
    } else {
        link = QString::fromLatin1(links[data[0] % std::size(links)]);
        page = rest;
    }

    const ArticleText extractor(QStringLiteral("www.heise.de"), QStringLiteral("www.golem.de"));
    QList<QByteArray> lines = ArticleText::splitLines(page);
    FUZZ_CHECK(!hasLineBreak(lines));
    FUZZ_CHECK(ArticleText::splitLines(ArticleText::joinCrLf(lines)) == lines);

    for (QChar code : ArticleText::pageCodes(link)) {
        const QString credit = extractor.cutToArticleBlock(lines, link);
        if (!credit.isEmpty()) {
            const SiteRule *rule = ruleWithCredit(extractor, credit);
            FUZZ_CHECK(rule);
            FUZZ_CHECK(!lines.isEmpty());
            FUZZ_CHECK(lines.first() == rule->firstMarker);
            FUZZ_CHECK(lines.last() == rule->lastMarker);
        }
        const QList<QByteArray> before = lines;
        extractor.rewrite(lines, code, addressForLink(link));
        FUZZ_CHECK(lines.size() == before.size());
        // Rewriting never breaks a line apart.
        FUZZ_CHECK(!hasLineBreak(lines));
        const QByteArray opener = code == QLatin1Char('r') ? QByteArrayLiteral("<img src =")
                                                           : QByteArrayLiteral("href=\"");
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (code != QLatin1Char('r') && code != QLatin1Char('g'))
                FUZZ_CHECK(lines.at(i) == before.at(i));
            else if (!before.at(i).toLower().contains(opener.toLower()))
                FUZZ_CHECK(lines.at(i) == before.at(i));
        }
    }
    // The article file as written.
    FUZZ_CHECK(ArticleText::splitLines(ArticleText::joinCrLf(lines)) == lines);
    return 0;
}
