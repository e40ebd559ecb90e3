#pragma once

#include <QString>

namespace kivo {

// Where the program keeps its files: the folder `data` beside the executable,
// or below $KIVOVORLIX_HOME when that is set.
class AppPaths
{
public:
    // The folder that holds `data` (no trailing slash).
    static QString homeFolder();
    static QString dataFolder();
    // A file inside the data folder, e.g. dataFile("setup.ini").
    static QString dataFile(const QString &name);
    // Creates the data folder with missing parents; false when that failed.
    static bool ensureDataFolder();
};

} // namespace kivo
