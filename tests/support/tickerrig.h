#pragma once

// The ticker without any window, as the program holds it: its headline
// list, the settings read from data/setup.ini, and a refresh run to its end.

#include "feeds/headlinegrid.h"
#include "ticker/ticker.h"

#include <QSignalSpy>
#include <QTimer>

namespace kivo {

class TickerRig
{
public:
    TickerRig() { ticker.LoadSettings(); }

    // One refresh, as the toolbar asks for it; false when it did not end in time.
    bool refresh(int patienceMs = 20000)
    {
        QSignalSpy done(&ticker.refresh(), &RefreshCycle::refreshFinished);
        // Refreshes here follow each other faster than a person's.
        ticker.refresh().setRequestPause(0);
        ticker.refresh().requestRefresh();
        return done.wait(patienceMs);
    }

    HeadlineGridModel headlines;
    Ticker ticker{headlines};
};

} // namespace kivo
