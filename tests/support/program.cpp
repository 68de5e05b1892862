// The real program inside a test process: WinMain's start-up, its loop pumped by the test, and the
// user's actions through the platform's testing header.
#include "program.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/appstate.h"
#include "app/frame.h"

namespace kavot_test {

namespace {

bool g_started = false;
bool g_quitSeen = false;
bool g_shutDown = false;
int g_exitCode = 0;
MSG g_quitMsg{};
std::string g_workDir;
bool g_ownWorkDir = false;

// A hidden window of the fixture's own: a message posted to it after a key press is taken from the
// queue only after everything the key press posted, so its arrival marks "handled".
HWND g_marker = nullptr;
bool g_markerSeen = false;
const UINT kMarkerMessage = WM_USER + 0x7e;

LRESULT MarkerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMarkerMessage) {
        g_markerSeen = true;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MarkerWindow() {
    if (g_marker == nullptr) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = MarkerProc;
        wc.hInstance = ProgramInstance();
        wc.lpszClassName = "KAVOT Test Marker";
        RegisterClassA(&wc);
        g_marker = CreateWindowExA(0, "KAVOT Test Marker", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, ProgramInstance(), nullptr);
    }
    return g_marker;
}

// Removes the temporary working folder at exit (only one the fixture made itself).
void RemoveWorkDir() {
    if (!g_ownWorkDir || g_workDir.empty())
        return;
    std::error_code ec;
    std::filesystem::current_path("/tmp", ec);
    std::filesystem::remove_all(g_workDir, ec);
}

// Makes (or takes) the working folder and enters it.
bool EnterWorkDir(const std::string& requested) {
    std::error_code ec;
    if (requested.empty()) {
        char pattern[] = "/tmp/kavot-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        g_workDir = pattern;
        g_ownWorkDir = true;
        std::atexit(RemoveWorkDir);
    } else {
        g_workDir = requested;
        std::filesystem::create_directories(g_workDir, ec);
    }
    std::filesystem::current_path(g_workDir, ec);
    return !ec;
}

// One pass of the program's loop; remembers WM_QUIT.
void OnePass() {
    MSG msg{};
    if (!MainLoopPass(&msg)) {
        g_quitSeen = true;
        g_quitMsg = msg;
    }
}

}  // namespace

BOOL StartProgram(const StartOptions& options) {
    if (g_started)
        return TRUE;
    if (!EnterWorkDir(options.workDir))
        return FALSE;
    if (options.writeIni || !options.iniContent.empty()) {
        std::ofstream ini(std::filesystem::path(g_workDir) / "KAVOT.ini", std::ios::binary);
        ini << options.iniContent;
    }
    InitPlatform();
    if (options.answerWelcome)
        AnswerNextDialog(IDOK);
    if (!AppStartUp(ProgramInstance(), nullptr, (LPSTR) "", SW_SHOWNORMAL))
        return FALSE;
    g_started = true;
    OnePass();
    return TRUE;
}

BOOL ProgramStarted() { return g_started ? TRUE : FALSE; }

const std::string& WorkDir() { return g_workDir; }

bool PumpUntil(const std::function<bool()>& cond, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (!g_started || g_quitSeen || std::chrono::steady_clock::now() >= deadline)
            return cond();
        OnePass();
    }
    return true;
}

void Pump(int ms) { PumpUntil([] { return false; }, ms); }

bool QuitSeen() { return g_quitSeen; }

int ShutDownProgram() {
    if (g_shutDown || !g_started)
        return g_exitCode;
    if (!g_quitSeen) {
        PostQuitMessage(0);
        PumpUntil([] { return g_quitSeen; }, 5000);
    }
    g_exitCode = AppShutDown(&g_quitMsg);
    g_shutDown = true;
    return g_exitCode;
}

void TypeLine(const std::string& utf8) {
    TypeText(AppState.hwndInput, utf8);
    PressKey(AppState.hwndInput, KEY_RETURN);
    PumpUntil([] { return GetWindowTextLengthA(AppState.hwndInput) == 0; });
    // An empty line leaves the input empty at once: wait until the posted send has been handled.
    g_markerSeen = false;
    PostMessageA(MarkerWindow(), kMarkerMessage, 0, 0);
    PumpUntil([] { return g_markerSeen; });
}

std::string Pane() { return PaneText(AppState.hwndOutput); }

bool PaneContains(const std::string& s) { return Pane().find(s) != std::string::npos; }

bool WaitForPane(const std::string& s, int timeoutMs) {
    return PumpUntil([&s] { return PaneContains(s); }, timeoutMs);
}

void ClearPane() { SetWindowTextA(AppState.hwndOutput, ""); }

std::vector<std::string> NickList() { return ListEntries(AppState.hwndNickList); }

}  // namespace kavot_test
