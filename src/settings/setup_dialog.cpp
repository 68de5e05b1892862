// The Setup dialog: edits the six settings and has the settings file rewritten on OK.
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "resource_ids.h"
#include "settings/settings.h"

// Fills the controls from the settings in AppState.
static void FillSetupControls(HWND hDlg)
{
    SetDlgItemTextA(hDlg, IDC_NICKNAME, AppState.szNickname);
    SetDlgItemTextA(hDlg, IDC_REALNAME, AppState.szRealname);
    SetDlgItemTextA(hDlg, IDC_PASSWORD, AppState.szPassword);
    SetDlgItemTextA(hDlg, IDC_IRCSERVER, AppState.szIRCServer);
    SetDlgItemTextA(hDlg, IDC_IRCPORT, AppState.szIRCPort);
    if (AppState.bShowList == 1)
        CheckDlgButton(hDlg, IDC_SHOWLIST, BST_CHECKED);
}

// A nickname can't hold blanks, and the dialog keeps it within the length servers commonly allow.
static void NormaliseNickname(char* szNick)
{
    for (char* p = szNick; *p != 0; p++)
        if (*p == ' ')
            *p = '_';
    if (std::strlen(szNick) > NICKNAME_MAX_SETUP)
        szNick[NICKNAME_MAX_SETUP] = 0;
}

// Copies the controls back into AppState.
static void TakeSetupControls(HWND hDlg)
{
    GetDlgItemTextA(hDlg, IDC_NICKNAME, AppState.szNickname, 255);
    NormaliseNickname(AppState.szNickname);
    GetDlgItemTextA(hDlg, IDC_REALNAME, AppState.szRealname, 255);
    GetDlgItemTextA(hDlg, IDC_PASSWORD, AppState.szPassword, 255);
    GetDlgItemTextA(hDlg, IDC_IRCSERVER, AppState.szIRCServer, 255);
    GetDlgItemTextA(hDlg, IDC_IRCPORT, AppState.szIRCPort, 255);
    AppState.bShowList = IsDlgButtonChecked(hDlg, IDC_SHOWLIST) == BST_CHECKED ? 1 : 0;
}

// The Setup dialog's procedure.
INT_PTR CALLBACK SetupDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(hDlg);
        FillSetupControls(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            TakeSetupControls(hDlg);
            EndDialog(hDlg, 1);
            WriteSettings();
            return TRUE;
        case IDCANCEL:
            EndDialog(hDlg, 1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
