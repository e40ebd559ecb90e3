#pragma once

#include "windows/mainwindow.h"
#include "windows/datainfo.h"
#include "windows/newssearch.h"
#include "windows/newspopup.h"
#include "windows/vorlixinfo.h"

// The program's windows, created in the order the program needs them and
// introduced to one another; the main window is not shown yet.
struct ProgramWindows
{
    ProgramWindows()
        : frmVorlixInfo(&frmMainKivoVorlix)
        , frmDataInfo(frmMainKivoVorlix.windowTitle(), &frmMainKivoVorlix)
        , frmNewsSearch(frmMainKivoVorlix)
    {
        frmMainKivoVorlix.setSecondaryWindows(&frmNewsPopUp, &frmVorlixInfo, &frmDataInfo, &frmNewsSearch);
    }

    TfrmMainKivoVorlix frmMainKivoVorlix;
    TfrmNewsPopUp frmNewsPopUp;
    TfrmVorlixInfo frmVorlixInfo;
    TfrmDataInfo frmDataInfo;
    TfrmNewsSearch frmNewsSearch;
};
