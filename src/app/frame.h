// The application frame: start-up, the polling loop, the main window, the output pane and the
// program's own message boxes and informational dialogs.
#pragma once

#include "platform/win.h"

// Start-up, one pass of the main loop, and shutdown; WinMain is these three in a row. Tests drive
// the program through them. AppStartUp returns FALSE when the program is to end at once (with exit
// code 0); MainLoopPass returns FALSE once it has taken WM_QUIT, which it leaves in *pMsg.
BOOL AppStartUp(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
BOOL MainLoopPass(MSG* pMsg);
int AppShutDown(const MSG* pMsg);

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK InputEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Appends text to the output pane unchanged, trimming the oldest lines first.
void OutputString(const char* text);

// The program's own message box: returns the id of the button that closed it (1, 6, 7, or 2 for
// Escape and the close box). A non-empty name text gives the Yes/No box.
int MyMsgBox(HWND hwndOwner, const char* szName, const char* szCaption, UINT uStringId);
INT_PTR CALLBACK MyMsgBoxDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void CentreDialog(HWND hDlg);
