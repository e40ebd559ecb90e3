#pragma once

// The feeds as a tree: each feed loaded whole into a QDomDocument, then its
// items taken from the tree. The ticker reads its feeds in one streaming pass;
// this is the reading it must agree with, item for item and refusal for
// refusal, kept for the tests and the feed fuzz target. Like the ticker it
// tells the format by the root element; an Atom feed it only recognises
// (FeedItems::dialect), without reading its entries.

#include "feeds/feedreader.h"

namespace kivo::reference {

FeedItems readFeedBytesDom(const QByteArray &bytes, FeedDialect dialect, int firstItemIndex);

} // namespace kivo::reference
