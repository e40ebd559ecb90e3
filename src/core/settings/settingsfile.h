#pragma once

#include "platform/inifile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

namespace kivo {

// The user's settings in section SETUP of data/setup.ini. Each key stands for
// one control of the setup panel; the table keeps every key beside the value
// its control has before any file exists (initial) and the value it gets
// when the file lacks the key or holds something unreadable (fallback).
enum class SettingForm { Boolean, Integer, Colour, Text };

struct SettingKey
{
    QString key;
    SettingForm form;
    QVariant initial;
    QVariant fallback;   // an invalid QVariant stands for the product home page
};

// Key and value, in the order in which the keys are read.
using SettingValues = QList<std::pair<QString, QVariant>>;

// The settings file without any window: what the program reads at start and
// writes back, and the rule that a file it could not read is never written over.
class SettingsFile
{
public:
    static inline const QString Section = QStringLiteral("SETUP");

    // The 26 keys in the order in which they are read.
    static const QList<SettingKey> &keys();
    // The same keys in the order in which they are written.
    static const QStringList &writeOrder();
    static const SettingKey *find(const QString &key);

    // The file as read at start. A file that exists but cannot be read (or is
    // too large) leaves the document empty, and refusal() gives the message
    // for the user: the program then runs on the defaults.
    struct Loaded
    {
        IniDocument ini;
        bool refused() const;
        QString refusal(const QString &path) const;
    };
    static Loaded load(const QString &path);

    // The stored values in reading order, the fallback where a key is missing
    // or unreadable. Empty when section SETUP holds no key at all: such a
    // file has never had settings saved into it.
    static SettingValues readValues(const IniDocument &ini, const QString &productHomePage);

    // Writes the 26 keys in writing order, each asked of value(key), into the
    // file and keeps everything else in it. The file is replaced in one step;
    // a new file is readable by its owner only. A file that exists but cannot
    // be read is left alone (its other sections would be lost). On failure
    // the old file stays and errorText says why (German).
    static bool save(const QString &path, const std::function<QVariant(const QString &)> &value,
                     QString *errorText = nullptr);
};

} // namespace kivo
