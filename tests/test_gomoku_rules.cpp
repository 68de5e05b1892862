// The Go-Moku rules on their own: placing stones, five in a row, the stalemate test and the end
// points of the winning five. No window: drawing on a null window does nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gomoku/gomoku.h"

namespace {

struct Stone {
    short x, y, colour;
};

const short B = STONE_BLACK;
const short W = STONE_WHITE;

// The board is stored column by column: (1, 2) is index 1 and (9, 1) is index 72. Nothing checks
// the range here, so x and y must lie within 1 to 9. A write through the reference bypasses
// PlaceStone, with no refusal, marker or verdict.
short& Cell(short x, short y)
{
    return GoMokuGame.nBoard[(x - 1) * BOARD_SIZE + (y - 1)];
}

// ClearBoard leaves the marker alone, so it is zeroed here. The win end points must be zero too,
// because positions that are not wins expect nWinX1 to be 0 even after an earlier position has
// stored its line.
void FreshBoard()
{
    ClearBoard();
    GoMokuGame.nMarkX = GoMokuGame.nMarkY = 0;
    GoMokuGame.nWinX1 = GoMokuGame.nWinY1 = GoMokuGame.nWinX2 = GoMokuGame.nWinY2 = 0;
}

// A position where every window of five holds exactly one black and one white stone: along any
// line the residue of x + 2y modulo 5 runs through all five values.
std::vector<Stone> StalematePattern()
{
    std::vector<Stone> stones;
    for (short x = 1; x <= 9; x++)
        for (short y = 1; y <= 9; y++) {
            // One step along a row changes the residue by 1, down a column by 2, down-right by 3
            // and down-left by 1. None is a multiple of 5, so five neighbours in line meet each
            // residue once. For example (1, 2) gives 5 % 5 = 0, black, and (2, 2) gives 6 % 5 = 1,
            // white.
            int r = (x + 2 * y) % 5;
            if (r == 0)
                stones.push_back({x, y, B});
            else if (r == 1)
                stones.push_back({x, y, W});
        }
    // The stones come sorted by column, then row: the first is black on (1, 2), the last black on
    // (9, 8). Callers that drop the first or last stone rely on this order.
    return stones;
}

struct Position {
    const char* name;
    std::vector<Stone> before;  // set directly
    Stone last;                 // placed with PlaceStone
    short result;
    short x1, y1, x2, y2;       // end points stored for a win
};

std::vector<Position> Positions()
{
    std::vector<Position> p;
    p.push_back({"first stone", {}, {5, 5, B}, RESULT_CONTINUE, 0, 0, 0, 0});
    p.push_back({"row, last stone at the end",
                 {{2, 4, B}, {3, 4, B}, {4, 4, B}, {5, 4, B}}, {6, 4, B}, RESULT_WIN, 2, 4, 6, 4});
    p.push_back({"row, last stone in the middle",
                 {{3, 5, W}, {4, 5, W}, {6, 5, W}, {7, 5, W}}, {5, 5, W}, RESULT_WIN, 3, 5, 7, 5});
    p.push_back({"column", {{7, 2, W}, {7, 3, W}, {7, 4, W}, {7, 5, W}}, {7, 1, W}, RESULT_WIN,
                 7, 1, 7, 5});
    p.push_back({"main diagonal", {{1, 1, B}, {2, 2, B}, {4, 4, B}, {5, 5, B}}, {3, 3, B},
                 RESULT_WIN, 1, 1, 5, 5});
    p.push_back({"down-right diagonal from the top edge",
                 {{3, 2, B}, {4, 3, B}, {5, 4, B}, {6, 5, B}}, {7, 6, B}, RESULT_WIN, 3, 2, 7, 6});
    p.push_back({"down-right diagonal from the left edge",
                 {{1, 4, W}, {2, 5, W}, {3, 6, W}, {4, 7, W}}, {5, 8, W}, RESULT_WIN, 1, 4, 5, 8});
    // Here x falls as y rises, so the first end stored is the top right one, (9, 1), not the one
    // with the lower column.
    p.push_back({"long anti-diagonal, scanned from the top right",
                 {{9, 1, B}, {8, 2, B}, {7, 3, B}, {6, 4, B}}, {5, 5, B}, RESULT_WIN, 9, 1, 5, 5});
    p.push_back({"short anti-diagonal",
                 {{6, 3, W}, {5, 4, W}, {4, 5, W}, {3, 6, W}}, {2, 7, W}, RESULT_WIN, 6, 3, 2, 7});
    p.push_back({"anti-diagonal from the right edge",
                 {{9, 4, B}, {8, 5, B}, {7, 6, B}, {6, 7, B}}, {5, 8, B}, RESULT_WIN, 9, 4, 5, 8});
    // Only five of the six count for the ends, (1, 2) to (5, 2), which leaves out the stone just
    // placed on (6, 2).
    p.push_back({"six in a row spans the first five",
                 {{1, 2, B}, {2, 2, B}, {3, 2, B}, {4, 2, B}, {5, 2, B}}, {6, 2, B}, RESULT_WIN,
                 1, 2, 5, 2});
    p.push_back({"six in a column spans the first five from the top",
                 {{4, 4, W}, {4, 5, W}, {4, 6, W}, {4, 7, W}, {4, 8, W}}, {4, 3, W}, RESULT_WIN,
                 4, 3, 4, 7});
    p.push_back({"six on an anti-diagonal spans five from the top right",
                 {{9, 1, W}, {8, 2, W}, {7, 3, W}, {6, 4, W}, {5, 5, W}}, {4, 6, W}, RESULT_WIN,
                 9, 1, 5, 5});
    // Row 1 (i = 0) is met before column 9 (i = 8), although the column is checked first per i.
    p.push_back({"two fives: the first in scan order",
                 {{9, 1, B}, {9, 2, B}, {9, 3, B}, {9, 4, B}, {9, 5, B}, {5, 1, B}, {6, 1, B},
                  {7, 1, B}, {8, 1, B}},
                 {4, 1, B}, RESULT_WIN, 4, 1, 8, 1});
    p.push_back({"four blocked at both ends",
                 {{1, 5, W}, {2, 5, B}, {3, 5, B}, {4, 5, B}, {6, 5, W}}, {5, 5, B},
                 RESULT_CONTINUE, 0, 0, 0, 0});
    p.push_back({"five of mixed colours", {{1, 1, B}, {2, 1, B}, {3, 1, W}, {4, 1, B}}, {5, 1, B},
                 RESULT_CONTINUE, 0, 0, 0, 0});

    // Stalemate with fewer than half of the intersections taken.
    std::vector<Stone> pattern = StalematePattern();
    Stone last = pattern.back();
    std::vector<Stone> rest(pattern.begin(), pattern.end() - 1);
    p.push_back({"stalemate long before the board is full", rest, last, RESULT_STALEMATE, 0, 0, 0,
                 0});

    // The same position without one stone: the windows through that point are open to one colour.
    std::vector<Stone> fewer(rest.begin() + 1, rest.end());
    // The dropped stone is black on (1, 2). The row window from (1, 2) to (5, 2) then holds only
    // the white stone on (2, 2), so white could still fill it.
    p.push_back({"a window open to one colour keeps the game open", fewer, last, RESULT_CONTINUE,
                 0, 0, 0, 0});

    // The same position with the five intersections of one row window left untouched.
    std::vector<Stone> gap;
    // This leaves out two stones, black on (7, 9) and white on (8, 9).
    for (const Stone& s : rest)
        if (!(s.y == 9 && s.x >= 5))
            gap.push_back(s);
    p.push_back({"an untouched window keeps the game open", gap, last, RESULT_CONTINUE, 0, 0, 0,
                 0});
    return p;
}

TEST(GoMokuRules, PositionsGiveTheirResultAndWinningEnds)
{
    for (const Position& pos : Positions()) {
        SCOPED_TRACE(pos.name);
        FreshBoard();
        for (const Stone& s : pos.before)
            Cell(s.x, s.y) = s.colour;
        // An assertion, since a taken point would make PlaceStone refuse the move and the checks
        // below would say nothing about the verdict.
        ASSERT_EQ(Cell(pos.last.x, pos.last.y), CELL_EMPTY);

        short result = PlaceStone(0, pos.last.x, pos.last.y, pos.last.colour, 0);

        EXPECT_EQ(result, pos.result);
        EXPECT_EQ(Cell(pos.last.x, pos.last.y), pos.last.colour);
        // This second look is not told the last move and must still agree with the first. It runs
        // before the end points are read, so they have to hold after both calls.
        EXPECT_EQ(EvaluateBoard(0), pos.result) << "the verdict is about the whole board";
        if (pos.result == RESULT_WIN) {
            EXPECT_EQ(GoMokuGame.nWinX1, pos.x1);
            EXPECT_EQ(GoMokuGame.nWinY1, pos.y1);
            EXPECT_EQ(GoMokuGame.nWinX2, pos.x2);
            EXPECT_EQ(GoMokuGame.nWinY2, pos.y2);
        } else {
            EXPECT_EQ(GoMokuGame.nWinX1, 0) << "no win, no end points written";
        }
    }
}

TEST(GoMokuRules, StalematePatternIsSparseAndStalemateOnlyWhenComplete)
{
    std::vector<Stone> pattern = StalematePattern();
    EXPECT_LT(pattern.size(), 40u);

    FreshBoard();
    for (size_t i = 0; i < pattern.size(); i++) {
        short result = PlaceStone(0, pattern[i].x, pattern[i].y, pattern[i].colour, 0);
        // Colours need not alternate: black on (2, 9) is followed by black on (3, 1). With 32 of
        // the 33 stones down, rows 5 to 9 of column 9 still hold only white on (9, 6), so the game
        // stays open until (9, 8) is taken.
        EXPECT_EQ(result, i + 1 == pattern.size() ? RESULT_STALEMATE : RESULT_CONTINUE)
            << "stone " << i;
    }
}

TEST(GoMokuRules, RefusedPlacementsChangeNothing)
{
    struct Case {
        const char* name;
        short x, y;
    } cases[] = {
        {"column 0", 0, 5},   {"column 10", 10, 5}, {"row 0", 5, 0},
        {"row 10", 5, 10},    {"negative", -1, 3},  {"far off", 32767, -32768},
        {"occupied", 4, 4},
    };
    FreshBoard();
    Cell(4, 4) = W;
    GoMokuGame.nMarkX = 3;
    GoMokuGame.nMarkY = 7;
    short saved[BOARD_SIZE * BOARD_SIZE];
    std::memcpy(saved, GoMokuGame.nBoard, sizeof(saved));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument marks the stone as the partner's, which would move the marker if the
        // stone were accepted. The marker staying at (3, 7) shows that a refused move leaves it
        // alone.
        EXPECT_EQ(PlaceStone(0, c.x, c.y, B, 1), RESULT_INVALID);
        EXPECT_EQ(std::memcmp(saved, GoMokuGame.nBoard, sizeof(saved)), 0);
        EXPECT_EQ(GoMokuGame.nMarkX, 3);
        EXPECT_EQ(GoMokuGame.nMarkY, 7);
    }
}

TEST(GoMokuRules, MarkerFollowsThePartnersLatestStoneOnly)
{
    FreshBoard();
    EXPECT_EQ(PlaceStone(0, 2, 3, W, 1), RESULT_CONTINUE);
    EXPECT_EQ(GoMokuGame.nMarkX, 2);
    EXPECT_EQ(GoMokuGame.nMarkY, 3);

    EXPECT_EQ(PlaceStone(0, 6, 6, B, 0), RESULT_CONTINUE);
    EXPECT_EQ(GoMokuGame.nMarkX, 0) << "the local player's stone takes the marker off";
    EXPECT_EQ(GoMokuGame.nMarkY, 0);

    EXPECT_EQ(PlaceStone(0, 8, 9, W, 1), RESULT_CONTINUE);
    EXPECT_EQ(GoMokuGame.nMarkX, 8);
    EXPECT_EQ(GoMokuGame.nMarkY, 9);
}

TEST(GoMokuRules, ClearBoardEmptiesCellsAndTouchesNothingElse)
{
    FreshBoard();
    Cell(1, 1) = B;
    Cell(9, 9) = W;
    // The result is put back at the end because the load-time test below expects the value the
    // program started with.
    short savedResult = GoMokuGame.nResult;
    GoMokuGame.nResult = RESULT_WIN;
    GoMokuGame.nMarkX = 9;
    GoMokuGame.nMarkY = 9;
    ClearBoard();
    for (short v : GoMokuGame.nBoard)
        ASSERT_EQ(v, CELL_EMPTY);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_WIN);
    EXPECT_EQ(GoMokuGame.nMarkX, 9);
    GoMokuGame.nResult = savedResult;
}

TEST(GoMokuRules, ScanLineIgnoresLinesShorterThanFive)
{
    // Here a and b count from 0, unlike PlaceStone's coordinates. Stepping down-right from (0, 5)
    // meets (1, 6), (2, 7) and (3, 8) and then leaves the board, so no five fits and the line
    // reports stalemate. From (0, 4) one window fits, and on an empty board it is open.
    struct Case {
        short a, b, da, db, result;
    } cases[] = {
        {0, 5, 1, 1, RESULT_STALEMATE},   // four intersections: no window at all
        {0, 4, 1, 1, RESULT_CONTINUE},    // exactly five
        {3, 0, -1, 1, RESULT_STALEMATE},  // four on the down-left
        {4, 0, -1, 1, RESULT_CONTINUE},
        {0, 0, 1, 0, RESULT_CONTINUE},
    };
    FreshBoard();
    for (const Case& c : cases)
        EXPECT_EQ(ScanLine(0, c.a, c.b, c.da, c.db), c.result)
            << c.a << "," << c.b << " step " << c.da << "," << c.db;
}

TEST(GoMokuRules, AtLoadPlayIsGoingOnSoThatTheFirstResetClears)
{
    // Nothing in this file stores nResult for good, so the value at load is still there.
    EXPECT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    EXPECT_EQ(GoMokuGame.bCoinSent, 0);
    EXPECT_EQ(GoMokuGame.uMyCoin, 0u);
}

}  // namespace
