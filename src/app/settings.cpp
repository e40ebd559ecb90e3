/*
 * Moves the user's settings between the setup panel and one section of an INI file, driven by a
 * table that gives every key its value type and defaults. Loading walks the table and hands each
 * value to the panel; saving walks a second list of names, looks each one up in the table for its
 * type and writes what the panel holds. Both lists must therefore name the same keys: a name
 * missing from the table breaks saving, and one missing from the write list is loaded but not
 * saved.
 */
#include "settings.h"

#include "app/setuppanel.h"
#include "platform/inifile.h"
#include "platform/wincolor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

const QList<SettingKey> &Settings::keys()
{
    using F = SettingForm;
    // The colour rows start with the button face colour but fall back to 0, so a file that lacks a
    // colour key does not bring back the initial look.
    const QVariant face = int(WinColors::BtnFace);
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

const QStringList &Settings::writeOrder()
{
    // SaveSettings uses the result of find() for each of these names without a null check, so a
    // name added here needs its row in keys() too.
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

const SettingKey *Settings::find(const QString &key)
{
    // The pointer returned leads into the static table of keys() and stays valid until the program
    // ends. Case is ignored, so "HPURL" finds hpurl.
    for (const SettingKey &k : keys()) {
        if (k.key.compare(key, Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

void Settings::LoadSettings(SetupPanel &panel, const QString &path, const QString &productHomePage)
{
    IniDocument ini;
    // The file also holds the addresses the program talks to; a file with
    // nothing in SETUP has never had settings saved into it.
    if (!ini.load(path) || ini.sectionKeys(Section).isEmpty())
        return;
    for (const SettingKey &k : keys()) {
        // Of the rows in the table only hpurl has an invalid fallback; a missing hpurl therefore
        // becomes productHomePage, which the static table cannot know.
        const QVariant fallback = k.fallback.isValid() ? k.fallback : QVariant(productHomePage);
        QVariant value;
        switch (k.form) {
        case SettingForm::Boolean:
            value = ini.readBool(Section, k.key, fallback.toBool());
            break;
        case SettingForm::Integer:
        case SettingForm::Colour:
            value = ini.readInt(Section, k.key, fallback.toInt());
            break;
        case SettingForm::Text:
            value = ini.readString(Section, k.key, fallback.toString());
            break;
        }
        panel.setSettingValue(k.key, value);
    }
}

bool Settings::SaveSettings(const SetupPanel &panel, const QString &path, QString *errorText)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // This has to be asked before the save, which creates the file.
    const bool isNew = !QFileInfo::exists(path);
    IniDocument ini;
    // Loading first carries the other sections over into the new file. The result is not needed:
    // on a first save there is nothing to read.
    ini.load(path);
    for (const QString &key : writeOrder()) {
        const SettingKey *k = find(key);
        const QVariant value = panel.settingValue(key);
        switch (k->form) {
        case SettingForm::Boolean:
            ini.writeBool(Section, key, value.toBool());
            break;
        case SettingForm::Integer:
        case SettingForm::Colour:
            ini.writeInt(Section, key, value.toInt());
            break;
        case SettingForm::Text:
            ini.writeString(Section, key, value.toString());
            break;
        }
    }
    if (!ini.save(path, errorText))
        return false;
    // Only a file created by this call gets owner-only rights here; rights the user has set on an
    // existing file are not reset by this step.
    if (isNew)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace kivo
