// Go-Moku: the board window, which draws the board and turns the local player's clicks into moves.
#include <cstdio>

#include "app/frame.h"
#include "gomoku/game_protocol.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"

#define COLOUR_BLACK RGB(0, 0, 0)
#define COLOUR_WHITE RGB(255, 255, 255)
#define COLOUR_MARKER RGB(255, 255, 0)
#define COLOUR_WINLINE RGB(255, 0, 0)

// The circle of radius r about the intersection (x, y), with the DC's current pen and brush.
static void DrawCircle(HDC hdc, short x, short y, short r)
{
    int s = GoMokuGame.nGridSpacing;

    Ellipse(hdc, x * s - r, y * s - r, x * s + r, y * s + r);
}

// A circle filled with a brush of its own colour, created and deleted here.
static void DrawFilledCircle(HDC hdc, short x, short y, short r, COLORREF colour)
{
    HBRUSH hBrush = CreateSolidBrush(colour);
    HGDIOBJ hOld = SelectObject(hdc, hBrush);

    DrawCircle(hdc, x, y, r);
    SelectObject(hdc, hOld);
    DeleteObject(hBrush);
}

// The winning line through the centres of the first and the fifth stone of the five.
static void DrawWinLineOn(HDC hdc)
{
    int s = GoMokuGame.nGridSpacing;
    HPEN hPen = CreatePen(PS_SOLID, 3, COLOUR_WINLINE);
    HGDIOBJ hOld = SelectObject(hdc, hPen);

    MoveToEx(hdc, GoMokuGame.nWinX1 * s, GoMokuGame.nWinY1 * s, NULL);
    LineTo(hdc, GoMokuGame.nWinX2 * s, GoMokuGame.nWinY2 * s);
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
}

// Paints the marker's circle over in the colour of the partner's stones, taking the marker off.
static void EraseMarker(HDC hdc)
{
    HGDIOBJ hObject, hOld;

    if (GoMokuGame.nMyColour == STONE_WHITE)
        hObject = CreateSolidBrush(COLOUR_BLACK);
    else
        hObject = CreatePen(PS_SOLID, 1, COLOUR_WHITE);
    hOld = SelectObject(hdc, hObject);
    DrawCircle(hdc, GoMokuGame.nMarkX, GoMokuGame.nMarkY, GoMokuGame.nMarkRadius);
    SelectObject(hdc, hOld);
    DeleteObject(hObject);
}

// Draws a new stone straight onto the window: the old marker off, the stone, its marker if any.
void DrawPlacedStone(HWND hwndGame, short x, short y, short nColour, int bMark)
{
    HDC hdc;

    // Without a window (the rules used on their own) there is nothing to draw on.
    if (hwndGame == NULL || (hdc = GetDC(hwndGame)) == NULL)
        return;
    if (GoMokuGame.nMarkX != 0 && GoMokuGame.nMarkY != 0)
        EraseMarker(hdc);
    if (nColour == STONE_BLACK)
        DrawFilledCircle(hdc, x, y, GoMokuGame.nStoneRadius, COLOUR_BLACK);
    else
        DrawCircle(hdc, x, y, GoMokuGame.nStoneRadius);
    if (bMark == 1)
        DrawFilledCircle(hdc, x, y, GoMokuGame.nMarkRadius, COLOUR_MARKER);
    ReleaseDC(hwndGame, hdc);
}

// Draws the winning line straight onto the window.
void DrawWinLine(HWND hwndGame)
{
    HDC hdc;

    if (hwndGame == NULL || (hdc = GetDC(hwndGame)) == NULL)
        return;
    DrawWinLineOn(hdc);
    ReleaseDC(hwndGame, hdc);
}

// WM_SIZE: the spacing follows the shorter side; the stone and marker radii follow the spacing.
static void BoardSize(LPARAM lParam)
{
    unsigned uWidth = LOWORD(lParam);
    unsigned uHeight = HIWORD(lParam);
    unsigned s = (uWidth < uHeight ? uWidth : uHeight) / 10;

    GoMokuGame.nGridSpacing = (short)s;
    GoMokuGame.nStoneRadius = (short)(s / 3);
    GoMokuGame.nMarkRadius = (short)(s / 6);
    GoMokuGame.nBoardWidth = (short)uWidth;
    GoMokuGame.nBoardHeight = (short)uHeight;
}

// Every stone of one colour, column by column.
static void DrawStones(HDC hdc, short nColour)
{
    short x, y;

    for (x = 1; x <= BOARD_SIZE; x++)
        for (y = 1; y <= BOARD_SIZE; y++)
            if (GoMokuGame.nBoard[(x - 1) * BOARD_SIZE + (y - 1)] == nColour)
                DrawCircle(hdc, x, y, GoMokuGame.nStoneRadius);
}

// WM_PAINT: grid, white stones, black stones, the marker, the winning line.
static void BoardPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    int s = GoMokuGame.nGridSpacing;
    int i;
    HBRUSH hBrush;
    HGDIOBJ hOld;

    for (i = 1; i <= BOARD_SIZE; i++) {
        // The + 1 lets each line reach pixel 9 * s, which LineTo would leave out.
        MoveToEx(hdc, s, i * s, NULL);
        LineTo(hdc, 9 * s + 1, i * s);
        MoveToEx(hdc, i * s, s, NULL);
        LineTo(hdc, i * s, 9 * s + 1);
    }
    DrawStones(hdc, STONE_WHITE);

    hBrush = CreateSolidBrush(COLOUR_BLACK);
    hOld = SelectObject(hdc, hBrush);
    DrawStones(hdc, STONE_BLACK);
    SelectObject(hdc, hOld);
    DeleteObject(hBrush);

    if (GoMokuGame.nMarkX != 0 && GoMokuGame.nMarkY != 0)
        DrawFilledCircle(hdc, GoMokuGame.nMarkX, GoMokuGame.nMarkY, GoMokuGame.nMarkRadius,
                         COLOUR_MARKER);
    if (GoMokuGame.nResult == RESULT_WIN)
        DrawWinLineOn(hdc);
    EndPaint(hwnd, &ps);
}

// Erases the whole board window; a full repaint follows.
static void InvalidateBoard(HWND hwnd)
{
    RECT rc;

    SetRect(&rc, 0, 0, GoMokuGame.nBoardWidth, GoMokuGame.nBoardHeight);
    InvalidateRect(hwnd, &rc, TRUE);
}

// The click of the player whose turn it is after a finished game: a fresh board, and black to
// the one who cleared it.
static void ClearFinishedGame(HWND hwnd)
{
    GoMokuGame.nMyColour = STONE_BLACK;
    GoMokuGame.nResult = RESULT_CONTINUE;
    SendToServer("!R\r\n");
    ClearBoard();
    GoMokuGame.nMarkX = 0;
    GoMokuGame.nMarkY = 0;
    InvalidateBoard(hwnd);
}

// A local move at the intersection nearest the click; a refused one only beeps.
static void LocalMove(HWND hwnd, unsigned px, unsigned py)
{
    unsigned s = (unsigned)GoMokuGame.nGridSpacing;
    unsigned x = (px + s / 2) / s;
    unsigned y = (py + s / 2) / s;
    char szMove[32];

    // A far click (up to 65535 with a spacing of 1) must not wrap onto the board as a short.
    GoMokuGame.nResult = PlaceStone(hwnd, (short)(x > 10 ? 10 : x), (short)(y > 10 ? 10 : y),
                                    GoMokuGame.nMyColour, 0);
    if (GoMokuGame.nResult == RESULT_INVALID) {
        MessageBeep((UINT)-1);
        return;
    }
    snprintf(szMove, sizeof(szMove), "!M %u %u\r\n", x, y);
    SendToServer(szMove);
    if (GoMokuGame.nResult == RESULT_WIN)
        OutputString("<KAVOT> You have won the game.");
    else if (GoMokuGame.nResult == RESULT_STALEMATE)
        OutputString("<KAVOT> The game has reached a stalemate.");
    if (GoMokuGame.nResult == RESULT_WIN || GoMokuGame.nResult == RESULT_STALEMATE) {
        OutputString(" Your opponent may now clear the pieces and start a new game.");
        OutputString(" Once your opponent has cleared the board it will be their move.\r\n");
    }
    GoMokuGame.bMyTurn = 0;
}

// WM_LBUTTONDOWN: a move, the clearing of a finished game, or a beep.
static void BoardClick(HWND hwnd, LPARAM lParam)
{
    // A board too small to show a grid maps no click to an intersection (and must not divide by 0).
    if (GoMokuGame.nGridSpacing <= 0 || GoMokuGame.bMyTurn != 1) {
        MessageBeep((UINT)-1);
        return;
    }
    if (GoMokuGame.nResult == RESULT_WIN || GoMokuGame.nResult == RESULT_STALEMATE) {
        ClearFinishedGame(hwnd);
        return;
    }
    LocalMove(hwnd, LOWORD(lParam), HIWORD(lParam));
}

// The board window's procedure.
LRESULT CALLBACK GoMokuWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        BoardSize(lParam);
        return 0;
    case WM_PAINT:
        BoardPaint(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        BoardClick(hwnd, lParam);
        return 0;
    case WM_GAMERESET:
        return GameResetMessage(hwnd);
    case WM_GAMECOMMAND:
        return GameCommandMessage(hwnd, wParam, lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
