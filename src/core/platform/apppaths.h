#pragma once

#include <QString>

namespace kivo {

// Where the program keeps its files, the folder `data` below its home folder:
//   - below $KIVOVORLIX_HOME when that is set;
//   - for the installed program (the one in the bin folder of the prefix it
//     was built for) below $XDG_DATA_HOME/KivoVorlix, by default
//     ~/.local/share/KivoVorlix;
//   - otherwise beside the executable (a build or a portable copy).
class AppPaths
{
public:
    // The folder that holds `data` (no trailing slash).
    static QString homeFolder();
    static QString dataFolder();
    // A file inside the data folder, e.g. dataFile("setup.ini").
    static QString dataFile(const QString &name);
    // Where the program keeps what it can fetch again (the feeds' last
    // bodies): beside `data` as `cache`, except for the installed program
    // without $KIVOVORLIX_HOME, which uses $XDG_CACHE_HOME/KivoVorlix, by
    // default ~/.cache/KivoVorlix.
    static QString cacheFolder();
    // Creates the data folder with missing parents; false when that failed.
    static bool ensureDataFolder();

    // The folder an installed copy of the program lives in, as the build
    // knows it (e.g. "/usr/bin"); empty when the build names none.
    static QString installedProgramFolder();
    // True when the running program is the installed copy.
    static bool isInstalled();

    // The rule behind homeFolder() for a program in programFolder, with the
    // installed copy in installedFolder. Reads KIVOVORLIX_HOME, XDG_DATA_HOME
    // and HOME from the environment.
    static QString homeFolderFor(const QString &programFolder, const QString &installedFolder);
    // The rule behind cacheFolder(); also reads XDG_CACHE_HOME.
    static QString cacheFolderFor(const QString &programFolder, const QString &installedFolder);
    // Whether two paths name the same folder (symbolic links resolved, a
    // trailing slash ignored); false when either is empty.
    static bool isSameFolder(const QString &a, const QString &b);
};

} // namespace kivo
