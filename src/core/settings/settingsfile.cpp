/*
 * Loads the settings file as a document and merges changed settings back into it. load() hands
 * over the document together with its load status, from which refused() and refusal() derive the
 * verdict and the message, while save() applies the same test to a fresh read before it writes.
 */
#include "settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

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

bool SettingsFile::save(const QString &path, const TickerSettings &settings, QString *errorText)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Has to be asked before ini.save(), after which the file exists in any case.
    const bool isNew = !QFileInfo::exists(path);
    IniDocument ini;
    // The file is read again rather than taken from the start, so entries changed on disk since
    // then survive unless settings.write() sets them.
    ini.load(path);
    if (ini.loadStatus() == IniDocument::LoadStatus::Unreadable
        || ini.loadStatus() == IniDocument::LoadStatus::TooLarge) {
        if (errorText)
            *errorText = QStringLiteral("Die Einstellungen wurden nicht gespeichert: Die Datei „%1“ wird nicht "
                                        "gelesen und bleibt unverändert. %2")
                             .arg(QDir::toNativeSeparators(path), ini.loadError());
        return false;
    }
    settings.write(ini);
    // A new file, and one that holds a password, is for its owner's eyes only.
    const bool ownerOnly = isNew || ini.anySectionHolds(QStringLiteral("Password"));
    return ini.save(path, errorText, ownerOnly);
}

} // namespace kivo
