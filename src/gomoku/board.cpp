// Go-Moku: the game's record and the rules, five in a row on a 9 x 9 board and the stalemate test.
#include "gomoku/gomoku.h"

// The one game record. Play is "going on" at load; the first reset therefore always clears.
GOMOKUGAME GoMokuGame = {
    {0},              // nBoard
    RESULT_CONTINUE,  // nResult
    0, 0, 0, 0,       // nWinX1, nWinY1, nWinX2, nWinY2
    0, 0,             // nMyColour, bMyTurn
    0, 0,             // nMarkX, nMarkY
    0, 0,             // nBoardWidth, nBoardHeight
    0, 0, 0,          // nGridSpacing, nStoneRadius, nMarkRadius
    0, 0,             // bCoinSent, bTossDone
    0, 0,             // uMyCoin, uTheirCoin
};

// Index of the 1-based intersection (x, y) in nBoard.
static int CellIndex(short x, short y)
{
    return (x - 1) * BOARD_SIZE + (y - 1);
}

// Empties every intersection; nothing else in the record changes.
void ClearBoard(void)
{
    int i;

    for (i = 0; i < BOARD_SIZE * BOARD_SIZE; i++)
        GoMokuGame.nBoard[i] = CELL_EMPTY;
}

// Puts a stone on an empty intersection, draws it, moves the marker and judges the board.
short PlaceStone(HWND hwndGame, short x, short y, short nColour, int bMark)
{
    if (x < 1 || x > BOARD_SIZE || y < 1 || y > BOARD_SIZE)
        return RESULT_INVALID;
    if (GoMokuGame.nBoard[CellIndex(x, y)] != CELL_EMPTY)
        return RESULT_INVALID;

    GoMokuGame.nBoard[CellIndex(x, y)] = nColour;
    // Drawn while nMarkX/nMarkY still name the old marker, so that it can be painted over.
    DrawPlacedStone(hwndGame, x, y, nColour, bMark);

    GoMokuGame.nMarkX = 0;
    GoMokuGame.nMarkY = 0;
    if (bMark == 1) {
        GoMokuGame.nMarkX = x;
        GoMokuGame.nMarkY = y;
    }
    return EvaluateBoard(hwndGame);
}

// True while the 0-based point (a, b) lies on the board.
static int OnBoard(short a, short b)
{
    return a >= 0 && a < BOARD_SIZE && b >= 0 && b < BOARD_SIZE;
}

// Slides a window of five along one line: 2 at the first five alike, else 1 if any window is still
// open to a colour, else 3.
short ScanLine(HWND hwndGame, short a, short b, short da, short db)
{
    short nResult = RESULT_STALEMATE;
    short nBlack, nWhite, nCount, ca, cb;

    while (OnBoard(a, b)) {
        nBlack = nWhite = nCount = 0;
        ca = a;
        cb = b;
        while (nCount < 5 && OnBoard(ca, cb)) {
            short nCell = GoMokuGame.nBoard[ca * BOARD_SIZE + cb];
            if (nCell == STONE_BLACK)
                nBlack++;
            else if (nCell == STONE_WHITE)
                nWhite++;
            nCount++;
            if (nCount < 5) {
                ca += da;
                cb += db;
            }
        }
        if (nCount == 5) {
            if (nBlack == 5 || nWhite == 5) {
                GoMokuGame.nWinX1 = a + 1;
                GoMokuGame.nWinY1 = b + 1;
                GoMokuGame.nWinX2 = ca + 1;
                GoMokuGame.nWinY2 = cb + 1;
                DrawWinLine(hwndGame);
                return RESULT_WIN;
            }
            if (nBlack == 0 || nWhite == 0)
                nResult = RESULT_CONTINUE;
        }
        a += da;
        b += db;
    }
    return nResult;
}

// Every window of five on the board, in a fixed order, so that the first winning five met is the
// one stored and drawn.
short EvaluateBoard(HWND hwndGame)
{
    static const short nStarts[6][4] = {
        // a = i?, b = i?, da, db: 1 marks the start coordinate that runs with i, -1 a fixed 8.
        {1, 0, 0, 1},   // columns, top to bottom
        {0, 1, 1, 0},   // rows, left to right
        {0, 1, 1, 1},   // down-right from the left edge
        {1, 0, 1, 1},   // down-right from the top edge
        {1, 0, -1, 1},  // down-left from the top edge
        {-1, 1, -1, 1}, // down-left from the right edge
    };
    short nResult = RESULT_STALEMATE;
    short i, k, a, b, nLine;

    for (i = 0; i < BOARD_SIZE; i++) {
        for (k = 0; k < 6; k++) {
            a = nStarts[k][0] == 1 ? i : (nStarts[k][0] == -1 ? BOARD_SIZE - 1 : 0);
            b = nStarts[k][1] == 1 ? i : 0;
            nLine = ScanLine(hwndGame, a, b, nStarts[k][2], nStarts[k][3]);
            if (nLine == RESULT_WIN)
                return RESULT_WIN;
            if (nLine == RESULT_CONTINUE)
                nResult = RESULT_CONTINUE;
        }
    }
    return nResult;
}
