// The 16-bit build's packing of control notifications: the control id alone in wParam, the
// control's handle (low 16 bits) and the notification code in lParam; menus as in the 32-bit build.
#include <gtest/gtest.h>

#include <vector>

#include "app/appstate.h"
#include "platform/testing.h"
#include "platform/win.h"

namespace {

// Clicks a button, picks a menu command and presses dialog keys, then checks the raw message
// parameters that arrive. The window procedure and the dialog procedure both append to one shared
// record, so each test empties it right before the action it measures and expects exactly one
// entry after it. Each test makes its own parent window and destroys it at the end.
struct Command { WPARAM wParam; LPARAM lParam; };
std::vector<Command> g_commands;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        g_commands.push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Ending the dialog with the whole wParam makes it the dialog's result too, so a notification code
// in the high half would show in both the result and the record.
INT_PTR CALLBACK EndWithCommandDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND) {
        g_commands.push_back({wParam, lParam});
        EndDialog(hDlg, wParam);
        return TRUE;
    }
    return FALSE;
}

// The window class is registered once per process and the flag holds the outcome, so a failed
// registration is tried again on the next call.
HWND MakeParent() {
    static bool registered = false;
    kavot_test::InitPlatform();
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "Core16 Window";
        wc.lpszMenuName = "Main";
        registered = RegisterClassA(&wc) != 0;
    }
    HWND h = CreateWindowExA(0, "Core16 Window", "P", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                             nullptr, kavot_test::ProgramInstance(), nullptr);
    ShowWindow(h, SW_SHOWNORMAL);
    return h;
}

TEST(Packing16, ButtonClickCarriesHandleAndCodeInLParam) {
    HWND h = MakeParent();
    // For a child window the menu argument is the control's id, here 0x1234, which must come back
    // as the whole of wParam.
    HWND b = CreateWindowExA(0, "BUTTON", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 60, 20, h,
                             reinterpret_cast<HMENU>(intptr_t(0x1234)), nullptr, nullptr);
    g_commands.clear();
    kavot_test::Click(b);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].wParam, WPARAM(0x1234));
    EXPECT_EQ(LOWORD(g_commands[0].lParam), WORD(reinterpret_cast<uintptr_t>(b) & 0xffff));
    EXPECT_EQ(HIWORD(g_commands[0].lParam), BN_CLICKED);
    // Menu commands are the same in both builds: the id, and no control.
    g_commands.clear();
    kavot_test::ChooseMenu(h, IDM_ABOUT);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].wParam, WPARAM(IDM_ABOUT));
    EXPECT_EQ(g_commands[0].lParam, 0);
    DestroyWindow(h);
}

TEST(Packing16, DialogKeysReachTheDialogProcedureAsPlainIds) {
    HWND h = MakeParent();
    struct Case { kavot_test::Key key; WPARAM id; };
    for (Case c : {Case{kavot_test::KEY_RETURN, IDOK}, Case{kavot_test::KEY_ESCAPE, IDCANCEL}}) {
        g_commands.clear();
        // The key press is set up beforehand because the modal call below returns only once the
        // dialog has ended.
        kavot_test::OnNextDialog([&](HWND dlg) { kavot_test::PressKey(dlg, c.key); });
        EXPECT_EQ(DialogBoxParamA(kavot_test::ProgramInstance(), "MyMsgBoxOK", h, EndWithCommandDlgProc, 0),
                  INT_PTR(c.id));
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(g_commands[0].wParam, c.id) << "the id alone, no code in the high half";
    }
    DestroyWindow(h);
}

}  // namespace
