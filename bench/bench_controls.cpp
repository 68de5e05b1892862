// Benchmark of the two controls that take floods: the output pane fed 100,000 lines through the
// program's own append sequence (four pieces per line), and a sorted list box fed 50,000 entries a
// few per event-loop turn, as a large channel list arrives. Headless; prints its figures.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/internal.h"
#include "platform/testing.h"
#include "platform/win.h"

namespace {

using Clock = std::chrono::steady_clock;

// One turn of the event loop without the idle wait (the program's loop does not wait while data
// keeps coming).
void LoopTurn() { kavot::ProcessQtEvents(0); }

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The program's append: trim 100 lines past 200, caret to the end, replace the empty selection.
void Output(HWND pane, const char* text) {
    LRESULT count = SendMessageA(pane, EM_GETLINECOUNT, 0, 0);
    if (count > 200) {
        LRESULT idx = SendMessageA(pane, EM_LINEINDEX, 100, 0);
#ifdef KAVOT16
        SendMessageA(pane, EM_SETSEL, 0, MAKELPARAM(0, idx));
#else
        SendMessageA(pane, EM_SETSEL, 0, idx);
#endif
        SendMessageA(pane, EM_REPLACESEL, 0, (LPARAM)"");
    }
#ifdef KAVOT16
    SendMessageA(pane, EM_SETSEL, 0, MAKELPARAM(32767, 32767));
#else
    SendMessageA(pane, EM_SETSEL, 32767, 32767);
#endif
    SendMessageA(pane, EM_REPLACESEL, 0, (LPARAM)text);
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// 100,000 server-like lines; the loop is let run every few lines as the program's loop would.
void BenchPane(HWND parent) {
    HWND pane = CreateWindowExA(0, "EDIT", "",
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                    ES_AUTOVSCROLL | ES_READONLY,
                                0, 30, 540, 415, parent, nullptr, kavot_test::ProgramInstance(), nullptr);
    const int total = 100000, window = 10000;
    Clock::time_point start = Clock::now(), firstEnd = start, lastStart = start;
    char body[160];
    for (int i = 0; i < total; i++) {
        if (i == window) firstEnd = Clock::now();
        if (i == total - window) lastStart = Clock::now();
        snprintf(body, sizeof body, "line %d: the quick brown fox jumps over the lazy dog, again and again "
                 "until the line is long enough to wrap in a narrow pane\r\n", i);
        Output(pane, "<");
        Output(pane, "somebody");
        Output(pane, "> ");
        Output(pane, body);
        if (i % 8 == 0) LoopTurn();
    }
    Clock::time_point end = Clock::now();
    printf("pane: first %d lines %.0f lines/s, last %d lines %.0f lines/s, total %.2f s, %ld lines shown\n",
           window, window / Seconds(start, firstEnd), window, window / Seconds(lastStart, end),
           Seconds(start, end), (long)SendMessageA(pane, EM_GETLINECOUNT, 0, 0));
    DestroyWindow(pane);
}

// 50,000 sorted inserts, five per event-loop turn.
void BenchList(HWND parent) {
    HWND lb = CreateWindowExA(0, "LISTBOX", "",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT |
                                  LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                              540, 0, 100, 445, parent, (HMENU)1, kavot_test::ProgramInstance(), nullptr);
    const int total = 50000;
    unsigned seed = 12345;
    char name[64];
    Clock::time_point start = Clock::now();
    for (int i = 0; i < total; i++) {
        seed = seed * 1103515245u + 12345u;
        snprintf(name, sizeof name, "#chan%08u %d :topic", (seed >> 4) % 100000000u, i % 300);
        SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)name);
        if (i % 5 == 4) LoopTurn();
    }
    Clock::time_point added = Clock::now();
    kavot_test::ProcessEvents(50);
    printf("list: %d sorted inserts in %.3f s (%.2f us each), count %ld\n", total, Seconds(start, added),
           1e6 * Seconds(start, added) / total, (long)SendMessageA(lb, LB_GETCOUNT, 0, 0));
    DestroyWindow(lb);
}

}  // namespace

int main() {
    kavot_test::InitPlatform();
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = kavot_test::ProgramInstance();
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "BenchParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, "BenchParent", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                  nullptr, kavot_test::ProgramInstance(), nullptr);
    ShowWindow(parent, SW_SHOW);
    BenchPane(parent);
    BenchList(parent);
    DestroyWindow(parent);
    return 0;
}
