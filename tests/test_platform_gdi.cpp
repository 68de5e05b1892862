// Drawing on a registered window's image: the pixel rules of ellipses and lines, pens and brushes,
// the paint cycle with erase, and handles that are stale or made up.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/testing.h"
#include "platform/win.h"

namespace {

// Drives GDI-style drawing calls against one real window and judges them by reading the window's
// pixels back. The window is made once for the suite; before a test runs, the fixture clears the
// paint hook and repaints, so drawing starts on a white client area. Tests draw directly through a
// DC from GetDC, or inside WM_PAINT through the hook that the window procedure calls. That
// procedure also leaves its last PAINTSTRUCT and a running paint count in globals, which the
// invalidation test polls to learn when a paint has happened and what it covered.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// What the test window draws on WM_PAINT, and what its last PAINTSTRUCT said.
std::function<void(HDC)> g_paint;
PAINTSTRUCT g_lastPaint;
// Not reset between tests, so a test has to compare it with a value it took earlier, not with a
// fixed number.
int g_paints = 0;

LRESULT PaintTestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        // Copied out because ps dies with this message, while the test looks at it after the event
        // loop has returned.
        g_lastPaint = ps;
        ++g_paints;
        // The check is needed: calling an empty std::function throws, and the hook is empty in the
        // tests that only want the background.
        if (g_paint) g_paint(hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class Gdi : public ::testing::Test {
protected:
    // A failed ASSERT here only leaves this function, which is why SetUp tests s_hwnd again before
    // using it.
    static void SetUpTestSuite() {
        kavot_test::InitPlatform();
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PaintTestProc;
        wc.hInstance = kavot_test::ProgramInstance();
        // Win32 lets a class name a system colour as its brush by giving the colour's index plus
        // one, which keeps index 0 apart from a null brush. The tests rely on this background
        // being white.
        wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
        wc.lpszClassName = "GDI Test Window";
        ASSERT_NE(0, RegisterClassA(&wc));
        s_hwnd = CreateWindowExA(0, "GDI Test Window", "gdi", WS_OVERLAPPEDWINDOW, 0, 0, 240, 180,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, s_hwnd);
        ShowWindow(s_hwnd, SW_SHOWNORMAL);
        kavot_test::ProcessEvents(50);
    }
    void SetUp() override {
        ASSERT_NE(nullptr, s_hwnd);
        // Must come before the repaint, or the hook left by an earlier test would draw on the
        // fresh background.
        g_paint = nullptr;
        kavot_test::RepaintNow(s_hwnd);  // all white again
        RECT rc;
        GetClientRect(s_hwnd, &rc);
        // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
        width = rc.right;
        height = rc.bottom;
        // The tests use fixed coordinates, and InkBox is asked to scan 100 x 100 pixels; a smaller
        // client area would make them read outside the image.
        ASSERT_GE(width, 120);
        ASSERT_GE(height, 100);
    }
    // Draws with a DC from GetDC, released afterwards.
    static void Draw(const std::function<void(HDC)>& f) {
        HDC hdc = GetDC(s_hwnd);
        // Returns from Draw only, not from the test that called it, so the caller's pixel checks
        // still run and fail as well.
        ASSERT_NE(nullptr, hdc);
        f(hdc);
        EXPECT_EQ(1, ReleaseDC(s_hwnd, hdc));
    }
    static COLORREF Px(int x, int y) { return kavot_test::PixelAt(s_hwnd, x, y); }
    // Every pixel of the box that is not white, as the smallest box around them.
    static RECT InkBox(RECT within) {
        // Starts inside out, so the first inked pixel sets all four sides. With no ink it comes
        // back unchanged, which matches no real box.
        RECT box{1 << 30, 1 << 30, -1, -1};
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x)
                if (Px(x, y) != kWhite) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    // Right and bottom are exclusive, as in any RECT: a single inked pixel at (60,
                    // 30) gives the box 60, 30, 61, 31.
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    static HWND s_hwnd;
    int width = 0, height = 0;
};
HWND Gdi::s_hwnd = nullptr;

TEST_F(Gdi, EllipseFillsAndOutlinesInsideItsBoxLeavingOutRightAndBottom) {
    struct Case {
        RECT r;
    };
    // An even square, an odd-sized box, a single pixel, a 2 x 2 box and a larger uneven one, so
    // that rounding about the middle is tried both ways.
    const Case cases[] = {{{14, 14, 26, 26}}, {{40, 10, 51, 17}}, {{60, 30, 61, 31}}, {{70, 40, 72, 42}},
                          {{10, 50, 47, 90}}};
    HBRUSH yellow = CreateSolidBrush(kYellow);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom);
        // InkBox counts whatever is not white, so the ellipse of the case before has to go first.
        kavot_test::RepaintNow(s_hwnd);
        Draw([&](HDC dc) {
            HGDIOBJ old = SelectObject(dc, yellow);
            EXPECT_TRUE(Ellipse(dc, c.r.left, c.r.top, c.r.right, c.r.bottom));
            // Puts the default brush back, so that yellow is not selected in a DC when it is
            // deleted after the loop.
            SelectObject(dc, old);
        });
        RECT ink = InkBox({0, 0, 100, 100});
        EXPECT_EQ(c.r.left, ink.left);
        EXPECT_EQ(c.r.top, ink.top);
        EXPECT_EQ(c.r.right, ink.right);
        EXPECT_EQ(c.r.bottom, ink.bottom);
        // The last pixel is right - 1, hence the -1. For 14 to 26 this gives 19, the left one of
        // the two middle pixels; for 40 to 51 it gives 45, the exact middle.
        int midX = (c.r.left + c.r.right - 1) / 2, midY = (c.r.top + c.r.bottom - 1) / 2;
        EXPECT_EQ(kBlack, Px(c.r.left, midY)) << "outlined with the default pen";
        EXPECT_EQ(kBlack, Px(c.r.right - 1, midY));
        EXPECT_EQ(kBlack, Px(midX, c.r.top));
        // Leaves out the boxes one and two pixels wide, which are all outline and have neither an
        // inside nor a blank corner.
        if (c.r.right - c.r.left >= 5) {
            EXPECT_EQ(kYellow, Px(midX, midY)) << "filled with the selected brush";
            EXPECT_EQ(kWhite, Px(c.r.left, c.r.top)) << "the corner is outside";
        }
    }
    EXPECT_TRUE(DeleteObject(yellow));
}

TEST_F(Gdi, StoneOfRadiusSixIsSymmetricAndClosed) {
    // A stone as the board draws it: centre (40, 40), radius 6, box (34, 34, 46, 46).
    Draw([](HDC dc) { Ellipse(dc, 34, 34, 46, 46); });
    // d is the distance from the middle: 0 compares pixels 39 and 40, 5 compares the outermost
    // pair 34 and 45.
    for (int d = 0; d < 6; ++d) {
        // Symmetric about the box's middle, between pixels 39 and 40.
        for (int y = 34; y < 46; ++y) EXPECT_EQ(Px(39 - d, y), Px(40 + d, y)) << d << "," << y;
        for (int x = 34; x < 46; ++x) EXPECT_EQ(Px(x, 39 - d), Px(x, 40 + d)) << x << "," << d;
    }
    // Each row of the outline has ink at both ends and white (the default brush) between.
    for (int y = 34; y < 46; ++y) {
        int first = -1, last = -1;
        for (int x = 34; x < 46; ++x)
            if (Px(x, y) == kBlack) {
                if (first < 0) first = x;
                last = x;
            }
        ASSERT_GE(first, 0) << y;
        // Mirrored pixels add up to 79 (39 + 40), so a row whose first ink is at 34 must end at
        // 45.
        EXPECT_EQ(79 - first, last) << y;
    }
    EXPECT_EQ(kWhite, Px(40, 40));
    EXPECT_EQ(kWhite, Px(46, 40));
    EXPECT_EQ(kWhite, Px(40, 46));
}

TEST_F(Gdi, HollowBrushOnlyOutlines) {
    Draw([](HDC dc) {
        HBRUSH red = CreateSolidBrush(kRed);
        HGDIOBJ old = SelectObject(dc, red);
        Ellipse(dc, 10, 10, 60, 60);
        // The red brush this returns is not kept, as old still holds the default brush that has to
        // be restored.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        Ellipse(dc, 20, 20, 50, 50);
        SelectObject(dc, old);
        DeleteObject(red);
    });
    // The left edge of the inner ellipse at its middle row, (20 + 50 - 1) / 2 = 34.
    EXPECT_EQ(kBlack, Px(20, 34));
    EXPECT_EQ(kRed, Px(34, 34)) << "the hollow ellipse left its inside alone";
}

TEST_F(Gdi, LineToLeavesOutItsEndPointAndMovesThere) {
    struct Case {
        POINT from, to;
        std::vector<POINT> inked, blank;
    };
    // Both horizontal directions, a vertical, a diagonal, a line of no length, which inks nothing,
    // and a steep one. The steep line takes ten steps down for three across, so at its last inked
    // row, 89, x is 20 + 2.7, rounded to 23.
    const std::vector<Case> cases = {
        {{10, 40}, {30, 40}, {{10, 40}, {20, 40}, {29, 40}}, {{30, 40}, {9, 40}, {20, 39}, {20, 41}}},
        {{30, 50}, {10, 50}, {{30, 50}, {11, 50}}, {{10, 50}, {31, 50}}},
        {{50, 10}, {50, 30}, {{50, 10}, {50, 29}}, {{50, 30}, {51, 20}, {49, 20}}},
        {{60, 10}, {70, 20}, {{60, 10}, {65, 15}, {69, 19}}, {{70, 20}, {61, 10}}},
        {{80, 30}, {80, 30}, {}, {{80, 30}}},
        {{20, 80}, {23, 90}, {{20, 80}, {23, 89}}, {{23, 90}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
        kavot_test::RepaintNow(s_hwnd);
        // No case ends at (-1, -1), so a call that leaves the point unset cannot pass.
        POINT where{-1, -1};
        Draw([&](HDC dc) {
            EXPECT_TRUE(MoveToEx(dc, c.from.x, c.from.y, nullptr));
            EXPECT_TRUE(LineTo(dc, c.to.x, c.to.y));
            // MoveToEx hands back the position it replaces, which here is where LineTo left the
            // pen.
            EXPECT_TRUE(MoveToEx(dc, 0, 0, &where));
        });
        EXPECT_EQ(c.to.x, where.x);
        EXPECT_EQ(c.to.y, where.y);
        for (POINT p : c.inked) EXPECT_EQ(kBlack, Px(p.x, p.y)) << p.x << "," << p.y;
        for (POINT p : c.blank) EXPECT_EQ(kWhite, Px(p.x, p.y)) << p.x << "," << p.y;
    }
}

TEST_F(Gdi, GridLinePlusOneReachesTheLastPixel) {
    // The board's lines: from (s, y) to (9s + 1, y) ink pixels s..9s exactly.
    const int s = 10;
    Draw([&](HDC dc) {
        MoveToEx(dc, s, 5 * s, nullptr);
        LineTo(dc, 9 * s + 1, 5 * s);
    });
    int count = 0;
    // Counts over the full width, so stray ink beyond either end would show too. With s = 10 the
    // line covers 10 to 90, which is 81 pixels.
    for (int x = 0; x < width; ++x) count += Px(x, 5 * s) == kBlack;
    EXPECT_EQ(8 * s + 1, count);
    EXPECT_EQ(kBlack, Px(9 * s, 5 * s));
    EXPECT_EQ(kWhite, Px(9 * s + 1, 5 * s));
}

TEST_F(Gdi, RedPenOfWidthThreeDrawsAThreePixelLine) {
    Draw([](HDC dc) {
        HPEN red = CreatePen(PS_SOLID, 3, kRed);
        HGDIOBJ old = SelectObject(dc, red);
        MoveToEx(dc, 20, 30, nullptr);
        LineTo(dc, 100, 30);  // horizontal
        MoveToEx(dc, 60, 50, nullptr);
        LineTo(dc, 60, 90);   // vertical
        MoveToEx(dc, 10, 50, nullptr);
        LineTo(dc, 40, 80);   // diagonal
        // Takes the pen out of the DC before it is deleted, and checks that it was still the
        // selected one.
        EXPECT_EQ(red, SelectObject(dc, old));
        EXPECT_TRUE(DeleteObject(red));
    });
    // Sampled well inside the line from 20 to 100, so the shape of its ends does not matter. Width
    // 3 about row 30 means rows 29 to 31.
    for (int x : {25, 60, 95}) {
        EXPECT_EQ(kWhite, Px(x, 28));
        EXPECT_EQ(kRed, Px(x, 29));
        EXPECT_EQ(kRed, Px(x, 30));
        EXPECT_EQ(kRed, Px(x, 31));
        EXPECT_EQ(kWhite, Px(x, 32));
    }
    for (int y : {55, 70, 85}) {
        EXPECT_EQ(kWhite, Px(58, y));
        EXPECT_EQ(kRed, Px(59, y));
        EXPECT_EQ(kRed, Px(61, y));
        EXPECT_EQ(kWhite, Px(62, y));
    }
    // Across the diagonal (y = x + 40): within 1.5 pixels of it red, beyond that white.
    EXPECT_EQ(kRed, Px(25, 65));
    // The distance from the line is |y - x - 40| / 1.414: for (26, 64) that is 2 / 1.414, for (28,
    // 65) it is 3 / 1.414.
    EXPECT_EQ(kRed, Px(26, 64));   // 1.41 away
    EXPECT_EQ(kRed, Px(24, 66));
    EXPECT_EQ(kWhite, Px(27, 63)); // 2.83 away
    EXPECT_EQ(kWhite, Px(23, 67));
    EXPECT_EQ(kWhite, Px(28, 65)); // 2.12 away
    EXPECT_EQ(kWhite, Px(22, 65));
}

TEST_F(Gdi, InvalidateWithEraseRepaintsTheBackground) {
    auto blackOut = [](HDC dc) {
        HBRUSH black = CreateSolidBrush(kBlack);
        HGDIOBJ old = SelectObject(dc, black);
        // Far larger than the client area, so no outline or corner falls inside it: the centre is
        // (200, 200) with radius 600, and the client's corner (0, 0) is only about 283 away.
        Ellipse(dc, -400, -400, 800, 800);
        SelectObject(dc, old);
        DeleteObject(black);
    };
    Draw(blackOut);
    ASSERT_EQ(kBlack, Px(50, 50));
    // The paint arrives through the event loop, so this polls until the count moves, giving up
    // after 100 rounds. The count has to be taken before InvalidateRect, or a paint that came at
    // once would be missed.
    auto paintSoon = [](int before) {
        for (int i = 0; i < 100 && g_paints == before; ++i) kavot_test::ProcessEvents(10);
        return g_paints > before;
    };

    // Without erase the old drawing stays under an empty paint.
    int before = g_paints;
    EXPECT_TRUE(InvalidateRect(s_hwnd, nullptr, FALSE));
    ASSERT_TRUE(paintSoon(before));
    EXPECT_EQ(kBlack, Px(50, 50));
    EXPECT_EQ(0, g_lastPaint.rcPaint.left);
    EXPECT_EQ(0, g_lastPaint.rcPaint.top);
    EXPECT_GE(g_lastPaint.rcPaint.right, width) << "the whole client area";
    EXPECT_GE(g_lastPaint.rcPaint.bottom, height);

    // With erase, only the rectangle given becomes white.
    RECT part;
    SetRect(&part, 10, 20, 40, 60);
    before = g_paints;
    EXPECT_TRUE(InvalidateRect(s_hwnd, &part, TRUE));
    ASSERT_TRUE(paintSoon(before));
    EXPECT_FALSE(g_lastPaint.fErase) << "already erased";
    EXPECT_EQ(10, g_lastPaint.rcPaint.left);
    EXPECT_EQ(20, g_lastPaint.rcPaint.top);
    EXPECT_EQ(40, g_lastPaint.rcPaint.right);
    EXPECT_EQ(60, g_lastPaint.rcPaint.bottom);
    // These four pixels lie on both sides of the edges: columns 10 to 39 and rows 20 to 59 are
    // erased, column 40 and column 9 keep the black.
    EXPECT_EQ(kWhite, Px(10, 20));
    EXPECT_EQ(kWhite, Px(39, 59));
    EXPECT_EQ(kBlack, Px(40, 59));
    EXPECT_EQ(kBlack, Px(9, 20));

    // The whole client with erase, and the paint then draws on the fresh background.
    g_paint = [](HDC dc) {
        MoveToEx(dc, 0, 5, nullptr);
        LineTo(dc, 30, 5);
    };
    before = g_paints;
    EXPECT_TRUE(InvalidateRect(s_hwnd, nullptr, TRUE));
    ASSERT_TRUE(paintSoon(before));
    // White here shows that the erase happened, and black on row 5 that the hook drew after it,
    // not before.
    EXPECT_EQ(kWhite, Px(50, 50));
    EXPECT_EQ(kBlack, Px(10, 5));
    EXPECT_FALSE(InvalidateRect(nullptr, nullptr, TRUE));
}

TEST_F(Gdi, SelectObjectReturnsWhatItReplaces) {
    HDC dc = GetDC(s_hwnd);
    ASSERT_NE(nullptr, dc);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kYellow);
    ASSERT_NE(nullptr, pen);
    ASSERT_NE(nullptr, brush);
    EXPECT_EQ(GetStockObject(BLACK_PEN), SelectObject(dc, pen)) << "the default pen";
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), SelectObject(dc, brush)) << "the default brush";
    // Pens and brushes are held separately: selecting a pen gives back the pen, though a brush was
    // selected last.
    EXPECT_EQ(pen, SelectObject(dc, GetStockObject(WHITE_PEN)));
    EXPECT_EQ(GetStockObject(WHITE_PEN), SelectObject(dc, GetStockObject(BLACK_PEN)));
    EXPECT_EQ(brush, SelectObject(dc, GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(1, ReleaseDC(s_hwnd, dc));
    // A new DC starts from the defaults again.
    dc = GetDC(s_hwnd);
    EXPECT_EQ(GetStockObject(BLACK_PEN), SelectObject(dc, pen));
    // Deselects the pen again, so that the deletes below act on objects no DC is using.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_EQ(1, ReleaseDC(s_hwnd, dc));

    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen)) << "already freed";
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_NE(nullptr, GetStockObject(BLACK_BRUSH)) << "stock objects are never freed";
    EXPECT_EQ(nullptr, GetStockObject(12345));
    EXPECT_EQ(nullptr, CreatePen(3, 1, kRed)) << "only solid pens";
}

TEST_F(Gdi, StaleAndMadeUpHandlesAreHarmless) {
    HDC dc = GetDC(s_hwnd);
    ASSERT_NE(nullptr, dc);
    HPEN pen = CreatePen(PS_SOLID, 2, kRed);
    SelectObject(dc, pen);
    EXPECT_TRUE(DeleteObject(pen));  // still selected: the caller's fault
    EXPECT_TRUE(MoveToEx(dc, 10, 10, nullptr));
    EXPECT_TRUE(LineTo(dc, 30, 10));  // draws with the default pen instead
    EXPECT_EQ(kBlack, Px(20, 10));
    EXPECT_EQ(kWhite, Px(20, 11));
    // The handle died with DeleteObject, so it cannot be selected again even in the DC that once
    // held it.
    EXPECT_EQ(nullptr, SelectObject(dc, pen));
    EXPECT_EQ(1, ReleaseDC(s_hwnd, dc));

    HDC made = reinterpret_cast<HDC>(0x1234);
    // Three kinds of bad handle: one that was valid until its release just above, one that was
    // never given out, and null.
    for (HDC bad : {dc, made, HDC(nullptr)}) {
        TEXTMETRICA tm;
        EXPECT_EQ(nullptr, SelectObject(bad, GetStockObject(BLACK_PEN)));
        EXPECT_FALSE(Ellipse(bad, 0, 0, 10, 10));
        EXPECT_FALSE(MoveToEx(bad, 0, 0, nullptr));
        EXPECT_FALSE(LineTo(bad, 10, 10));
        EXPECT_FALSE(GetTextMetricsA(bad, &tm));
        EXPECT_EQ(0, ReleaseDC(s_hwnd, bad));
    }
    HDC other = GetDC(s_hwnd);
    EXPECT_EQ(nullptr, SelectObject(other, reinterpret_cast<HGDIOBJ>(0x5678)));
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(0x5678)));
    EXPECT_FALSE(DeleteObject(nullptr));
    // Far outside the image: nothing to draw, nothing breaks.
    EXPECT_TRUE(Ellipse(other, -2000000000, -2000000000, 2000000000, 2000000000));
    EXPECT_TRUE(MoveToEx(other, -2000000000, 5, nullptr));
    EXPECT_TRUE(LineTo(other, 2000000000, 5));
    // The line has to be clipped to the image, not dropped: both ends of row 5 are inked.
    EXPECT_EQ(kBlack, Px(0, 5));
    EXPECT_EQ(kBlack, Px(width - 1, 5));
    // The refused release must leave the DC alive, since the next line releases it properly.
    EXPECT_EQ(0, ReleaseDC(nullptr, other)) << "not this DC's window";
    EXPECT_EQ(1, ReleaseDC(s_hwnd, other));

    PAINTSTRUCT ps;
    EXPECT_EQ(nullptr, BeginPaint(nullptr, &ps));
    EXPECT_EQ(nullptr, BeginPaint(s_hwnd, nullptr));
    EXPECT_FALSE(EndPaint(s_hwnd, nullptr));
    EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
}

TEST_F(Gdi, TextMetricsComeFromTheWindowsFontAlsoForControls) {
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 60, s_hwnd,
                                reinterpret_cast<HMENU>(77), kavot_test::ProgramInstance(), nullptr);
    ASSERT_NE(nullptr, edit);
    HDC dc = GetDC(edit);
    ASSERT_NE(nullptr, dc);
    // Zeroed first, so the checks on the height and widths cannot pass on leftover values.
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_TRUE(Ellipse(dc, 0, 0, 10, 10)) << "drawing on a control does nothing, harmlessly";
    EXPECT_EQ(1, ReleaseDC(edit, dc));
    DestroyWindow(edit);
    EXPECT_EQ(nullptr, GetDC(edit)) << "a destroyed window has no DC";

    // A null window stands for the whole screen, and the DC is released with the same null.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    EXPECT_TRUE(GetTextMetricsA(screen, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
}

}  // namespace
