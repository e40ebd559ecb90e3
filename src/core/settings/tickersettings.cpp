/*
 * Moves the ticker's settings between the object and the ini section through one table of keys,
 * which construction, lookup by name, reading, writing and comparison share. An entry joins a
 * key's name and form with two defaults, its place when written, and a getter and setter bound to
 * a member. The table, the name index and the write order are each built on first use and stay
 * unchanged afterwards. A member without an entry is neither loaded, saved nor compared.
 */
#include "tickersettings.h"

#include "platform/inifile.h"

#include <QHash>

#include <functional>

namespace kivo {

namespace {

// Captures the member pointer but no object, so one table entry serves whichever TickerSettings is
// handed in.
template<typename T> SettingKey::Getter getter(T TickerSettings::*member)
{
    return [member](const TickerSettings &s) { return QVariant::fromValue(s.*member); };
}

template<typename T> SettingKey::Setter setter(T TickerSettings::*member)
{
    // A value that cannot be converted arrives as a default-constructed T, so it overwrites the
    // member instead of leaving it alone.
    return [member](TickerSettings &s, const QVariant &v) { s.*member = v.value<T>(); };
}

// For the per-source arrays the source is bound along with the member and used as the index, so it
// must lie below NewsSourceCount.
template<typename T>
SettingKey::Getter getter(std::array<T, NewsSourceCount> TickerSettings::*member, NewsSource source)
{
    return [member, source](const TickerSettings &s) { return QVariant::fromValue((s.*member)[source]); };
}

template<typename T>
SettingKey::Setter setter(std::array<T, NewsSourceCount> TickerSettings::*member, NewsSource source)
{
    return [member, source](TickerSettings &s, const QVariant &v) { (s.*member)[source] = v.value<T>(); };
}

// The keys by their lower-case name.
const QHash<QString, const SettingKey *> &keyIndex()
{
    static const QHash<QString, const SettingKey *> index = [] {
        QHash<QString, const SettingKey *> byName;
        // The index keeps pointers into the static table of keys(); they stay valid because that
        // table is const and lives as long as the program.
        for (const SettingKey &k : TickerSettings::keys())
            byName.insert(k.key.toLower(), &k);
        return byName;
    }();
    return index;
}

} // namespace

// An entry's third value is what a new object gets, the fourth what read() passes as the default
// once the section has keys. For ownhp that means false without the section, but true when only
// this key is missing. The invalid QVariant of hpurl makes read() use the home page it was given.
const QList<SettingKey> &TickerSettings::keys()
{
    using F = SettingForm;
    using S = TickerSettings;
    const QVariant face = int(WinColors::BtnFace);
    const auto subscription = [](NewsSource source, int writtenAt) {
        return SettingKey{sourceInfo(source).subscriptionKey.toLower(),
                          F::Boolean,
                          true,
                          true,
                          writtenAt,
                          getter(&S::subscribed, source),
                          setter(&S::subscribed, source)};
    };
    // A new object starts with the button-face system colour, while a colour key missing from a
    // filled section falls back to 0, which is black.
    const auto colour = [face](NewsSource source, int writtenAt) {
        return SettingKey{sourceInfo(source).colourKey.toLower(),
                          F::Colour,
                          face,
                          0,
                          writtenAt,
                          getter(&S::sourceColour, source),
                          setter(&S::sourceColour, source)};
    };
    // In the order in which they are read; the number is the key's place
    // when written.
    static const QList<SettingKey> table = {
        {QStringLiteral("autoupdate"), F::Boolean, true, true, 0, getter(&S::autoUpdate), setter(&S::autoUpdate)},
        {QStringLiteral("intervall"), F::Integer, 5, 5, 1, getter(&S::intervalMinutes),
         [](S &s, const QVariant &v) {
             // The panel's slider holds no other value.
             s.intervalMinutes = qBound(S::MinimumInterval, v.toInt(), S::MaximumInterval);
         }},
        {QStringLiteral("alert"), F::Boolean, true, true, 2, getter(&S::alert), setter(&S::alert)},
        {QStringLiteral("startmini"), F::Boolean, false, false, 3, getter(&S::startMinimized),
         setter(&S::startMinimized)},
        {QStringLiteral("ownhp"), F::Boolean, false, true, 4, getter(&S::ownHomePage), setter(&S::ownHomePage)},
        {QStringLiteral("hpurl"), F::Text, QString(), QVariant(), 5, getter(&S::homePageAddress),
         setter(&S::homePageAddress)},
        {QStringLiteral("sound"), F::Boolean, true, true, 6, getter(&S::sound), setter(&S::sound)},
        {QStringLiteral("popup"), F::Boolean, true, true, 7, getter(&S::popup), setter(&S::popup)},
        {QStringLiteral("mirc"), F::Boolean, false, false, 8, getter(&S::ircSupport), setter(&S::ircSupport)},
        {QStringLiteral("privat"), F::Boolean, false, true, 9, getter(&S::ircToSelf), setter(&S::ircToSelf)},
        {QStringLiteral("parsenews"), F::Boolean, false, false, 17, getter(&S::articleTextOnly),
         setter(&S::articleTextOnly)},
        {QStringLiteral("public"), F::Boolean, false, false, 10, getter(&S::ircToChannel), setter(&S::ircToChannel)},
        {QStringLiteral("chan"), F::Text, QStringLiteral("#"), QStringLiteral("#kivoedv"), 18, getter(&S::ircChannel),
         setter(&S::ircChannel)},
        subscription(nsSecurity, 11),
        subscription(nsHeise, 12),
        subscription(nsPcwelt, 15),
        subscription(nsGolem, 14),
        subscription(nsMobil, 13),
        subscription(nsCbase, 16),
        colour(nsHeise, 19),
        colour(nsGolem, 23),
        colour(nsMobil, 21),
        colour(nsSecurity, 20),
        colour(nsCbase, 25),
        colour(nsPcwelt, 24),
        {QStringLiteral("colorread"), F::Colour, face, 0, 22, getter(&S::readColour), setter(&S::readColour)},
    };
    return table;
}

// Building the table must not itself create a TickerSettings, or this loop would re-enter the
// unfinished static initialisation in keys().
TickerSettings::TickerSettings()
{
    for (const SettingKey &k : keys())
        k.set(*this, k.initial);
}

const QStringList &TickerSettings::writeOrder()
{
    static const QStringList order = [] {
        // Sized first because the names are placed by index: chan is thirteenth in the table but
        // goes to index 18. The places must cover 0 to 25 once each; a gap would leave an empty
        // name, for which find() returns null and write() would dereference it.
        QStringList names(keys().size());
        for (const SettingKey &k : keys())
            names[k.writtenAt] = k.key;
        return names;
    }();
    return order;
}

const SettingKey *TickerSettings::find(const QString &key)
{
    return keyIndex().value(key.toLower());
}

// An unknown key gives an invalid QVariant.
QVariant TickerSettings::value(const QString &key) const
{
    const SettingKey *k = find(key);
    return k ? k->get(*this) : QVariant();
}

// An unknown key is ignored. The entry's own setter runs, so intervall is clamped here too.
void TickerSettings::setValue(const QString &key, const QVariant &value)
{
    if (const SettingKey *k = find(key))
        k->set(*this, value);
}

TickerSettings TickerSettings::read(const IniDocument &ini, const QString &productHomePage, bool *found)
{
    TickerSettings settings;
    const bool any = ini.hasKeys(Section);
    if (found)
        *found = any;
    // Without keys in the section the constructor's values stand and the fallbacks are not used.
    if (!any)
        return settings;
    for (const SettingKey &k : keys()) {
        const QVariant fallback = k.fallback.isValid() ? k.fallback : QVariant(productHomePage);
        switch (k.form) {
        case SettingForm::Boolean:
            k.set(settings, ini.readBool(Section, k.key, fallback.toBool()));
            break;
        case SettingForm::Integer:
        case SettingForm::Colour:
            // Colours travel as signed integers, so a system colour is a negative number. An
            // interval outside the limits is clamped by its setter.
            k.set(settings, ini.readInt(Section, k.key, fallback.toInt()));
            break;
        case SettingForm::Text:
            k.set(settings, ini.readString(Section, k.key, fallback.toString()));
            break;
        }
    }
    return settings;
}

void TickerSettings::write(IniDocument &ini) const
{
    for (const QString &key : writeOrder()) {
        // Never null, since the names in writeOrder() come from the same table that find()
        // searches.
        const SettingKey *k = find(key);
        const QVariant v = k->get(*this);
        switch (k->form) {
        case SettingForm::Boolean:
            ini.writeBool(Section, key, v.toBool());
            break;
        case SettingForm::Integer:
        case SettingForm::Colour:
            ini.writeInt(Section, key, v.toInt());
            break;
        case SettingForm::Text:
            ini.writeString(Section, key, v.toString());
            break;
        }
    }
}

bool TickerSettings::operator==(const TickerSettings &other) const
{
    for (const SettingKey &k : keys()) {
        // Both sides come from the same getter, so the two variants hold the same type.
        if (k.get(*this) != k.get(other))
            return false;
    }
    return true;
}

} // namespace kivo
