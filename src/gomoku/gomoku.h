// Go-Moku: the board and its rules, the board window and the game commands with the coin toss.
#pragma once

#include "platform/win.h"

#define BOARD_SIZE 9

#define CELL_EMPTY (-1)
#define STONE_BLACK 0
#define STONE_WHITE 1

#define RESULT_RESET (-1)
#define RESULT_INVALID 0
#define RESULT_CONTINUE 1
#define RESULT_WIN 2
#define RESULT_STALEMATE 3

#define WM_GAMERESET (WM_USER)
#define WM_GAMECOMMAND (WM_USER + 1)

typedef struct tagGOMOKUGAME {
    short nBoard[BOARD_SIZE * BOARD_SIZE];  // cell of (x, y) at (x - 1) * 9 + (y - 1)
    short nResult;
    short nWinX1, nWinY1, nWinX2, nWinY2;
    short nMyColour;
    int bMyTurn;
    short nMarkX, nMarkY;
    short nBoardWidth, nBoardHeight;
    short nGridSpacing;
    short nStoneRadius;
    short nMarkRadius;
    int bCoinSent;
    int bTossDone;
    unsigned uMyCoin;
    unsigned uTheirCoin;
} GOMOKUGAME;

extern GOMOKUGAME GoMokuGame;

void ClearBoard(void);
short PlaceStone(HWND hwndGame, short x, short y, short nColour, int bMark);
short ScanLine(HWND hwndGame, short a, short b, short da, short db);
short EvaluateBoard(HWND hwndGame);
void DrawPlacedStone(HWND hwndGame, short x, short y, short nColour, int bMark);
void DrawWinLine(HWND hwndGame);
LRESULT CALLBACK GoMokuWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
