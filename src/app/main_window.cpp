// The main window: its children, the two layouts, the commands, and the input line's Enter key.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
#include "partner/partner.h"
#include "resource_ids.h"
#include "settings/settings.h"

#define OUTPUT_END_POS 0x7FFF

// Selects a range in an edit; the 16-bit build carries both ends in lParam.
static void SelectEditRange(HWND hwndEdit, int nStart, int nEnd)
{
#ifdef KAVOT16
    SendMessageA(hwndEdit, EM_SETSEL, 0, MAKELPARAM(nStart, nEnd));
#else
    SendMessageA(hwndEdit, EM_SETSEL, (WPARAM)nStart, (LPARAM)nEnd);
#endif
}

// 640 x 480 at most, centred in the full-screen client area; signed 16-bit arithmetic throughout.
static void SizeAndCentre(HWND hwnd)
{
    short nFullWidth = (short)GetSystemMetrics(SM_CXFULLSCREEN);
    short nFullHeight = (short)(GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYFULLSCREEN));
    short nWidth = nFullWidth < 640 ? nFullWidth : (short)640;
    short nHeight = nFullHeight < 480 ? nFullHeight : (short)480;
    short x = (short)((short)(nFullWidth - nWidth) / 2);
    short y = (short)((short)(nFullHeight - nHeight) / 2);

    MoveWindow(hwnd, x, y, nWidth, nHeight, FALSE);
}

// One child at 0, 0, 0 x 0 (the layout places it later).
static HWND CreateChild(HWND hwndParent, LPCSTR lpszClass, LPCSTR lpszText, DWORD dwStyle, int nId,
                        int x, int y, int cx, int cy)
{
    return CreateWindowExA(0, lpszClass, lpszText, dwStyle, x, y, cx, cy, hwndParent,
                           (HMENU)(UINT_PTR)nId, AppState.hInstance, NULL);
}

// The seven children in their fixed order, the input limit, and InputEditProc in front of the
// input line.
static void CreateChildren(HWND hwnd)
{
    AppState.hwndOutput = CreateChild(hwnd, "EDIT", "",
                                      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                          ES_AUTOVSCROLL | ES_READONLY,
                                      0, 0, 0, 0, 0);
    AppState.hwndInput = CreateChild(hwnd, "EDIT", "",
                                     WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL,
                                     0, 0, 0, 0, 0);
    AppState.hwndNickList = CreateChild(hwnd, "LISTBOX", "",
                                        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY |
                                            LBS_SORT | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                                        IDC_NICKLIST, 0, 0, 0, 0);
    CreateChild(hwnd, "BUTTON", "Setup", WS_CHILD | WS_VISIBLE, IDM_SETUP, 5, 5, 85, 20);
    AppState.hwndConnectButton =
        CreateChild(hwnd, "BUTTON", "Connect", WS_CHILD | WS_VISIBLE, IDM_CONNECT, 95, 5, 85, 20);
    CreateChild(hwnd, "BUTTON", "List", WS_CHILD | WS_VISIBLE, IDM_LIST, 185, 5, 85, 20);
    AppState.hwndGame = CreateChild(hwnd, "KAVOT Game Window", "", WS_CHILD | WS_BORDER, 0, 0, 0, 0, 0);

    SendMessageA(AppState.hwndInput, EM_LIMITTEXT, INPUT_LINE_MAX, 0);
    AppState.pfnOldInputProc = (WNDPROC)GetWindowLongA(AppState.hwndInput, GWL_WNDPROC);
#ifdef KAVOT16
    SetWindowLongA(AppState.hwndInput, GWL_WNDPROC,
                   (LONG_PTR)MakeProcInstance((WNDPROC)InputEditProc, AppState.hInstance));
#else
    SetWindowLongA(AppState.hwndInput, GWL_WNDPROC, (LONG_PTR)InputEditProc);
#endif
}

#ifdef KAVOT16
// How many whole text lines fit in a chat-layout output pane of the given height.
static void CountOutputLines(int nPaneHeight)
{
    TEXTMETRICA tm;
    HDC hdc = GetDC(AppState.hwndOutput);

    if (hdc == NULL)
        return;
    memset(&tm, 0, sizeof tm);
    GetTextMetricsA(hdc, &tm);
    ReleaseDC(AppState.hwndOutput, hdc);
    // A DC that reports no height would divide by zero; keep the last count instead.
    if (tm.tmHeight > 0)
        AppState.nOutputLines = (short)(nPaneHeight / tm.tmHeight);
}
#endif

// Chat layout: nick list on the right, pane and input line to its left; missing children are left.
static void LayOutChat(int w, int h)
{
    if (AppState.hwndNickList != 0)
        MoveWindow(AppState.hwndNickList, w - 100, 0, 100, h, TRUE);
    if (AppState.hwndOutput != 0) {
        MoveWindow(AppState.hwndOutput, 0, 30, w - 100, h - 65, TRUE);
#ifdef KAVOT16
        CountOutputLines(h - 65);
#endif
    }
    if (AppState.hwndInput != 0)
        MoveWindow(AppState.hwndInput, 0, h - 36, w - 99, 36, TRUE);
}

// Game layout: the board on the left, a 200-pixel column of nick list, pane and input line.
static void LayOutGame(int w, int h)
{
    MoveWindow(AppState.hwndNickList, w - 200, 0, 200, 83, TRUE);
    MoveWindow(AppState.hwndOutput, w - 200, 82, 200, h - 117, TRUE);
    MoveWindow(AppState.hwndInput, w - 200, h - 36, 200, 36, TRUE);
    MoveWindow(AppState.hwndGame, 0, 30, w - 199, h - 30, TRUE);
}

// WM_SIZE: the layout of the current state; negative sizes (a minimised window) are passed on.
static void OnSize(LPARAM lParam)
{
    int w = LOWORD(lParam);
    int h = HIWORD(lParam);

    if (AppState.nGameState == GS_CHAT)
        LayOutChat(w, h);
    else
        LayOutGame(w, h);
    AppState.nClientWidth = (short)w;
    AppState.nClientHeight = (short)h;
}

// Takes the typed line, adds CR LF, hands it on and empties the input line.
static void SendInputLine(void)
{
    char szLine[INPUT_LINE_MAX + 3];

    SelectEditRange(AppState.hwndInput, 0, -1);
    szLine[0] = '\0';
    GetWindowTextA(AppState.hwndInput, szLine, INPUT_LINE_MAX + 1);
    szLine[INPUT_LINE_MAX] = '\0';
    strcat(szLine, "\r\n");
    SendToServer(szLine);
    SendMessageA(AppState.hwndInput, EM_REPLACESEL, FALSE, (LPARAM)"");
}

// After a layout change the pane shows its last line again.
static void ScrollOutputToEnd(void)
{
    SelectEditRange(AppState.hwndOutput, OUTPUT_END_POS, OUTPUT_END_POS);
#ifdef KAVOT16
    // No caret-scrolling message here: scroll by counting lines instead.
    {
        long nLines = (long)SendMessageA(AppState.hwndOutput, EM_GETLINECOUNT, 0, 0);
        long nFirst = (long)SendMessageA(AppState.hwndOutput, EM_GETFIRSTVISIBLELINE, 0, 0);
        long nScroll = nLines - (nFirst + AppState.nOutputLines - 1);
        SendMessageA(AppState.hwndOutput, EM_LINESCROLL, 0, MAKELPARAM(nScroll, 0));
    }
#else
    SendMessageA(AppState.hwndOutput, EM_SCROLLCARET, 0, 0);
#endif
}

// Board shown (empty) from the chat layout; hidden from any other state.
static void ToggleGame(HWND hwnd)
{
    if (AppState.nGameState == GS_CHAT) {
        AppState.nGameState = GS_IDLE;
        SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
        ShowWindow(AppState.hwndGame, SW_SHOW);
    } else {
        AppState.nGameState = GS_CHAT;
        ShowWindow(AppState.hwndGame, SW_HIDE);
    }
    SendMessageA(hwnd, WM_SIZE, 0, MAKELPARAM(AppState.nClientWidth, AppState.nClientHeight));
    ScrollOutputToEnd();
}

// The channel list dialog is gone once this returns; a second close finds nothing to do.
static void CloseListDialog(void)
{
    if (AppState.hwndListDlg == 0)
        return;
    DestroyWindow(AppState.hwndListDlg);
    AppState.hwndListDlg = 0;
#ifdef KAVOT16
    if (AppState.lpfnListDlgProc != NULL) {
        FreeProcInstance(AppState.lpfnListDlgProc);
        AppState.lpfnListDlgProc = NULL;
    }
#endif
}

// A modal dialog from a template, owned by the main window.
static void RunModalDialog(HWND hwnd, LPCSTR lpszTemplate, DLGPROC lpfnDlgProc)
{
#ifdef KAVOT16
    DLGPROC lpfnInstance = MakeProcInstance(lpfnDlgProc, AppState.hInstance);
    DialogBoxParamA(AppState.hInstance, lpszTemplate, hwnd, lpfnInstance, 0);
    FreeProcInstance(lpfnInstance);
#else
    DialogBoxParamA(AppState.hInstance, lpszTemplate, hwnd, lpfnDlgProc, 0);
#endif
}

// Setup only while not connected.
static void OnSetup(HWND hwnd)
{
    if (AppState.bConnected != 0)
        MyMsgBox(hwnd, "", "But wait...", IDS_WAITSETUP);
    else
        RunModalDialog(hwnd, "Setup", SetupDlgProc);
}

// Connect, or ask before disconnecting; the input line has the focus afterwards either way.
static void OnConnect(HWND hwnd)
{
    if (AppState.bConnected != 0) {
        if (MyMsgBox(hwnd, AppState.szIRCServer, "But wait...", IDS_DISCONNECT) == IDYES)
            DisconnectFromServer();
    } else {
        ConnectToServer();
    }
    SetFocus(AppState.hwndInput);
}

// The server's channel list, or a notice that there is no connection.
static void OnList(HWND hwnd)
{
    if (AppState.bConnected != 0)
        SendToServer("/LIST\r\n");
    else
        MyMsgBox(hwnd, "", "But wait...", IDS_NOTCONNECTED);
}

// Is this WM_COMMAND the user's selection in the nick list?
static BOOL IsNickListSelection(WPARAM wParam, LPARAM lParam)
{
#ifdef KAVOT16
    return wParam == IDC_NICKLIST && HIWORD(lParam) == LBN_SELCHANGE;
#else
    (void)lParam;
    return wParam == MAKEWPARAM(IDC_NICKLIST, LBN_SELCHANGE);
#endif
}

// The menu, the buttons and the private commands.
static void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (IsNickListSelection(wParam, lParam)) {
        SelectPartner();
        return;
    }
    switch (wParam) {
    case IDC_SENDLINE:
        SendInputLine();
        break;
    case IDC_LISTCLOSED:
        CloseListDialog();
        break;
    case IDC_TOGGLEGAME:
        ToggleGame(hwnd);
        break;
    case IDM_EXIT:
        PostQuitMessage(0);
        break;
    case IDM_ABOUT:
        RunModalDialog(hwnd, "About", AboutDlgProc);
        break;
    case IDM_HELP:
        WinHelpA(hwnd, "kavot.hlp", HELP_FORCEFILE, 0);
        break;
    case IDM_SETUP:
        OnSetup(hwnd);
        break;
    case IDM_CONNECT:
        OnConnect(hwnd);
        break;
    case IDM_LIST:
        OnList(hwnd);
        break;
    default:
        break;
    }
}

// The window procedure of "KAVOT Window".
LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    PAINTSTRUCT ps;

    switch (message) {
    case WM_CREATE:
        SizeAndCentre(hwnd);
        CreateChildren(hwnd);
        return 0;
    case WM_SIZE:
        OnSize(lParam);
        return 0;
    case WM_GETMINMAXINFO:
        ((MINMAXINFO*)lParam)->ptMinTrackSize.x = 485;
        ((MINMAXINFO*)lParam)->ptMinTrackSize.y = 354;
        return 0;
    case WM_PAINT:
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_SETFOCUS:
        SetFocus(AppState.hwndInput);
        return 0;
    case WM_COMMAND:
        OnCommand(hwnd, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F1) {
            OnCommand(hwnd, IDM_HELP, 0);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// In front of the input line: Enter (or Ctrl+Enter) sends the line instead of breaking it.
LRESULT CALLBACK InputEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && (wParam == 13 || wParam == 10)) {
        PostMessageA(AppState.hwndMain, WM_COMMAND, IDC_SENDLINE, 0);
        return 0;
    }
    return CallWindowProcA(AppState.pfnOldInputProc, hwnd, message, wParam, lParam);
}
