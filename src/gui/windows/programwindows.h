#pragma once

#include "windows/mainwindow.h"
#include "windows/datainfo.h"
#include "windows/newssearch.h"
#include "windows/newspopup.h"
#include "windows/vorlixinfo.h"
#include "platform/singleinstance.h"

// The program's windows, created in the order the program needs them and
// introduced to one another; the main window is not shown yet.
struct ProgramWindows
{
    ProgramWindows()
        : frmVorlixInfo(&frmMainKivoVorlix)
        , frmDataInfo(frmMainKivoVorlix.windowTitle(), &frmMainKivoVorlix)
        , frmNewsSearch(frmMainKivoVorlix.windowTitle(), frmMainKivoVorlix.newsModel(), frmMainKivoVorlix.dbModel())
    {
        frmMainKivoVorlix.setSecondaryWindows(&frmNewsPopUp, &frmVorlixInfo, &frmDataInfo, &frmNewsSearch);
        // Direct connections: the search asks the archive grid right after
        // asking for its reload whether the archive is connected.
        QObject::connect(&frmNewsSearch, &kivo::TfrmNewsSearch::archiveReloadRequested, &frmMainKivoVorlix,
                         &kivo::TfrmMainKivoVorlix::LoadArchiveGrid, Qt::DirectConnection);
        QObject::connect(&frmNewsSearch, &kivo::TfrmNewsSearch::linkChosen, &frmMainKivoVorlix,
                         &kivo::TfrmMainKivoVorlix::openLink, Qt::DirectConnection);
        QObject::connect(&frmVorlixInfo, &kivo::TfrmVorlixInfo::openFailed, &frmMainKivoVorlix,
                         &kivo::TfrmMainKivoVorlix::reportOpenFailure);
        QObject::connect(&frmDataInfo, &kivo::TfrmDataInfo::openFailed, &frmMainKivoVorlix,
                         &kivo::TfrmMainKivoVorlix::reportOpenFailure);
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
