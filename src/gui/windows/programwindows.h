#pragma once

#include "windows/mainwindow.h"
#include "windows/datainfo.h"
#include "windows/newssearch.h"
#include "windows/newspopup.h"
#include "windows/program.h"
#include "windows/vorlixinfo.h"
#include "platform/singleinstance.h"

// The program's windows, created in the order the program needs them and
// introduced to one another; the main window is not shown yet. The program
// must have been started.
struct ProgramWindows
{
    explicit ProgramWindows(kivo::Program &program)
        : frmMainKivoVorlix(program)
        , frmVorlixInfo(&frmMainKivoVorlix)
        , frmDataInfo(frmMainKivoVorlix.windowTitle(), &frmMainKivoVorlix)
        , frmNewsSearch(frmMainKivoVorlix.windowTitle(), frmMainKivoVorlix.newsModel(), frmMainKivoVorlix.dbModel())
    {
        frmMainKivoVorlix.setSecondaryWindows(&frmNewsPopUp, &frmVorlixInfo, &frmDataInfo, &frmNewsSearch);
        frmNewsSearch.setArchiveReload([this] { frmMainKivoVorlix.LoadArchiveGrid(); });
        QObject::connect(&frmNewsSearch, &kivo::TfrmNewsSearch::linkChosen, &frmMainKivoVorlix,
                         &kivo::TfrmMainKivoVorlix::openLink);
    }

    // A later start on the same data folder brings the main window back, as
    // the tray's "restore" does.
    void followShowRequests(kivo::SingleInstance &instance)
    {
        QObject::connect(&instance, &kivo::SingleInstance::showRequested, &frmMainKivoVorlix,
                         &kivo::TfrmMainKivoVorlix::RestoreFromTray);
    }

    kivo::TfrmMainKivoVorlix frmMainKivoVorlix;
    kivo::TfrmNewsPopUp frmNewsPopUp;
    kivo::TfrmVorlixInfo frmVorlixInfo;
    kivo::TfrmDataInfo frmDataInfo;
    kivo::TfrmNewsSearch frmNewsSearch;
};
