// The settings file KAVOT.ini and the Setup dialog that edits it.
#pragma once

#include <cstddef>

#include "platform/win.h"

#define SETTINGS_READ_MAX 255
#define NICKNAME_MAX_SETUP 9

void ReadSettings(void);
void WriteSettings(void);
// Cuts a text to at most nMax bytes, never inside a UTF-8 character.
void CutText(char* szText, size_t nMax);
INT_PTR CALLBACK SetupDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Tells the user, in the output pane, what reading the settings could not do (no secret store);
// called once the main window exists, since the settings are read before it does.
void ShowSettingsNotices(void);
