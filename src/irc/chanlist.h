// The modeless channel list dialog, filled from the server's list replies.
#pragma once

#include "platform/win.h"

void BeginChannelList(void);
void AddChannelListEntry(const char* szLine, short nCursor);
void EndChannelList(void);
INT_PTR CALLBACK ListDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
