// Runs the real program inside a test process: start-up as WinMain does it, the program's own main
// loop pumped by the test, and the user's actions through the platform's testing header.
// One program per process (AppState is program-wide): call Start() once, share it across tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win.h"

namespace kavot_test {

struct StartOptions {
    std::string iniContent;      // written to KAVOT.ini in the working folder first; empty: no file
    bool writeIni = false;       // write iniContent even if it is empty
    bool answerWelcome = true;   // close the Welcome dialog with its button on the first pass
    std::string workDir;         // empty: a fresh temporary folder (made and entered)
};

// Start-up (AppStartUp) and the first loop pass. Returns FALSE if the program chose to end.
BOOL StartProgram(const StartOptions& options = StartOptions());
BOOL ProgramStarted();
const std::string& WorkDir();

// Runs the program's main loop (MainLoopPass) until cond() holds or timeoutMs passes; returns cond().
// Stops early if the program took WM_QUIT (see QuitSeen()).
bool PumpUntil(const std::function<bool()>& cond, int timeoutMs = 5000);
// Runs the main loop for about ms milliseconds.
void Pump(int ms);
bool QuitSeen();
// Runs the main loop until everything posted so far has been handled (bounded): before looking for
// what did not happen.
void Settle();
int ShutDownProgram();  // AppShutDown after WM_QUIT (or after posting one); returns the exit code

// The user types a line into the input line and presses Enter; the loop is pumped until the line has
// been handed on (the input line is empty again).
void TypeLine(const std::string& utf8);

// Looking at the main window.
std::string Pane();                      // the whole output pane text
bool PaneContains(const std::string& s);
bool WaitForPane(const std::string& s, int timeoutMs = 5000);  // pumps until the pane contains s
void ClearPane();                        // empties the output pane (between test cases)
std::vector<std::string> NickList();

}  // namespace kavot_test
