// The modeless channel list dialog: filled from the server's list replies (321, 322, 323), and
// a way to join a channel with one action. The main window destroys it on IDC_LISTCLOSED.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/chanlist.h"
#include "irc/format.h"
#include "irc/irc.h"
#include "irc/scan.h"
#include "resource_ids.h"

#define LIST_ENTRY_MAX 255

static const char szLoadingTitle[] = "Loading Channel List...";
static const char szCompleteTitle[] = "Channel List";

// Empties the dialog's list box, one entry at a time from the top.
static void EmptyChannelList(HWND hwndList)
{
    LRESULT nCount = SendMessageA(hwndList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < nCount; i++)
        SendMessageA(hwndList, LB_DELETESTRING, 0, 0);
}

// Reply 321: creates the dialog, or empties the open one for the new list.
void BeginChannelList(void)
{
    if (AppState.hwndListDlg == 0) {
#ifdef KAVOT16
        AppState.lpfnListDlgProc = MakeProcInstance((DLGPROC)ListDlgProc, AppState.hInstance);
#else
        AppState.lpfnListDlgProc = ListDlgProc;
#endif
        AppState.hwndListDlg =
            CreateDialogParamA(AppState.hInstance, "List", AppState.hwndMain, AppState.lpfnListDlgProc, 0);
#ifdef KAVOT16
        // No dialog means no IDC_LISTCLOSED to free the instance later: free it now.
        if (AppState.hwndListDlg == 0) {
            FreeProcInstance(AppState.lpfnListDlgProc);
            AppState.lpfnListDlgProc = 0;
        }
#endif
        return;
    }
    EmptyChannelList(GetDlgItem(AppState.hwndListDlg, IDC_CHANNELLIST));
    SetWindowTextA(AppState.hwndListDlg, szLoadingTitle);
}

// Reply 322: adds the text from the channel name on; the cursor stands on the user's nickname.
void AddChannelListEntry(const char* szLine, short nCursor)
{
    char szEntry[LIST_ENTRY_MAX + 1];
    char szTopic[LIST_ENTRY_MAX + 1];
    if (AppState.hwndListDlg == 0)
        return;
    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    if (szLine[nCursor] == ':')
        nCursor++;
    short nStart = nCursor;
    SkipToCR(szLine, &nCursor);
    int nLen = nCursor - nStart;
    if (nLen > LIST_ENTRY_MAX)
        nLen = LIST_ENTRY_MAX;
    std::memcpy(szEntry, szLine + nStart, (size_t)nLen);
    szEntry[nLen] = 0;
    // The topic after the channel name loses its formatting codes; the name is kept as it is.
    short nTopic = 0;
    SkipToSpace(szEntry, &nTopic);
    RemoveFormatting(szTopic, sizeof(szTopic), szEntry + nTopic);
    std::snprintf(szEntry + nTopic, sizeof(szEntry) - (size_t)nTopic, "%s", szTopic);
    SendMessageA(GetDlgItem(AppState.hwndListDlg, IDC_CHANNELLIST), LB_ADDSTRING, 0, (LPARAM)szEntry);
}

// Reply 323: the list is complete.
void EndChannelList(void)
{
    if (AppState.hwndListDlg != 0)
        SetWindowTextA(AppState.hwndListDlg, szCompleteTitle);
}

// Joins the channel of the selected entry, if any. A channel name too long for the command is
// not sent cut, since that would join a different channel.
static void JoinSelectedChannel(HWND hDlg)
{
    char szEntry[LIST_ENTRY_MAX + 1];
    char szCommand[LIST_ENTRY_MAX + 1];
    HWND hwndList = GetDlgItem(hDlg, IDC_CHANNELLIST);
    LRESULT nSel = SendMessageA(hwndList, LB_GETCURSEL, 0, 0);
    if (nSel == LB_ERR)
        return;
    LRESULT nLen = SendMessageA(hwndList, LB_GETTEXTLEN, (WPARAM)nSel, 0);
    if (nLen == LB_ERR || nLen > LIST_ENTRY_MAX)
        return;
    if (SendMessageA(hwndList, LB_GETTEXT, (WPARAM)nSel, (LPARAM)szEntry) == LB_ERR)
        return;
    szEntry[nLen] = 0;
    short nEnd = 0;
    SkipToSpace(szEntry, &nEnd);
    int nNeeded = std::snprintf(szCommand, sizeof(szCommand), "/JOIN %.*s\r\n", (int)nEnd, szEntry);
    if (nNeeded < 0 || nNeeded > LIST_ENTRY_MAX)
        return;
    SendToServer(szCommand);
}

// Whether a WM_COMMAND is a double click on an entry; the builds pack the notification differently.
static int IsEntryDoubleClick(WPARAM wParam, LPARAM lParam)
{
#ifdef KAVOT16
    return wParam == IDC_CHANNELLIST && HIWORD(lParam) == LBN_DBLCLK;
#else
    (void)lParam;
    return wParam == MAKEWPARAM(IDC_CHANNELLIST, LBN_DBLCLK);
#endif
}

// The channel list dialog's procedure; closing always goes through the main window.
INT_PTR CALLBACK ListDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        CentreDialog(hDlg);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || IsEntryDoubleClick(wParam, lParam)) {
            JoinSelectedChannel(hDlg);
            PostMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            PostMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
