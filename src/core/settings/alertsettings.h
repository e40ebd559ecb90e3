#pragma once

#include <QString>

namespace kivo {

class IniDocument;

// Where the announcement of new headlines shows.
enum class AlertPopup {
    Auto, // the desktop's notifications when the session has them, else the popup window
    Window, // always the popup window
    Desktop, // always the desktop's notifications; the window when there are none
};

// Section ALERT of setup.ini, which the program only reads:
//   Popup=auto|popup|desktop   (letter case ignored; anything else is auto)
struct AlertSettings
{
    static const QString Section;

    AlertPopup popup = AlertPopup::Auto;

    static AlertSettings fromIni(const IniDocument &ini);
};

} // namespace kivo
