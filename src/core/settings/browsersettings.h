#pragma once

#include <QString>

namespace kivo {

class IniDocument;

// Section BROWSER of setup.ini, which the program only reads, once at start:
//   JavaScript=1|0   whether the pages opened in the embedded browser run
//                    their scripts (default 1; any number but 0 is on, and
//                    anything that is no number leaves the default).
// The article page the ticker writes itself never runs a script, whatever
// this says.
struct BrowserSettings
{
    static const QString Section;

    bool javaScript = true;

    static BrowserSettings fromIni(const IniDocument &ini);
};

} // namespace kivo
