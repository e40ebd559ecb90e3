/*
 * Maps the ticker's settings between typed fields and the named keys of an ini section. Two tables
 * drive this: keys() gives the form and the default values of a key, accessTable() the functions
 * that get and set the field behind it. read() and write() convert by form and go through
 * setValue() and value(), so neither names a field itself. A new key needs an entry in keys(),
 * accessTable() and writeOrder() to be both read and written.
 */
#include "tickersettings.h"

#include "platform/inifile.h"

#include <QHash>

#include <functional>

namespace kivo {

namespace {
// How a key reaches its field.
struct Access
{
    std::function<QVariant(const TickerSettings &)> get;
    std::function<void(TickerSettings &, const QVariant &)> set;
};

template<typename T>
Access field(T TickerSettings::*member)
{
    // Works for any field type that QVariant can carry. On setting, a variant that cannot be
    // converted to T gives T's default, such as false or 0.
    return {[member](const TickerSettings &s) { return QVariant::fromValue(s.*member); },
            [member](TickerSettings &s, const QVariant &v) { s.*member = v.value<T>(); }};
}

// Like field(), but for one element of an array with an entry per source. The source is captured
// by value, so each key made in the loop of accessTable() keeps its own element.
template<typename T>
Access sourceField(std::array<T, NewsSourceCount> TickerSettings::*member, NewsSource source)
{
    return {[member, source](const TickerSettings &s) { return QVariant::fromValue((s.*member)[source]); },
            [member, source](TickerSettings &s, const QVariant &v) { (s.*member)[source] = v.value<T>(); }};
}

// By the key's lower-case name.
const QHash<QString, Access> &accessTable()
{
    static const QHash<QString, Access> table = [] {
        QHash<QString, Access> t;
        using S = TickerSettings;
        t.insert(QStringLiteral("autoupdate"), field(&S::autoUpdate));
        // The limits apply on setting, so a file edited by hand cannot bring in an interval
        // outside them. A variant that is no number becomes 0 before it is bounded.
        t.insert(QStringLiteral("intervall"),
                 {[](const S &s) { return QVariant(s.intervalMinutes); },
                  [](S &s, const QVariant &v) {
                      // The panel's slider holds no other value.
                      s.intervalMinutes = qBound(S::MinimumInterval, v.toInt(), S::MaximumInterval);
                  }});
        t.insert(QStringLiteral("alert"), field(&S::alert));
        t.insert(QStringLiteral("startmini"), field(&S::startMinimized));
        t.insert(QStringLiteral("ownhp"), field(&S::ownHomePage));
        t.insert(QStringLiteral("hpurl"), field(&S::homePageAddress));
        t.insert(QStringLiteral("sound"), field(&S::sound));
        t.insert(QStringLiteral("popup"), field(&S::popup));
        t.insert(QStringLiteral("mirc"), field(&S::ircSupport));
        t.insert(QStringLiteral("privat"), field(&S::ircToSelf));
        t.insert(QStringLiteral("parsenews"), field(&S::articleTextOnly));
        t.insert(QStringLiteral("public"), field(&S::ircToChannel));
        t.insert(QStringLiteral("chan"), field(&S::ircChannel));
        // The key names of the sources come from sourceInfo() and must match those in keys(),
        // apart from letter case. A key that differs has no field: value() gives an invalid
        // QVariant for it and setValue() does nothing.
        for (NewsSource source : allNewsSources()) {
            const NewsSourceInfo &info = sourceInfo(source);
            t.insert(info.subscriptionKey.toLower(), sourceField(&S::subscribed, source));
            t.insert(info.colourKey.toLower(), sourceField(&S::sourceColour, source));
        }
        t.insert(QStringLiteral("colorread"), field(&S::readColour));
        return t;
    }();
    return table;
}
} // namespace

const QList<SettingKey> &TickerSettings::keys()
{
    using F = SettingForm;
    const QVariant face = int(WinColors::BtnFace);
    // The last column is the fallback for a key missing from a section that has others, and it can
    // differ from the column before it. If the section holds just "alert", "ownhp" reads as true
    // and the colours as 0, which is black, not as false and the button face. The invalid QVariant
    // of "hpurl" makes read() use productHomePage instead.
    static const QList<SettingKey> table = {
        {QStringLiteral("autoupdate"), F::Boolean, true, true},
        {QStringLiteral("intervall"), F::Integer, 5, 5},
        {QStringLiteral("alert"), F::Boolean, true, true},
        {QStringLiteral("startmini"), F::Boolean, false, false},
        {QStringLiteral("ownhp"), F::Boolean, false, true},
        {QStringLiteral("hpurl"), F::Text, QString(), QVariant()},
        {QStringLiteral("sound"), F::Boolean, true, true},
        {QStringLiteral("popup"), F::Boolean, true, true},
        {QStringLiteral("mirc"), F::Boolean, false, false},
        {QStringLiteral("privat"), F::Boolean, false, true},
        {QStringLiteral("parsenews"), F::Boolean, false, false},
        {QStringLiteral("public"), F::Boolean, false, false},
        {QStringLiteral("chan"), F::Text, QStringLiteral("#"), QStringLiteral("#kivoedv")},
        {QStringLiteral("security"), F::Boolean, true, true},
        {QStringLiteral("heise"), F::Boolean, true, true},
        {QStringLiteral("pcwelt"), F::Boolean, true, true},
        {QStringLiteral("golem"), F::Boolean, true, true},
        {QStringLiteral("mobil"), F::Boolean, true, true},
        {QStringLiteral("cbase"), F::Boolean, true, true},
        {QStringLiteral("colorheise"), F::Colour, face, 0},
        {QStringLiteral("colorgolem"), F::Colour, face, 0},
        {QStringLiteral("colormobil"), F::Colour, face, 0},
        {QStringLiteral("colorsec"), F::Colour, face, 0},
        {QStringLiteral("colorcbase"), F::Colour, face, 0},
        {QStringLiteral("colorpcwelt"), F::Colour, face, 0},
        {QStringLiteral("colorread"), F::Colour, face, 0},
    };
    return table;
}

const QStringList &TickerSettings::writeOrder()
{
    // Holds the same keys as keys(), in the order in which write() sets them. Each name must have
    // an entry there, because write() uses the result of find() without a null check.
    static const QStringList order = {
        QStringLiteral("autoupdate"), QStringLiteral("intervall"), QStringLiteral("alert"),
        QStringLiteral("startmini"), QStringLiteral("ownhp"), QStringLiteral("hpurl"),
        QStringLiteral("sound"), QStringLiteral("popup"), QStringLiteral("mirc"),
        QStringLiteral("privat"), QStringLiteral("public"), QStringLiteral("security"),
        QStringLiteral("heise"), QStringLiteral("mobil"), QStringLiteral("golem"),
        QStringLiteral("pcwelt"), QStringLiteral("cbase"), QStringLiteral("parsenews"),
        QStringLiteral("chan"), QStringLiteral("colorheise"), QStringLiteral("colorsec"),
        QStringLiteral("colormobil"), QStringLiteral("colorread"), QStringLiteral("colorgolem"),
        QStringLiteral("colorpcwelt"), QStringLiteral("colorcbase"),
    };
    return order;
}

const SettingKey *TickerSettings::find(const QString &key)
{
    // The pointer returned leads into the static table, so it stays valid and is not the caller's
    // to delete.
    for (const SettingKey &k : keys()) {
        if (k.key.compare(key, Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

QVariant TickerSettings::value(const QString &key) const
{
    // The table is keyed in lower case, so letter case does not matter. An unknown key gives an
    // invalid QVariant, which tells it apart from a setting that is empty or 0.
    const auto it = accessTable().constFind(key.toLower());
    return it == accessTable().constEnd() ? QVariant() : it->get(*this);
}

void TickerSettings::setValue(const QString &key, const QVariant &value)
{
    const auto it = accessTable().constFind(key.toLower());
    if (it != accessTable().constEnd())
        it->set(*this, value);
}

TickerSettings TickerSettings::read(const IniDocument &ini, const QString &productHomePage, bool *found)
{
    TickerSettings settings;
    // Without a single key in the section the defaults of a new TickerSettings stand, and the
    // fallbacks of keys() are not used. The caller learns through found which case it was.
    const bool any = ini.hasKeys(Section);
    if (found)
        *found = any;
    if (!any)
        return settings;
    for (const SettingKey &k : keys()) {
        const QVariant fallback = k.fallback.isValid() ? k.fallback : QVariant(productHomePage);
        switch (k.form) {
        case SettingForm::Boolean:
            settings.setValue(k.key, ini.readBool(Section, k.key, fallback.toBool()));
            break;
        case SettingForm::Integer:
        // Colours are signed 32-bit numbers, so a system colour with its top bit set is negative
        // in the file: 0x8000000F is 15 - 2147483648 = -2147483633.
        case SettingForm::Colour:
            settings.setValue(k.key, ini.readInt(Section, k.key, fallback.toInt()));
            break;
        case SettingForm::Text:
            settings.setValue(k.key, ini.readString(Section, k.key, fallback.toString()));
            break;
        }
    }
    return settings;
}

void TickerSettings::write(IniDocument &ini) const
{
    for (const QString &key : writeOrder()) {
        const QVariant v = value(key);
        switch (find(key)->form) {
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
    // Compares through the key table, so a field without an entry in keys() does not count towards
    // equality.
    for (const SettingKey &k : keys()) {
        if (value(k.key) != other.value(k.key))
            return false;
    }
    return true;
}

} // namespace kivo
