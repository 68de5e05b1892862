// The output pane: everything the user reads is appended here, the oldest lines dropped in steps.
#include "app/appstate.h"
#include "app/frame.h"

#define PANE_MAX_LINES 200
#define PANE_TRIM_LINES 100
#define PANE_END_POS 0x7FFF

// Selects a range in the pane; the 16-bit build carries both ends in lParam.
static void SelectPaneRange(int nStart, int nEnd)
{
#ifdef KAVOT16
    SendMessageA(AppState.hwndOutput, EM_SETSEL, 0, MAKELPARAM(nStart, nEnd));
#else
    SendMessageA(AppState.hwndOutput, EM_SETSEL, (WPARAM)nStart, (LPARAM)nEnd);
#endif
}

// Appends text unchanged; past 200 displayed lines the first 100 go before it.
void OutputString(const char* text)
{
    // Before the main window exists there is no pane to write to.
    if (AppState.hwndOutput == 0)
        return;
    if ((long)SendMessageA(AppState.hwndOutput, EM_GETLINECOUNT, 0, 0) > PANE_MAX_LINES) {
        LRESULT nIndex = SendMessageA(AppState.hwndOutput, EM_LINEINDEX, PANE_TRIM_LINES, 0);
        SelectPaneRange(0, (int)nIndex);
        SendMessageA(AppState.hwndOutput, EM_REPLACESEL, FALSE, (LPARAM)"");
    }
    SelectPaneRange(PANE_END_POS, PANE_END_POS);
    SendMessageA(AppState.hwndOutput, EM_REPLACESEL, FALSE, (LPARAM)(text != NULL ? text : ""));
}
