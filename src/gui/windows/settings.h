#pragma once

#include "settings/settingsfile.h"

namespace kivo {

class SetupPanel;

// The settings file and the setup panel whose controls hold the values.
class Settings : public SettingsFile
{
public:
    // Puts the values into the panel's controls, key by key in reading order,
    // so that the check boxes react as when clicked.
    static void apply(SetupPanel &panel, const SettingValues &values);
    // Reads the file into the panel. Does nothing when the file does not
    // exist, cannot be read or holds no key of section SETUP.
    static void LoadSettings(SetupPanel &panel, const QString &path, const QString &productHomePage);
    // Writes the panel's 26 values (see SettingsFile::save).
    static bool SaveSettings(const SetupPanel &panel, const QString &path, QString *errorText = nullptr);
};

} // namespace kivo
