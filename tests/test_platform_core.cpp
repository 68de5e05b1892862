// The platform's window core as the program relies on it: creation and size notifications, the
// message queue and the idle wait, subclassing, buttons, menus, focus, the minimum size, dialogs from
// the resource templates and their keys, the string table, stale handles, and the 16-bit build's
// previous-instance rule seen from outside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/appstate.h"
#include "platform/testing.h"
#include "platform/win.h"
#include "resource_ids.h"

namespace {

// What a test window procedure saw.
struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool validDuringCall;
};
// Entries carry no window handle, so messages of parents and children that share LogProc mix here
// in order of arrival. Tests therefore clear the log just before the step they measure.
std::vector<Seen> g_log;
MINMAXINFO g_minTrack{};  // what the test proc puts into WM_GETMINMAXINFO
// Makes WM_CREATE resize its own window, so that a WM_SIZE arrives while creation is still
// running.
bool g_moveInCreate = false;

// Logs before acting, so a message caused by the handling itself lands after its cause in the log.
// WM_CREATE, WM_GETMINMAXINFO and WM_CLOSE are answered here and never reach DefWindowProcA; the
// rest get the default treatment.
LRESULT CALLBACK LogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_log.push_back({msg, wParam, lParam, IsWindow(hwnd) != FALSE});
    switch (msg) {
    case WM_CREATE:
        // This re-enters LogProc with WM_SIZE before WM_CREATE has returned. The WM_CREATE entry
        // is already stored by then, so the log shows the create first.
        if (g_moveInCreate) MoveWindow(hwnd, 10, 20, 300, 200, FALSE);
        return 0;
    case WM_GETMINMAXINFO:
        // The width alone decides: with x at zero the structure is left as the platform filled it,
        // so a test that wants a minimum height must set a width too.
        if (g_minTrack.ptMinTrackSize.x)
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = g_minTrack.ptMinTrackSize;
        return 0;
    case WM_CLOSE:
        return 0;  // the test decides; nothing closes by itself
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Class registrations last for the whole process, so this runs once however many cases call it.
// The flag is set before the work, which means a failed start is not tried again by later cases.
void Init() {
    static bool done = false;
    if (done) return;
    done = true;
    kavot_test::InitPlatform();
    WNDCLASSA wc{};
    wc.lpfnWndProc = LogProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "Core Test Window";
    // A failed ASSERT leaves this function only; SetUp, which called it, carries on.
    ASSERT_NE(RegisterClassA(&wc), 0);
    wc.lpszMenuName = "main";  // the program's menu, found whatever the letter case
    wc.lpszClassName = "Core Menu Window";
    ASSERT_NE(RegisterClassA(&wc), 0);
}

// Returns copies in log order, so a result kept in a variable stays valid after g_log is cleared
// or grows.
std::vector<Seen> Only(UINT msg) {
    std::vector<Seen> v;
    for (const Seen& s : g_log)
        if (s.msg == msg) v.push_back(s);
    return v;
}

// The window starts with zero position and size and without WS_VISIBLE. Cases that need a real
// size or a visible window call MoveWindow or ShowWindow themselves, and the caller destroys it.
HWND NewTop(const char* cls = "Core Test Window") {
    return CreateWindowExA(0, cls, "Top", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr,
                           kavot_test::ProgramInstance(), nullptr);
}

// For a child window the menu parameter carries the control id. Going through intptr_t widens it
// to pointer size first, so an id of -1 keeps its sign. The fixed 80 by 24 size is what the size
// and pixel checks count on.
HWND NewChild(HWND parent, const char* cls, const char* text, DWORD style, int id) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 5, 5, 80, 24, parent,
                           reinterpret_cast<HMENU>(intptr_t(id)), kavot_test::ProgramInstance(), nullptr);
}

class CoreTest : public ::testing::Test {
protected:
    // The log and both switches of LogProc are globals, so they are reset before each case;
    // otherwise a minimum size or a move set by one case would change window creation in the next.
    void SetUp() override {
        Init();
        g_log.clear();
        g_minTrack = MINMAXINFO{};
        g_moveInCreate = false;
        // What earlier cases left queued goes, up to a marker of our own (an empty queue would wait).
        const UINT kDrained = WM_USER + 0x7f;
        // A post to a null window goes into the queue without belonging to any window. Being
        // posted last, it comes out after everything older.
        PostMessageA(nullptr, kDrained, 0, 0);
        MSG m;
        // The messages are removed without being dispatched, so no window procedure runs for what
        // an earlier case left and the fresh log stays empty.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message != kDrained) {}
    }
};

TEST_F(CoreTest, CreationSendsCreateThenSizeBeforeReturning) {
    // Must be set before NewTop, because WM_CREATE is handled inside the creation call.
    g_moveInCreate = true;
    HWND h = NewTop();
    ASSERT_NE(h, nullptr);
    // The minimum size is asked first, then creation, the move inside it, and the final size.
    std::vector<UINT> order;
    // Other messages may come in between; only the relative order of these three kinds is
    // compared.
    for (const Seen& s : g_log)
        if (s.msg == WM_GETMINMAXINFO || s.msg == WM_CREATE || s.msg == WM_SIZE) order.push_back(s.msg);
    // The first WM_SIZE comes from MoveWindow inside WM_CREATE. The second is the one creation
    // sends at its end, although the size is still 300 by 200 and has not changed since.
    ASSERT_EQ(order, (std::vector<UINT>{WM_GETMINMAXINFO, WM_CREATE, WM_SIZE, WM_SIZE}));
    for (const Seen& s : g_log) EXPECT_TRUE(s.validDuringCall);
    auto sizes = Only(WM_SIZE);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(300, 200));  // no menu: the client is the whole window
    EXPECT_EQ(sizes[1].lParam, MAKELPARAM(300, 200));
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom - r.top, 200);
    // A registered child gets the same pair with its own size.
    g_log.clear();
    g_moveInCreate = false;
    // The class was registered as "Core Test Window", so the lower-case spelling also checks that
    // the class lookup ignores case.
    HWND c = NewChild(h, "core test window", "", 0, 7);
    ASSERT_NE(c, nullptr);
    auto childSizes = Only(WM_SIZE);
    ASSERT_EQ(childSizes.size(), 1u);
    EXPECT_EQ(childSizes[0].lParam, MAKELPARAM(80, 24));
    // A child is not asked for a minimum size, unlike the top-level window above, so its creation
    // message comes first.
    EXPECT_EQ(g_log.front().msg, WM_CREATE);
    // The child's image is its client size, filled with the class background (white).
    EXPECT_EQ(kavot_test::PixelAt(c, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(kavot_test::PixelAt(c, 79, 23), RGB(255, 255, 255));
    // Columns run from 0 to 79, so 80 is the first one outside. The result has its top byte set,
    // which no RGB value has, so it cannot be mistaken for a colour.
    EXPECT_EQ(kavot_test::PixelAt(c, 80, 0), 0xFFFFFFFFu);
    DestroyWindow(h);
}

TEST_F(CoreTest, MoveWindowReportsOnlyRealSizeChangesAndSurvivesNegativeSizes) {
    HWND h = NewTop();
    HWND c = NewChild(h, "Core Test Window", "", 0, 1);
    g_log.clear();
    // 80 by 24 is the size NewChild gave it; only the position changes here, from 5, 5 to 0, 0.
    MoveWindow(c, 0, 0, 80, 24, TRUE);  // same size: no notification
    EXPECT_TRUE(Only(WM_SIZE).empty());
    MoveWindow(c, 3, 4, 50, 60, TRUE);
    ASSERT_EQ(Only(WM_SIZE).size(), 1u);
    EXPECT_EQ(Only(WM_SIZE)[0].lParam, MAKELPARAM(50, 60));
    // The layout arithmetic of a minimised window gives negative sizes: stored, never a crash.
    MoveWindow(c, 200, -5, -100, -65, TRUE);
    // Two views of one size: the rectangle in the parent keeps the width of -100 as given, while
    // GetClientRect and WM_SIZE below report zero. Layout code that reads the position back
    // therefore sees what it stored.
    EXPECT_EQ(kavot_test::ClientRectInParent(c).right - kavot_test::ClientRectInParent(c).left, -100);
    RECT cr;
    ASSERT_TRUE(GetClientRect(c, &cr));
    EXPECT_EQ(cr.right, 0);
    EXPECT_EQ(cr.bottom, 0);
    // WM_SIZE packs width and height into 16-bit halves, where -100 would read back as 65436; the
    // clamp to zero keeps a procedure from seeing such a size.
    EXPECT_EQ(Only(WM_SIZE).back().lParam, MAKELPARAM(0, 0));
    // Painting with an empty client area has to get through without a crash; there is no result to
    // compare.
    kavot_test::RepaintNow(c);
    DestroyWindow(h);
}

TEST_F(CoreTest, SentMessagesRunAtOncePostedOnesWaitForTheLoop) {
    HWND h = NewTop();
    g_log.clear();
    ASSERT_TRUE(PostMessageA(h, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(h, WM_USER + 2, 2, 0));
    // The send calls the procedure directly and so overtakes the two messages already queued,
    // which is why the log holds one entry at this point. The 0 is DefWindowProcA's answer to a
    // message it does not know.
    EXPECT_EQ(SendMessageA(h, WM_USER + 3, 3, 0), 0);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].msg, UINT(WM_USER + 3));
    PostQuitMessage(4);
    std::vector<MSG> got;
    MSG m;
    // PeekMessageA returns true for WM_QUIT as for any other message, unlike GetMessage, so the
    // loop ends when the queue is empty and the quit is collected as well.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        got.push_back(m);
        DispatchMessageA(&m);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, UINT(WM_USER + 1));
    EXPECT_EQ(got[1].message, UINT(WM_USER + 2));
    EXPECT_EQ(got[2].message, UINT(WM_QUIT));
    // With no window in the message, DispatchMessageA has no procedure to call, so the log below
    // stays at three entries while three messages were taken.
    EXPECT_EQ(got[2].hwnd, nullptr);
    EXPECT_EQ(got[2].wParam, 4u);
    ASSERT_EQ(g_log.size(), 3u);  // the two posted ones dispatched in order; WM_QUIT goes to nobody
    EXPECT_EQ(g_log[1].msg, UINT(WM_USER + 1));
    EXPECT_EQ(g_log[2].msg, UINT(WM_USER + 2));
    DestroyWindow(h);
}

// A peek takes only what its window and message-range filters let through; the rest stays queued in
// its order for the next unfiltered peek.
TEST_F(CoreTest, PeekHonoursWindowAndRangeFiltersAndLeavesTheRestQueued) {
    HWND a = NewTop(), b = NewTop();
    HWND child = NewChild(a, "Core Test Window", "", 0, 3);
    PostMessageA(b, WM_USER + 1, 0, 0);
    PostMessageA(child, WM_USER + 2, 0, 0);
    PostMessageA(a, WM_USER + 3, 0, 0);
    PostQuitMessage(5);
    // As in Win32, a range of 0 to 0 means no limit on the message number.
    struct Case {
        HWND hwnd;
        UINT first, last;
        UINT want;  // the message taken (0: none passes)
    };
    // The cases share one queue and depend on their order. It starts as b's +1, the child's +2,
    // a's +3 and the quit. The first case skips b's message and takes +2, the second takes +3, the
    // third takes the quit, and the fourth finds nothing for a, which leaves b's +1 for the checks
    // after the loop.
    const Case cases[] = {
        {a, 0, 0, WM_USER + 2},               // a child's message passes its parent's filter
        {a, WM_USER + 3, WM_USER + 3, WM_USER + 3},
        {nullptr, WM_QUIT, WM_QUIT, WM_QUIT},  // behind the others, and for no window
        {a, WM_USER + 1, WM_USER + 1, 0},      // b's message is not a's
    };
    for (const Case& c : cases) {
        MSG m{};
        BOOL got = PeekMessageA(&m, c.hwnd, c.first, c.last, PM_REMOVE);
        EXPECT_EQ(got != FALSE, c.want != 0) << "filter " << c.first << ".." << c.last;
        if (got) {
            EXPECT_EQ(m.message, c.want);
        }
    }
    MSG m{};
    // PM_NOREMOVE looks without taking, so the removing peek that follows must return the same
    // message, and the one after that must find the queue empty.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 1));
    EXPECT_EQ(m.hwnd, b);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "the others were taken by the filters";
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(CoreTest, IdlePeekReturnsFalseAfterABoundedWaitWithoutSpinning) {
    HWND h = NewTop();
    ShowWindow(h, SW_SHOWNORMAL);
    // Showing the window causes messages of its own; they are handled first so that the timed loop
    // measures an idle queue.
    kavot_test::ProcessPending();
    int passes = 0, messages = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // The pass limit ends the loop early if the peek does not wait at all. Fewer than 50 passes in
    // 200 ms means that a pass takes more than 4 ms on average, which a spinning peek would not
    // reach.
    while (std::chrono::steady_clock::now() < end && passes < 100000) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            ++messages;
            DispatchMessageA(&m);
        }
        ++passes;
    }
    EXPECT_LT(passes, 50) << "an idle loop must sleep in PeekMessageA";
    EXPECT_GT(passes, 0);
    // A posted message is returned at once, even while idle.
    PostMessageA(h, WM_USER, 0, 0);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER));
    DestroyWindow(h);
}

// Subclassing: the new procedure sees every message first and hands on what it does not take.
WNDPROC g_oldButtonProc;
int g_subclassSetTexts;
// Counts WM_SETTEXT but still passes it on, and answers WM_USER + 9 itself. g_oldButtonProc must
// be set before this procedure is installed, since the first message to arrive is already
// forwarded through it.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT) ++g_subclassSetTexts;
    if (msg == WM_USER + 9) return 99;
    return CallWindowProcA(g_oldButtonProc, hwnd, msg, wParam, lParam);
}

TEST_F(CoreTest, SubclassingChainsThroughTheOldProcedure) {
    HWND h = NewTop();
    HWND b = NewChild(h, "button", "Old", BS_PUSHBUTTON, 11);
    // Read before the replacement: once SubclassProc is in place it needs this value, and a lookup
    // then would return SubclassProc itself.
    g_oldButtonProc = reinterpret_cast<WNDPROC>(GetWindowLongA(b, GWL_WNDPROC));
    ASSERT_NE(g_oldButtonProc, nullptr);
    LONG_PTR prev = SetWindowLongA(b, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(prev), g_oldButtonProc);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(b, GWL_WNDPROC)), SubclassProc);
    g_subclassSetTexts = 0;
    // Setting the text goes through WM_SETTEXT. The count shows that the new procedure saw it, and
    // the changed text shows that the old one received it afterwards.
    ASSERT_TRUE(SetWindowTextA(b, "New text"));
    EXPECT_EQ(g_subclassSetTexts, 1);
    EXPECT_EQ(kavot_test::TextOf(b), "New text");
    // The old procedure has no part in this message; 99 can only come from SubclassProc.
    EXPECT_EQ(SendMessageA(b, WM_USER + 9, 0, 0), 99);
    EXPECT_EQ(GetWindowLongA(b, GWL_ID), 11);
    // SetWindowLongA returns the previous value, and the user data of a new window is 0.
    EXPECT_EQ(SetWindowLongA(b, GWL_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongA(b, GWL_USERDATA), 1234);
    DestroyWindow(h);
}

TEST_F(CoreTest, ButtonsNotifyTheParentOnUserClicksOnly) {
    HWND h = NewTop();
    ShowWindow(h, SW_SHOWNORMAL);
    HWND push = NewChild(h, "BUTTON", "Push", BS_PUSHBUTTON | WS_TABSTOP, 21);
    HWND check = NewChild(h, "BUTTON", "Check", BS_AUTOCHECKBOX | WS_TABSTOP, 22);
    g_log.clear();
    kavot_test::Click(push);
    ASSERT_EQ(Only(WM_COMMAND).size(), 1u);
    // The control id is in the low word and the notification code in the high word. BN_CLICKED is
    // 0, so wParam equals 21. The handle in lParam is what tells a control's command from a
    // menu's, which has 0 there.
    EXPECT_EQ(Only(WM_COMMAND)[0].wParam, MAKEWPARAM(21, BN_CLICKED));
    EXPECT_EQ(Only(WM_COMMAND)[0].lParam, reinterpret_cast<LPARAM>(push));

    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0);  // the program's own change: no notification
    EXPECT_EQ(Only(WM_COMMAND).size(), 1u);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // The box was set to checked just above, so the automatic toggle clears it. The command count
    // goes from one to two.
    kavot_test::Click(check);  // the user's click toggles and notifies
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ASSERT_EQ(Only(WM_COMMAND).size(), 2u);
    EXPECT_EQ(Only(WM_COMMAND)[1].wParam, MAKEWPARAM(22, BN_CLICKED));

    // Although it is sent by the program, BM_CLICK counts as a click and notifies the parent,
    // unlike BM_SETCHECK.
    SendMessageA(push, BM_CLICK, 0, 0);
    EXPECT_EQ(Only(WM_COMMAND).size(), 3u);
    // Disabling has to block both ways in, the simulated mouse click and the BM_CLICK message, so
    // the count stays at three.
    EnableWindow(push, FALSE);
    kavot_test::Click(push);
    SendMessageA(push, BM_CLICK, 0, 0);
    EXPECT_EQ(Only(WM_COMMAND).size(), 3u) << "a disabled button does not click";
    DestroyWindow(h);
}

TEST_F(CoreTest, StaticKeepsItsTextWithLineBreaksAndAmpersands) {
    HWND h = NewTop();
    HWND s = NewChild(h, "Static", "Tom & Jerry\r\nline two", SS_CENTER, -1);
    // The stored text comes back exactly as given, with the ampersand and the line break
    // unchanged, whatever the control does with them when it draws.
    EXPECT_EQ(kavot_test::TextOf(s), "Tom & Jerry\r\nline two");
    SetWindowTextA(s, "x");
    EXPECT_EQ(kavot_test::TextOf(s), "x");
    DestroyWindow(h);
}

TEST_F(CoreTest, WindowTextCopiesAtMostTheBufferLessOne) {
    HWND h = NewTop();
    SetWindowTextA(h, "KAVOT caption");
    char buf[6];
    // Filled with a visible character, so that a missing terminator would spoil the string
    // comparison.
    memset(buf, 'x', sizeof buf);
    // Six bytes hold five characters and the terminator, and the result counts the characters
    // only. The full caption has 13, which GetWindowTextLengthA reports regardless of any buffer.
    EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "KAVOT");
    EXPECT_EQ(GetWindowTextLengthA(h), 13);
    // A size of zero leaves no room even for the terminator, so nothing is copied.
    EXPECT_EQ(GetWindowTextA(h, buf, 0), 0);
    DestroyWindow(h);
}

TEST_F(CoreTest, MenuChoicesSendCommandsAndChecksReportThePreviousState) {
    HWND h = NewTop("Core Menu Window");
    ShowWindow(h, SW_SHOWNORMAL);
    HMENU menu = GetMenu(h);
    ASSERT_NE(menu, nullptr);
    // The size given is that of the whole window, 400 by 300. The menu bar takes its height from
    // the client area, while the width is unaffected.
    MoveWindow(h, 0, 0, 400, 300, FALSE);
    RECT r, cr;
    GetWindowRect(h, &r);
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.right, 400);
    EXPECT_EQ(cr.bottom, 300 - GetSystemMetrics(SM_CYMENU)) << "the client is below the menu bar";
    g_log.clear();
    kavot_test::ChooseMenu(h, IDM_SETUP);
    ASSERT_EQ(Only(WM_COMMAND).size(), 1u);
    // A menu command has the item id in wParam with a zero high word, and a zero lParam since no
    // control sent it.
    EXPECT_EQ(Only(WM_COMMAND)[0].wParam, WPARAM(IDM_SETUP));
    EXPECT_EQ(Only(WM_COMMAND)[0].lParam, 0);
    // The return value is the state before the call: first unchecked, then checked on the way
    // back. An id that the menu lacks gives -1 instead.
    EXPECT_EQ(CheckMenuItem(menu, IDM_LIST, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_TRUE(kavot_test::MenuItemChecked(h, IDM_LIST));
    EXPECT_EQ(CheckMenuItem(menu, IDM_LIST, MF_BYCOMMAND | MF_UNCHECKED), DWORD(MF_CHECKED));
    EXPECT_FALSE(kavot_test::MenuItemChecked(h, IDM_LIST));
    EXPECT_EQ(CheckMenuItem(menu, 12345, MF_CHECKED), DWORD(-1));
    EXPECT_EQ(GetMenu(NewTop()), nullptr);
    DestroyWindow(h);
    // The handle is still in the local variable, but the menu went with its window. The call must
    // recognise that and fail as for an unknown item.
    EXPECT_EQ(CheckMenuItem(menu, IDM_LIST, MF_CHECKED), DWORD(-1)) << "a destroyed window's menu is gone";
}

TEST_F(CoreTest, FocusMovesWithKillAndSetNotifications) {
    HWND h = NewTop();
    ShowWindow(h, SW_SHOWNORMAL);
    HWND a = NewChild(h, "Core Test Window", "", 0, 1);
    HWND b = NewChild(h, "Core Test Window", "", 0, 2);
    SetFocus(a);
    EXPECT_EQ(GetFocus(), a);
    g_log.clear();
    // SetFocus returns the window that had the focus before. Each notification names the other
    // side: WM_KILLFOCUS carries the window that gains the focus, WM_SETFOCUS the one that lost
    // it.
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    auto kills = Only(WM_KILLFOCUS), sets = Only(WM_SETFOCUS);
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].wParam, reinterpret_cast<WPARAM>(b));
    ASSERT_GE(sets.size(), 1u);
    EXPECT_EQ(sets.back().wParam, reinterpret_cast<WPARAM>(a));
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr) << "a destroyed window never keeps the focus";
    DestroyWindow(h);
}

TEST_F(CoreTest, MinimumTrackSizeHoldsAgainstTheUsersDrag) {
    // Set before creation, because the window asks for its minimum size while it is being created.
    g_minTrack.ptMinTrackSize = POINT{485, 354};
    HWND h = NewTop();
    MoveWindow(h, 0, 0, 640, 480, FALSE);
    ShowWindow(h, SW_SHOWNORMAL);
    kavot_test::ProcessPending();
    g_log.clear();
    // 100 by 80 is below the minimum in both directions, so the frame must stop at 485 by 354 or
    // above.
    kavot_test::ResizeClient(h, 100, 80);  // returns once the frame has its new size
    kavot_test::ProcessPending();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_GE(r.right - r.left, 485);
    EXPECT_GE(r.bottom - r.top, 354);
    // Not just the final rectangle counts: no size reported on the way may be below the minimum
    // either, since the program would lay itself out for it.
    for (const Seen& s : Only(WM_SIZE)) {
        EXPECT_GE(LOWORD(s.lParam), 485);
        EXPECT_GE(HIWORD(s.lParam), 354);
    }
    g_log.clear();
    // Above the minimum the requested size is taken as it is.
    kavot_test::ResizeClient(h, 600, 400);
    ASSERT_FALSE(Only(WM_SIZE).empty());
    EXPECT_EQ(Only(WM_SIZE).back().lParam, MAKELPARAM(600, 400));
    // Minimising reports SIZE_MINIMIZED; restoring reports the size again.
    g_log.clear();
    kavot_test::Minimise(h);
    ASSERT_FALSE(Only(WM_SIZE).empty());
    // For WM_SIZE the kind of change is in wParam, so it is checked there and not through the size
    // in lParam.
    EXPECT_EQ(Only(WM_SIZE).back().wParam, WPARAM(SIZE_MINIMIZED));
    kavot_test::Restore(h);
    EXPECT_EQ(Only(WM_SIZE).back().wParam, WPARAM(SIZE_RESTORED));
    EXPECT_EQ(Only(WM_SIZE).back().lParam, MAKELPARAM(600, 400));
    DestroyWindow(h);
}

TEST_F(CoreTest, CloseBoxAsksTheProcedureAndClosesNothingByItself) {
    HWND h = NewTop();
    ShowWindow(h, SW_SHOWNORMAL);
    g_log.clear();
    kavot_test::CloseWindowBox(h);
    // LogProc answers WM_CLOSE with 0 and does nothing else, so the window must still exist and be
    // visible afterwards.
    EXPECT_EQ(Only(WM_CLOSE).size(), 1u);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(IsWindowVisible(h));
    // The default procedure's answer to WM_CLOSE is to destroy the window.
    DefWindowProcA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(CoreTest, DestroyedAndUnknownHandlesFailHarmlessly) {
    HWND h = NewTop();
    HWND c = NewChild(h, "BUTTON", "b", BS_PUSHBUTTON, 5);
    g_log.clear();
    ASSERT_TRUE(DestroyWindow(h));
    // The child is a BUTTON with a procedure of its own, so the log shows the parent's WM_DESTROY
    // and nothing from the child.
    EXPECT_EQ(Only(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(c)) << "children go with their parent";
    HWND never = reinterpret_cast<HWND>(uintptr_t(0x7ffffff1));
    // Covers a destroyed parent, a child destroyed along with it, a made-up handle and null. The
    // cast gives the list one element type, which a bare nullptr would prevent.
    for (HWND bad : {h, c, never, static_cast<HWND>(nullptr)}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(bad));
        char buf[8] = "x";
        RECT r{1, 2, 3, 4};
        EXPECT_FALSE(IsWindow(bad));
        EXPECT_EQ(SendMessageA(bad, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a")), 0);
        EXPECT_FALSE(SetWindowTextA(bad, "a"));
        EXPECT_EQ(GetWindowTextA(bad, buf, sizeof buf), 0);
        EXPECT_FALSE(MoveWindow(bad, 0, 0, 10, 10, TRUE));
        EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
        EXPECT_FALSE(GetWindowRect(bad, &r));
        EXPECT_FALSE(DestroyWindow(bad));
        EXPECT_EQ(GetParent(bad), nullptr);
        EXPECT_EQ(GetDlgItem(bad, 5), nullptr);
        EXPECT_EQ(GetWindowLongA(bad, GWL_WNDPROC), 0);
        EXPECT_EQ(SetWindowLongA(bad, GWL_ID, 3), 0);
        EXPECT_EQ(GetMenu(bad), nullptr);
        EXPECT_FALSE(EndDialog(bad, 1));
        // A post to null is a valid call that queues a message for no window, as SetUp does with
        // its marker, so null is left out of this check.
        if (bad) {
            EXPECT_FALSE(PostMessageA(bad, WM_USER, 0, 0));
        }
        MSG m{bad, WM_USER, 0, 0, 0, {0, 0}};
        EXPECT_EQ(DispatchMessageA(&m), 0);
        // Even with the procedure given explicitly, a dead window stops the call: LogProc would
        // log WM_USER, and the check after the loop expects none.
        EXPECT_EQ(CallWindowProcA(LogProc, bad, WM_USER, 0, 0), 0);
    }
    EXPECT_TRUE(Only(WM_USER).empty());
    // A handle is never issued twice.
    HWND again = NewTop();
    // Issuing a number again would let a stale handle kept by the program act on an unrelated new
    // window.
    EXPECT_NE(again, h);
    EXPECT_NE(again, c);
    DestroyWindow(again);
}

// An owner's destruction takes the windows it owns first (their WM_DESTROY comes before the owner's);
// once the records are freed, nothing reached through the owned window's handles reads one of them.
std::vector<HWND> g_destroyedOrder;
// Records only windows of its own class, so the dialog created below and its controls do not
// appear in the list.
LRESULT CALLBACK OrderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) g_destroyedOrder.push_back(hwnd);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(CoreTest, OwnedWindowsGoWithTheirOwnerAndNothingReadsAFreedRecord) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OrderProc;
    wc.lpszClassName = "Core Order Window";
    RegisterClassA(&wc);
    HWND owner = NewTop("Core Order Window");
    HWND owned = CreateWindowExA(0, "Core Order Window", "Owned", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80,
                                 owner, nullptr, kavot_test::ProgramInstance(), nullptr);
    ASSERT_NE(owned, nullptr);
    // Without a dialog procedure all messages get the dialog's default handling. It is owned like
    // the other window and has to go with the owner as well.
    HWND dlg = CreateDialogParamA(kavot_test::ProgramInstance(), "Setup", owner, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    HWND ok = GetDlgItem(dlg, IDOK);
    ASSERT_NE(ok, nullptr);
    // For a top-level window GetParent returns the owner, so ownership can be checked with the
    // same call as for children.
    EXPECT_EQ(GetParent(owned), owner);
    EXPECT_EQ(GetParent(dlg), owner);
    g_destroyedOrder.clear();
    ASSERT_TRUE(DestroyWindow(owner));
    EXPECT_EQ(g_destroyedOrder, (std::vector<HWND>{owned, owner}));
    // Let Qt delete the widgets so that the records are freed, then use every handle once more.
    int held = kavot_test::WindowRecordsHeld();
    kavot_test::ProcessPending();
    EXPECT_LT(kavot_test::WindowRecordsHeld(), held);
    for (HWND h : {owner, owned, dlg, ok}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(GetParent(h), nullptr);
        EXPECT_EQ(GetDlgItem(h, IDOK), nullptr);
        // There is no result to compare; the call must simply return without reaching a freed
        // record.
        kavot_test::Click(h);
        // The message is addressed to the dialog's former OK button, so in the round for dlg both
        // the dialog and the control that would be matched against it are gone.
        MSG m{ok, WM_USER, 0, 0, 0, {0, 0}};
        EXPECT_FALSE(IsDialogMessageA(h, &m));
    }
}

// Dialogs: a dialog procedure that ends with the command it gets and notes how it came.
struct DlgCommand { WPARAM wParam; LPARAM lParam; };
std::vector<DlgCommand> g_dlgCommands;
// Written during WM_INITDIALOG, the moment at which a modal dialog must already have disabled its
// owner.
bool g_ownerEnabledInDialog;
HWND g_owner;
// Any command ends the dialog with its control id, so the result of the dialog call tells which
// button was used. The command is recorded before EndDialog, and lParam at initialisation must
// point to the message text.
INT_PTR CALLBACK TestDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemTextA(hDlg, IDC_MSGTEXT, reinterpret_cast<const char*>(lParam));
        g_ownerEnabledInDialog = g_owner && (GetWindowLongA(g_owner, GWL_STYLE) & WS_DISABLED) == 0;
        // TRUE leaves the initial focus to the dialog manager, which puts it on the first control
        // that takes it. The case that presses Enter on the first button relies on this.
        return TRUE;
    case WM_COMMAND:
        g_dlgCommands.push_back({wParam, lParam});
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class DialogTest : public CoreTest {
protected:
    void SetUp() override {
        // The base part comes first: it starts the platform and registers the window class that
        // NewTop needs.
        CoreTest::SetUp();
        g_owner = NewTop();
        ShowWindow(g_owner, SW_SHOWNORMAL);
        g_dlgCommands.clear();
        kavot_test::ClearDialogsSeen();
    }
    void TearDown() override { DestroyWindow(g_owner); }
    // Blocks until the dialog ends, so whatever is to act on the dialog must be registered with
    // OnNextDialog before this call.
    INT_PTR Run(const char* name) {
        return DialogBoxParamA(kavot_test::ProgramInstance(), name, g_owner, TestDlgProc,
                               reinterpret_cast<LPARAM>("Play a game?"));
    }
};

// How the user ends the Yes/No box, and what the dialog procedure gets.
struct DialogCase {
    const char* name;
    // Plays the user and receives the dialog's handle while Run is still waiting.
    std::function<void(HWND)> act;
    // Serves as both the expected return value of the dialog call and the expected control id in
    // the WM_COMMAND.
    INT_PTR result;
};

TEST_F(DialogTest, KeysButtonsAndTheCloseBoxEndTheDialogAsExpected) {
    const DialogCase cases[] = {
        {"escape", [](HWND d) { kavot_test::PressKey(GetFocus() ? GetFocus() : d, kavot_test::KEY_ESCAPE); }, IDCANCEL},
        {"enter on the focused first button", [](HWND) { kavot_test::PressKey(GetFocus(), kavot_test::KEY_RETURN); }, IDYES},
        {"enter on another focused button", [](HWND d) {
             // Yes is the template's default button, so ending with No shows that the focused
             // button goes before the default.
             SetFocus(GetDlgItem(d, IDNO));
             kavot_test::PressKey(GetFocus(), kavot_test::KEY_RETURN);
         }, IDNO},
        {"enter elsewhere gives the default button", [](HWND d) {
             // The text takes no part in the answer, and with no button focused Enter falls back
             // to the default button.
             SetFocus(GetDlgItem(d, IDC_MSGTEXT));
             kavot_test::PressKey(d, kavot_test::KEY_RETURN);
         }, IDYES},
        {"close box", [](HWND d) { kavot_test::CloseWindowBox(d); }, IDCANCEL},
        {"click", [](HWND d) { kavot_test::Click(GetDlgItem(d, IDNO)); }, IDNO},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_dlgCommands.clear();
        // Preset to the wrong answer, so the check below fails as well if WM_INITDIALOG never
        // reaches the dialog procedure.
        g_ownerEnabledInDialog = true;
        kavot_test::OnNextDialog(c.act);
        EXPECT_EQ(Run("MyMsgBoxYESNO"), c.result);
        EXPECT_FALSE(g_ownerEnabledInDialog) << "the owner is disabled while the dialog is up";
        EXPECT_EQ(GetWindowLongA(g_owner, GWL_STYLE) & WS_DISABLED, 0) << "and enabled again after";
        // Whichever way the dialog ends, keys and the close box included, the procedure gets one
        // command in the form of a button click.
        ASSERT_EQ(g_dlgCommands.size(), 1u);
        EXPECT_EQ(LOWORD(g_dlgCommands[0].wParam), WORD(c.result));
        EXPECT_EQ(HIWORD(g_dlgCommands[0].wParam), BN_CLICKED);
    }
    const auto& seen = kavot_test::DialogsSeen();
    // One record for each of the six runs, in order, so seen[0] belongs to the escape case and its
    // result is IDCANCEL.
    ASSERT_EQ(seen.size(), std::size(cases));
    // The name is recorded in capitals although Run was given mixed case.
    EXPECT_EQ(seen[0].templateName, "MYMSGBOXYESNO");
    EXPECT_EQ(seen[0].texts, std::vector<std::string>{"Play a game?"});
    EXPECT_EQ(seen[0].buttonIds, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(seen[0].result, IDCANCEL);
    EXPECT_FALSE(seen[0].unexpected);
    // A handler left over would act on the first dialog of a later case.
    EXPECT_EQ(kavot_test::PendingDialogHandlers(), 0);
}

TEST_F(DialogTest, ControlsComeFromTheTemplateInDialogUnits) {
    HWND dlg = nullptr;
    RECT yes{}, no{}, text{};
    // The rectangles are taken inside the handler because the controls no longer exist once Run
    // returns. Capturing by reference works since the handler runs during Run, while these locals
    // are alive.
    kavot_test::OnNextDialog([&](HWND d) {
        dlg = d;
        yes = kavot_test::ClientRectInParent(GetDlgItem(d, IDYES));
        no = kavot_test::ClientRectInParent(GetDlgItem(d, IDNO));
        text = kavot_test::ClientRectInParent(GetDlgItem(d, IDC_MSGTEXT));
        EXPECT_EQ(GetParent(GetDlgItem(d, IDYES)), d);
        EXPECT_TRUE(IsWindowVisible(d));
        EXPECT_EQ(kavot_test::TextOf(d), "Dialog");
        char buf[5];
        // Five bytes hold "Play" and the terminator; the rest of "Play a game?" is cut off.
        EXPECT_EQ(GetDlgItemTextA(d, IDC_MSGTEXT, buf, sizeof buf), 4u);
        EXPECT_STREQ(buf, "Play");
        kavot_test::Click(GetDlgItem(d, IDYES));
    });
    // The third spelling of the same template name, now all in lower case, must find it too.
    EXPECT_EQ(Run("mymsgboxyesno"), IDYES);
    // Yes at x 74, No at x 130, both 50 wide; the ratios survive the conversion to pixels.
    EXPECT_GT(no.left, yes.right);
    EXPECT_EQ(yes.right - yes.left, no.right - no.left);
    EXPECT_EQ(yes.top, no.top);
    EXPECT_GT(yes.top, text.top);
    EXPECT_FALSE(IsWindow(dlg)) << "a modal dialog is gone when the call returns";
}

TEST_F(DialogTest, UnexpectedOrMissingDialogsNeverHang) {
    // No handler is registered, so the dialog is cancelled and marked as unexpected instead of
    // waiting for a user who will never come.
    EXPECT_EQ(Run("MyMsgBoxOK"), IDCANCEL);
    ASSERT_EQ(kavot_test::DialogsSeen().size(), 1u);
    EXPECT_TRUE(kavot_test::DialogsSeen()[0].unexpected);
    EXPECT_EQ(kavot_test::DialogsSeen()[0].result, IDCANCEL);
    // A quit request made while a dialog is up ends the dialog and stays for the main loop.
    kavot_test::OnNextDialog([](HWND) { PostQuitMessage(0); });
    // The handler never calls EndDialog; the quit request alone must bring this call back. The
    // quit must then still be in the queue, or the program's main loop would go on running.
    EXPECT_EQ(Run("MyMsgBoxOK"), IDCANCEL);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    // -1 differs from every button id used here, so a failure to open cannot pass for an answer.
    // The owner must not be left disabled by it either.
    EXPECT_EQ(Run("NoSuchTemplate"), -1);
    EXPECT_EQ(kavot_test::DialogsSeen().size(), 2u) << "a missing template shows nothing";
    EXPECT_EQ(GetWindowLongA(g_owner, GWL_STYLE) & WS_DISABLED, 0);
}

TEST_F(DialogTest, ModelessDialogShowsAtOnceAndCheckBoxesWork) {
    HWND dlg = CreateDialogParamA(kavot_test::ProgramInstance(), "Setup", g_owner, TestDlgProc,
                                  reinterpret_cast<LPARAM>(""));
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(GetWindowLongA(g_owner, GWL_STYLE) & WS_DISABLED, 0) << "a modeless dialog leaves the owner alone";
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_SHOWLIST), 0u);
    EXPECT_TRUE(CheckDlgButton(dlg, IDC_SHOWLIST, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_SHOWLIST), 1u);
    // Checking the box from the program sends no command, just as with BM_SETCHECK.
    EXPECT_TRUE(g_dlgCommands.empty());
    // A message for a control of the dialog is the dialog's; others are not.
    MSG m{GetDlgItem(dlg, IDOK), WM_USER, 0, 0, 0, {0, 0}};
    // WM_USER is not a key, yet the result is true: what counts is that the window belongs to the
    // dialog.
    EXPECT_TRUE(IsDialogMessageA(dlg, &m));
    m.hwnd = g_owner;
    EXPECT_FALSE(IsDialogMessageA(dlg, &m));
    // Only dialogs run modally are recorded, so this one leaves no entry.
    EXPECT_EQ(kavot_test::DialogsSeen().size(), 0u);
    // Enter and Escape typed into an edit field reach the dialog: its default button and IDCANCEL.
    HWND nick = GetDlgItem(dlg, IDC_NICKNAME);
    ASSERT_NE(nick, nullptr);
    SetFocus(nick);
    kavot_test::PressKey(nick, kavot_test::KEY_RETURN);
    // The Enter before it has already called EndDialog, which hides a modeless dialog but keeps it
    // and its controls. The edit field therefore still passes Escape on, and two commands arrive.
    kavot_test::PressKey(nick, kavot_test::KEY_ESCAPE);
    ASSERT_EQ(g_dlgCommands.size(), 2u);
    EXPECT_EQ(LOWORD(g_dlgCommands[0].wParam), IDOK);
    EXPECT_EQ(LOWORD(g_dlgCommands[1].wParam), IDCANCEL);
    EXPECT_FALSE(IsWindowVisible(dlg)) << "ending a modeless dialog hides it";
    EXPECT_TRUE(IsWindow(dlg));
    // Since EndDialog leaves a modeless dialog in place, its creator has to destroy it.
    EXPECT_TRUE(DestroyWindow(dlg));
    EXPECT_FALSE(IsWindow(GetDlgItem(dlg, IDOK)));
}

TEST_F(CoreTest, LoadStringCopiesAtMostTheBufferLessOne) {
    // The size is what LoadStringA is told about the buffer, and the length is the expected result
    // without the terminator. With size 8, seven characters fit, "You are"; with size 1 there is
    // room for the terminator alone.
    struct Case { UINT id; int size; int length; const char* text; };
    const Case cases[] = {
        {IDS_NOTCONNECTED, 100, 32, "You are not currently connected."},
        {IDS_NOTCONNECTED, 8, 7, "You are"},
        {IDS_NOTCONNECTED, 1, 0, ""},
        {IDS_ERROR, 3, 2, "%s"},
        {9999, 100, 0, ""},
    };
    for (const Case& c : cases) {
        // Id and size in one number: id 9999 with size 100 shows as 9999100.
        SCOPED_TRACE(c.id * 1000 + c.size);
        char buf[128];
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(LoadStringA(kavot_test::ProgramInstance(), c.id, buf, c.size), c.length);
        EXPECT_STREQ(buf, c.text);
        // The buffer has 128 bytes and the largest size used is 100, so this index is valid. At
        // size 8 the terminator is at index 7 and index 8 must still hold the fill.
        EXPECT_EQ(buf[c.size], 'x') << "nothing written past the buffer";
    }
}

TEST_F(CoreTest, SystemMetricsAndProcInstances) {
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYMENU), 0);
    EXPECT_LE(GetSystemMetrics(SM_CYFULLSCREEN), GetSystemMetrics(SM_CYSCREEN));
    kavot_test::OverrideSystemMetric(SM_CXFULLSCREEN, 400);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 400);
    // -1 takes the override away again, so later cases see the real value.
    kavot_test::OverrideSystemMetric(SM_CXFULLSCREEN, -1);
    EXPECT_NE(GetSystemMetrics(SM_CXFULLSCREEN), 400);
    // Compared relative to this starting count, since other code may hold instances already.
    int live = kavot_test::LiveProcInstances();
    DLGPROC p = MakeProcInstance(TestDlgProc, kavot_test::ProgramInstance());
    // The call returns the procedure itself and merely counts it, so each MakeProcInstance must be
    // matched by a FreeProcInstance for the count to return.
    EXPECT_EQ(p, TestDlgProc);
    EXPECT_EQ(kavot_test::LiveProcInstances(), live + 1);
    FreeProcInstance(p);
    EXPECT_EQ(kavot_test::LiveProcInstances(), live);
    kavot_test::ResetBeepCount();
    MessageBeep(0);
    EXPECT_EQ(kavot_test::BeepCount(), 1);
    EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}

TEST_F(CoreTest, HelpWindowOpensAndQuits) {
    HWND h = NewTop();
    EXPECT_FALSE(kavot_test::HelpShown());
    EXPECT_TRUE(WinHelpA(h, "kavot.hlp", HELP_FORCEFILE, 0));
    EXPECT_TRUE(kavot_test::HelpShown());
    EXPECT_TRUE(WinHelpA(h, "kavot.hlp", HELP_FORCEFILE, 0));  // raised again, still one window
    EXPECT_TRUE(kavot_test::HelpShown());
    EXPECT_TRUE(WinHelpA(h, "kavot.hlp", HELP_QUIT, 0));
    // The quit call need not close the window before it returns, so events are processed until it
    // is gone, for at most 2000 ms.
    EXPECT_TRUE(kavot_test::ProcessEventsUntil([] { return !kavot_test::HelpShown(); }, 2000));
    DestroyWindow(h);
}

// The real programs, started as the user starts them, in a folder of their own.
struct Running {
    // -1 means there is no process to wait for or stop; WaitExit and Stop set it again once the
    // process has been reaped.
    pid_t pid = -1;
};

// Returns in the parent with the child's pid. The child never returns: it becomes the program or
// leaves through _exit, which skips the exit handlers and buffered output copied from the test
// process.
Running Launch(const std::string& program, const std::string& dir, const std::string& runtimeDir) {
    Running r;
    r.pid = fork();
    if (r.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        // If the null device cannot be opened, the program still starts, with its output going to
        // the test's own.
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // Lets Qt run without a display; the folder and bus settings below keep the copies apart
        // from the user's own session.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. 127, like 126 for the folder, shows up as an exit code in
        // WaitExit, so a failed start is not taken for a running program.
        _exit(127);
    }
    return r;
}

// Waits at most ms for the process to end; its exit code, or -1 if it is still running.
int WaitExit(Running& r, int ms) {
    // Polls every 20 ms, so 1500 gives 75 looks and 20 gives exactly one. Below 20 the process is
    // not looked at and the result is -1.
    for (int i = 0; i < ms / 20; ++i) {
        int status = 0;
        if (waitpid(r.pid, &status, WNOHANG) == r.pid) {
            // The process is reaped and its pid may be given to another one, so it is forgotten to
            // keep Stop from signalling a stranger.
            r.pid = -1;
            // A death by signal is reported the way shells do, as 128 plus the signal number, for
            // instance 137 for SIGKILL.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void Stop(Running& r) {
    // The guard matters: kill with -1 signals every process the user may reach, and with 0 the
    // test's own process group.
    if (r.pid <= 0) return;
    kill(r.pid, SIGKILL);
    // Reaps the killed process, so that no zombie is left and it is certain to have ended when
    // this returns.
    waitpid(r.pid, nullptr, 0);
    r.pid = -1;
}

std::string TempDir() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/kavot-core-XXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string("/tmp");
}

struct InstanceCase {
    const char* program;
    bool secondRuns;
};

TEST(PreviousInstance, OnlyTheSixteenBitBuildStopsASecondCopy) {
    const InstanceCase cases[] = {{"kavot16", false}, {"kavot32", true}};
    for (const InstanceCase& c : cases) {
        SCOPED_TRACE(c.program);
        std::string exe = std::string(KAVOT_BINARY_DIR) + "/" + c.program;
        ASSERT_EQ(access(exe.c_str(), X_OK), 0) << exe;
        // All copies of one case share these two folders, so they can find each other, while the
        // two programs get separate ones.
        std::string dir = TempDir(), runtime = TempDir();
        Running first = Launch(exe, dir, runtime);
        EXPECT_EQ(WaitExit(first, 1500), -1) << "the first copy keeps running (its Welcome dialog waits)";
        Running second = Launch(exe, dir, runtime);
        // The limits differ because the expectations do. A copy that should go on running is
        // watched for the full 1500 ms, whereas one that should end returns as soon as it does,
        // and 10000 ms is merely the upper limit.
        int code = WaitExit(second, c.secondRuns ? 1500 : 10000);
        if (c.secondRuns)
            EXPECT_EQ(code, -1) << "a second copy runs too";
        else
            EXPECT_EQ(code, 0) << "the second copy ends at once with 0";
        EXPECT_EQ(WaitExit(first, 20), -1) << "the first copy is untouched";
        // Does nothing if the second copy has already ended, because WaitExit has cleared its pid.
        Stop(second);
        // SIGKILL gives the program no chance to tidy up, so the third start also shows that a
        // copy that dies abruptly does not keep later ones out.
        Stop(first);
        if (!c.secondRuns) {
            // Once the first copy is gone the lock is free again.
            Running third = Launch(exe, dir, runtime);
            EXPECT_EQ(WaitExit(third, 1500), -1);
            Stop(third);
        }
        std::string cleanup = "rm -rf '" + dir + "' '" + runtime + "'";
        EXPECT_EQ(system(cleanup.c_str()), 0);
    }
}

}  // namespace
