/*
 * Finds the text of a named character reference by binary search in a sorted table built into the
 * program. Both public overloads copy the name into a local zero-terminated buffer, since the
 * search uses strcmp(), and hand it to lookUp(). An empty result means failure.
 */
#include "htmlentities.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kivo {

namespace {
struct Entity
{
    const char *name;
    char32_t first;
    char32_t second; // 0 for a reference to one character
};

// Sorted by name, byte by byte.
constexpr Entity Entities[] = {
#include "htmlentities_table.inc"
};

// Names are ASCII letters and digits, the longest 31 characters long.
constexpr qsizetype MaxNameLength = 32;

QString lookUp(const char *name)
{
    // lower_bound() stops at the first entry not below the name, so an unknown name lands on a
    // neighbour or the end. Letter case counts.
    const auto hit = std::lower_bound(std::begin(Entities), std::end(Entities), name,
                                      [](const Entity &e, const char *n) { return std::strcmp(e.name, n) < 0; });
    if (hit == std::end(Entities) || std::strcmp(hit->name, name) != 0)
        return QString();
    QString text = QString::fromUcs4(&hit->first, 1);
    if (hit->second)
        text += QString::fromUcs4(&hit->second, 1);
    return text;
}
} // namespace

QString htmlEntityText(QByteArrayView name)
{
    if (name.isEmpty() || name.size() >= MaxNameLength)
        return QString();
    char buffer[MaxNameLength];
    std::memcpy(buffer, name.data(), size_t(name.size()));
    buffer[name.size()] = '\0';
    return lookUp(buffer);
}

QString htmlEntityText(QStringView name)
{
    if (name.isEmpty() || name.size() >= MaxNameLength)
        return QString();
    char buffer[MaxNameLength];
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // Narrowing to char would otherwise turn U+0161 into "a" and match a wrong name; a zero
        // would end it early.
        if (c >= 0x80 || c == 0)
            return QString();
        buffer[i] = char(c);
    }
    buffer[name.size()] = '\0';
    return lookUp(buffer);
}

} // namespace kivo
