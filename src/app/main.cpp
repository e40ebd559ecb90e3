#include "app/mainwindow.h"
#include "archive/datainfo.h"
#include "archive/newssearch.h"
#include "notify/newspopup.h"
#include "notify/vorlixinfo.h"
#include "platform/unixsignals.h"

#include <QApplication>
#include <QNetworkProxyFactory>

#include <csignal>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Chromium refuses to start its sandbox as root; the embedded browser
    // then needs it switched off to show anything at all.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The embedded browser shares its OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KivoVorlix"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The embedded browser follows the system proxy settings (http_proxy, ...).
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // Watch the signals before the windows exist, so that an early SIGTERM
    // also ends the program in order once its loop runs.
    kivo::UnixSignalWatcher signalWatcher;
    signalWatcher.watch(SIGTERM);
    signalWatcher.watch(SIGINT);

    TfrmMainKivoVorlix frmMainKivoVorlix;
    TfrmNewsPopUp frmNewsPopUp;
    TfrmVorlixInfo frmVorlixInfo(&frmMainKivoVorlix);
    TfrmDataInfo frmDataInfo(frmMainKivoVorlix.windowTitle(), &frmMainKivoVorlix);
    TfrmNewsSearch frmNewsSearch(frmMainKivoVorlix);
    frmMainKivoVorlix.setSecondaryWindows(&frmNewsPopUp, &frmVorlixInfo, &frmDataInfo, &frmNewsSearch);

    QObject::connect(&signalWatcher, &kivo::UnixSignalWatcher::unixSignal, &frmMainKivoVorlix,
                     &TfrmMainKivoVorlix::closeFromSignal);

    frmMainKivoVorlix.showMaximized();
    return app.exec();
}
