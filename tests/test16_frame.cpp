// The application frame of the 16-bit build: its version line, procedure instances that are all
// freed again, the nick list's notification in lParam, and the toggle's scroll by counting lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/chanlist.h"
#include "pane_lines.h"
#include "program.h"
#include "resource_ids.h"

using namespace kavot_test;

namespace {

class Frame16Environment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(StartProgram()); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Frame16Environment);

std::function<void(HWND)> ClickButton(int id) {
    return [id](HWND dlg) { Click(GetDlgItem(dlg, id)); };
}

// Runs a command as the menu does and waits until one more dialog was seen.
const DialogSeen& ChooseAndAnswer(UINT id, std::function<void(HWND)> answer) {
    size_t before = DialogsSeen().size();
    OnNextDialog(std::move(answer));
    ChooseMenu(AppState.hwndMain, id);
    PumpUntil([before] { return DialogsSeen().size() > before; }, 5000);
    EXPECT_EQ(DialogsSeen().size(), before + 1);
    return DialogsSeen().back();
}

// After start-up only the input line's procedure instance lives; the Welcome dialog's was freed.
TEST(Frame16, OnlyTheInputLineKeepsAProcInstance) {
    ASSERT_GE(DialogsSeen().size(), 1u);
    EXPECT_EQ(DialogsSeen().front().caption, "Welcome");
    EXPECT_EQ(LiveProcInstances(), 1);
}

// About names the 16-bit build; About, Setup and the message box free their instances again.
TEST(Frame16, DialogsFreeTheirProcInstances) {
    const DialogSeen& about = ChooseAndAnswer(IDM_ABOUT, ClickButton(IDOK));
    ASSERT_EQ(about.texts.size(), 2u);
    EXPECT_EQ(about.texts[0].rfind("KAVOT16 Version 1.31\n", 0), 0u) << about.texts[0];
    EXPECT_EQ(LiveProcInstances(), 1);

    const DialogSeen& setup = ChooseAndAnswer(IDM_SETUP, ClickButton(IDCANCEL));
    EXPECT_EQ(setup.caption, "Setup");
    EXPECT_EQ(LiveProcInstances(), 1);

    const DialogSeen& list = ChooseAndAnswer(IDM_LIST, ClickButton(IDOK));
    EXPECT_EQ(list.texts, std::vector<std::string>{"You are not currently connected."});
    EXPECT_EQ(LiveProcInstances(), 1);

    OnNextDialog(ClickButton(IDNO));
    EXPECT_EQ(MyMsgBox(AppState.hwndMain, "carol", "Hey...", IDS_PLAYGAME), IDNO);
    EXPECT_EQ(DialogsSeen().back().texts,
              std::vector<std::string>{"Would you like to play a game with carol?"});
    EXPECT_EQ(LiveProcInstances(), 1);
}

// The channel list dialog's instance is freed when the main window destroys the dialog, once.
TEST(Frame16, ListClosedFreesTheListProcInstance) {
    BeginChannelList();
    ASSERT_NE(AppState.hwndListDlg, nullptr);
    EXPECT_EQ(LiveProcInstances(), 2);
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
    EXPECT_EQ(AppState.hwndListDlg, nullptr);
    EXPECT_EQ(LiveProcInstances(), 1);
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
    EXPECT_EQ(LiveProcInstances(), 1);
}

// The notification travels in lParam's high half here; wParam holds the list's id alone.
TEST(Frame16, NickListSelectionInLParam) {
    SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM) "dave");
    SelectEntry(AppState.hwndNickList, 0);
    PumpUntil([] { return std::string(AppState.szPartner) == "dave"; });
    EXPECT_STREQ(AppState.szPartner, "dave");
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_NICKLIST, MAKELPARAM(0, LBN_DBLCLK));
    EXPECT_STREQ(AppState.szPartner, "dave");
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_NICKLIST, MAKELPARAM(0, LBN_SELCHANGE));
    EXPECT_STREQ(AppState.szPartner, "");
    SendMessageA(AppState.hwndNickList, LB_DELETESTRING, 0, 0);
}

// After a toggle the pane is scrolled by counting lines so that its last line shows.
TEST(Frame16, ToggleScrollsTheLastLineIntoView) {
    ClearPane();
    char sz[32];
    for (int i = 0; i < 150; i++) {
        snprintf(sz, sizeof sz, "line %d\r\n", i);
        OutputString(sz);
    }
    EXPECT_GT(AppState.nOutputLines, 0);
    SendMessageA(AppState.hwndOutput, EM_LINESCROLL, 0, MAKELPARAM(-1000, 0));
    ASSERT_EQ(SendMessageA(AppState.hwndOutput, EM_GETFIRSTVISIBLELINE, 0, 0), 0);

    for (int pass = 0; pass < 2; pass++) {
        SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
        long lines = (long)SendMessageA(AppState.hwndOutput, EM_GETLINECOUNT, 0, 0);
        long first = (long)SendMessageA(AppState.hwndOutput, EM_GETFIRSTVISIBLELINE, 0, 0);
        EXPECT_GT(first, 0) << pass;
        if (pass == 1) {
            EXPECT_GE(first + AppState.nOutputLines, lines - 1);
        }
    }
    EXPECT_EQ(AppState.nGameState, GS_CHAT);
    ClearPane();
}

// The program's trim in a pane wide enough that line 100 starts at byte 32767 or later: its positions
// travel in 16-bit halves of lParam and still remove exactly the lines before line 100.
TEST(Frame16, TrimAtOrPast32767KeepsTheTail) {
    RECT rc{};
    GetClientRect(AppState.hwndMain, &rc);
    for (long at : {32767L, 32768L, 40000L}) {
        SCOPED_TRACE(at);
        ClearPane();
        MoveWindow(AppState.hwndOutput, 0, 0, 9000, 300, TRUE);
        std::string all;
        for (const std::string& line : LinesPuttingLine100At(at)) {
            OutputString(line.c_str());
            all += line;
        }
        ASSERT_EQ(PaneText(AppState.hwndOutput), all);
        ASSERT_EQ((long)SendMessageA(AppState.hwndOutput, EM_LINEINDEX, 100, 0), at);
        OutputString("new\r\n");
        EXPECT_EQ(PaneText(AppState.hwndOutput), all.substr((size_t)at) + "new\r\n");
    }
    ClearPane();
    SendMessageA(AppState.hwndMain, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
}

// Minimising and restoring the 16-bit window lays it out again without harm.
TEST(Frame16, MinimiseAndRestore) {
    short nLines = AppState.nOutputLines;
    SendMessageA(AppState.hwndMain, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    RECT rc{};
    GetClientRect(AppState.hwndMain, &rc);
    SendMessageA(AppState.hwndMain, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
    EXPECT_EQ(AppState.nOutputLines, nLines);
}

// Shutdown after the loop saw WM_QUIT returns 0 and leaves no procedure instance but the input's.
TEST(Shutdown16, ExitEndsWithZero) {
    ChooseMenu(AppState.hwndMain, IDM_EXIT);
    EXPECT_TRUE(PumpUntil([] { return QuitSeen(); }, 5000));
    EXPECT_EQ(ShutDownProgram(), 0);
    EXPECT_EQ(LiveProcInstances(), 1);
}

}  // namespace
