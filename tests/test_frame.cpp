// The application frame of the 32-bit build, running for real: the main window's size and layouts,
// the input line, the output pane's trimming, the message boxes, the centring rule, the About,
// Welcome and Help commands, and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/frame.h"
#include "fake_server.h"
#include "program.h"
#include "resource_ids.h"

using namespace kavot_test;

namespace {

// A screen of 800 x 553 full-screen client area with a 19-pixel menu bar, set before start-up.
class FrameEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        InitPlatform();
        OverrideSystemMetric(SM_CXFULLSCREEN, 800);
        OverrideSystemMetric(SM_CYFULLSCREEN, 553);
        OverrideSystemMetric(SM_CYMENU, 19);
        ASSERT_TRUE(StartProgram());
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

RECT Rect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }

void ExpectRect(HWND hwnd, RECT want, const char* what) {
    RECT got = ClientRectInParent(hwnd);
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
}

RECT Client() {
    RECT rc{};
    GetClientRect(AppState.hwndMain, &rc);
    return rc;
}

void ExpectChatLayout() {
    LONG w = Client().right, h = Client().bottom;
    ExpectRect(AppState.hwndNickList, Rect(w - 100, 0, w, h), "nick list");
    ExpectRect(AppState.hwndOutput, Rect(0, 30, w - 100, h - 35), "output pane");
    ExpectRect(AppState.hwndInput, Rect(0, h - 36, w - 99, h), "input line");
    EXPECT_FALSE(IsWindowVisible(AppState.hwndGame));
}

void ExpectGameLayout() {
    LONG w = Client().right, h = Client().bottom;
    ExpectRect(AppState.hwndNickList, Rect(w - 200, 0, w, 83), "nick list");
    ExpectRect(AppState.hwndOutput, Rect(w - 200, 82, w, h - 35), "output pane");
    ExpectRect(AppState.hwndInput, Rect(w - 200, h - 36, w, h), "input line");
    ExpectRect(AppState.hwndGame, Rect(0, 30, w - 199, h), "board");
    EXPECT_TRUE(IsWindowVisible(AppState.hwndGame));
}

void Toggle() { SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0); }

// Runs a command of the main window as the menu does, and waits until one more dialog was seen.
const DialogSeen& ChooseAndAnswer(UINT id, std::function<void(HWND)> answer) {
    size_t before = DialogsSeen().size();
    OnNextDialog(std::move(answer));
    ChooseMenu(AppState.hwndMain, id);
    PumpUntil([before] { return DialogsSeen().size() > before; }, 5000);
    EXPECT_EQ(DialogsSeen().size(), before + 1);
    EXPECT_EQ(PendingDialogHandlers(), 0);
    return DialogsSeen().back();
}

std::function<void(HWND)> ClickButton(int id) {
    return [id](HWND dlg) { Click(GetDlgItem(dlg, id)); };
}

std::function<void(HWND)> Press(Key key) {
    return [key](HWND dlg) { PressKey(dlg, key); };
}

// Takes the WM_QUIT a close request posted, without letting the program's loop see it.
bool TakeQuit(WPARAM* pCode) {
    MSG msg{};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        ProcessPending();
        if (PeekMessageA(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            EXPECT_EQ(msg.message, UINT(WM_QUIT));
            *pCode = msg.wParam;
            return true;
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The Welcome dialog came once, after the main window, owned by it, with its texts.
TEST(Frame, WelcomeShownOnceWithItsTexts) {
    ASSERT_GE(DialogsSeen().size(), 1u);
    const DialogSeen& d = DialogsSeen().front();
    EXPECT_EQ(Lower(d.templateName), "startup");
    EXPECT_EQ(d.caption, "Welcome");
    EXPECT_EQ(d.buttonIds, std::vector<int>{IDOK});
    EXPECT_EQ(d.result, 1);
    EXPECT_FALSE(d.unexpected);
    ASSERT_EQ(d.texts.size(), 2u);
    EXPECT_EQ(d.texts[0],
              "Now with the Go-Moku (five in a row) game built-in.\n"
              "To play, simply connect to \"" + std::string(szDefaultServer) + "\".\n"
              "Then use the \"List\" button to join the \"#Go-Moku\" channel.\n"
              "The game board will appear automatically.");
    EXPECT_EQ(d.texts[1],
              "Also new...\"Private Messaging\". See help for details.\n\n"
              "IRC commands must now be preceded by a \"/\"\n"
              "(i.e. \"/JOIN #lobby\" to join the #lobby channel).");
    EXPECT_EQ(AppState.bShowWelcome, 0);
    Settle();
    EXPECT_EQ(Lower(DialogsSeen().front().templateName), "startup");
    for (size_t i = 1; i < DialogsSeen().size(); i++)
        EXPECT_NE(Lower(DialogsSeen()[i].templateName), "startup");
}

// 640 x 480 centred in an 800 x 572 area; title, buttons and the chat layout of the children.
TEST(Frame, MainWindowSizeButtonsAndChatLayout) {
    RECT rc{};
    GetWindowRect(AppState.hwndMain, &rc);
    EXPECT_EQ(rc.left, 80);
    EXPECT_EQ(rc.top, 46);
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    EXPECT_EQ(TextOf(AppState.hwndMain), "KAVOT");
    EXPECT_TRUE(IsWindowVisible(AppState.hwndMain));

    struct { int id; const char* text; RECT where; } buttons[] = {
        {IDM_SETUP, "Setup", Rect(5, 5, 90, 25)},
        {IDM_CONNECT, "Connect", Rect(95, 5, 180, 25)},
        {IDM_LIST, "List", Rect(185, 5, 270, 25)},
    };
    for (const auto& b : buttons) {
        HWND h = FindChild(AppState.hwndMain, "BUTTON", b.id);
        ASSERT_NE(h, nullptr) << b.text;
        EXPECT_EQ(TextOf(h), b.text);
        ExpectRect(h, b.where, b.text);
    }
    EXPECT_EQ(FindChild(AppState.hwndMain, "BUTTON", IDM_CONNECT), AppState.hwndConnectButton);
    EXPECT_EQ(ClassOf(AppState.hwndGame), "KAVOT Game Window");
    EXPECT_EQ(AppState.nGameState, GS_CHAT);
    EXPECT_EQ(AppState.nClientWidth, Client().right);
    EXPECT_EQ(AppState.nClientHeight, Client().bottom);
    ExpectChatLayout();
}

// The toggle shows an empty board in the game layout and goes back from whatever game state.
TEST(Frame, ToggleGameSwitchesLayoutsBothWays) {
    Toggle();
    EXPECT_EQ(AppState.nGameState, GS_IDLE);
    ExpectGameLayout();
    Toggle();
    EXPECT_EQ(AppState.nGameState, GS_CHAT);
    ExpectChatLayout();

    Toggle();
    AppState.nGameState = GS_PLAYING;
    Toggle();
    EXPECT_EQ(AppState.nGameState, GS_CHAT);
    ExpectChatLayout();
}

// The user's dragging of the frame relays out the current layout.
TEST(Frame, ResizeKeepsTheLayout) {
    ResizeClient(AppState.hwndMain, 700, 500);
    PumpUntil([] { return Client().right == 700 && Client().bottom == 500; }, 2000);
    ASSERT_EQ(Client().right, 700);
    ExpectChatLayout();
    Toggle();
    ResizeClient(AppState.hwndMain, 600, 420);
    PumpUntil([] { return Client().right == 600 && Client().bottom == 420; }, 2000);
    ExpectGameLayout();
    Toggle();
    ExpectChatLayout();
}

// Only the minimum tracking size is set; the other fields stay as they came.
TEST(Frame, MinimumTrackingSize) {
    MINMAXINFO mmi;
    mmi.ptReserved = POINT{1, 2};
    mmi.ptMaxSize = POINT{3, 4};
    mmi.ptMaxPosition = POINT{5, 6};
    mmi.ptMinTrackSize = POINT{7, 8};
    mmi.ptMaxTrackSize = POINT{9, 10};
    EXPECT_EQ(SendMessageA(AppState.hwndMain, WM_GETMINMAXINFO, 0, (LPARAM)&mmi), 0);
    EXPECT_EQ(mmi.ptMinTrackSize.x, 485);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 354);
    EXPECT_EQ(mmi.ptReserved.x, 1);
    EXPECT_EQ(mmi.ptMaxSize.y, 4);
    EXPECT_EQ(mmi.ptMaxPosition.x, 5);
    EXPECT_EQ(mmi.ptMaxTrackSize.y, 10);
}

// Before any connection the send mode is raw: an empty line goes out as CR LF and fails on no socket.
TEST(InputLine, EnterOnAnEmptyLineStillSends) {
    ClearPane();
    TypeLine("");
    EXPECT_EQ(Pane(), "Error: send() = 10038\r\n");
    EXPECT_EQ(GetWindowTextLengthA(AppState.hwndInput), 0);
}

// The program's socket wired to a loopback server of the test's own, so that what the raw send mode
// hands to send() can be read back byte for byte. bConnected stays 0: the loop does not read it.
class WiredSocket {
public:
    WiredSocket() {
        struct sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(server_.Port());
        addr.sin_addr.s_addr = inet_addr("127.0.0.1");
        sock_ = socket(AF_INET, SOCK_STREAM, 0);
        ok_ = server_.Ok() && sock_ != INVALID_SOCKET &&
              connect(sock_, (struct sockaddr*)&addr, sizeof addr) == 0 && server_.WaitForClient(5000);
        AppState.sockServer = sock_;
    }
    ~WiredSocket() {
        AppState.sockServer = 0;
        closesocket(sock_);
    }
    bool Ok() const { return ok_; }
    FakeServer& Server() { return server_; }

private:
    FakeServer server_;
    SOCKET sock_ = INVALID_SOCKET;
    bool ok_ = false;
};

// What the input line hands on: the typed text and CR LF, for an empty line and for the longest
// one (510 characters; a 511th cannot be typed); Ctrl+Enter sends too, and no line break stays.
TEST(InputLine, HandsOnTheLineWithCrLf) {
    WiredSocket wire;
    ASSERT_TRUE(wire.Ok());
    const std::string longest(INPUT_LINE_MAX, 'x');
    struct { std::string typed; Key key; std::string sent; } cases[] = {
        {"", KEY_RETURN, "\r\n"},
        {"hello there", KEY_RETURN, "hello there\r\n"},
        {"ab", KEY_CTRL_RETURN, "ab\r\n"},
        {longest + "yz", KEY_RETURN, longest + "\r\n"},
    };
    for (const auto& c : cases) {
        wire.Server().ClearReceived();
        ClearPane();
        TypeText(AppState.hwndInput, c.typed);
        EXPECT_LE(GetWindowTextLengthA(AppState.hwndInput), INPUT_LINE_MAX);
        PressKey(AppState.hwndInput, c.key);
        EXPECT_TRUE(PumpUntil([&] { return wire.Server().Received().size() >= c.sent.size(); }))
            << c.sent;
        Settle();
        EXPECT_EQ(wire.Server().Received(), c.sent);
        EXPECT_EQ(GetWindowTextLengthA(AppState.hwndInput), 0);
        EXPECT_EQ(Pane(), "");
    }
}

// Fills the emptied pane with lines "L000\r\n"... until it shows `lines` lines.
void FillPane(int lines) {
    ClearPane();
    char sz[16];
    for (int i = 0; i < lines - 1; i++) {
        snprintf(sz, sizeof sz, "L%03d\r\n", i);
        OutputString(sz);
    }
    ASSERT_EQ(SendMessageA(AppState.hwndOutput, EM_GETLINECOUNT, 0, 0), lines);
}

// At 200 lines nothing goes; at 201 the first 100 go before the text is appended, also an empty one.
TEST(OutputPane, TrimsOnlyPast200Lines) {
    FillPane(200);
    OutputString("A");
    EXPECT_EQ(Pane().substr(0, 6), "L000\r\n");
    EXPECT_EQ(Pane().substr(Pane().size() - 7), "L198\r\nA");

    struct { const char* text; const char* tail; } cases[] = {{"B", "A\r\nB"}, {"", "A\r\n"}};
    for (const auto& c : cases) {
        FillPane(200);
        OutputString("A\r\n");
        ASSERT_EQ(SendMessageA(AppState.hwndOutput, EM_GETLINECOUNT, 0, 0), 201);
        OutputString(c.text);
        std::string pane = Pane();
        EXPECT_EQ(pane.substr(0, 6), "L100\r\n") << c.text;
        EXPECT_EQ(pane.substr(pane.size() - std::string(c.tail).size()), c.tail) << c.text;
        EXPECT_EQ(pane.find("L099"), std::string::npos);
    }
}

// Texts are appended unchanged at the end, whatever was selected; pieces continue one line.
TEST(OutputPane, AppendsAtTheEndUnchanged) {
    ClearPane();
    OutputString("<");
    OutputString("nick");
    OutputString("> ");
    OutputString("hello\r\n");
    SendMessageA(AppState.hwndOutput, EM_SETSEL, 0, 3);
    OutputString("next");
    EXPECT_EQ(Pane(), "<nick> hello\r\nnext");

    // Past 32767 bytes the text still lands at the true end.
    std::string big(60000, 'z');
    big += "\r\n";
    SetWindowTextA(AppState.hwndOutput, big.c_str());
    OutputString("END");
    std::string pane = Pane();
    EXPECT_GT(pane.size(), 32767u);
    EXPECT_EQ(pane.substr(pane.size() - 5), "\r\nEND");
    ClearPane();
}

struct BoxCase {
    const char* name;
    const char* caption;
    UINT id;
    std::function<void(HWND)> answer;
    int result;
    const char* templ;
    std::string prompt;
    std::vector<int> buttons;
};

// The box's template follows the name; the prompt is the string with the name; buttons give their id.
TEST(MyMsgBox, AnswersAndPrompts) {
    const std::vector<int> yesNo{IDYES, IDNO};
    const std::vector<int> ok{IDOK};
    const BoxCase cases[] = {
        {"", "But wait...", IDS_WAITSETUP, ClickButton(IDOK), 1, "mymsgboxok",
         "Please wait until you disconnect to make changes to the setup.", ok},
        {"", "But wait...", IDS_WAITSETUP, Press(KEY_ESCAPE), 2, "mymsgboxok",
         "Please wait until you disconnect to make changes to the setup.", ok},
        {"alice", "Hey...", IDS_PLAYGAME, ClickButton(IDYES), 6, "mymsgboxyesno",
         "Would you like to play a game with alice?", yesNo},
        {"alice", "Hey...", IDS_PLAYGAME, ClickButton(IDNO), 7, "mymsgboxyesno",
         "Would you like to play a game with alice?", yesNo},
        {"alice", "Hey...", IDS_PLAYGAME, Press(KEY_ESCAPE), 2, "mymsgboxyesno",
         "Would you like to play a game with alice?", yesNo},
        {"alice", "Hey...", IDS_PLAYGAME, Press(KEY_RETURN), 6, "mymsgboxyesno",
         "Would you like to play a game with alice?", yesNo},
        {"pLine_Buffer overflow", "Error", IDS_ERROR, ClickButton(IDNO), 7, "mymsgboxyesno",
         "pLine_Buffer overflow", yesNo},
        // A name with a conversion in it is only ever an argument.
        {"%s%n%d", "But wait...", IDS_LEAVEGAME, ClickButton(IDYES), 6, "mymsgboxyesno",
         "Would you like to leave the game with %s%n%d?", yesNo},
    };
    for (const BoxCase& c : cases) {
        size_t before = DialogsSeen().size();
        OnNextDialog(c.answer);
        EXPECT_EQ(MyMsgBox(AppState.hwndMain, c.name, c.caption, c.id), c.result) << c.prompt;
        ASSERT_EQ(DialogsSeen().size(), before + 1);
        const DialogSeen& d = DialogsSeen().back();
        EXPECT_EQ(Lower(d.templateName), c.templ);
        EXPECT_EQ(d.caption, c.caption);
        EXPECT_EQ(d.texts, std::vector<std::string>{c.prompt});
        EXPECT_EQ(d.buttonIds, c.buttons) << c.prompt;
        EXPECT_FALSE(d.unexpected);
    }
}

// A prompt that would not fit in 255 characters is cut there; the name is cut to 255 on the way in.
TEST(MyMsgBox, LongNamesAreCut) {
    const std::string server(300, 's');
    OnNextDialog(ClickButton(IDNO));
    EXPECT_EQ(MyMsgBox(AppState.hwndMain, server.c_str(), "But wait...", IDS_DISCONNECT), IDNO);
    std::string expected = ("Would you like to disconnect from " + server + "?").substr(0, 255);
    ASSERT_EQ(DialogsSeen().back().texts.size(), 1u);
    EXPECT_EQ(DialogsSeen().back().texts[0], expected);

    OnNextDialog(ClickButton(IDYES));
    EXPECT_EQ(MyMsgBox(AppState.hwndMain, server.c_str(), "Error", IDS_ERROR), IDYES);
    EXPECT_EQ(DialogsSeen().back().texts[0], server.substr(0, 255));
}

// Every closed box is freed, widgets and all: a long session of questions holds no more than it began with.
TEST(MyMsgBox, ClosedBoxesAreFreed) {
    Settle();
    int before = WindowRecordsHeld();
    for (int i = 0; i < 50; ++i) {
        OnNextDialog(ClickButton(IDOK));
        MyMsgBox(AppState.hwndMain, "", "But wait...", IDS_NOTCONNECTED);
    }
    EXPECT_TRUE(PumpUntil([before] { return WindowRecordsHeld() <= before; }))
        << WindowRecordsHeld() << " records held, " << before << " before";
    EXPECT_EQ(WindowRecordsHeld(), before);
}

// A hidden pop-up of a given size for the centring rule.
HWND MakePopup(int cx, int cy) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = ProgramInstance();
        wc.lpszClassName = "Frame Test Popup";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "Frame Test Popup", "", WS_POPUP, 3, 4, cx, cy, NULL, NULL,
                           ProgramInstance(), NULL);
}

// Centred in the full-screen area with the menu height added; larger than the screen goes negative.
TEST(CentreDialog, CentresOnTheFullScreenArea) {
    struct { int cx, cy; LONG x, y; } cases[] = {
        {300, 200, 250, 186},
        {800, 572, 0, 0},
        {1001, 701, -100, -64},
        {301, 201, 249, 185},
    };
    for (const auto& c : cases) {
        HWND h = MakePopup(c.cx, c.cy);
        ASSERT_NE(h, nullptr);
        CentreDialog(h);
        RECT rc{};
        GetWindowRect(h, &rc);
        EXPECT_EQ(rc.left, c.x) << c.cx;
        EXPECT_EQ(rc.top, c.y) << c.cy;
        EXPECT_EQ(rc.right - rc.left, c.cx);
        EXPECT_EQ(rc.bottom - rc.top, c.cy);
        DestroyWindow(h);
    }
}

// About, from the Help menu, closes with its button, Enter, Escape and the close box.
TEST(Dialogs, AboutClosesEveryWay) {
    std::function<void(HWND)> answers[] = {
        ClickButton(IDOK), Press(KEY_RETURN), Press(KEY_ESCAPE),
        [](HWND dlg) { CloseWindowBox(dlg); }};
    for (auto& answer : answers) {
        const DialogSeen& d = ChooseAndAnswer(IDM_ABOUT, answer);
        EXPECT_EQ(Lower(d.templateName), "about");
        EXPECT_EQ(d.caption, "About");
        EXPECT_EQ(d.result, 1);
        EXPECT_FALSE(d.unexpected);
        ASSERT_EQ(d.texts.size(), 2u);
        EXPECT_EQ(d.texts[0].rfind("KAVOT32 Version 1.31\n", 0), 0u) << d.texts[0];
        EXPECT_EQ(d.buttonIds, std::vector<int>{IDOK});
    }
}

// Not connected: Setup opens its dialog, List only says so and sends nothing.
TEST(Commands, SetupAndListWhileNotConnected) {
    const DialogSeen& setup = ChooseAndAnswer(IDM_SETUP, ClickButton(IDCANCEL));
    EXPECT_EQ(Lower(setup.templateName), "setup");
    EXPECT_EQ(setup.caption, "Setup");

    ClearPane();
    size_t before = DialogsSeen().size();
    OnNextDialog(ClickButton(IDOK));
    Click(FindChild(AppState.hwndMain, "BUTTON", IDM_LIST));
    PumpUntil([before] { return DialogsSeen().size() > before; }, 5000);
    ASSERT_EQ(DialogsSeen().size(), before + 1);
    const DialogSeen& d = DialogsSeen().back();
    EXPECT_EQ(d.caption, "But wait...");
    EXPECT_EQ(d.texts, std::vector<std::string>{"You are not currently connected."});
    EXPECT_EQ(d.buttonIds, std::vector<int>{IDOK});
    Settle();
    EXPECT_EQ(Pane(), "");
    EXPECT_EQ(AppState.hwndListDlg, nullptr);
}

// While connected Setup only warns, and No to the disconnect question keeps the connection. The
// flag is set for the duration of the command only: the loop does not run inside a modal box.
TEST(Commands, SetupAndConnectWhileConnected) {
    snprintf(AppState.szIRCServer, sizeof AppState.szIRCServer, "%s", "irc.example.net");
    size_t before = DialogsSeen().size();
    AppState.bConnected = 1;
    OnNextDialog(ClickButton(IDOK));
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_SETUP, 0);
    OnNextDialog(ClickButton(IDNO));
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_CONNECT, 0);
    int stillConnected = AppState.bConnected;
    AppState.bConnected = 0;

    EXPECT_EQ(stillConnected, 1);
    ASSERT_EQ(DialogsSeen().size(), before + 2);
    const DialogSeen& setup = DialogsSeen()[before];
    EXPECT_EQ(setup.caption, "But wait...");
    EXPECT_EQ(setup.texts,
              std::vector<std::string>{"Please wait until you disconnect to make changes to the setup."});
    const DialogSeen& connect = DialogsSeen()[before + 1];
    EXPECT_EQ(connect.caption, "But wait...");
    EXPECT_EQ(connect.texts,
              std::vector<std::string>{"Would you like to disconnect from irc.example.net?"});
    EXPECT_EQ(connect.result, IDNO);
    EXPECT_TRUE(HasFocus(AppState.hwndInput));
}

// A user's click in the nick list reaches SelectPartner; commands of other values do nothing.
TEST(Commands, NickListSelectionChoosesThePartner) {
    SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM) "bob");
    SelectEntry(AppState.hwndNickList, 0);
    PumpUntil([] { return std::string(AppState.szPartner) == "bob"; });
    EXPECT_STREQ(AppState.szPartner, "bob");
    SelectEntry(AppState.hwndNickList, 0);
    PumpUntil([] { return AppState.szPartner[0] == '\0'; });
    EXPECT_STREQ(AppState.szPartner, "");

    // A double click, or the list's id without the notification, is no selection.
    SendMessageA(AppState.hwndMain, WM_COMMAND, MAKEWPARAM(IDC_NICKLIST, LBN_DBLCLK), 0);
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_NICKLIST, 0);
    EXPECT_STREQ(AppState.szPartner, "");
    SendMessageA(AppState.hwndNickList, LB_DELETESTRING, 0, 0);
}

// Closing the window and Exit both ask to quit with 0; the window itself stays.
TEST(Commands, CloseAndExitPostQuitZero) {
    WPARAM code = 99;
    SendMessageA(AppState.hwndMain, WM_CLOSE, 0, 0);
    ASSERT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(IsWindow(AppState.hwndMain));

    code = 99;
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_EXIT, 0);
    ASSERT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(QuitSeen());
}

// A second IDC_LISTCLOSED, with no dialog left, does nothing.
TEST(Commands, ListClosedWithoutADialog) {
    ASSERT_EQ(AppState.hwndListDlg, nullptr);
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
    EXPECT_EQ(AppState.hwndListDlg, nullptr);
}

// Minimising (a 0 x 0 client) in either layout, with a board of no pixels, and restoring.
TEST(Frame, MinimiseAndRestore) {
    for (int game = 0; game < 2; game++) {
        if (game)
            Toggle();
        Minimise(AppState.hwndMain);
        Settle();
        SendMessageA(AppState.hwndMain, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        EXPECT_EQ(AppState.nClientWidth, 0);
        EXPECT_EQ(AppState.nClientHeight, 0);
        RepaintNow(AppState.hwndGame);
        Restore(AppState.hwndMain);
        Settle();
        RECT rc = Client();
        SendMessageA(AppState.hwndMain, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right, rc.bottom));
        if (game) {
            ExpectGameLayout();
            Toggle();
        }
        ExpectChatLayout();
    }
}

// Help opens the help window; the user's close box ends the loop, and shutdown closes help and
// returns 0. Runs last: the program ends here.
TEST(Shutdown, HelpThenCloseBoxEndsWithZero) {
    ChooseMenu(AppState.hwndMain, IDM_HELP);
    EXPECT_TRUE(PumpUntil([] { return HelpShown() == TRUE; }, 5000));
    CloseWindowBox(AppState.hwndMain);
    EXPECT_TRUE(PumpUntil([] { return QuitSeen(); }, 5000));
    EXPECT_EQ(ShutDownProgram(), 0);
    EXPECT_FALSE(HelpShown());
}

}  // namespace
