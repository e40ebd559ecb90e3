/*
 * Moves values between the settings file and the setup panel: loading applies what was read key by
 * key, and saving gives the file writer a callback that fetches a value by its key.
 */
#include "settings.h"

#include "windows/setuppanel.h"

namespace kivo {

void Settings::apply(SetupPanel &panel, const SettingValues &values)
{
    for (const auto &[key, value] : values)
        panel.setSettingValue(key, value);
}

void Settings::LoadSettings(SetupPanel &panel, const QString &path, const QString &productHomePage)
{
    apply(panel, readValues(load(path).ini, productHomePage));
}

bool Settings::SaveSettings(const SetupPanel &panel, const QString &path, QString *errorText)
{
    return save(path, [&panel](const QString &key) { return panel.settingValue(key); }, errorText);
}

} // namespace kivo
