#pragma once

#include "feeds/readingpage.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kivo {

// Finds the article in a downloaded page that no site rule cuts. The ticker
// hands it every such page while "only the article text" is on; the windows
// provide one that runs in the embedded browser's engine.
class ArticleReader
{
public:
    virtual ~ArticleReader() = default;
    // `done` runs once, later, on the caller's thread: with the article, or
    // with nothing when the page holds none that can be read, or when it could
    // not be read in time. A newer page given before that supersedes this one:
    // its `done` then runs with nothing.
    virtual void read(const QUrl &address, const QString &html,
                      std::function<void(std::optional<ReadableArticle>)> done)
        = 0;
};

} // namespace kivo
