#pragma once

// The program without its main window, made and started as main() starts
// it, but without the article reader in the browser's engine, and the news
// column that shows it: the toolbar, the setup panel holding the settings
// read, the headline list, the archive grid and the status bar.

#include "feeds/headlinegrid.h"
#include "ticker/ticker.h"
#include "windows/messageboxes.h"
#include "windows/newscolumn.h"
#include "windows/program.h"
#include "windows/setupactions.h"
#include "windows/setuppanel.h"
#include "windows/sharingactions.h"

#include <QSignalSpy>

namespace kivo {

class StartedPanelsProgram
{
public:
    StartedPanelsProgram() { m_program.start(); }
    Program &startedProgram() { return m_program; }

private:
    Program m_program;
};

class NewsColumnRig : private StartedPanelsProgram, public NewsColumn
{
public:
    NewsColumnRig()
        : StartedPanelsProgram()
        , NewsColumn(startedProgram())
    {
        setupPanel().setSettings(ticker().settings());
    }

    Program &program() { return startedProgram(); }
    Ticker &ticker() { return startedProgram().ticker(); }
    HeadlineGridModel &newsModel() { return startedProgram().newsModel(); }

    // One refresh, as the toolbar asks for it; false when it did not end in time.
    bool refresh(int patienceMs = 20000)
    {
        QSignalSpy done(&ticker().refresh(), &RefreshCycle::refreshFinished);
        // Refreshes here follow each other faster than a person's.
        ticker().refresh().setRequestPause(0);
        ticker().refresh().requestRefresh();
        return done.count() > 0 || done.wait(patienceMs);
    }
};

} // namespace kivo
