#pragma once

#include <QByteArray>
#include <optional>

namespace kivo {

// A feed that the XML reader refused because of a few bad characters (a raw
// control byte in a title, a broken UTF-8 sequence, a reference to a
// character XML forbids) would otherwise cost the user every headline of
// that source. repairFeedBytes() returns a copy in which
//  - control bytes that XML forbids (all below 0x20 except tab, line feed
//    and carriage return) are left out,
//  - in a UTF-8 document every invalid, overlong, surrogate or cut-off
//    sequence becomes U+FFFD,
//  - character references to forbidden characters become U+FFFD,
// or nothing when there was nothing to repair or the document is in an
// encoding these rules do not fit (UTF-16, UTF-32, EBCDIC).
std::optional<QByteArray> repairFeedBytes(const QByteArray &bytes);

} // namespace kivo
