#pragma once

// A main window with a program of its own, started as main() starts it (with
// the article reader in the browser's engine): the program is made and
// started first and goes after the window.

#include "windows/mainwindow.h"
#include "windows/program.h"
#include "windows/programwindows.h"
#include "windows/readabilityreader.h"

namespace kivo {

class StartedProgram
{
public:
    StartedProgram() { m_program.start(); }
    Program &startedProgram() { return m_program; }

private:
    Program m_program{std::make_unique<ReadabilityReader>()};
};

class MainWindowRig : private StartedProgram, public TfrmMainKivoVorlix
{
public:
    MainWindowRig()
        : StartedProgram()
        , TfrmMainKivoVorlix(startedProgram())
    {
    }
};

// The program's windows likewise.
class ProgramWindowsRig : private StartedProgram, public ProgramWindows
{
public:
    ProgramWindowsRig()
        : StartedProgram()
        , ProgramWindows(startedProgram())
    {
    }
};

} // namespace kivo
