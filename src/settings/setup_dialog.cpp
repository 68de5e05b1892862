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

// Cuts a text to at most nMax bytes without splitting a UTF-8 character: a cut that would fall
// inside one goes before it. Bytes that do not form UTF-8 are cut where they stand.
void CutText(char* szText, size_t nMax)
{
    if (std::strlen(szText) <= nMax)
        return;
    size_t nCut = nMax;
    for (size_t nBack = 0; nBack < 4 && nBack <= nCut; nBack++) {
        unsigned char c = (unsigned char)szText[nCut - nBack];
        if ((c & 0xC0) != 0x80) {
            if (c >= 0xC0)
                nCut -= nBack;
            break;
        }
    }
    szText[nCut] = 0;
}

// A nickname can't hold blanks, and the dialog keeps it within the length servers commonly allow.
static void NormaliseNickname(char* szNick)
{
    for (char* p = szNick; *p != 0; p++)
        if (*p == ' ')
            *p = '_';
    CutText(szNick, NICKNAME_MAX_SETUP);
}

// Copies one edit into a settings field: at most 254 bytes, ending on a whole character.
static void TakeField(HWND hDlg, int nId, char* szField)
{
    char szText[TEXT_FIELD_SIZE * 2];
    GetDlgItemTextA(hDlg, nId, szText, sizeof(szText));
    CutText(szText, TEXT_FIELD_SIZE - 2);
    std::memcpy(szField, szText, std::strlen(szText) + 1);
}

// Copies the controls back into AppState.
static void TakeSetupControls(HWND hDlg)
{
    TakeField(hDlg, IDC_NICKNAME, AppState.szNickname);
    NormaliseNickname(AppState.szNickname);
    TakeField(hDlg, IDC_REALNAME, AppState.szRealname);
    TakeField(hDlg, IDC_PASSWORD, AppState.szPassword);
    TakeField(hDlg, IDC_IRCSERVER, AppState.szIRCServer);
    TakeField(hDlg, IDC_IRCPORT, AppState.szIRCPort);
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
