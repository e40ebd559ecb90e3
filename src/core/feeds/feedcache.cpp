/*
 * Keeps one file per feed: a text header, a blank line, then the raw body. Storing writes both in
 * one go, with the body's length and hash in the header. Reading goes through a shared header
 * check that also compares the address, so a file left from another address yields nothing. Asking
 * for validators costs only the header and a size comparison, while fetching the body also
 * verifies the hash. Nothing is held in memory between calls but the folder name.
 */
#include "feedcache.h"

#include "platform/safefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace kivo {

namespace {
// Compared with the whole first line, so changing this text makes every file already stored count
// as absent.
const QByteArray Magic = QByteArrayLiteral("KivoVorlix-Feedcache 1");
// A header is a few lines; a larger one is not ours.
constexpr qint64 MaxHeaderBytes = 8 * 1024;
// Far above any feed the refresh accepts.
constexpr qint64 MaxBodyBytes = 64 * 1024 * 1024;

struct Header
{
    QByteArray url;
    FetchValidators validators;
    QByteArray contentType;
    // Stays -1 until a length line is read, which tells a missing length from an empty body of 0
    // bytes.
    qint64 length = -1;
    QByteArray sha256; // hex
    qint64 bodyOffset = 0; // where the body starts in the file
};

// Refuses control characters, above all the line feed, which would end a header line early and let
// the rest pass as another field. Bytes from 0x80 up are accepted; the unsigned cast keeps them
// from comparing as negative.
bool isPlainValue(const QByteArray &value)
{
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

QByteArray addressOf(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded).toUtf8();
}

// Reads and checks the header of an open cache file.
std::optional<Header> readHeader(QFile &file)
{
    // This usually reads into the body as well, which does no harm: values hold no line feed, so
    // the first empty line is the header's end.
    const QByteArray start = file.read(MaxHeaderBytes);
    const qsizetype end = start.indexOf("\n\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = start.left(end).split('\n');
    if (lines.value(0) != Magic)
        return std::nullopt;
    Header header;
    // Skips both line feeds: with the blank line found at 200, the body starts at 202.
    header.bodyOffset = end + 2;
    // Fields may come in any order, unknown names are passed over, and of a repeated name the last
    // one counts.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(": ");
        if (colon <= 0)
            return std::nullopt;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 2);
        if (!isPlainValue(value))
            return std::nullopt;
        if (name == "url") {
            header.url = value;
        } else if (name == "etag") {
            header.validators.etag = value;
        } else if (name == "last-modified") {
            header.validators.lastModified = value;
        } else if (name == "content-type") {
            header.contentType = value;
        } else if (name == "length") {
            bool ok = false;
            header.length = value.toLongLong(&ok);
            if (!ok || header.length < 0 || header.length > MaxBodyBytes)
                return std::nullopt;
        } else if (name == "sha256") {
            header.sha256 = value;
        }
    }
    // The content type may be missing, but the address, length, at least one validator and a hash
    // of 64 hex digits (32 bytes) may not.
    if (header.url.isEmpty() || header.length < 0 || header.sha256.size() != 64 || header.validators.isEmpty())
        return std::nullopt;
    return header;
}

std::optional<Header> headerFor(QFile &file, const QString &path, const QUrl &url)
{
    // Only a regular file of ours is read: a link could lead anywhere, and a
    // FIFO would hold up the reader.
    switch (openRegularFile(path, file)) {
    case RegularOpen::Opened:
        break;
    case RegularOpen::NotRegular:
        warnNotRegularOnce(path);
        return std::nullopt;
    case RegularOpen::Missing:
    case RegularOpen::Failed:
        return std::nullopt;
    }
    std::optional<Header> header = readHeader(file);
    if (!header || header->url != addressOf(url))
        return std::nullopt;
    return header;
}
} // namespace

FeedCache::FeedCache(const QString &folder)
    : m_folder(folder)
{
}

QString FeedCache::filePath(const QString &feed) const
{
    return m_folder + QLatin1Char('/') + feed + QStringLiteral(".feed");
}

FetchValidators FeedCache::validators(const QString &feed, const QUrl &url) const
{
    if (!isEnabled())
        return FetchValidators();
    QFile file;
    // A header of 300 bytes with length 5000 needs a file of exactly 5300. Altered bytes of the
    // same length go unnoticed here, so a caller may get validators and still no body from body().
    const std::optional<Header> header = headerFor(file, filePath(feed), url);
    // A file that cannot hold its body is not worth asking with.
    if (!header || file.size() != header->bodyOffset + header->length)
        return FetchValidators();
    return header->validators;
}

std::optional<QByteArray> FeedCache::body(const QString &feed, const QUrl &url, QByteArray *contentType) const
{
    if (!isEnabled())
        return std::nullopt;
    QFile file;
    const std::optional<Header> header = headerFor(file, filePath(feed), url);
    if (!header || file.size() != header->bodyOffset + header->length || !file.seek(header->bodyOffset))
        return std::nullopt;
    QByteArray body = file.read(header->length);
    if (body.size() != header->length)
        return std::nullopt;
    // The comparison is exact, and toHex writes lower case, so the stored hash must be lower case
    // too.
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() != header->sha256)
        return std::nullopt;
    // Set only on success; after a failure the caller's variable is unchanged.
    if (contentType)
        *contentType = header->contentType;
    return body;
}

bool FeedCache::store(const QString &feed, const QUrl &url, const FetchValidators &validators, const QByteArray &body,
                      const QByteArray &contentType) const
{
    if (!isEnabled())
        return false;
    const QByteArray address = addressOf(url);
    const bool usable = !validators.isEmpty() && isPlainValue(validators.etag) && isPlainValue(validators.lastModified)
                        && isPlainValue(address) && body.size() <= MaxBodyBytes;
    if (!usable) {
        // The old file must not outlive a newer answer that cannot be stored. The result is true
        // because no write failed.
        drop(feed);
        return true;
    }
    if (!QDir().mkpath(m_folder))
        return false;
    // The order matters only at the ends: readHeader expects the magic first and the blank line
    // last.
    QByteArray head = Magic + "\nurl: " + address;
    if (!validators.etag.isEmpty())
        head += "\netag: " + validators.etag;
    if (!validators.lastModified.isEmpty())
        head += "\nlast-modified: " + validators.lastModified;
    // A type that cannot stand on a header line is left out: the body is then read as UTF-8.
    if (!contentType.isEmpty() && isPlainValue(contentType))
        head += "\ncontent-type: " + contentType;
    head += "\nlength: " + QByteArray::number(body.size());
    head += "\nsha256: " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
    head += "\n\n";
    // Written beside and renamed over: a link at the name is replaced, never followed.
    return writeFileSafely(filePath(feed), head + body) == 0;
}

void FeedCache::drop(const QString &feed) const
{
    if (isEnabled())
        QFile::remove(filePath(feed));
}

} // namespace kivo
