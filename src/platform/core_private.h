// Shared by the core files of the platform (the window table, frames, menus, the message queue, focus,
// start-up, controls, dialogs, testing): the helpers those files call each other by.
#pragma once

#include <QAction>
#include <QMenuBar>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/internal.h"
#include "platform/resource.h"

namespace kavot {

// A top-level window's menu bar and its command items.
struct MenuData {
    HWND owner = nullptr;
    QPointer<QMenuBar> bar;
    std::map<UINT, QPointer<QAction>> actions;
};

// Program texts are bytes: shown as UTF-8 when valid, else as Latin-1; typed text comes back UTF-8.
QString BytesToQString(const std::string& bytes);
bool EqualNoCase(const char* a, const char* b);

// Makes the QApplication once.
void InitWindowSystem();
// The application style (style.cpp).
void InstallStyle();
// The caret stops blinking after a while without input (caret.cpp).
void InstallCaretRest();
bool PostedMessagesWaiting();
size_t WindowRecordsHeld();

// The window table (window_table.cpp). Every window made and still alive, in creation order.
const std::map<uintptr_t, std::unique_ptr<Window>>& LiveWindows();
WindowClass* DialogClass();
WindowClass* FindClass(const char* name);
Window* NewWindow(WindowClass* cls);
void RememberWidget(QWidget* widget, Window* w);
// Destroys the windows it owns, sends WM_DESTROY, destroys its children, and drops its widgets; the
// record is freed later (FreeDestroyedRecords).
void DestroyTree(Window* w);
// Frees destroyed windows' records once Qt has deleted their widgets and no window procedure runs.
void FreeDestroyedRecords();

// Frames and host widgets (frame.cpp).
bool IsTopLevel(const Window* w);
bool MakeWidgets(Window* w, Window* parent);
QWidget* MakeFrame(Window* w);
void LayoutFrame(Window* w, QSize inner);
void ApplyMinMax(Window* w);
QSize ClientSize(Window* w);
void SyncClientSize(Window* w);

// Focus (focus.cpp): the logical focus, moved with WM_KILLFOCUS and WM_SETFOCUS.
HWND CurrentFocus();
void ChangeLogicalFocus(HWND h);
void FocusGone(HWND h);  // a destroyed window had the focus: nobody has it now
void FrameActivated(Window* frame);

// Menus (menu.cpp).
void BuildMenu(Window* w, const char* name);
void DropMenu(Window* w);

// Dialog key handling (Escape, Enter) for a dialog frame; true when the key was used.
bool DialogKeyPress(Window* dlg, int qtKey);

// The built-in BUTTON and STATIC classes.
QWidget* CreateButtonWidget(Window* w, QWidget* parentWidget);
LRESULT ButtonClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateStaticWidget(Window* w, QWidget* parentWidget);
LRESULT StaticClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsPushButton(Window* w);

// Observers of modal dialogs: started is called once the dialog is shown, before its loop waits for
// input; ended after the loop, with the result DialogBoxParamA returns. Empty functions: none.
void ObserveModalDialogs(std::function<void(HWND dlg)> started, std::function<void(HWND dlg, INT_PTR)> ended);
// What Escape does in a dialog: IDCANCEL through its Cancel button when it has one.
void CancelDialog(HWND dlg);

// The instance handle WinMain receives.
HINSTANCE ProgramInstance();
// From now on GetSystemMetrics(index) returns value (-1: the screen's own value again).
void OverrideSystemMetric(int index, int value);
// Moves GetTickCount on by ms from now on.
void AdvanceTickCount(DWORD ms);
// Counts kept by the system services: MessageBeep calls, and MakeProcInstance's not yet freed.
int BeepsSoFar();
void ResetBeeps();
int LiveProcInstances();
// The help window is open.
bool HelpWindowShown();

// Menus.
QAction* MenuAction(HWND topLevel, UINT id);

// Resources by name.
const DLGTEMPLATEDEF* FindDialogTemplate(LPCSTR name);

// The longest an idle PeekMessageA waits for an event. Input and socket data end the wait at once,
// so this bound is only a safety net; each wake-up costs about 0.1 ms, so it is kept long.
constexpr int kIdleWaitMs = 1000;

}  // namespace kavot
