/*
 * Reads the Popup key of its section, trimmed and in any letter case; a missing, empty or unknown
 * value leaves the default, AlertPopup::Auto, in place.
 */
#include "alertsettings.h"

#include "platform/inifile.h"

namespace kivo {

const QString AlertSettings::Section = QStringLiteral("ALERT");

AlertSettings AlertSettings::fromIni(const IniDocument &ini)
{
    AlertSettings settings;
    const QString popup = ini.readString(Section, QStringLiteral("Popup"), QString()).trimmed();
    if (popup.compare(QLatin1String("popup"), Qt::CaseInsensitive) == 0)
        settings.popup = AlertPopup::Window;
    else if (popup.compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        settings.popup = AlertPopup::Desktop;
    return settings;
}

} // namespace kivo
