// The settings file as the program reads it at start and writes it at the
// end: the bytes are data/setup.ini. Everything the start reads from it is
// read (the addresses of section HOSTS, ARCHIVE, IRC and DATAINFO and the 26
// settings of SETUP); then the settings are saved back as the program saves
// them at the end. Read again, the file must give the values that were
// written and every other key as it was before.

#include "fuzzcheck.h"

#include "archive/archivestore.h"
#include "archive/datainfolinks.h"
#include "feeds/endpoints.h"
#include "irc/mirccontrol.h"
#include "platform/inifile.h"
#include "settings/settingsfile.h"
#include "settings/tickersettings.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace kivo;

namespace {

const QString Home = QStringLiteral("http://www.kivoedv.de/KivoVorlix");
const QStringList OtherSections = {FeedEndpoints::Section, ArchiveSettings::Section, IrcSettings::Section,
                                   DataInfoLinks::Section, QStringLiteral("Fremd")};

QTemporaryDir &workFolder()
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    return dir;
}

// What the start takes from the file besides the 26 settings.
QStringList readAddresses(const IniDocument &ini)
{
    const FeedEndpoints hosts = FeedEndpoints::fromIni(ini);
    const ArchiveSettings archive = ArchiveSettings::fromIni(ini);
    const IrcSettings irc = IrcSettings::fromIni(ini);
    const DataInfoLinks links = DataInfoLinks::fromIni(ini);
    return {hosts.HeiseHost,    hosts.GolemHost, hosts.PcweltHost,  hosts.CbaseHost, hosts.ProductHomePage,
            archive.dataSource, archive.driver,  archive.password,  irc.address,     QString::number(irc.port),
            irc.password,       irc.server,      links.productPage, links.download,  links.supportMail};
}

// Every key of the other sections, as read.
QHash<QString, QString> otherKeys(const IniDocument &ini)
{
    QHash<QString, QString> keys;
    for (const QString &section : OtherSections) {
        for (const QString &key : ini.sectionKeys(section))
            keys.insert(section + QLatin1Char('/') + key.toCaseFolded(), ini.value(section, key).value_or(QString()));
    }
    return keys;
}

// A text comes back from the file on one line.
QString asRead(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = workFolder().filePath(QStringLiteral("setup.ini"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    // The start.
    const SettingsFile::Loaded loaded = SettingsFile::load(path);
    const bool tooLarge = bytes.size() > IniDocument::MaxFileSize;
    FUZZ_CHECK(loaded.refused() == tooLarge);
    if (tooLarge) {
        // Refused, and never written over.
        FUZZ_CHECK(!SettingsFile::save(path, TickerSettings()));
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::ReadOnly) && file.readAll() == bytes);
        return 0;
    }
    const QStringList addresses = readAddresses(loaded.ini);
    const QHash<QString, QString> others = otherKeys(loaded.ini);
    // What was read goes back; a file without settings gets those of a first start.
    const TickerSettings settings = TickerSettings::read(loaded.ini, Home);
    FUZZ_CHECK(settings.intervalMinutes >= TickerSettings::MinimumInterval
               && settings.intervalMinutes <= TickerSettings::MaximumInterval);
    QString error;
    FUZZ_CHECK(SettingsFile::save(path, settings, &error));
    FUZZ_CHECK(error.isEmpty());

    // The next start reads what was written and everything else as before.
    const SettingsFile::Loaded again = SettingsFile::load(path);
    FUZZ_CHECK(!again.refused());
    bool found = false;
    const TickerSettings reread = TickerSettings::read(again.ini, Home, &found);
    FUZZ_CHECK(found);
    TickerSettings expected = settings;
    expected.homePageAddress = asRead(expected.homePageAddress);
    expected.ircChannel = asRead(expected.ircChannel);
    FUZZ_CHECK(reread == expected);
    FUZZ_CHECK(readAddresses(again.ini) == addresses);
    FUZZ_CHECK(otherKeys(again.ini) == others);
    return 0;
}
