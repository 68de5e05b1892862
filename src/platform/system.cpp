// System services: the string table, screen metrics, the bell, the tick count, icons, cursors and
// procedure instances.
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <chrono>
#include <cstring>
#include <map>

#include "platform/core_private.h"

namespace kavot {
namespace {

struct SystemState {
    std::map<int, int> overrides;
    int beeps = 0;
    int liveProcs = 0;
    DWORD tickOffset = 0;  // how far AdvanceTickCount has moved the clock on
};

// Allocated on first use and never deleted, so the state stays usable even by code that runs
// during static destruction.
SystemState& Sys() {
    static SystemState* s = new SystemState;
    return *s;
}

// Only the addresses matter: each gives a distinct non-null handle value, and nothing is read
// through it.
char g_instanceTag, g_iconTag, g_cursorTag;

// Measures a throwaway menu bar. It holds one entry so that the size hint includes an item's
// height, and it is a widget, so the QApplication must exist first.
int MenuHeight() {
    QMenuBar probe;
    probe.setNativeMenuBar(false);
    probe.addMenu(QStringLiteral("&File"));
    return probe.sizeHint().height();
}

// The metric as the primary screen gives it.
int RealMetric(int index) {
    // The style and the menu probe below need the application object; repeated calls return at
    // once.
    InitWindowSystem();
    QScreen* scr = QGuiApplication::primaryScreen();
    QRect g = scr ? scr->geometry() : QRect(0, 0, 800, 600);
    QRect a = scr ? scr->availableGeometry() : g;
    int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CYCAPTION: return caption;
    case SM_CYMENU: return MenuHeight();
    case SM_CXFULLSCREEN: return a.width();
    // With 1040 available rows and a 24-pixel caption this gives 1016.
    case SM_CYFULLSCREEN: return a.height() - caption;
    default: return 0;
    }
}

}  // namespace

void CountBeep() { ++Sys().beeps; }

}  // namespace kavot

using namespace kavot;

int LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) return 0;
    lpBuffer[0] = '\0';
    for (int i = 0; i < g_ResourceModule.nStrings; ++i) {
        const STRINGDEF& s = g_ResourceModule.strings[i];
        // An entry with null text is passed over and the search goes on, so a later entry with the
        // same id can still match.
        if (s.id != uID || !s.text) continue;
        // Leaves room for the terminator: "Cancel" with a buffer of 5 is cut to "Canc" and returns
        // 4.
        size_t n = std::min(strlen(s.text), size_t(cchBufferMax - 1));
        memcpy(lpBuffer, s.text, n);
        lpBuffer[n] = '\0';
        return int(n);
    }
    return 0;
}

// An override wins without starting the window system.
int GetSystemMetrics(int nIndex) {
    auto& o = Sys().overrides;
    auto it = o.find(nIndex);
    return it != o.end() ? it->second : RealMetric(nIndex);
}

BOOL MessageBeep(UINT) {
    // Without an application there is no sound, but the call is still counted.
    if (QApplication::instance()) QApplication::beep();
    CountBeep();
    return TRUE;
}

DWORD GetTickCount(void) {
    using namespace std::chrono;
    // The cast drops the high bits, so the count wraps; measure intervals by unsigned subtraction.
    return DWORD(uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count())) +
           Sys().tickOffset;
}

HICON LoadIconA(HINSTANCE, LPCSTR) { return reinterpret_cast<HICON>(&g_iconTag); }
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return reinterpret_cast<HCURSOR>(&g_cursorTag); }

// Hands back the same pointer; only the count of live instances changes.
DLGPROC MakeProcInstance(DLGPROC lpProc, HINSTANCE) {
    if (lpProc) ++Sys().liveProcs;
    return lpProc;
}

void FreeProcInstance(DLGPROC lpProc) {
    // The count stops at zero, and the pointer is not matched against earlier ones.
    if (lpProc && Sys().liveProcs > 0) --Sys().liveProcs;
}

// WNDPROC and DLGPROC are one type here, so the declarations above name the same functions.

namespace kavot {

HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(&g_instanceTag); }

// A value of -1 restores the real metric, so -1 itself cannot be forced.
void OverrideSystemMetric(int index, int value) {
    if (value == -1) Sys().overrides.erase(index);
    else Sys().overrides[index] = value;
}

// Advances add up: 100 and then 50 put the clock 150 ms ahead.
void AdvanceTickCount(DWORD ms) { Sys().tickOffset += ms; }

int LiveProcInstances() { return Sys().liveProcs; }
int BeepsSoFar() { return Sys().beeps; }
void ResetBeeps() { Sys().beeps = 0; }

}  // namespace kavot
