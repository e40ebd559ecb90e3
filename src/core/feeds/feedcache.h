#pragma once

#include "platform/httpfetcher.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kivo {

// The last body of each feed with the validators that came with it, one file
// per feed in the cache folder, so that the next refresh can ask the
// publisher whether anything changed and list the remembered body when not.
//
// A file holds a short header (its address, ETag, Last-Modified, the body's
// Content-Type, length and SHA-256) and then the body. A file for another address, cut
// short or altered counts as no file. Every member may run on any thread;
// files are replaced whole, never written in place.
class FeedCache
{
public:
    // An empty folder means no cache: nothing is remembered.
    explicit FeedCache(const QString &folder = QString());

    QString folder() const { return m_folder; }
    bool isEnabled() const { return !m_folder.isEmpty(); }
    // The file of the feed with this name ("heise", "golem", ...).
    QString filePath(const QString &feed) const;

    // What to send along with the next request for this address; empty when
    // nothing usable is remembered. Reads the header only.
    FetchValidators validators(const QString &feed, const QUrl &url) const;
    // The body remembered for this address, when its file is whole, and the
    // Content-Type it came with (empty when none was remembered).
    std::optional<QByteArray> body(const QString &feed, const QUrl &url, QByteArray *contentType = nullptr) const;
    // Remembers a body with its validators, replacing what was there; without
    // validators there is nothing to ask with, and the file goes. False when
    // the file could not be written (the old one then stays as it was).
    bool store(const QString &feed, const QUrl &url, const FetchValidators &validators, const QByteArray &body,
               const QByteArray &contentType = QByteArray()) const;
    void drop(const QString &feed) const;

private:
    QString m_folder;
};

} // namespace kivo
