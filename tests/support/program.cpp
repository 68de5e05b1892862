// The real program inside a test process: WinMain's start-up, its loop pumped by the test, and the
// user's actions through the platform's testing header.
#include "program.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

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

// The fixture keeps to POSIX file calls: the benchmarks measure the program's memory with this fixture
// in the process, and the C++ streams would bring pages of their own.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// Removes the temporary working folder at exit (only one the fixture made itself).
void RemoveWorkDir() {
    if (!g_ownWorkDir || g_workDir.empty())
        return;
    if (chdir("/tmp") != 0) return;
    nftw(g_workDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// mkdir -p.
bool MakeFolders(const std::string& path) {
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Makes (or takes) the working folder and enters it.
bool EnterWorkDir(const std::string& requested) {
    if (requested.empty()) {
        char pattern[] = "/tmp/kavot-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        g_workDir = pattern;
        g_ownWorkDir = true;
        std::atexit(RemoveWorkDir);
    } else {
        g_workDir = requested;
        MakeFolders(g_workDir);
    }
    return chdir(g_workDir.c_str()) == 0;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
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
    if ((options.writeIni || !options.iniContent.empty()) &&
        !WriteWholeFile(g_workDir + "/KAVOT.ini", options.iniContent))
        return FALSE;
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
    Settle();
}

void Settle() {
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
