#pragma once

#include "platform/inifile.h"
#include "settings/tickersettings.h"

#include <QString>

namespace kivo {

// The settings file without any window: what the program reads at start and
// writes back, and the rule that a file it could not read is never written over.
class SettingsFile
{
public:
    // The file as read at start. A file that exists but cannot be read (or is
    // too large) leaves the document empty, and refusal() gives the message
    // for the user: the program then runs on the defaults.
    struct Loaded
    {
        IniDocument ini;
        bool refused() const;
        QString refusal(const QString &path) const;
    };
    static Loaded load(const QString &path);

    // Writes the settings into the file (TickerSettings::write) and keeps
    // everything else in it. The file is replaced in one step;
    // a new file, and one that holds a password in any section, is readable
    // by its owner only. A file that exists but cannot
    // be read is left alone (its other sections would be lost). On failure
    // the old file stays and errorText says why (German).
    static bool save(const QString &path, const TickerSettings &settings, QString *errorText = nullptr);
};

} // namespace kivo
