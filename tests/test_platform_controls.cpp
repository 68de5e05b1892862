// The platform's EDIT and LISTBOX controls, driven through messages and the testing header as the
// program and the user drive them: the output pane's wrapped-line model and trimming, the input
// line's byte limit and WM_CHAR chain, and the list box's order, search, selection and notifications.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "pane_lines.h"
#include "platform/testing.h"
#include "platform/win.h"

namespace {

const DWORD kPaneStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;
const DWORD kInputStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL;
const DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT |
                         LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;

struct Command { WPARAM wParam; LPARAM lParam; };
std::vector<Command> g_commands;  // WM_COMMAND seen by the parent

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) { g_commands.push_back({wParam, lParam}); return 0; }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The notification code of a control's WM_COMMAND, as the build packs it.
int CodeOf(const Command& c) {
#ifdef KAVOT16
    return HIWORD(c.lParam);
#else
    return HIWORD(c.wParam);
#endif
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

class Controls : public ::testing::Test {
protected:
    static HWND parent;
    static std::chrono::steady_clock::time_point platformStart;
    static void SetUpTestSuite() {
        platformStart = std::chrono::steady_clock::now();
        kavot_test::InitPlatform();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = kavot_test::ProgramInstance();
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "ControlsTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "ControlsTestParent", "controls", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700,
                                 nullptr, nullptr, kavot_test::ProgramInstance(), nullptr);
        ShowWindow(parent, SW_SHOW);
    }
    void SetUp() override { g_commands.clear(); }
    void TearDown() override {
        for (HWND h : made) DestroyWindow(h);
    }
    HWND Make(const char* cls, DWORD style, int w, int h, int id = 0) {
        HWND hwnd = CreateWindowExA(0, cls, "", style, 0, 0, w, h, parent, (HMENU)(intptr_t)id,
                                    kavot_test::ProgramInstance(), nullptr);
        made.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> made;
};
HWND Controls::parent = nullptr;
std::chrono::steady_clock::time_point Controls::platformStart;

// The whole text as the program reads it back.
std::string Text(HWND h) {
    LRESULT n = SendMessageA(h, WM_GETTEXTLENGTH, 0, 0);
    std::string s((size_t)n + 1, '\0');
    LRESULT got = SendMessageA(h, WM_GETTEXT, (WPARAM)s.size(), (LPARAM)&s[0]);
    s.resize((size_t)got);
    return s;
}

LRESULT SetSel(HWND h, long start, long end) {
#ifdef KAVOT16
    return SendMessageA(h, EM_SETSEL, 0, MAKELPARAM(start, end));
#else
    return SendMessageA(h, EM_SETSEL, (WPARAM)start, (LPARAM)end);
#endif
}

// The program's way of appending to its output pane, step by step.
void Output(HWND pane, const char* text) {
    LRESULT count = SendMessageA(pane, EM_GETLINECOUNT, 0, 0);
    if (count > 200) {
        LRESULT idx = SendMessageA(pane, EM_LINEINDEX, 100, 0);
        SetSel(pane, 0, (long)idx);
        SendMessageA(pane, EM_REPLACESEL, 0, (LPARAM)"");
    }
    SetSel(pane, 0x7FFF, 0x7FFF);
    SendMessageA(pane, EM_REPLACESEL, 0, (LPARAM)text);
}

int Lines(HWND pane) { return (int)SendMessageA(pane, EM_GETLINECOUNT, 0, 0); }
long LineIndex(HWND pane, int line) { return (long)SendMessageA(pane, EM_LINEINDEX, (WPARAM)line, 0); }

// Every displayed line's start, checked to rise strictly, with -1 just past the last.
std::vector<long> LineStarts(HWND pane) {
    std::vector<long> starts;
    int n = Lines(pane);
    for (int i = 0; i < n; i++) starts.push_back(LineIndex(pane, i));
    for (size_t i = 1; i < starts.size(); i++) EXPECT_GT(starts[i], starts[i - 1]) << "line " << i;
    EXPECT_EQ(LineIndex(pane, n), -1);
    return starts;
}

// ---------------------------------------------------------------------------------------------
// Output pane.

// A long line counts as the lines it wraps to; a width change recounts, and word wrap breaks after
// blanks while a word wider than the pane breaks between characters.
TEST_F(Controls, PaneCountsWrappedLinesAndRecountsOnWidthChange) {
    HWND pane = Make("EDIT", kPaneStyle, 220, 300);
    EXPECT_EQ(Lines(pane), 1);  // empty
    std::string words;
    for (int i = 0; i < 60; i++) words += "word" + std::to_string(i) + " ";
    words += "\r\n";
    std::string solid(600, 'x');
    Output(pane, words.c_str());
    Output(pane, (solid + "\r\nend").c_str());
    std::string text = Text(pane);
    ASSERT_EQ(text, words + solid + "\r\nend");

    int narrow = Lines(pane);
    std::vector<long> starts = LineStarts(pane);
    size_t solidAt = words.size(), endAt = solidAt + solid.size() + 2;
    // Each paragraph begins a displayed line; the last line is "end".
    ASSERT_NE(std::find(starts.begin(), starts.end(), (long)solidAt), starts.end());
    EXPECT_EQ(starts.back(), (long)endAt);
    int wordLines = 0, solidLines = 0;
    for (long s : starts) {
        if (s < (long)solidAt) {
            wordLines++;
            if (s > 0) {
                EXPECT_EQ(text[(size_t)s - 1], ' ') << "word wrap breaks after a blank";
            }
        } else if (s < (long)endAt) {
            solidLines++;
        }
    }
    EXPECT_GT(wordLines, 2);
    EXPECT_GT(solidLines, 2);  // broken between characters
    EXPECT_EQ(narrow, wordLines + solidLines + 1);

    MoveWindow(pane, 0, 0, 600, 300, TRUE);
    int wide = Lines(pane);
    EXPECT_LT(wide, narrow);
    EXPECT_GT(wide, 3);
    LineStarts(pane);
    MoveWindow(pane, 0, 0, 220, 300, TRUE);
    EXPECT_EQ(Lines(pane), narrow);
    EXPECT_EQ(Text(pane), text);  // counting never touches the bytes
}

// The program's trimming keeps everything after line 100 intact and appends at the true end, also
// once the pane holds more than 32767 bytes.
TEST_F(Controls, PaneTrimmingIdiomKeepsTheRestAndAppendsAtTheEnd) {
    struct Case { const char* name; int width; size_t lineBytes; int calls; };
    const Case cases[] = {
        {"short lines", 800, 20, 450},
        {"long lines past 32767 bytes", 4000, 250, 420},
        {"wrapping lines", 300, 120, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND pane = Make("EDIT", kPaneStyle, c.width, 400);
        std::string expect;
        bool sawBig = false;
        for (int i = 0; i < c.calls; i++) {
            char head[32];
            snprintf(head, sizeof head, "%05d ", i);
            std::string line = head + std::string(c.lineBytes - 8, (char)('a' + i % 26)) + "\r\n";
            // What the pane must hold after the call: the tail from line 100 on, then the new text.
            if (Lines(pane) > 200) {
                long idx = LineIndex(pane, 100);
                if (c.width >= 800) {
                    ASSERT_EQ(idx, (long)(100 * c.lineBytes));  // no wrapping here
                }
                expect = expect.substr((size_t)idx);
            }
            Output(pane, line.c_str());
            expect += line;
            sawBig = sawBig || expect.size() > 32767;
            ASSERT_EQ(Text(pane), expect) << "after call " << i;
            ASSERT_LE(Lines(pane), 206);  // at most 200 before the new text
        }
        if (c.lineBytes == 250) {
            EXPECT_TRUE(sawBig);
        }
        LineStarts(pane);
    }
}

// In a pane wide enough that line 100 starts at byte 32767 or later, the trim removes exactly the
// lines before it: only the pair (0x7FFF, 0x7FFF) is the end, and a position is never cut to 16 bits.
TEST_F(Controls, PaneTrimAtOrPast32767KeepsTheTail) {
    for (long at : {32767L, 32768L, 40000L, 50000L}) {
        SCOPED_TRACE(at);
        HWND pane = Make("EDIT", kPaneStyle, 9000, 400);
        std::string all;
        for (const std::string& line : kavot_test::LinesPuttingLine100At(at)) {
            Output(pane, line.c_str());
            all += line;
        }
        ASSERT_EQ(Text(pane), all);
        ASSERT_EQ(LineIndex(pane, 100), at);
        Output(pane, "new\r\n");
        EXPECT_EQ(Text(pane), all.substr((size_t)at) + "new\r\n");
    }
}

// While the user reads back, new lines and trims leave the view on the same text; once the user
// scrolls to the end the view follows new lines again.
TEST_F(Controls, PaneHoldsTheViewWhileTheUserReadsBack) {
    HWND pane = Make("EDIT", kPaneStyle, 400, 120);
    for (int i = 0; i < 150; i++) Output(pane, ("line " + std::to_string(i) + "\r\n").c_str());
    auto first = [pane] { return (int)SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0); };
    auto topText = [&] {
        std::string t = Text(pane);
        size_t at = (size_t)LineIndex(pane, first());
        return t.substr(at, t.find('\r', at) - at);
    };
    const int visible = Lines(pane) - first();
    ASSERT_GT(first(), 0);
    kavot_test::TurnWheel(pane, 2);
    ASSERT_LT(first(), Lines(pane) - visible);
    const std::string shown = topText();
    for (int i = 150; i < 230; i++) {  // the trim at 200 lines comes in between
        Output(pane, ("line " + std::to_string(i) + "\r\n").c_str());
        ASSERT_EQ(topText(), shown) << "after line " << i;
    }
    kavot_test::ProcessPending();
    EXPECT_EQ(topText(), shown);
    for (int i = 0; i < 100 && first() < Lines(pane) - visible; i++) kavot_test::TurnWheel(pane, -1);
    EXPECT_EQ(first(), Lines(pane) - visible);
    Output(pane, "one more\r\n");
    EXPECT_EQ(first(), Lines(pane) - visible);
}

// A pane showing its end still shows it after it gets narrower (more wrapped lines) and lower.
TEST_F(Controls, PaneShrinkKeepsTheEndInView) {
    HWND pane = Make("EDIT", kPaneStyle, 600, 300);
    for (int i = 0; i < 60; i++)
        Output(pane, ("line " + std::to_string(i) + " with some words to wrap when narrow\r\n").c_str());
    const int linesWide = Lines(pane);
    MoveWindow(pane, 0, 0, 150, 100, TRUE);
    kavot_test::ProcessPending();
    ASSERT_GT(Lines(pane), linesWide);
    int shown = (int)SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0);
    SetSel(pane, 0x7FFF, 0x7FFF);
    SendMessageA(pane, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(shown, (int)SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0));
}

// Copy decodes each line as the screen shows it, whatever the lines around it are.
TEST_F(Controls, PaneCopyDecodesLineByLine) {
    HWND pane = Make("EDIT", kPaneStyle, 500, 300);
    Output(pane, "caf\xc3\xa9 \xe2\x82\xac\r\n");  // UTF-8
    Output(pane, "caf\xe9 na\xefve\r\n");          // Latin-1
    Output(pane, "na\xc3\xafve \xe2\x9c\x93\r\n");  // UTF-8
    struct Case { const char* name; long start, end; std::string copied; };
    const Case cases[] = {
        {"select all", -2, 0, "caf\xc3\xa9 \xe2\x82\xac\ncaf\xc3\xa9 na\xc3\xafve\nna\xc3\xafve \xe2\x9c\x93\n"},
        {"from the Latin-1 line into the next", 16, 29, "na\xc3\xafve\nna\xc3\xafve"},
        {"within the first line", 3, 9, "\xc3\xa9 \xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.start < 0) {
            kavot_test::PressKey(pane, kavot_test::KEY_CTRL_A);
        } else {
            SetSel(pane, c.start, c.end);
        }
        kavot_test::PressKey(pane, kavot_test::KEY_CTRL_C);
        EXPECT_EQ(kavot_test::ClipboardText(), c.copied);
    }
}

// Trimming a wrapped paragraph in its middle leaves its tail as the first line; an empty text
// trims and moves the caret; text without a line end is continued by the next call.
TEST_F(Controls, PaneCutsMidParagraphAndContinuesOpenLines) {
    HWND pane = Make("EDIT", kPaneStyle, 200, 300);
    std::string para;
    for (int i = 0; i < 2500; i++) para += "ab ";  // one paragraph over many lines
    para += "\r\n";
    Output(pane, para.c_str());
    ASSERT_GT(Lines(pane), 200);
    long idx = LineIndex(pane, 100);
    ASSERT_GT(idx, 0);
    ASSERT_LT(idx, (long)para.size());
    Output(pane, "");
    EXPECT_EQ(Text(pane), para.substr((size_t)idx));
    Output(pane, "<");
    Output(pane, "nick");
    Output(pane, "> hi\r\n");
    std::string t = Text(pane);
    EXPECT_EQ(t.substr(t.size() - 11), "<nick> hi\r\n");
    EXPECT_EQ(LineIndex(pane, Lines(pane) - 1), (long)t.size());  // the empty last line
}

// Bytes go in and come back unchanged whatever they decode as; positions are bytes, CR LF is two.
TEST_F(Controls, PaneKeepsBytesOfUtf8AndLatin1) {
    HWND pane = Make("EDIT", kPaneStyle, 500, 300);
    const std::string texts[] = {
        "caf\xc3\xa9 \xe2\x82\xac\r\n",     // UTF-8
        "caf\xe9 na\xefve\r\n",               // Latin-1
        "cut \xe2\x82\r\n",                  // a truncated sequence
        "\xed\xa0\x80 surrogate\r\n",        // not allowed in UTF-8
        "\x03" "4colour\x0f and\ttab\r\n",   // control characters
    };
    std::string all;
    for (const std::string& t : texts) { Output(pane, t.c_str()); all += t; }
    EXPECT_EQ(Text(pane), all);
    EXPECT_EQ(Lines(pane), 6);
    EXPECT_EQ(LineIndex(pane, 1), (long)texts[0].size());
    kavot_test::ProcessEvents(40);  // painting decodes each paragraph
    EXPECT_EQ(Text(pane), all);
    SendMessageA(pane, WM_SETTEXT, 0, (LPARAM)"x\xff\r\ny");
    EXPECT_EQ(Text(pane), "x\xff\r\ny");
    EXPECT_EQ(Lines(pane), 2);
    char small[4];
    EXPECT_EQ(SendMessageA(pane, WM_GETTEXT, sizeof small, (LPARAM)small), 3);
    EXPECT_STREQ(small, "x\xff\r");
}

// Selections by position, the end idioms, and the first visible line following the caret.
TEST_F(Controls, PaneSelectionPositionsAndScrolling) {
    HWND pane = Make("EDIT", kPaneStyle, 400, 120);
    for (int i = 0; i < 50; i++) Output(pane, ("line " + std::to_string(i) + "\r\n").c_str());
    std::string t = Text(pane);
    // Past the end is the end: a replacement there appends.
    SetSel(pane, 100000, 100000);
    SendMessageA(pane, EM_REPLACESEL, 0, (LPARAM)"A");
    SetSel(pane, 0, 4);
    SendMessageA(pane, EM_REPLACESEL, 0, (LPARAM)"LINE");
    EXPECT_EQ(Text(pane), "LINE" + t.substr(4) + "A");
    DWORD a = 0, b = 0;
    SetSel(pane, 7, 2);
    SendMessageA(pane, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 7u);
    // With the caret at the end the last line is in view; scrolling moves the first visible line.
    SetSel(pane, 0x7FFF, 0x7FFF);
    SendMessageA(pane, EM_SCROLLCARET, 0, 0);
    int first = (int)SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 0);
    SendMessageA(pane, EM_LINESCROLL, 0, -5);
    EXPECT_EQ(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0), first - 5);
    SetSel(pane, 0, 0);
    SendMessageA(pane, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SetSel(pane, 0x7FFF, 0x7FFF);
    SendMessageA(pane, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0), first);
    kavot_test::ProcessEvents(40);
    EXPECT_EQ(SendMessageA(pane, EM_GETFIRSTVISIBLELINE, 0, 0), first);
}

// ---------------------------------------------------------------------------------------------
// Input line and single-line edits.

std::vector<WPARAM> g_chars;  // WM_CHAR seen by the subclass
WNDPROC g_oldProc = nullptr;

LRESULT CALLBACK EatEnterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CHAR) {
        g_chars.push_back(wParam);
        if (wParam == 13 || wParam == 10) return 0;
    }
    return CallWindowProcA(g_oldProc, hwnd, msg, wParam, lParam);
}

// Typed characters pass the subclass first: Enter is taken away, the rest (Unicode included) arrive.
TEST_F(Controls, InputTypedCharactersTravelTheProcedureChain) {
    HWND input = Make("EDIT", kInputStyle, 400, 36);
    g_chars.clear();
    g_oldProc = (WNDPROC)SetWindowLongA(input, GWL_WNDPROC, (LONG_PTR)EatEnterProc);
    kavot_test::TypeText(input, "ab");
    kavot_test::PressKey(input, kavot_test::KEY_RETURN);
    kavot_test::TypeText(input, "c\xc3\xa9");
    kavot_test::PressKey(input, kavot_test::KEY_CTRL_RETURN);
    kavot_test::PressKey(input, kavot_test::KEY_BACKSPACE);
    EXPECT_EQ(Text(input), "abc");  // Backspace took the e-acute away, the breaks never got in
    std::vector<WPARAM> want = {'a', 'b', 13, 'c', 0xE9, 10, 8};
    EXPECT_EQ(g_chars, want);
    SetWindowLongA(input, GWL_WNDPROC, (LONG_PTR)g_oldProc);
}

// Waits (bounded) until the caret blinks or rests as asked; whether it does.
bool CaretBlinks(bool blinking, int boundMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while ((kavot_test::CursorFlashTime() > 0) != blinking) {
        if (std::chrono::steady_clock::now() > end) return false;
        kavot_test::ProcessEvents(10);
    }
    return true;
}

// Run as a child with a given GTK settings file: prints how long after start-up the caret stopped
// blinking; with KAVOT_CARET_WAKE, also that a key press and a click set it blinking again, a program
// message does not, and how long after the key it stopped again.
TEST_F(Controls, CaretRestChild) {
    if (!std::getenv("KAVOT_CARET_CHILD")) GTEST_SKIP() << "run by CaretRest.FollowsTheDesktopElseTenSeconds";
    const int flash = kavot_test::CursorFlashTime();
    ASSERT_GT(flash, 0);
    ASSERT_TRUE(CaretBlinks(false, 20000));
    printf("stopped after %.3f s\n", SecondsSince(platformStart));
    if (!std::getenv("KAVOT_CARET_WAKE")) return;
    HWND input = Make("EDIT", kInputStyle, 400, 36);
    SetFocus(input);
    kavot_test::TypeText(input, "x");
    EXPECT_EQ(kavot_test::CursorFlashTime(), flash);
    auto key = std::chrono::steady_clock::now();
    ASSERT_TRUE(CaretBlinks(false, 20000));
    printf("stopped again after %.3f s\n", SecondsSince(key));
    SendMessageA(input, WM_SETTEXT, 0, (LPARAM) "from the program");
    kavot_test::ProcessPending();
    EXPECT_EQ(kavot_test::CursorFlashTime(), 0);
    kavot_test::ClickAt(input, 5, 5);
    EXPECT_EQ(kavot_test::CursorFlashTime(), flash);
}

// The caret rest follows gtk-cursor-blink-timeout of the user's GTK settings, and without one it is
// GTK's 10 s (a coarse timer may end up to 5 % early); input sets the caret blinking again.
TEST(CaretRest, FollowsTheDesktopElseTenSeconds) {
    struct Case { const char* name; const char* settings; bool wake; double atLeast, below; };
    const Case cases[] = {
        {"settings file says 2 s", "[Settings]\ngtk-cursor-blink-timeout = 2\n", true, 1.9, 9.0},
        {"no setting", "[Settings]\ngtk-cursor-blink=true\n", false, 9.5, 20.0},
    };
    std::vector<kavot_test::Child> children;
    char tmpl[] = "/tmp/kavot-caret-XXXXXX";
    std::string root = mkdtemp(tmpl);
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string config = root + "/" + std::to_string(i);
        mkdir(config.c_str(), 0700);
        mkdir((config + "/gtk-3.0").c_str(), 0700);
        FILE* f = fopen((config + "/gtk-3.0/settings.ini").c_str(), "w");
        ASSERT_TRUE(f);
        fputs(cases[i].settings, f);
        fclose(f);
        std::vector<std::pair<std::string, std::string>> env = {
            {"KAVOT_CARET_CHILD", "1"}, {"XDG_CONFIG_HOME", config}, {"QT_QPA_PLATFORM", "offscreen"}};
        if (cases[i].wake) env.push_back({"KAVOT_CARET_WAKE", "1"});
        children.push_back(kavot_test::SpawnSelf({"--gtest_filter=Controls.CaretRestChild"}, env, config + "/out.txt"));
    }
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(kavot_test::WaitChild(children[i], 40000), 0) << kavot_test::ReadFile(children[i].outputFile);
        std::string out = kavot_test::ReadFile(children[i].outputFile);
        std::vector<std::string> labels = {"stopped after "};
        if (cases[i].wake) labels.push_back("stopped again after ");
        for (const std::string& what : labels) {
            size_t at = out.find(what);
            ASSERT_NE(at, std::string::npos) << what << out;
            double s = std::atof(out.c_str() + at + what.size());
            EXPECT_GE(s, cases[i].atLeast) << what;
            EXPECT_LT(s, cases[i].below) << what;
        }
    }
    std::system(("rm -rf " + root).c_str());
}

// The limit counts UTF-8 bytes: a two-byte character is refused when one byte is left.
TEST_F(Controls, InputLimitCountsBytes) {
    HWND input = Make("EDIT", kInputStyle, 400, 36);
    SendMessageA(input, EM_LIMITTEXT, 510, 0);
    kavot_test::TypeText(input, std::string(509, 'a'));
    kavot_test::TypeText(input, "\xc3\xa9");  // two bytes, one left
    EXPECT_EQ(Text(input).size(), 509u);
    kavot_test::TypeText(input, "bc");
    EXPECT_EQ(Text(input), std::string(509, 'a') + "b");
    // A character sent by the program (no key press) obeys the limit too.
    SendMessageA(input, WM_CHAR, 'z', 0);
    EXPECT_EQ(Text(input).size(), 510u);
    // Select all and replace: the idiom that empties the line after sending.
    SetSel(input, 0, -1);
    SendMessageA(input, EM_REPLACESEL, 0, (LPARAM)"");
    EXPECT_EQ(Text(input), "");
    SendMessageA(input, EM_REPLACESEL, 0, (LPARAM)"\xe2\x82\xac x");
    SendMessageA(input, WM_CHAR, 'y', 0);
    EXPECT_EQ(Text(input), "\xe2\x82\xac xy");
    EXPECT_EQ(SendMessageA(input, WM_GETTEXTLENGTH, 0, 0), 6);
    SendMessageA(input, EM_LIMITTEXT, 3, 0);
    SendMessageA(input, WM_SETTEXT, 0, (LPARAM)"");
    SendMessageA(input, EM_REPLACESEL, 0, (LPARAM)"ab\xe2\x82\xac");  // the euro would pass 3 bytes
    EXPECT_EQ(Text(input), "ab");
}

// Single-line fields leave Return and Escape to the dialog, and give back what was typed.
TEST_F(Controls, SingleLineEditTakesCharactersButNotReturn) {
    struct Case { const char* name; DWORD style; };
    const Case cases[] = {{"plain", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL},
                          {"password", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND edit = Make("EDIT", c.style, 200, 24);
        SendMessageA(edit, WM_SETTEXT, 0, (LPARAM)"nick");
        kavot_test::TypeText(edit, "X\xc3\xa9");
        kavot_test::PressKey(edit, kavot_test::KEY_RETURN);
        kavot_test::PressKey(edit, kavot_test::KEY_ESCAPE);
        EXPECT_EQ(Text(edit), "nickX\xc3\xa9");
        char buf[5];
        EXPECT_EQ(GetWindowTextA(edit, buf, sizeof buf), 4);
        EXPECT_STREQ(buf, "nick");
        SendMessageA(edit, EM_LIMITTEXT, 8, 0);
        kavot_test::TypeText(edit, "\xc3\xa9" "a");  // 7 bytes now: the 2-byte character is refused
        EXPECT_EQ(Text(edit), "nickX\xc3\xa9" "a");
    }
}

// ---------------------------------------------------------------------------------------------
// List boxes.

std::vector<std::string> Entries(HWND lb) {
    std::vector<std::string> out;
    int n = (int)SendMessageA(lb, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        std::string s((size_t)SendMessageA(lb, LB_GETTEXTLEN, (WPARAM)i, 0) + 1, '\0');
        s.resize((size_t)SendMessageA(lb, LB_GETTEXT, (WPARAM)i, (LPARAM)&s[0]));
        out.push_back(s);
    }
    return out;
}

LRESULT Add(HWND lb, const std::string& s) { return SendMessageA(lb, LB_ADDSTRING, 0, (LPARAM)s.c_str()); }

// Sorted order, letter case ignored and ties in arrival order, whatever order entries arrive in.
TEST_F(Controls, ListBoxSortsWhateverTheArrivalOrder) {
    struct Case { std::vector<std::string> arrive, expect; };
    const Case cases[] = {
        {{"bob", "Alice", "alice", "_x", "[a]", "Zed", "@op", "+v", "\xc3\xa9lan"},
         {"+v", "@op", "[a]", "_x", "Alice", "alice", "bob", "Zed", "\xc3\xa9lan"}},
        {{"\xc3\xa9lan", "Zed", "alice", "Alice", "bob", "+v", "@op", "[a]", "_x"},
         {"+v", "@op", "[a]", "_x", "alice", "Alice", "bob", "Zed", "\xc3\xa9lan"}},
        {{"b", "ab", "a", "abc", "A", "B"}, {"a", "A", "ab", "abc", "b", "B"}},
    };
    for (const Case& c : cases) {
        HWND lb = Make("LISTBOX", kListStyle, 100, 200, 1);
        for (const std::string& s : c.arrive) {
            LRESULT at = Add(lb, s);
            ASSERT_GE(at, 0);
            char buf[64];
            SendMessageA(lb, LB_GETTEXT, (WPARAM)at, (LPARAM)buf);
            EXPECT_EQ(buf, s) << "LB_ADDSTRING returns where the entry went";
        }
        EXPECT_EQ(Entries(lb), c.expect);
    }
}

// Many entries (several chunks' worth, with case-only twins) still come out sorted and stable.
TEST_F(Controls, ListBoxManySortedInsertsStayOrderedAndStable) {
    HWND lb = Make("LISTBOX", kListStyle, 100, 200, 1);
    std::mt19937 rng(7);
    std::vector<std::string> arrived;
    for (int i = 0; i < 6000; i++) {
        std::string s = ((rng() % 2) ? "N" : "n") + std::to_string(rng() % 2500) + "|" + std::to_string(i % 7);
        arrived.push_back(s);
        LRESULT at = Add(lb, s);
        ASSERT_GE(at, 0);
    }
    std::vector<std::string> got = Entries(lb);
    auto fold = [](std::string s) {
        for (char& ch : s) if (ch >= 'A' && ch <= 'Z') ch += 32;
        return s;
    };
    for (size_t i = 1; i < got.size(); i++) ASSERT_LE(fold(got[i - 1]), fold(got[i])) << i;
    std::vector<std::string> a = arrived, g = got;
    std::sort(a.begin(), a.end());
    std::sort(g.begin(), g.end());
    ASSERT_EQ(g, a);  // nothing lost or doubled
    // Deleting every third entry from the end works through the chunks.
    int n = (int)got.size();
    for (int i = n - 1; i >= 0; i -= 3) ASSERT_EQ(SendMessageA(lb, LB_DELETESTRING, (WPARAM)i, 0), --n);
    std::vector<std::string> rest = Entries(lb);
    std::vector<std::string> expect;
    for (int i = 0; i < (int)got.size(); i++) if ((got.size() - 1 - i) % 3 != 0) expect.push_back(got[i]);
    EXPECT_EQ(rest, expect);
}

// Ties: an entry equal to others (ignoring case) goes after them.
TEST_F(Controls, ListBoxEqualEntriesKeepArrivalOrder) {
    HWND lb = Make("LISTBOX", kListStyle, 100, 200, 1);
    std::vector<std::string> twins;
    for (int i = 0; i < 1200; i++) twins.push_back((i % 2) ? "NICK" : "nick");
    for (size_t i = 0; i < twins.size(); i++) {
        Add(lb, i % 5 == 0 ? "zed" : "abc");
        Add(lb, twins[i]);
    }
    std::vector<std::string> got = Entries(lb), inNick;
    for (const std::string& s : got) if (s == "nick" || s == "NICK") inNick.push_back(s);
    EXPECT_EQ(inNick, twins);
}

// LB_FINDSTRING: the first entry beginning with the text, case ignored, from after the start,
// wrapping around; -1 searches from the first. LB_FINDSTRINGEXACT wants the whole entry.
TEST_F(Controls, ListBoxFindsByPrefix) {
    struct Case { bool sorted; int start; const char* text; bool exact; LRESULT want; };
    const Case cases[] = {
        {true, -1, "AL", false, 0},    {true, 0, "al", false, 1},   {true, 1, "al", false, 0},
        {true, -1, "bobb", false, 3},  {true, -1, "z", false, LB_ERR}, {true, 4, "b", false, 2},
        {true, -1, "", false, 0},      {true, -1, "BOB", true, 2},  {true, 2, "bob", true, 2},
        {true, -1, "bo", true, LB_ERR}, {true, -1, "carolyn", false, LB_ERR},
        {false, -1, "b", false, 1},    {false, 1, "b", false, 4},   {false, -1, "ALPHA", true, 3},
    };
    const char* entries[] = {"carol", "Bobby", "alice", "Alpha", "bob"};
    HWND sorted = Make("LISTBOX", kListStyle, 100, 200, 1);
    HWND plain = Make("LISTBOX", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_HASSTRINGS, 100, 200, 2);
    for (const char* e : entries) { Add(sorted, e); Add(plain, e); }
    ASSERT_EQ(Entries(sorted), (std::vector<std::string>{"alice", "Alpha", "bob", "Bobby", "carol"}));
    ASSERT_EQ(Entries(plain), (std::vector<std::string>{"carol", "Bobby", "alice", "Alpha", "bob"}));
    for (const Case& c : cases) {
        HWND lb = c.sorted ? sorted : plain;
        LRESULT got = SendMessageA(lb, c.exact ? LB_FINDSTRINGEXACT : LB_FINDSTRING, (WPARAM)(intptr_t)c.start,
                                   (LPARAM)c.text);
        EXPECT_EQ(got, c.want) << (c.sorted ? "sorted " : "plain ") << c.start << " \"" << c.text << "\""
                               << (c.exact ? " exact" : "");
    }
    HWND empty = Make("LISTBOX", kListStyle, 100, 200, 3);
    EXPECT_EQ(SendMessageA(empty, LB_FINDSTRING, (WPARAM)-1, (LPARAM)"a"), LB_ERR);

    // A list long enough to be kept in several pieces: exact finds land on the right index across them.
    HWND longList = Make("LISTBOX", kListStyle, 100, 200, 4);
    char name[16];
    for (int i = 599; i >= 0; i--) {
        snprintf(name, sizeof(name), "n%03d", i);
        Add(longList, name);
    }
    const std::pair<const char*, LRESULT> finds[] = {
        {"n000", 0}, {"N255", 255}, {"n256", 256}, {"n300", 300}, {"N599", 599}, {"n3000", LB_ERR}, {"n", LB_ERR},
        {"o", LB_ERR}};
    for (const auto& f : finds)
        EXPECT_EQ(SendMessageA(longList, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)f.first), f.second) << f.first;
}

// The selection stays on its entry as entries come and go before it; deleting it clears it.
TEST_F(Controls, ListBoxSelectionFollowsItsEntry) {
    HWND lb = Make("LISTBOX", kListStyle, 100, 200, 1);
    for (const char* s : {"b", "d", "f"}) Add(lb, s);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 1, 0), 1);  // "d"
    struct Step { const char* add; int del; LRESULT sel; };
    const Step steps[] = {{"a", -1, 2}, {"z", -1, 2}, {"c", -1, 3}, {nullptr, 0, 2},
                          {nullptr, 3, 2}, {nullptr, 2, LB_ERR}, {"e", -1, LB_ERR}};
    for (const Step& s : steps) {
        if (s.add) Add(lb, s.add);
        else SendMessageA(lb, LB_DELETESTRING, (WPARAM)s.del, 0);
        EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), s.sel) << (s.add ? s.add : "delete");
    }
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 99, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 99, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, (WPARAM)-1, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 99, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, (WPARAM)-1, 0), LB_ERR);  // clears, and says LB_ERR
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)"end"), 4);
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 99, (LPARAM)"x"), LB_ERR);
    SendMessageA(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
    kavot_test::ProcessEvents(40);  // the view catches up without complaint
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
}

// A user's click notifies, also on the entry already selected; the program's selection never
// does; a double click notifies the change, then the double click.
TEST_F(Controls, ListBoxUserChoicesNotifyTheParent) {
    HWND lb = Make("LISTBOX", kListStyle, 100, 200, 7);
    for (const char* s : {"ann", "ben", "cat"}) Add(lb, s);
    SendMessageA(lb, LB_SETCURSEL, 2, 0);
    kavot_test::ProcessEvents(40);
    EXPECT_TRUE(g_commands.empty());
    kavot_test::SelectEntry(lb, 1);
    kavot_test::SelectEntry(lb, 1);
    ASSERT_EQ(g_commands.size(), 2u);
    for (const Command& c : g_commands) {
        EXPECT_EQ(LOWORD(c.wParam), 7);
        EXPECT_EQ(CodeOf(c), LBN_SELCHANGE);
    }
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
    g_commands.clear();
    kavot_test::DoubleClickEntry(lb, 0);
    ASSERT_EQ(g_commands.size(), 2u);
    EXPECT_EQ(CodeOf(g_commands[0]), LBN_SELCHANGE);
    EXPECT_EQ(CodeOf(g_commands[1]), LBN_DBLCLK);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 0);

    // Without LBS_NOTIFY a click selects and says nothing.
    g_commands.clear();
    HWND quiet = Make("LISTBOX", WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_HASSTRINGS, 100, 200, 8);
    Add(quiet, "x");
    kavot_test::SelectEntry(quiet, 0);
    EXPECT_EQ(SendMessageA(quiet, LB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(g_commands.empty());
}

// The top index is kept and moves to show an entry the program selects.
TEST_F(Controls, ListBoxTopIndex) {
    HWND lb = Make("LISTBOX", kListStyle, 100, 80, 1);
    for (int i = 0; i < 100; i++) Add(lb, "n" + std::to_string(1000 + i));
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lb, LB_SETTOPINDEX, 40, 0), 0);
    kavot_test::ProcessEvents(40);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 40);
    SendMessageA(lb, LB_SETCURSEL, 5, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 5);
    EXPECT_EQ(SendMessageA(lb, LB_SETTOPINDEX, 500, 0), LB_ERR);
}

}  // namespace
