// The program's own message boxes, the centring rule of its dialogs, and the About and Welcome
// dialogs.
#include <cstdio>

#include "app/appstate.h"
#include "app/frame.h"
#include "resource_ids.h"

#define MSGBOX_TEXT_SIZE 256
#define MSGBOX_LOAD_LIMIT 255

// What the open box shows: only one box is open at a time, so one set will do.
static char szMsgBoxName[MSGBOX_TEXT_SIZE];
static char szMsgBoxCaption[MSGBOX_TEXT_SIZE];
static UINT uMsgBoxStringId;

// Centred in the full-screen client area, menu height included; signed 16-bit arithmetic.
void CentreDialog(HWND hDlg)
{
    RECT rc;
    short nWidth, nHeight, x, y;

    GetWindowRect(hDlg, &rc);
    nWidth = (short)(rc.right - rc.left);
    nHeight = (short)(rc.bottom - rc.top);
    x = (short)((short)(GetSystemMetrics(SM_CXFULLSCREEN) - nWidth) / 2);
    y = (short)((short)(GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYFULLSCREEN) - nHeight) / 2);
    MoveWindow(hDlg, x, y, nWidth, nHeight, FALSE);
}

// Shows string uStringId, with szName in place of its "%s"; a name gives Yes/No, none gives OK.
int MyMsgBox(HWND hwndOwner, const char* szName, const char* szCaption, UINT uStringId)
{
    LPCSTR lpszTemplate;
    INT_PTR nResult;

    snprintf(szMsgBoxName, sizeof szMsgBoxName, "%s", szName != NULL ? szName : "");
    snprintf(szMsgBoxCaption, sizeof szMsgBoxCaption, "%s", szCaption != NULL ? szCaption : "");
    uMsgBoxStringId = uStringId;
    lpszTemplate = szMsgBoxName[0] != '\0' ? "MyMsgBoxYESNO" : "MyMsgBoxOK";
#ifdef KAVOT16
    {
        DLGPROC lpfnInstance = MakeProcInstance((DLGPROC)MyMsgBoxDlgProc, AppState.hInstance);
        nResult = DialogBoxParamA(AppState.hInstance, lpszTemplate, hwndOwner, lpfnInstance, 0);
        FreeProcInstance(lpfnInstance);
    }
#else
    nResult = DialogBoxParamA(AppState.hInstance, lpszTemplate, hwndOwner, MyMsgBoxDlgProc, 0);
#endif
    return (int)nResult;
}

// Builds the prompt in a 256-byte buffer; a name too long for it is cut, never overflowed.
static void SetPrompt(HWND hDlg)
{
    char szFormat[MSGBOX_TEXT_SIZE];
    char szPrompt[MSGBOX_TEXT_SIZE];

    szFormat[0] = '\0';
    szPrompt[0] = '\0';
    if (szMsgBoxName[0] != '\0') {
        LoadStringA(AppState.hInstance, uMsgBoxStringId, szFormat, MSGBOX_LOAD_LIMIT);
        snprintf(szPrompt, sizeof szPrompt, szFormat, szMsgBoxName);
    } else {
        LoadStringA(AppState.hInstance, uMsgBoxStringId, szPrompt, MSGBOX_LOAD_LIMIT);
    }
    SetDlgItemTextA(hDlg, IDC_MSGTEXT, szPrompt);
}

// The message box: caption and prompt at opening; any of its buttons (or Escape) ends it.
INT_PTR CALLBACK MyMsgBoxDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(hDlg);
        SetWindowTextA(hDlg, szMsgBoxCaption);
        SetPrompt(hDlg);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL || wParam == IDYES || wParam == IDNO) {
            EndDialog(hDlg, (INT_PTR)wParam);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// About and Welcome: centred; OK, Enter, Escape and the close box all end them with 1.
INT_PTR CALLBACK AboutDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(hDlg);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) {
            EndDialog(hDlg, 1);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
