#include "windows/programwindows.h"
#include "windows/readabilityreader.h"
#include "archive/archiveimport.h"
#include "settings/settingsfile.h"
#include "kit/german.h"
#include "platform/apppaths.h"
#include "platform/envproxyfactory.h"
#include "feeds/endpoints.h"
#include "platform/fileversion.h"
#include "platform/shortcut.h"
#include "platform/singleinstance.h"
#include "platform/unixsignals.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QNetworkProxyFactory>
#include <QtConcurrent>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
const char HelpText[] = "Aufruf: KivoVorlix [--autostart | --help | --version | --import-archive DATEI]\n"
                        "\n"
                        "KivoVorlix hält die Schlagzeilen von sechs IT-Newsfeeds aktuell und zeigt\n"
                        "sie im Fenster und im Systembereich der Kontrollleiste an.\n"
                        "\n"
                        "  --autostart\n"
                        "             so startet der Autostart-Eintrag das Programm mit der Sitzung:\n"
                        "             mit \"KivoVorlix minimiert Starten\" wartet es bis zu 30 Sekunden\n"
                        "             auf den Systembereich der Kontrollleiste\n"
                        "  --help     zeigt diese Hilfe und beendet das Programm\n"
                        "  --version  zeigt die Versionsnummer und beendet das Programm\n"
                        "  --import-archive DATEI\n"
                        "             kopiert die Meldungen einer Archivdatei (SQLite) in das in\n"
                        "             setup.ini eingestellte Archiv; vorhandene Titel bleiben aus\n"
                        "\n"
                        "Die Daten (setup.ini, das Archiv, nn.wav) liegen im Ordner data:\n"
                        "unter $KIVOVORLIX_HOME, wenn diese Variable gesetzt ist; beim\n"
                        "installierten Programm unter $XDG_DATA_HOME/KivoVorlix (sonst\n"
                        "~/.local/share/KivoVorlix); sonst neben der Programmdatei.\n";

const char RootSandboxWarning[]
    = "KivoVorlix: Warnung: Das Programm läuft als root. Chromium verweigert dann seine Sandbox,\n"
      "deshalb zeigt der eingebettete Browser alle Seiten ohne Sandbox an. Starten Sie KivoVorlix\n"
      "besser als gewöhnlicher Benutzer.\n";

// The counts of an import, as its last line gives them.
QString importCounts(const kivo::ArchiveImport &result)
{
    return QStringLiteral("%1 Meldungen kopiert, %2 übersprungen (schon im Archiv), %3 abgewiesen (ungültig).")
        .arg(result.copied)
        .arg(result.skipped)
        .arg(result.rejected);
}

// Copies an archive file into the archive of setup.ini, without a window.
// The copy runs on a worker, so that SIGTERM and SIGINT reach the event loop
// and end it after the rows read so far.
int importArchive(int argc, char *argv[], const char *file)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KivoVorlix"));
    const kivo::SettingsFile::Loaded settings = kivo::SettingsFile::load(
        kivo::AppPaths::dataFile(QStringLiteral("setup.ini")));
    const kivo::ArchiveSettings target = kivo::ArchiveSettings::fromIni(settings.ini);
    const QString source = QString::fromLocal8Bit(file);

    std::atomic<bool> stopAsked{false};
    kivo::UnixSignalWatcher signalWatcher;
    signalWatcher.watch(SIGTERM);
    signalWatcher.watch(SIGINT);
    QObject::connect(&signalWatcher, &kivo::UnixSignalWatcher::unixSignal, &app,
                     [&stopAsked](int) { stopAsked.store(true); });
    kivo::ImportWatch watch;
    watch.stopRequested = [&stopAsked]() { return stopAsked.load(std::memory_order_relaxed); };
    watch.progress = [](qint64 read, qint64 total) {
        std::fprintf(stderr, "Import: %lld von %lld Meldungen gelesen …\n", static_cast<long long>(read),
                     static_cast<long long>(total));
    };

    QFutureWatcher<kivo::ArchiveImport> copy;
    QObject::connect(&copy, &QFutureWatcherBase::finished, &app, &QCoreApplication::quit);
    copy.setFuture(
        QtConcurrent::run([&source, &target, &watch]() { return kivo::importArchive(source, target, watch); }));
    QCoreApplication::exec();
    const kivo::ArchiveImport result = copy.result();

    if (result.stopped) {
        std::fprintf(stderr,
                     "KivoVorlix: Import abgebrochen: %s Der Rest der Archivdatei wurde nicht kopiert; "
                     "ein neuer Aufruf setzt den Import fort.\n",
                     qPrintable(importCounts(result)));
        return 1;
    }
    if (!result.ok) {
        std::fprintf(stderr, "KivoVorlix: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("%s\n", qPrintable(importCounts(result)));
    return 0;
}

// --help, --version and --import-archive answer on stdout without a
// display; any other argument is left to Qt or ignored. Returns -1 when the
// program goes on.
int answerCommandLine(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--import-archive") == 0) {
            if (i + 1 >= argc) {
                std::fputs("KivoVorlix: --import-archive braucht den Namen einer Archivdatei.\n", stderr);
                return 1;
            }
            return importArchive(argc, argv, argv[i + 1]);
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("KivoVorlix %s\n", qPrintable(kivo::builtInVersionText()));
            return 0;
        }
    }
    return -1;
}

// The autostart entry starts the program with this argument.
bool startedWithSession(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kivo::AutostartArgument) == 0)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    const int answered = answerCommandLine(argc, argv);
    if (answered >= 0)
        return answered;

    // Chromium refuses to start its sandbox as root; the embedded browser
    // then needs it switched off to show anything at all.
    if (::geteuid() == 0) {
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs(RootSandboxWarning, stderr);
    }

    // The browser engine reports its set-up at every start; only its warnings
    // and errors are for the user. Chromium's own log then tells fatal
    // errors alone. QT_LOGGING_RULES and a --log-level of one's own still win.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                    "qt.webenginecontext.debug=false\n"
                                                    "default.info=false"));
    if (!qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--log-level")))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --log-level=3").trimmed());

    // The embedded browser shares its OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KivoVorlix"));
    // Lets a Wayland compositor match the window to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(KIVO_APP_ID));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own dialogs and the embedded browser speak German too.
    kivo::German::install(app);
    // The embedded browser follows the proxy variables (http_proxy, ...), and
    // without them the desktop's proxy, as the downloads do.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // Watch the signals before the windows exist, so that an early SIGTERM
    // also ends the program in order once its loop runs.
    kivo::UnixSignalWatcher signalWatcher;
    signalWatcher.watch(SIGTERM);
    signalWatcher.watch(SIGINT);

    // One ticker per data folder: a second start shows the first one's window
    // and ends before it opens any window or starts the browser.
    kivo::AppPaths::ensureDataFolder();
    kivo::SingleInstance instance(kivo::AppPaths::dataFolder());
    // A signal while a holder is asked ends the start at once: its loop
    // would only come after the holder's answer.
    switch (instance.claim(&kivo::UnixSignalWatcher::signalPending)) {
    case kivo::SingleInstance::Claim::Running:
        break;
    case kivo::SingleInstance::Claim::Shown:
        std::puts("KivoVorlix läuft bereits und wurde in den Vordergrund geholt.");
        return 0;
    case kivo::SingleInstance::Claim::Asked:
        std::puts("KivoVorlix läuft bereits und wurde gebeten, sein Fenster zu zeigen.");
        return 0;
    case kivo::SingleInstance::Claim::NoAnswer:
        std::fputs("KivoVorlix läuft für diesen Datenordner bereits, antwortet aber nicht.\n", stderr);
        return 1;
    case kivo::SingleInstance::Claim::Stopped:
        return 0;
    case kivo::SingleInstance::Claim::Refused:
        std::fprintf(stderr, "%s\n", qPrintable(instance.refusal()));
        return 1;
    }

    // The browser takes its proxy once, before its first page: the desktop's
    // proxy for the start page, when no variable names one.
    kivo::EnvProxyFactory::followDesktopInBrowser(
        kivo::EnvProxyFactory::askDesktopForBrowser(
            QUrl(kivo::FeedEndpoints::fromIni(
                     kivo::SettingsFile::load(kivo::AppPaths::dataFile(QStringLiteral("setup.ini"))).ini)
                     .ProductHomePage)),
        1500);
    kivo::Program program(std::make_unique<kivo::ReadabilityReader>());
    program.start();
    if (startedWithSession(argc, argv))
        program.startedWithSession();
    ProgramWindows windows(program);
    kivo::TfrmMainKivoVorlix &frmMainKivoVorlix = windows.frmMainKivoVorlix;
    QObject::connect(&signalWatcher, &kivo::UnixSignalWatcher::unixSignal, &frmMainKivoVorlix,
                     &kivo::TfrmMainKivoVorlix::closeFromSignal);
    windows.followShowRequests(instance);

    frmMainKivoVorlix.showMaximized();
    return app.exec();
}
