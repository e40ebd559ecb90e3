// Feed reading as the refresh does it: the first byte picks one of the six
// sources (its catalogue dialect), the rest is the fetched feed body. The
// reader may mend more than the older reading as a tree did, but refuses
// nothing the tree read, and reads nothing the tree refused for its entity
// declarations or its depth. Every headline keeps the cutting rules.

#include "domfeedreader.h"
#include "feeds/articletext.h"
#include "feeds/feedreader.h"
#include "feeds/headline.h"
#include "feeds/newssource.h"
#include "fuzzcheck.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace kivo;

namespace {
bool hasOuterControl(const QString &text)
{
    return !text.isEmpty() && (text.front().unicode() <= 32 || text.back().unicode() <= 32);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const NewsSourceInfo &info = sourceInfo(allNewsSources()[data[0] % NewsSourceCount]);
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const FeedItems feed = readFeedBytes(body, info.dialect, QUrl(QStringLiteral("https://www.example.org/feed/")));
    const FeedItems tree = reference::readFeedBytesDom(body, info.dialect, info.firstItemIndex);
    FUZZ_CHECK(feed.ok || !tree.ok);
    if (!tree.ok
        && (tree.errorText.contains(QLatin1String("Entity-Deklarationen"))
            || tree.errorText.contains(QLatin1String("zu tief verschachtelt"))))
        FUZZ_CHECK(!feed.ok);
    FUZZ_CHECK(!feed.ok || !tree.ok || feed.dialect == FeedDialect::Atom || feed.dialect == tree.dialect);
    if (!feed.ok) {
        FUZZ_CHECK(!feed.errorText.isEmpty());
        FUZZ_CHECK(feed.items.isEmpty());
        return 0;
    }
    FUZZ_CHECK(feed.errorText.isEmpty());
    for (const Headline &item : feed.items) {
        FUZZ_CHECK(item.title.size() <= MaxTitleLength);
        FUZZ_CHECK(isWebLink(item.link) == webAddressForLink(item.link).isValid());
        FUZZ_CHECK(isWebLink(item.title) == webAddressForLink(item.title).isValid());
        FUZZ_CHECK(!hasOuterControl(item.title));
        FUZZ_CHECK(!hasOuterControl(item.link));
        // The title ends before the first address, so it holds none.
        FUZZ_CHECK(cutLink(item.title).isEmpty());
        FUZZ_CHECK(cutTitle(item.title) == item.title);
        if (item.link.isEmpty())
            continue;
        // What the list and the article download do with a stored link.
        const QString address = addressForLink(item.link);
        FUZZ_CHECK(address.startsWith(QLatin1String("http"), Qt::CaseInsensitive));
        FUZZ_CHECK(addressForLink(address) == address);
        (void)QUrl(address).isValid();
        (void)ArticleText::pageCodes(item.link);
    }
    return 0;
}
