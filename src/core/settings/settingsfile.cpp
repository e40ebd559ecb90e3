#include "settingsfile.h"

#include "platform/wincolorvalue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

const QList<SettingKey> &SettingsFile::keys()
{
    using F = SettingForm;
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

const QStringList &SettingsFile::writeOrder()
{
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

const SettingKey *SettingsFile::find(const QString &key)
{
    for (const SettingKey &k : keys()) {
        if (k.key.compare(key, Qt::CaseInsensitive) == 0)
            return &k;
    }
    return nullptr;
}

bool SettingsFile::Loaded::refused() const
{
    return ini.loadStatus() == IniDocument::LoadStatus::Unreadable
           || ini.loadStatus() == IniDocument::LoadStatus::TooLarge;
}

QString SettingsFile::Loaded::refusal(const QString &path) const
{
    if (!refused())
        return QString();
    return QStringLiteral("Die Einstellungsdatei „%1“ wird nicht gelesen. %2 KivoVorlix läuft mit den "
                          "Standardeinstellungen und lässt die Datei unverändert.")
        .arg(QDir::toNativeSeparators(path), ini.loadError());
}

SettingsFile::Loaded SettingsFile::load(const QString &path)
{
    Loaded loaded;
    loaded.ini.load(path);
    return loaded;
}

SettingValues SettingsFile::readValues(const IniDocument &ini, const QString &productHomePage)
{
    SettingValues values;
    if (!ini.hasKeys(Section))
        return values;
    for (const SettingKey &k : keys()) {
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
        values.append({k.key, value});
    }
    return values;
}

bool SettingsFile::save(const QString &path, const std::function<QVariant(const QString &)> &value,
                        QString *errorText)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool isNew = !QFileInfo::exists(path);
    IniDocument ini;
    ini.load(path);
    if (ini.loadStatus() == IniDocument::LoadStatus::Unreadable
        || ini.loadStatus() == IniDocument::LoadStatus::TooLarge) {
        if (errorText)
            *errorText = QStringLiteral("Die Einstellungen wurden nicht gespeichert: Die Datei „%1“ wird nicht "
                                        "gelesen und bleibt unverändert. %2")
                             .arg(QDir::toNativeSeparators(path), ini.loadError());
        return false;
    }
    for (const QString &key : writeOrder()) {
        const SettingKey *k = find(key);
        const QVariant v = value(key);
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
    if (!ini.save(path, errorText))
        return false;
    if (isNew)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace kivo
