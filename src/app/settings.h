#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kivo {

class SetupPanel;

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

class Settings
{
public:
    static inline const QString Section = QStringLiteral("SETUP");

    // The 26 keys in the order in which they are read.
    static const QList<SettingKey> &keys();
    // The same keys in the order in which they are written.
    static const QStringList &writeOrder();
    static const SettingKey *find(const QString &key);

    // Puts the stored values into the panel's controls, key by key in reading
    // order, so that the check boxes react as when clicked. Does nothing when
    // the file does not exist or holds no key of section SETUP.
    static void LoadSettings(SetupPanel &panel, const QString &path, const QString &productHomePage);
    // Writes the 26 keys into the file, keeping everything else in it. The
    // file is replaced in one step; a new file is readable by its owner only.
    // On failure the old file stays and errorText says why (German).
    static bool SaveSettings(const SetupPanel &panel, const QString &path, QString *errorText = nullptr);
};

} // namespace kivo
