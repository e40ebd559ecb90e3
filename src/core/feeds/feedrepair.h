#pragma once

#include <QByteArray>
#include <optional>

namespace kivo {

// The bytes of a feed as the XML reader should see them:
//  - blanks and line breaks before the first "<" go (a server fault that
//    would otherwise make the XML declaration invalid); a UTF-8 byte order
//    mark stays in front;
//  - a document that names no encoding of its own (no byte order mark, no
//    encoding in its XML declaration) but came with a charset in its
//    Content-Type is turned into UTF-8 from that charset. An unknown charset
//    leaves it as it is: it is then read as UTF-8.
QByteArray prepareFeedBytes(const QByteArray &bytes, const QByteArray &contentType);

// The charset parameter of a Content-Type header value, lower case; empty
// without one.
QByteArray charsetOfContentType(const QByteArray &contentType);

// A feed that the XML reader refused because of a few bad characters (a raw
// control byte in a title, a broken UTF-8 sequence, a reference to a
// character XML forbids, an entity only HTML knows, a bare "&") would
// otherwise cost the user every headline of that source.
// repairFeedBytes() returns a copy in which
//  - control bytes that XML forbids (all below 0x20 except tab, line feed
//    and carriage return) are left out,
//  - in a UTF-8 document every invalid, overlong, surrogate or cut-off
//    sequence becomes U+FFFD,
//  - character references to forbidden characters become U+FFFD,
//  - references to HTML's named entities ("&nbsp;", "&eacute;") become
//    character references to what they stand for,
//  - an "&" that begins no reference XML or HTML knows becomes "&amp;", so
//    that it shows as written,
// outside CDATA sections and comments; or nothing when there was nothing to
// repair or the document is in an encoding these rules do not fit (UTF-16,
// UTF-32, EBCDIC).
std::optional<QByteArray> repairFeedBytes(const QByteArray &bytes);

} // namespace kivo
