#pragma once

#include "feeds/newssource.h"
#include "platform/wincolorvalue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>

namespace kivo {

class IniDocument;

// How a key of section SETUP is stored.
enum class SettingForm { Boolean, Integer, Colour, Text };

struct TickerSettings;

// One key of section SETUP: its name, how it is stored, the value it has
// before any file exists (initial: what a default-made TickerSettings
// holds), the value it gets when the file lacks the key or holds something
// unreadable (fallback), its place when the keys are written, and the field
// of TickerSettings it stands for.
struct SettingKey
{
    using Getter = std::function<QVariant(const TickerSettings &)>;
    using Setter = std::function<void(TickerSettings &, const QVariant &)>;

    QString key;
    SettingForm form;
    QVariant initial;
    QVariant fallback; // an invalid QVariant stands for the product home page
    int writtenAt;
    Getter get;
    Setter set;
};

// The user's settings, section SETUP of data/setup.ini: what the setup panel
// edits and the rest of the program follows. A default-made value holds the
// settings of a first start.
struct TickerSettings
{
    static inline const QString Section = QStringLiteral("SETUP");
    static constexpr int MinimumInterval = 2; // minutes between two refreshes
    static constexpr int MaximumInterval = 30;

    // The settings of a first start: each key's initial value.
    TickerSettings();

    // Each field is one key of keys(); its name, default and fallback stand there.
    bool autoUpdate;
    int intervalMinutes; // always within 2..30
    bool alert;
    bool startMinimized;
    bool ownHomePage;
    QString homePageAddress; // kept untrimmed
    bool sound;
    bool popup;
    bool ircSupport;
    bool ircToSelf;
    bool articleTextOnly;
    bool ircToChannel;
    QString ircChannel;
    std::array<bool, NewsSourceCount> subscribed;
    std::array<WinColor, NewsSourceCount> sourceColour;
    WinColor readColour;

    // The 26 keys in the order in which they are read: the one place where
    // a key is declared.
    static const QList<SettingKey> &keys();
    // Their names in the order in which they are written.
    static const QStringList &writeOrder();
    static const SettingKey *find(const QString &key);

    // The value of a key (its name in any case) as stored: bool, int or
    // QString; an invalid QVariant for an unknown key. setValue ignores an
    // unknown key and keeps the interval within its range.
    QVariant value(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);

    // The settings stored in the file, the fallback where a key is missing or
    // unreadable. A file whose section SETUP holds no key at all has never had
    // settings saved into it: then the first-start settings, and found is false.
    static TickerSettings read(const IniDocument &ini, const QString &productHomePage, bool *found = nullptr);
    // Writes the 26 keys in writing order into the document and keeps
    // everything else in it.
    void write(IniDocument &ini) const;

    bool operator==(const TickerSettings &other) const;
    bool operator!=(const TickerSettings &other) const { return !(*this == other); }
};

} // namespace kivo
