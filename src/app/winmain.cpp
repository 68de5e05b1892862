// Start-up, the polling main loop and shutdown.
#include "app/appstate.h"
#include "app/frame.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
#include "settings/settings.h"

// Registers one of the program's window classes; both share everything but the name, procedure
// and menu.
static void RegisterOneClass(LPCSTR lpszClassName, WNDPROC lpfnWndProc, LPCSTR lpszMenuName)
{
    WNDCLASSA wc;

    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = lpfnWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = AppState.hInstance;
    wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(UINT_PTR)(COLOR_WINDOW + 1);
    wc.lpszMenuName = lpszMenuName;
    wc.lpszClassName = lpszClassName;
    RegisterClassA(&wc);
}

// The main window's class and the board's class, registered once per process.
static void RegisterClasses(void)
{
    if (AppState.bClassesRegistered != 0)
        return;
    RegisterOneClass("KAVOT Window", MainWndProc, "Main");
    RegisterOneClass("KAVOT Game Window", GoMokuWndProc, NULL);
    AppState.bClassesRegistered = 1;
}

// Everything before the loop; FALSE means the program ends at once with exit code 0.
BOOL AppStartUp(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    HWND hwnd;

    (void)lpCmdLine;
    if (hPrevInstance != 0)
        return FALSE;
    AppState.hInstance = hInstance;
    ReadSettings();
    if (LOWORD(InitNetwork()) != 0)
        return FALSE;
    RegisterClasses();
    hwnd = CreateWindowExA(0, "KAVOT Window", "KAVOT", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, NULL, NULL,
                           hInstance, NULL);
    if (hwnd == NULL)
        return FALSE;
    AppState.hwndMain = hwnd;
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);
    // The settings were read before the pane existed; what they could not do is told now.
    ShowSettingsNotices();
    return TRUE;
}

// The Welcome dialog, owned by the main window.
static void ShowWelcome(void)
{
#ifdef KAVOT16
    DLGPROC lpfnAbout = MakeProcInstance((DLGPROC)AboutDlgProc, AppState.hInstance);
    DialogBoxParamA(AppState.hInstance, "Startup", AppState.hwndMain, lpfnAbout, 0);
    FreeProcInstance(lpfnAbout);
#else
    DialogBoxParamA(AppState.hInstance, "Startup", AppState.hwndMain, AboutDlgProc, 0);
#endif
}

// One pass of the loop: never waits; FALSE once WM_QUIT has been taken (left in *pMsg).
BOOL MainLoopPass(MSG* pMsg)
{
    if (AppState.bShowWelcome != 0) {
        ShowWelcome();
        AppState.bShowWelcome = 0;
    }
    if (AppState.bConnected != 0) {
        if (LOWORD(ReceiveFromServer()) != 0)
            DisconnectFromServer();
    }
    if (!PeekMessageA(pMsg, NULL, 0, 0, PM_REMOVE))
        return TRUE;
    if (pMsg->message == WM_QUIT)
        return FALSE;
    if (AppState.hwndListDlg != 0 && IsDialogMessageA(AppState.hwndListDlg, pMsg))
        return TRUE;
    TranslateMessage(pMsg);
    DispatchMessageA(pMsg);
    return TRUE;
}

// Releases the help file and the network; the exit code is WM_QUIT's wParam.
int AppShutDown(const MSG* pMsg)
{
    WinHelpA(AppState.hwndMain, "kavot.hlp", HELP_QUIT, 0);
    CleanupNetwork();
    return (int)pMsg->wParam;
}

// The program's entry point: start-up, the loop, shutdown.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    MSG msg;

    if (!AppStartUp(hInstance, hPrevInstance, lpCmdLine, nCmdShow))
        return 0;
    while (MainLoopPass(&msg)) {
    }
    return AppShutDown(&msg);
}
