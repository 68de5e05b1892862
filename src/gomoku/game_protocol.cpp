// Go-Moku: the game commands received from the partner, the coin toss and the reset.
#include <cstdio>

#include "app/appstate.h"
#include "app/frame.h"
#include "gomoku/game_protocol.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
#include "irc/scan.h"

// The generator's state: the classic linear congruential step, of which the 15 bits 16..30 are used.
static DWORD dwCoinSeed = 1;

// Seeds the generator; the 16-bit build has only the low half of the tick count to give.
void SeedCoins(DWORD dwSeed)
{
#ifdef KAVOT16
    dwCoinSeed = dwSeed & 0xFFFF;
#else
    dwCoinSeed = dwSeed;
#endif
}

// The next coin, 0 ... 32767.
unsigned NextCoin(void)
{
    dwCoinSeed = dwCoinSeed * 214013u + 2531011u;
    return (unsigned)((dwCoinSeed >> 16) & 0x7FFF);
}

// Erases the whole board window; a full repaint follows.
static void InvalidateWholeBoard(HWND hwnd)
{
    RECT rc;

    SetRect(&rc, 0, 0, GoMokuGame.nBoardWidth, GoMokuGame.nBoardHeight);
    InvalidateRect(hwnd, &rc, TRUE);
}

// WM_GAMERESET: a fresh board unless it is fresh already; the coin toss is forgotten always.
LRESULT GameResetMessage(HWND hwnd)
{
    if (GoMokuGame.nResult != RESULT_RESET) {
        SeedCoins(GetTickCount());
        ClearBoard();
        GoMokuGame.nResult = RESULT_RESET;
        GoMokuGame.nMarkX = 0;
        GoMokuGame.nMarkY = 0;
        GoMokuGame.bMyTurn = 0;
        InvalidateWholeBoard(hwnd);
    }
    GoMokuGame.bCoinSent = 0;
    GoMokuGame.bTossDone = 0;
    return 0;
}

// A number that differs between the two players of a pairing: their nicknames differ.
static unsigned NicknameHash(void)
{
    unsigned uHash = 2166136261u;
    for (const char* p = AppState.szNickname; *p; p++)
        uHash = (uHash ^ (unsigned char)*p) * 16777619u;
    return uHash;
}

// Draws a new local coin and sends it.
static void SendNewCoin(void)
{
    char szCoin[32];

    GoMokuGame.uMyCoin = NextCoin();
    snprintf(szCoin, sizeof(szCoin), "!C %u\r\n", GoMokuGame.uMyCoin);
    SendToServer(szCoin);
}

// "A": the partner has accepted; the inviting side opens the toss with its coin.
static void StartToss(void)
{
    SendNewCoin();
    GoMokuGame.bCoinSent = 1;
}

// "C": the partner's coin; the higher coin plays black and moves first, a tie draws again.
static void ReceiveCoin(const char* szLine, short nCursor)
{
    if (GoMokuGame.bTossDone) {
        OutputString("GoMokuWndProc() Error: Too many coins sent.\r\n");
        return;
    }
    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    // The coin travels as a 16-bit number; what reads as negative stands for 32768 ... 65535.
    GoMokuGame.uTheirCoin = (unsigned short)ReadNumber(szLine, &nCursor);

    if (!GoMokuGame.bCoinSent) {
        SendNewCoin();
        GoMokuGame.bCoinSent = 1;
    }
    if (GoMokuGame.uMyCoin == GoMokuGame.uTheirCoin) {
        // Two generators seeded in the same millisecond (two copies on one machine share the tick
        // count) would tie for ever: on a tie, mix the local nickname into the seed so they part.
        SeedCoins(GetTickCount() ^ NicknameHash());
        SendNewCoin();
        return;
    }
    if (GoMokuGame.uTheirCoin < GoMokuGame.uMyCoin) {
        GoMokuGame.bMyTurn = 1;
        GoMokuGame.bTossDone = 1;
        GoMokuGame.nMyColour = STONE_BLACK;
        OutputString("<KAVOT> You have won the coin toss and may make the first move.\r\n");
    } else {
        GoMokuGame.nMyColour = STONE_WHITE;
        GoMokuGame.bTossDone = 1;
        GoMokuGame.bMyTurn = 0;
        OutputString("<KAVOT> Your opponent has won the coin toss and will make the first move.\r\n");
    }
}

static const char szBadMove[] = "GoMokuWndProc() Error: Bad move received from opponent.\r\n";

// "M": the partner's move, drawn with the marker; it hands the turn to the local player.
static void ReceiveMove(HWND hwnd, const char* szLine, short nCursor)
{
    short x, y, nResult;
    short nColour = GoMokuGame.nMyColour == STONE_BLACK ? STONE_WHITE : STONE_BLACK;

    // Two honest copies never send a move before the toss is decided, after the game has ended,
    // or while it is the receiver's turn: such a move is refused and changes nothing.
    if (!GoMokuGame.bTossDone || GoMokuGame.bMyTurn || GoMokuGame.nResult == RESULT_WIN ||
        GoMokuGame.nResult == RESULT_STALEMATE) {
        OutputString(szBadMove);
        return;
    }
    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    x = ReadNumber(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    y = ReadNumber(szLine, &nCursor);

    nResult = PlaceStone(hwnd, x, y, nColour, 1);
    if (nResult == RESULT_INVALID) {
        // The game is not over here (a move after the end was refused above).
        GoMokuGame.nResult = RESULT_INVALID;
        OutputString(szBadMove);
        return;
    }
    GoMokuGame.nResult = nResult;
    if (nResult == RESULT_WIN)
        OutputString("<KAVOT> Your opponent has won the game.");
    else if (nResult == RESULT_STALEMATE)
        OutputString("<KAVOT> The game has reached a stalemate.");
    if (nResult == RESULT_WIN || nResult == RESULT_STALEMATE) {
        OutputString(" Click on the board to clear the pieces and start a new game.");
        OutputString(" Once you have cleared the board it will be your move.\r\n");
    } else {
        MessageBeep((UINT)-1);
    }
    GoMokuGame.bMyTurn = 1;
}

// "R": the partner has cleared the finished game and moves first with black.
static void ReceiveClear(HWND hwnd)
{
    ClearBoard();
    InvalidateWholeBoard(hwnd);
    GoMokuGame.nMyColour = STONE_WHITE;
    GoMokuGame.bMyTurn = 0;
    GoMokuGame.nMarkX = 0;
    GoMokuGame.nMarkY = 0;
    GoMokuGame.nResult = RESULT_CONTINUE;
}

// A letter no command has; a control character is shown as \xNN, so that it cannot break the line.
static void UnknownCommand(char c)
{
    char szLetter[8];
    char szError[80];

    if ((unsigned char)c < 0x20 || (unsigned char)c == 0x7F)
        snprintf(szLetter, sizeof(szLetter), "\\x%02X", (unsigned char)c);
    else
        snprintf(szLetter, sizeof(szLetter), "%c", c);
    snprintf(szError, sizeof(szError), "GoMokuWndProc() Error: Game command '%s' not recognized.\r\n",
             szLetter);
    OutputString(szError);
}

// WM_GAMECOMMAND: the letter at szLine[wParam] names the command, what follows it its arguments.
LRESULT GameCommandMessage(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const char* szLine = (const char*)lParam;
    short nCursor = (short)wParam;

    if (szLine == NULL)
        return 0;
    switch (szLine[nCursor]) {
    case 'A':
        StartToss();
        break;
    case 'C':
        ReceiveCoin(szLine, nCursor);
        break;
    case 'M':
        ReceiveMove(hwnd, szLine, nCursor);
        break;
    case 'R':
        ReceiveClear(hwnd);
        break;
    default:
        UnknownCommand(szLine[nCursor]);
        break;
    }
    return 0;
}
