/*
 * Reads the script switch from the settings document, handing readBool() the struct's own initial
 * value as the default.
 */
#include "browsersettings.h"

#include "platform/inifile.h"

namespace kivo {

const QString BrowserSettings::Section = QStringLiteral("BROWSER");

BrowserSettings BrowserSettings::fromIni(const IniDocument &ini)
{
    BrowserSettings settings;
    settings.javaScript = ini.readBool(Section, QStringLiteral("JavaScript"), settings.javaScript);
    return settings;
}

} // namespace kivo
