// The board window: geometry from its size, what it draws (grid, stones, the marker, the winning
// line), the same pixels from a full repaint, and clicks turned into moves or beeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appstate.h"
#include "gomoku/gomoku.h"
#include "platform/testing.h"
#include "program.h"

namespace {

using namespace kavot_test;

const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kYellow = RGB(255, 255, 0);
const COLORREF kRed = RGB(255, 0, 0);
// The spacing is a tenth of the shorter side, 200 / 10 = 20, so intersection (x, y) is at pixel
// (20x, 20y). The pixel numbers in the tests below depend on this size.
const int kWidth = 300;
const int kHeight = 200;

short& Cell(short x, short y)
{
    return GoMokuGame.nBoard[(x - 1) * BOARD_SIZE + (y - 1)];
}

// One board window of the program's class, 300 x 200, shared by all tests of this file.
class BoardWindow : public ::testing::Test {
protected:
    static HWND hwnd;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartProgram());
        // For a WS_CHILD window the menu argument carries the child identifier, here 77.
        hwnd = CreateWindowExA(0, "KAVOT Game Window", "", WS_CHILD | WS_VISIBLE, 0, 0, kWidth,
                               kHeight, AppState.hwndMain, (HMENU)(intptr_t)77,
                               AppState.hInstance, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }

    // Each test starts from the same state, even after one that left the window 9 pixels high. The
    // game fields are set after the reset so that it can't overwrite them, and the beep count is
    // cleared last so that tests can compare it with fixed numbers.
    void SetUp() override
    {
        ASSERT_NE(hwnd, nullptr);
        Resize(kWidth, kHeight);
        SendMessageA(hwnd, WM_GAMERESET, 0, 0);
        GoMokuGame.nResult = RESULT_CONTINUE;
        GoMokuGame.nMyColour = STONE_BLACK;
        GoMokuGame.bMyTurn = 1;
        GoMokuGame.bCoinSent = GoMokuGame.bTossDone = 1;  // a game past its coin toss
        RepaintNow(hwnd);
        ResetBeepCount();
    }

    static void Resize(int w, int h)
    {
        MoveWindow(hwnd, 0, 0, w, h, TRUE);
        ProcessEvents(20);
    }

    static void Click(int x, int y)
    {
        ClickAt(hwnd, x, y);
        ProcessEvents(20);
    }

    // The partner's move as the game protocol delivers it.
    static void PartnerMove(int x, int y)
    {
        std::string line = ":bob!u@h PRIVMSG alice :!M " + std::to_string(x) + " " +
                           std::to_string(y) + "\r\n";
        // The message takes the offset of the command letter and the whole line. The sender's
        // prefix has a '!' too, so the search is for "!M", found at 24, which puts the M at 25.
        // SendMessage returns only after the window has handled the message, so the pointer to the
        // local string stays valid.
        SendMessageA(hwnd, WM_GAMECOMMAND, line.find("!M") + 1, (LPARAM)line.c_str());
        ProcessEvents(20);
    }

    // Reads the full 300 x 200 area, so it suits only tests that keep the default size.
    static std::vector<COLORREF> Snapshot()
    {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++)
                pixels.push_back(PixelAt(hwnd, x, y));
        return pixels;
    }

    static int CountColour(COLORREF colour)
    {
        int n = 0;
        for (COLORREF c : Snapshot())
            n += c == colour;
        return n;
    }

    // The bottom right pixel, (299, 199), lies outside the grid, which ends at 180, and outside
    // the stones, which reach 186 at most.
    static COLORREF Background() { return PixelAt(hwnd, kWidth - 1, kHeight - 1); }
};

HWND BoardWindow::hwnd = nullptr;

TEST_F(BoardWindow, SizeGivesSpacingAndRadii)
{
    // The shorter side decides, so 300 x 200 and 200 x 300 agree. The division rounds down: 95 /
    // 10 gives a spacing of 9, and a side of 9 gives 0, where both radii are 0 too.
    struct Case {
        int w, h;
        short s, r, m;
    } cases[] = {
        {300, 200, 20, 6, 3}, {200, 300, 20, 6, 3}, {95, 400, 9, 3, 1}, {9, 200, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Resize(c.w, c.h);
        EXPECT_EQ(GoMokuGame.nGridSpacing, c.s) << c.w << "x" << c.h;
        EXPECT_EQ(GoMokuGame.nStoneRadius, c.r);
        EXPECT_EQ(GoMokuGame.nMarkRadius, c.m);
        EXPECT_EQ(GoMokuGame.nBoardWidth, c.w);
        EXPECT_EQ(GoMokuGame.nBoardHeight, c.h);
    }
}

TEST_F(BoardWindow, GridSpansTwentyToOneHundredEighty)
{
    COLORREF bg = Background();
    EXPECT_NE(bg, kBlack);
    for (int i = 1; i <= 9; i++) {
        EXPECT_EQ(PixelAt(hwnd, 20, i * 20), kBlack) << i;
        EXPECT_EQ(PixelAt(hwnd, 180, i * 20), kBlack) << i;
        EXPECT_EQ(PixelAt(hwnd, i * 20, 20), kBlack) << i;
        EXPECT_EQ(PixelAt(hwnd, i * 20, 180), kBlack) << i;
        EXPECT_EQ(PixelAt(hwnd, 19, i * 20), bg) << i;
        EXPECT_EQ(PixelAt(hwnd, 181, i * 20), bg) << i;
        EXPECT_EQ(PixelAt(hwnd, i * 20, 19), bg) << i;
        EXPECT_EQ(PixelAt(hwnd, i * 20, 181), bg) << i;
    }
    EXPECT_EQ(PixelAt(hwnd, 30, 30), bg) << "between the lines";
}

TEST_F(BoardWindow, StonesMarkerAndRepaintAgree)
{
    COLORREF bg = Background();

    Click(180, 100);  // (9, 5), black, the local player's
    EXPECT_EQ(Cell(9, 5), STONE_BLACK);
    EXPECT_EQ(PixelAt(hwnd, 180, 100), kBlack);
    // The centre lies on two black grid lines and would be black without a stone. (183, 103) is
    // off the lines and about 4 pixels from the centre, inside the radius of 6, so it takes a
    // stone to make it black.
    EXPECT_EQ(PixelAt(hwnd, 183, 103), kBlack);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);

    PartnerMove(3, 3);
    EXPECT_EQ(Cell(3, 3), STONE_WHITE);
    EXPECT_EQ(PixelAt(hwnd, 60, 60), kYellow) << "the partner's latest stone carries the marker";
    // Four pixels from the centre is outside the marker radius of 3 but inside the stone radius of
    // 6.
    EXPECT_EQ(PixelAt(hwnd, 64, 60), kWhite);
    EXPECT_EQ(PixelAt(hwnd, 60, 64), kWhite);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    std::vector<COLORREF> drawn = Snapshot();
    RepaintNow(hwnd);
    EXPECT_TRUE(Snapshot() == drawn) << "a full repaint gives the same pixels";

    Click(100, 180);  // (5, 9): the marker comes off the partner's stone
    EXPECT_EQ(PixelAt(hwnd, 60, 60), kWhite);
    EXPECT_EQ(CountColour(kYellow), 0);

    PartnerMove(9, 9);
    EXPECT_EQ(PixelAt(hwnd, 180, 180), kYellow);
    EXPECT_EQ(PixelAt(hwnd, 60, 60), kWhite);
    drawn = Snapshot();
    RepaintNow(hwnd);
    EXPECT_TRUE(Snapshot() == drawn);

    // A stone in column 9 is centred on 180 and reaches 180 + 6 = 186.
    for (int y = 0; y < kHeight; y++)
        for (int x = 187; x < kWidth; x++)
            ASSERT_EQ(PixelAt(hwnd, x, y), bg) << "nothing right of pixel 186: " << x << "," << y;
}

// With the colours swapped, taking the marker off has to restore the stone's own colour: a fixed
// white would pass the test above and fail here.
TEST_F(BoardWindow, PartnersBlackStonesLoseTheMarkerToBlack)
{
    GoMokuGame.nMyColour = STONE_WHITE;
    GoMokuGame.bMyTurn = 0;
    PartnerMove(4, 4);
    EXPECT_EQ(Cell(4, 4), STONE_BLACK);
    EXPECT_EQ(PixelAt(hwnd, 80, 80), kYellow);
    Click(40, 40);
    EXPECT_EQ(Cell(2, 2), STONE_WHITE);
    EXPECT_EQ(PixelAt(hwnd, 80, 80), kBlack);
    EXPECT_EQ(PixelAt(hwnd, 40, 43), kWhite);
    std::vector<COLORREF> drawn = Snapshot();
    RepaintNow(hwnd);
    EXPECT_TRUE(Snapshot() == drawn);
}

TEST_F(BoardWindow, ClicksMapToTheNearestIntersection)
{
    // The expected points agree with (pixel + 10) / 20 rounded down: 29 gives 1, 30 gives 2, 111
    // gives 6 and 189 gives 9.
    struct Case {
        int px, py;
        short x, y;
    } cases[] = {{29, 31, 1, 2}, {30, 30, 2, 2}, {189, 170, 9, 9}, {111, 49, 6, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        ClearBoard();
        GoMokuGame.bMyTurn = 1;
        GoMokuGame.nResult = RESULT_CONTINUE;
        Click(c.px, c.py);
        EXPECT_EQ(Cell(c.x, c.y), STONE_BLACK);
        EXPECT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
        EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    }
    EXPECT_EQ(BeepCount(), 0);
}

TEST_F(BoardWindow, RefusedClicksBeepAndKeepTheTurn)
{
    Cell(5, 5) = STONE_WHITE;
    struct Case {
        const char* name;
        int px, py;
    } cases[] = {{"left margin", 9, 100}, {"top margin", 100, 9}, {"beyond the grid", 199, 100},
                 {"occupied", 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int beeps = BeepCount();
        Click(c.px, c.py);
        EXPECT_EQ(BeepCount(), beeps + 1);
        EXPECT_EQ(GoMokuGame.nResult, RESULT_INVALID);
        EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    }
    int stones = 0;
    for (short v : GoMokuGame.nBoard)
        stones += v != CELL_EMPTY;
    EXPECT_EQ(stones, 1);

    GoMokuGame.bMyTurn = 0;
    Click(40, 40);
    // Four refused clicks in the loop and this one make five.
    EXPECT_EQ(BeepCount(), 5) << "not the local player's turn";
    EXPECT_EQ(Cell(2, 2), CELL_EMPTY);
}

TEST_F(BoardWindow, WinningLineIsDrawnKeptByRepaintAndGoneAfterClearing)
{
    // The local player completes five in row 9: the line runs from (1, 9) to (5, 9).
    for (short x = 1; x <= 4; x++)
        Cell(x, 9) = STONE_BLACK;
    RepaintNow(hwnd);
    Click(100, 180);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_WIN);
    // Pixels 30, 70 and 130 lie midway between intersections, where no stone of radius 6 covers
    // the line.
    EXPECT_EQ(PixelAt(hwnd, 70, 180), kRed);
    EXPECT_EQ(PixelAt(hwnd, 30, 180), kRed);
    EXPECT_NE(PixelAt(hwnd, 130, 180), kRed) << "the line ends at the fifth stone";
    std::vector<COLORREF> drawn = Snapshot();
    RepaintNow(hwnd);
    EXPECT_TRUE(Snapshot() == drawn);

    int beeps = BeepCount();
    // (7, 7) is empty, so the beep comes from the turn having passed to the loser, not from a
    // taken point.
    Click(140, 140);
    EXPECT_EQ(BeepCount(), beeps + 1) << "the winner cannot clear the board";
    EXPECT_EQ(GoMokuGame.nResult, RESULT_WIN);

    // Now the partner clears and wins the next game in column 2; the local player clears.
    ClearBoard();
    GoMokuGame.nResult = RESULT_CONTINUE;
    GoMokuGame.nMyColour = STONE_WHITE;
    for (short y = 2; y <= 5; y++)
        Cell(2, y) = STONE_BLACK;
    RepaintNow(hwnd);
    PartnerMove(2, 6);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_WIN);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    EXPECT_EQ(PixelAt(hwnd, 40, 70), kRed);

    // This click places no stone. It empties the board, changes the local player from white to
    // black and keeps the turn, so the loser opens the next game.
    Click(140, 140);  // the clearing click
    EXPECT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_BLACK);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    EXPECT_EQ(GoMokuGame.nMarkX, 0);
    EXPECT_EQ(Cell(2, 6), CELL_EMPTY);
    ProcessEvents(50);
    EXPECT_EQ(CountColour(kRed), 0) << "the clearing repaints";
    EXPECT_EQ(CountColour(kYellow), 0);
    EXPECT_EQ(PixelAt(hwnd, 40, 70), kBlack) << "the grid line under it";

    Click(140, 140);  // the same player's next click: the first black stone
    EXPECT_EQ(Cell(7, 7), STONE_BLACK);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    EXPECT_EQ(PixelAt(hwnd, 140, 140), kBlack);
}

TEST_F(BoardWindow, StalemateByOwnMoveWaitsForThePartner)
{
    // Every window of five holds one stone of each colour once (9, 8) is placed.
    for (short x = 1; x <= 9; x++)
        for (short y = 1; y <= 9; y++) {
            int r = (x + 2 * y) % 5;
            // The residue of (9, 8) is 25 % 5 = 0, black, which is the local player's colour from
            // SetUp, so the click below completes the pattern.
            if (r < 2 && !(x == 9 && y == 8))
                Cell(x, y) = r == 0 ? STONE_BLACK : STONE_WHITE;
        }
    Click(180, 160);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_STALEMATE);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    int beeps = BeepCount();
    // One click hits an empty point, (1, 1), and the other the white stone on (2, 2); both beep
    // because the turn is the partner's.
    Click(20, 20);
    Click(30, 30);
    EXPECT_EQ(BeepCount(), beeps + 2);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_STALEMATE);
}

TEST_F(BoardWindow, ZeroSpacingClickOnlyBeeps)
{
    // This stone shows that no case clears the board, not even the click that would do so after a
    // win.
    Cell(1, 1) = STONE_WHITE;
    struct Case {
        const char* name;
        short result;
        int turn;
    } cases[] = {{"a move", RESULT_CONTINUE, 1},
                 {"the clearing click", RESULT_WIN, 1},
                 {"not the turn", RESULT_CONTINUE, 0}};
    // 9 / 10 rounds down to 0, so a pixel can't be turned into an intersection by dividing by the
    // spacing. The click has to be refused before that, with result and turn untouched.
    Resize(9, 200);
    ASSERT_EQ(GoMokuGame.nGridSpacing, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoMokuGame.nResult = c.result;
        GoMokuGame.bMyTurn = c.turn;
        int beeps = BeepCount();
        Click(0, 0);
        Click(5, 100);
        EXPECT_EQ(BeepCount(), beeps + 2);
        EXPECT_EQ(GoMokuGame.nResult, c.result);
        EXPECT_EQ(GoMokuGame.bMyTurn, c.turn);
        EXPECT_EQ(Cell(1, 1), STONE_WHITE);
    }
    RepaintNow(hwnd);  // paints a degenerate board without dividing by anything
    Resize(300, 9);
    EXPECT_EQ(GoMokuGame.nGridSpacing, 0);
    Click(5, 5);
    EXPECT_EQ(Cell(1, 1), STONE_WHITE);
}

}  // namespace
