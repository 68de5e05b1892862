// The platform's testing header: what a test needs to act as the user and to look at what the user
// would see. Only tests include it. Everything runs on the test's (the program's) one thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win.h"

namespace kavot_test {

// Start the window system for a test process (offscreen unless QT_QPA_PLATFORM says otherwise).
// Safe to call more than once. The platform's main() does this for the real programs.
void InitPlatform();

// Finding windows. className and text may be null to match anything; id -1 matches any id.
// Searches the whole window tree (top-level windows and their descendants), in creation order.
HWND FindWindowBy(const char* className, int id, const char* text);
HWND FindChild(HWND parent, const char* className, int id);
std::vector<HWND> TopLevelWindows();  // visible or not, dialogs included
std::string ClassOf(HWND hwnd);
std::string TextOf(HWND hwnd);  // the window's text (GetWindowTextA), whole, however long
RECT ClientRectInParent(HWND hwnd);  // where a child sits in its parent's client area
BOOL HasFocus(HWND hwnd);

// Acting as the user, through the Qt widgets, so that the same paths run as for a real user.
void Click(HWND button);                     // a push button or check box
void ChooseMenu(HWND topLevel, UINT id);     // a menu item of the window's menu
void TypeText(HWND edit, const std::string& utf8);  // character by character, as key presses
void PasteText(HWND edit, const std::string& utf8); // through the clipboard and Ctrl+V
enum Key { KEY_RETURN, KEY_ESCAPE, KEY_TAB, KEY_BACKSPACE, KEY_UP, KEY_DOWN, KEY_CTRL_RETURN, KEY_CTRL_A,
           KEY_CTRL_C };
void PressKey(HWND hwnd, Key key);           // a key press (and release) on the window's widget
void SelectEntry(HWND listBox, int index);   // a user's click on an entry (notifies, also if selected)
void DoubleClickEntry(HWND listBox, int index);
void ClickAt(HWND hwnd, int x, int y);       // a left click at a client position
void TurnWheel(HWND hwnd, int notches);      // the mouse wheel over a scrolled control; > 0 scrolls back
void CloseWindowBox(HWND topLevel);          // the close box of a top-level window or dialog
void ResizeClient(HWND topLevel, int width, int height);  // as the user dragging the frame
void Minimise(HWND topLevel);
void Restore(HWND topLevel);

// Dialogs opened modally (DialogBoxParamA) run the handlers queued here, one per dialog, in order,
// right after WM_INITDIALOG and before the nested loop waits for input. A handler acts on the dialog
// (set texts, click) and should end it, e.g. with Click(GetDlgItem(dlg, IDOK)). A modal dialog that
// opens with no handler queued is recorded and ended with IDCANCEL, so a test never hangs.
struct DialogSeen {
    std::string caption;
    std::string templateName;
    std::vector<std::string> texts;  // the texts of its STATIC controls, in template order
    std::vector<int> buttonIds;      // the ids of its push buttons
    INT_PTR result = 0;
    bool unexpected = false;         // opened with no handler queued
};
void OnNextDialog(std::function<void(HWND dlg)> handler);
void AnswerNextDialog(int buttonId);  // queue a handler that clicks the button with this id
int PendingDialogHandlers();
const std::vector<DialogSeen>& DialogsSeen();  // every modal dialog shown since start or clear
void ClearDialogsSeen();

// Looking.
std::string PaneText(HWND edit);                        // the bytes the program put in (EM_ model)
int ListCount(HWND listBox);
std::string ListEntry(HWND listBox, int index);
std::vector<std::string> ListEntries(HWND listBox);
int ListSelection(HWND listBox);
std::string ClipboardText();                            // what a paste would insert, as UTF-8
int BeepCount();
void ResetBeepCount();
COLORREF PixelAt(HWND hwnd, int x, int y);              // from the window's image (registered classes)
void RepaintNow(HWND hwnd);                            // invalidate all and deliver WM_PAINT at once
BOOL MenuItemChecked(HWND topLevel, UINT id);
BOOL HelpShown();                                      // the help window is open

// The instance handle the platform gives the program (what WinMain receives).
HINSTANCE ProgramInstance();
// Makes GetSystemMetrics(index) return value from now on (value -1 restores the real one).
void OverrideSystemMetric(int index, int value);
// Moves GetTickCount on by ms, as if that much time had passed.
void AdvanceTickCount(DWORD ms);
// Procedure instances made with MakeProcInstance and not yet freed.
int LiveProcInstances();
// Window records the platform still holds: live windows and destroyed ones not yet freed.
int WindowRecordsHeld();
// The application's cursor flash time: 0 while the caret does not blink (it rests after the desktop's
// blink time-out without a key press or click).
int CursorFlashTime();

// Let Qt deliver pending events and dispatch posted messages for up to ms milliseconds (the
// program's own loop is not run: tests that need it pump it themselves).
void ProcessEvents(int ms);
// Dispatches the posted messages and delivers the Qt events that are pending now, without waiting.
void ProcessPending();
// Processes events and posted messages until cond() holds or timeoutMs passes; returns cond().
bool ProcessEventsUntil(const std::function<bool()>& cond, int timeoutMs = 5000);

}  // namespace kavot_test
