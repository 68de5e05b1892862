// The game commands the board receives from the partner (A, C, M, R and unknown letters), the
// coin toss, the reset, and what the board sends: observed on a loopback server the program is
// connected to, as PRIVMSG lines to the partner.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "fake_server.h"
#include "loopback_program.h"
#include "gomoku/game_protocol.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
#include "platform/testing.h"
#include "program.h"

namespace {

using namespace kavot_test;

// Coordinates run from 1 to BOARD_SIZE, as they do in the M command, and y varies fastest in the
// flat array: on the 9 by 9 board (3, 4) is element 2 * 9 + 3 = 21. There is no range check, so a
// 0 or a 10 would land on another point or outside the array. The reference lets a test write
// stones as well as read them.
short& Cell(short x, short y)
{
    return GoMokuGame.nBoard[(x - 1) * BOARD_SIZE + (y - 1)];
}

// The program connected as alice to a loopback server, the board shown, a game with bob on.
class GameProtocol : public ::testing::Test {
protected:
    // Owned by the suite: made once in SetUpTestSuite, shared by the tests through one connection,
    // and deleted in TearDownTestSuite. Lines left unread by one test would therefore show up in
    // the next, which is why SetUp drains them.
    static FakeServer* server;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartProgram());
        server = new FakeServer();
        ASSERT_TRUE(server->Ok());
        ASSERT_TRUE(ConnectProgramTo(*server, "alice"));
        // Shows the board without inviting anyone, so the state is still GS_IDLE here. SetUp then
        // writes the playing state and the partner's name straight into AppState instead of going
        // through an invitation.
        SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
        ASSERT_EQ(AppState.nGameState, GS_IDLE);
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        AppState.nGameState = GS_PLAYING;
        snprintf(AppState.szPartner, TEXT_FIELD_SIZE, "bob");
        // The reset comes before the three assignments because it ends in RESULT_RESET, does not
        // touch the colour, and on an already fresh board does not touch the turn either. Setting
        // RESULT_CONTINUE afterwards also means that a later WM_GAMERESET in a test does its full
        // work and not the short form for a fresh board.
        SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
        GoMokuGame.nResult = RESULT_CONTINUE;
        GoMokuGame.nMyColour = STONE_BLACK;
        GoMokuGame.bMyTurn = 0;
        Sent();  // forget what came before
        ClearPane();
        ResetBeepCount();
    }

    // The partner's command as it arrives: the board reads from the letter after the "!".
    static void Receive(const std::string& text)
    {
        // The search starts at 1 to skip the colon that opens the prefix. It finds the colon at
        // index 23; the "!" is at 24 and the command letter at 25, which is passed as wParam.
        // SendMessageA returns only after the message is handled, so the local string outlives its
        // use.
        std::string line = ":bob!u@h PRIVMSG alice :!" + text + "\r\n";
        SendMessageA(AppState.hwndGame, WM_GAMECOMMAND, line.find(':', 1) + 2,
                     (LPARAM)line.c_str());
    }

    // The lines the program has sent since the last call: a marker command sent after them
    // arrives after all of them.
    static std::vector<std::string> Sent() { return SentLinesSoFar(*server); }

    static std::string Coin(unsigned n) { return "PRIVMSG bob :!C " + std::to_string(n); }

    // A game past its coin toss, the partner to move.
    static void PartnerToMove()
    {
        // Both toss flags are needed: a move that arrives while the toss is undecided is refused,
        // whatever the turn says.
        GoMokuGame.bCoinSent = GoMokuGame.bTossDone = 1;
        GoMokuGame.bMyTurn = 0;
    }

    static int Stones()
    {
        int n = 0;
        for (short v : GoMokuGame.nBoard)
            n += v != CELL_EMPTY;
        return n;
    }
};

FakeServer* GameProtocol::server = nullptr;

// Seed 1 must give the well-known sequence of the Microsoft C runtime's rand(). Other tests here
// lean on it: after SeedCoins(1) the first local coin is 41 and the second 18467.
TEST_F(GameProtocol, GeneratorIsTheClassicFifteenBitSequence)
{
    SeedCoins(1);
    EXPECT_EQ(NextCoin(), 41u);
    EXPECT_EQ(NextCoin(), 18467u);
    EXPECT_EQ(NextCoin(), 6334u);
    EXPECT_EQ(NextCoin(), 26500u);
    SeedCoins(0x12345678);
    // The largest of 10000 draws must not pass 32767, the 15-bit limit, yet must come close to it,
    // so a generator that uses just part of the range fails too. The tie-free loss with coin 40000
    // in a later test depends on this limit.
    unsigned highest = 0;
    for (int i = 0; i < 10000; i++) {
        unsigned c = NextCoin();
        highest = c > highest ? c : highest;
    }
    EXPECT_LE(highest, 32767u);
    EXPECT_GT(highest, 32000u);
}

// The reset has two forms, chosen by nResult. From RESULT_CONTINUE it clears the stones, the
// marker and the turn and leaves RESULT_RESET; the second reset then finds RESULT_RESET and takes
// the short form.
TEST_F(GameProtocol, ResetOnAFreshBoardOnlyForgetsTheToss)
{
    ASSERT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
    Cell(3, 3) = STONE_WHITE;
    GoMokuGame.nMarkX = GoMokuGame.nMarkY = 3;
    GoMokuGame.bMyTurn = 1;
    GoMokuGame.nMyColour = STONE_WHITE;
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_RESET);
    EXPECT_EQ(Cell(3, 3), CELL_EMPTY);
    EXPECT_EQ(GoMokuGame.nMarkX, 0);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_WHITE) << "the colour is left alone";

    // Fresh already: only the two toss flags change, and the generator is not seeded again.
    GoMokuGame.bMyTurn = 1;
    GoMokuGame.bCoinSent = GoMokuGame.bTossDone = 1;
    // Seeding just before the second reset makes a reseed visible: if the reset seeded the
    // generator again, the next coin would not be expected to be 41.
    SeedCoins(1);
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
    EXPECT_EQ(GoMokuGame.bCoinSent, 0);
    EXPECT_EQ(GoMokuGame.bTossDone, 0);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_WHITE);
    EXPECT_EQ(NextCoin(), 41u);
    EXPECT_TRUE(Sent().empty());
}

// "A" is the partner's acceptance, and it makes this side draw and send its coin, 41 from seed 1.
// The partner's 40 is lower, so the local side wins, takes black and moves first.
TEST_F(GameProtocol, InvitingSideSendsTheFirstCoinAndWins)
{
    SeedCoins(1);
    Receive("A");
    EXPECT_EQ(GoMokuGame.bCoinSent, 1);
    EXPECT_EQ(GoMokuGame.uMyCoin, 41u);
    EXPECT_EQ(Sent(), std::vector<std::string>{Coin(41)});
    EXPECT_FALSE(PaneContains("<alice>")) << "peer commands are not echoed";

    Receive("C 40");
    EXPECT_EQ(GoMokuGame.bTossDone, 1);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_BLACK);
    EXPECT_EQ(Pane(), "<KAVOT> You have won the coin toss and may make the first move.\r\n");
    EXPECT_TRUE(Sent().empty()) << "the first coin is not sent twice";

    ClearPane();
    // Once the toss is decided a further coin is refused before it is stored: uTheirCoin keeps 40
    // and the turn does not change.
    Receive("C 5");
    EXPECT_EQ(Pane(), "GoMokuWndProc() Error: Too many coins sent.\r\n");
    EXPECT_EQ(GoMokuGame.uTheirCoin, 40u);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);

    // A second "A" sends another coin and replaces the local one; the toss stays decided.
    Receive("A");
    EXPECT_EQ(GoMokuGame.uMyCoin, 18467u);
    EXPECT_EQ(GoMokuGame.bTossDone, 1);
    EXPECT_EQ(Sent(), std::vector<std::string>{Coin(18467)});
}

// A coin that arrives before the local one is out makes this side send its own first. Here that is
// 41 against 41, a tie, so a second coin is drawn and sent at once, which gives two lines for one
// command. The second value depends on the nickname mixed into the seed, so the test reads it from
// uMyCoin instead of fixing a number.
TEST_F(GameProtocol, InvitedSideAnswersWithItsCoinAndDrawsAgainOnATie)
{
    SeedCoins(1);
    Receive("C 41");  // the local coin will be 41 as well
    EXPECT_EQ(GoMokuGame.bCoinSent, 1);
    EXPECT_EQ(GoMokuGame.bTossDone, 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{Coin(41), Coin(GoMokuGame.uMyCoin)}));
    EXPECT_EQ(Pane(), "");

    Receive("C 40000");  // above every local coin
    EXPECT_EQ(GoMokuGame.bTossDone, 1);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_WHITE);
    EXPECT_EQ(Pane(),
              "<KAVOT> Your opponent has won the coin toss and will make the first move.\r\n");
    EXPECT_TRUE(Sent().empty());
}

// Two copies whose generators run in step (seeded in the same millisecond) part on a tie: each
// mixes its own nickname into the new seed, so they do not tie for ever.
TEST_F(GameProtocol, GeneratorsInStepPartAfterATie)
{
    // The nickname lives in AppState, which outlasts this test, so it is saved here and put back
    // after the loop.
    char szSaved[sizeof AppState.szNickname];
    memcpy(szSaved, AppState.szNickname, sizeof szSaved);
    unsigned coins[2];
    const char* nicks[2] = {"alba", "bruno"};
    for (int i = 0; i < 2; i++) {
        SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
        snprintf(AppState.szNickname, sizeof AppState.szNickname, "%s", nicks[i]);
        // Seeding follows the reset so that nothing the reset does to the generator counts. Both
        // rounds then start from the same state and draw 41 first, and the nickname is the one
        // thing left that can make the second coins differ.
        SeedCoins(1);
        Receive("C 41");  // a tie with the first coin of seed 1
        ASSERT_EQ(GoMokuGame.bTossDone, 0);
        coins[i] = GoMokuGame.uMyCoin;
        Sent();
    }
    memcpy(AppState.szNickname, szSaved, sizeof szSaved);
    EXPECT_NE(coins[0], coins[1]);
}

TEST_F(GameProtocol, CoinsAreComparedAsUnsignedSixteenBitNumbers)
{
    // The values show where the number is cut and how it is compared. 70000 wraps to 70000 - 65536
    // = 4464, which still beats 41. 40000 and 65535 beat 32767; read as signed 16-bit numbers they
    // would be negative and lose. A "C" without a number counts as 0.
    struct Case {
        const char* text;
        unsigned mine;
        unsigned theirs;
        bool tie;
        bool won;
    } cases[] = {
        {"C 0", 0, 0, true, false},          {"C", 41, 0, false, true},
        {"C 40000", 32767, 40000, false, false}, {"C 65535", 32767, 65535, false, false},
        {"C 70000", 41, 4464, false, false},  {"C 32767", 32767, 32767, true, false},
        {"C 100", 99, 100, false, false},     {"C 99", 100, 99, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
        GoMokuGame.bCoinSent = 1;  // crossing acceptances: the local coin is already out
        GoMokuGame.uMyCoin = c.mine;
        GoMokuGame.bMyTurn = 0;
        SeedCoins(1);
        Receive(c.text);
        EXPECT_EQ(GoMokuGame.uTheirCoin, c.theirs);
        EXPECT_EQ(GoMokuGame.bTossDone, c.tie ? 0 : 1);
        // The local coin was already out, so a tie sends one line, the redrawn coin, and a decided
        // toss sends none.
        if (c.tie) {
            EXPECT_EQ(Sent(), std::vector<std::string>{Coin(GoMokuGame.uMyCoin)});
        } else {
            EXPECT_TRUE(Sent().empty());
            EXPECT_EQ(GoMokuGame.bMyTurn, c.won ? 1 : 0);
            EXPECT_EQ(GoMokuGame.nMyColour, c.won ? STONE_BLACK : STONE_WHITE);
        }
    }
}

// The partner's stone gets the colour opposite to nMyColour, so the cases use both colours. Cells,
// marker and turn must agree after each accepted move.
TEST_F(GameProtocol, PartnersMoveIsPlacedWithTheMarkerAndGivesTheTurn)
{
    struct Case {
        const char* text;
        short x, y;
        short myColour;
    } cases[] = {
        {"M 3 4", 3, 4, STONE_BLACK},
        {"M 3 4 7", 3, 4, STONE_WHITE},    // a third number is ignored
        {"Mxyz 3 4", 3, 4, STONE_BLACK},   // the command word is skipped up to the blank
        {"M   9    1", 9, 1, STONE_BLACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClearBoard();
        GoMokuGame.nMarkX = GoMokuGame.nMarkY = 0;
        GoMokuGame.nResult = RESULT_CONTINUE;
        GoMokuGame.nMyColour = c.myColour;
        PartnerToMove();
        // The beep count runs on through the loop, so each case is measured against its own
        // starting value.
        int beeps = BeepCount();
        Receive(c.text);
        EXPECT_EQ(Cell(c.x, c.y), c.myColour == STONE_BLACK ? STONE_WHITE : STONE_BLACK);
        EXPECT_EQ(GoMokuGame.nMarkX, c.x);
        EXPECT_EQ(GoMokuGame.nMarkY, c.y);
        EXPECT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
        EXPECT_EQ(GoMokuGame.bMyTurn, 1);
        EXPECT_EQ(BeepCount(), beeps + 1) << "the local player is told it is their move";
    }
    EXPECT_EQ(Pane(), "");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GameProtocol, BadMovesAreReportedAndChangeNothingElse)
{
    // The list covers both coordinates below and above 1 to 9, missing numbers, a negative number,
    // words in place of numbers, and the point (2, 2), which is taken by the stone set below. That
    // stone is also why the count must stay at 1.
    const char* moves[] = {"M 0 5", "M 10 5", "M 5 0", "M 5 10", "M 5", "M", "M -1 3",
                           "M x y", "M 2 2"};
    const char* kError = "GoMokuWndProc() Error: Bad move received from opponent.\r\n";
    for (const char* m : moves) {
        SCOPED_TRACE(m);
        ClearBoard();
        Cell(2, 2) = STONE_BLACK;
        GoMokuGame.nMarkX = GoMokuGame.nMarkY = 0;
        GoMokuGame.nResult = RESULT_CONTINUE;
        PartnerToMove();
        ClearPane();
        Receive(m);
        EXPECT_EQ(Pane(), kError);
        EXPECT_EQ(GoMokuGame.nResult, RESULT_INVALID);
        EXPECT_EQ(GoMokuGame.bMyTurn, 0);
        EXPECT_EQ(GoMokuGame.nMarkX, 0);
        EXPECT_EQ(Stones(), 1);
    }
    EXPECT_EQ(BeepCount(), 0);
}

// Every case plays onto the occupied point (5, 5) with toss and turn in order. The error is
// reported each time, but RESULT_WIN and RESULT_STALEMATE survive it, while the other results
// become RESULT_INVALID.
TEST_F(GameProtocol, BadMoveDoesNotReopenAFinishedGame)
{
    struct Case {
        short before, after;
    } cases[] = {{RESULT_WIN, RESULT_WIN},
                 {RESULT_STALEMATE, RESULT_STALEMATE},
                 {RESULT_CONTINUE, RESULT_INVALID},
                 {RESULT_RESET, RESULT_INVALID},
                 {RESULT_INVALID, RESULT_INVALID}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ClearBoard();
        Cell(5, 5) = STONE_WHITE;
        GoMokuGame.nResult = c.before;
        PartnerToMove();
        ClearPane();
        Receive("M 5 5");
        EXPECT_EQ(GoMokuGame.nResult, c.after);
        EXPECT_EQ(Pane(), "GoMokuWndProc() Error: Bad move received from opponent.\r\n");
        EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    }
}

// A move on a free point that no honest partner sends: after the game has ended, before the coin
// toss is decided, or while it is the local turn. It is refused and nothing changes.
TEST_F(GameProtocol, MovesOutOfTheGamesCourseAreRefused)
{
    // Most rows isolate one obstacle. A win or stalemate with the partner to move is blocked by
    // the result alone, the row with the coin out by the undecided toss, and the last row by the
    // turn.
    struct Case {
        const char* name;
        short result;
        int coinSent, tossDone, myTurn;
    } cases[] = {
        {"after the local win", RESULT_WIN, 1, 1, 0},
        {"after the partner's win", RESULT_WIN, 1, 1, 1},
        {"after a stalemate", RESULT_STALEMATE, 1, 1, 0},
        {"before any coin", RESULT_RESET, 0, 0, 0},
        {"with only the local coin out", RESULT_RESET, 1, 0, 0},
        {"on the local turn", RESULT_CONTINUE, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBoard();
        Cell(1, 1) = STONE_BLACK;
        GoMokuGame.nMarkX = GoMokuGame.nMarkY = 1;
        GoMokuGame.nResult = c.result;
        GoMokuGame.bCoinSent = c.coinSent;
        GoMokuGame.bTossDone = c.tossDone;
        GoMokuGame.bMyTurn = c.myTurn;
        ClearPane();
        int beeps = BeepCount();
        Receive("M 9 9");
        EXPECT_EQ(Pane(), "GoMokuWndProc() Error: Bad move received from opponent.\r\n");
        EXPECT_EQ(Cell(9, 9), CELL_EMPTY);
        EXPECT_EQ(Stones(), 1);
        EXPECT_EQ(GoMokuGame.nMarkX, 1);
        // Unlike a move to a bad or occupied point, a move at the wrong time leaves even
        // RESULT_CONTINUE and RESULT_RESET as they were.
        EXPECT_EQ(GoMokuGame.nResult, c.result);
        EXPECT_EQ(GoMokuGame.bMyTurn, c.myTurn);
        EXPECT_EQ(GoMokuGame.bTossDone, c.tossDone);
        EXPECT_EQ(BeepCount(), beeps);
    }
    EXPECT_TRUE(Sent().empty());
}

// Five moves in one burst right after "A", no coin from the partner: not one stone is placed.
TEST_F(GameProtocol, ABurstOfMovesBeforeTheTossWinsNothing)
{
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
    Receive("A");
    Sent();
    ClearPane();
    // Points (1, 1) to (1, 5) would make five in a row if they were placed. Each move must be
    // refused separately, hence five error lines.
    for (int y = 1; y <= 5; y++)
        Receive("M 1 " + std::to_string(y));
    EXPECT_EQ(Stones(), 0);
    EXPECT_NE(GoMokuGame.nResult, RESULT_WIN);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    std::string kError = "GoMokuWndProc() Error: Bad move received from opponent.\r\n";
    EXPECT_EQ(Pane(), kError + kError + kError + kError + kError);
    EXPECT_FALSE(PaneContains("won the game"));
}

TEST_F(GameProtocol, WinningAndStalematingMovesEndTheGameWithTheirTexts)
{
    const std::string kTail =
        " Click on the board to clear the pieces and start a new game."
        " Once you have cleared the board it will be your move.\r\n";

    // The local side is black after SetUp, so these four white stones are the partner's and "M 8
    // 5" completes the line from (8, 1) to (8, 5), the ends checked below.
    for (short y = 1; y <= 4; y++)
        Cell(8, y) = STONE_WHITE;
    PartnerToMove();
    Receive("M 8 5");
    EXPECT_EQ(GoMokuGame.nResult, RESULT_WIN);
    EXPECT_EQ(GoMokuGame.nWinX1, 8);
    EXPECT_EQ(GoMokuGame.nWinY1, 1);
    EXPECT_EQ(GoMokuGame.nWinY2, 5);
    // The loser gets the turn, since it is the loser who clears the board and then moves first.
    // The text takes the place of the beep that follows an ordinary move.
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    EXPECT_EQ(Pane(), "<KAVOT> Your opponent has won the game." + kTail);
    EXPECT_EQ(BeepCount(), 0);

    ClearBoard();
    ClearPane();
    GoMokuGame.nResult = RESULT_CONTINUE;
    PartnerToMove();
    GoMokuGame.nMyColour = STONE_WHITE;  // the partner's stones are black
    for (short x = 1; x <= 9; x++)
        for (short y = 1; y <= 9; y++) {
            // One step along x, along y or along either diagonal changes r by 1, 2, 3 or 4 modulo
            // 5, so five points in a row take each value of r once. Every possible five thus holds
            // one black and one white stone and three empty points, and nobody can win although
            // the board is not full. The point (9, 8), with 25 % 5 = 0, is the black stone left
            // out: until it is played, points (9, 4) to (9, 8) hold one white stone and are still
            // open to white.
            int r = (x + 2 * y) % 5;
            if (r < 2 && !(x == 9 && y == 8))
                Cell(x, y) = r == 0 ? STONE_BLACK : STONE_WHITE;
        }
    Receive("M 9 8");
    EXPECT_EQ(GoMokuGame.nResult, RESULT_STALEMATE);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    EXPECT_EQ(Pane(), "<KAVOT> The game has reached a stalemate." + kTail);
    EXPECT_EQ(BeepCount(), 0);
}

// The side that clears the board plays black and moves first, so an "R" from the partner makes the
// local side white and waiting. The toss must stay decided, or the partner's opening move would be
// refused.
TEST_F(GameProtocol, ClearingMidGameMakesTheLocalSideWhiteAndWaiting)
{
    Cell(1, 1) = STONE_BLACK;
    Cell(2, 2) = STONE_WHITE;
    GoMokuGame.nMarkX = GoMokuGame.nMarkY = 2;
    GoMokuGame.bMyTurn = 1;
    GoMokuGame.bTossDone = 1;
    Receive("R");
    for (short v : GoMokuGame.nBoard)
        ASSERT_EQ(v, CELL_EMPTY);
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_WHITE);
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    EXPECT_EQ(GoMokuGame.nMarkX, 0);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
    EXPECT_EQ(GoMokuGame.bTossDone, 1) << "the toss of this pairing stays decided";
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GameProtocol, UnknownLettersAreReportedByName)
{
    // Letters are case sensitive, so "a", "c" and "m" are unknown. The empty text shows \x0D
    // because Receive appends the line end and the carriage return then sits where the letter is
    // expected. Just the first character is named, so the escape sequence is reported as \x1B. The
    // byte C4 is not a control character here and passes through unchanged.
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"a", "a"}, {"X", "X"}, {"c 5", "c"}, {"m 1 1", "m"}, {"I", "I"}, {"\xC4", "\xC4"},
        // Control characters would break the line: shown as \xNN.
        {"", "\\x0D"}, {"\x01 5", "\\x01"}, {"\t", "\\x09"}, {"\x1B[2J", "\\x1B"}, {"\x7F", "\\x7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ClearPane();
        Receive(c.text);
        EXPECT_EQ(Pane(), std::string("GoMokuWndProc() Error: Game command '") + c.shown +
                              "' not recognized.\r\n");
    }
    // A line that ends right after the "!".
    ClearPane();
    const char szBare[] = ":bob!u@h PRIVMSG alice :!";
    // The array size less one is the index of the closing zero byte, so the handler is pointed at
    // the end of the string and reports \x00.
    SendMessageA(AppState.hwndGame, WM_GAMECOMMAND, sizeof(szBare) - 1, (LPARAM)szBare);
    EXPECT_EQ(Pane(), "GoMokuWndProc() Error: Game command '\\x00' not recognized.\r\n");
    // An unknown command leaves the game as it was, whereas a bad move would have set
    // RESULT_INVALID.
    EXPECT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
    EXPECT_EQ(GoMokuGame.bCoinSent, 0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GameProtocol, LocalClicksSendMovesAndTheClearing)
{
    short s = GoMokuGame.nGridSpacing;
    ASSERT_GT(s, 0) << "the board is laid out";
    GoMokuGame.bCoinSent = GoMokuGame.bTossDone = 1;
    GoMokuGame.bMyTurn = 1;
    // Grid points lie at multiples of the spacing, so point (5, 5) is at pixel (5 * s, 5 * s).
    ClickAt(AppState.hwndGame, 5 * s, 5 * s);
    ProcessEvents(20);
    EXPECT_EQ(Cell(5, 5), STONE_BLACK);
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG bob :!M 5 5"});

    // The partner wins; the local player's click clears both boards.
    for (short x = 1; x <= 4; x++)
        Cell(x, 1) = STONE_WHITE;
    // No flag is set here: the local move above has passed the turn to the partner, so this move
    // is accepted and completes (1, 1) to (5, 1) in white.
    Receive("M 5 1");
    ASSERT_EQ(GoMokuGame.nResult, RESULT_WIN);
    // The same point as before, now holding a black stone. With the game over, a click anywhere on
    // the turn of the loser would be no move: this one clears the board and sends "R".
    ClickAt(AppState.hwndGame, 5 * s, 5 * s);
    ProcessEvents(20);
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG bob :!R"});
    // Clearing makes the local side black with the move, the mirror of receiving "R". The winning
    // click below relies on that turn without setting it.
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_BLACK);
    EXPECT_EQ(Cell(5, 5), CELL_EMPTY);

    // A local win is sent as the move, then told.
    for (short x = 1; x <= 4; x++)
        Cell(x, 9) = STONE_BLACK;
    ClearPane();
    ClickAt(AppState.hwndGame, 5 * s, 9 * s);
    ProcessEvents(20);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_WIN);
    // After a local win the turn goes to the partner, who is the one to clear the board.
    EXPECT_EQ(GoMokuGame.bMyTurn, 0);
    // The win itself is not sent. The partner's program finds it from the move, as this one does
    // when it receives a winning move.
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG bob :!M 5 9"});
    EXPECT_EQ(Pane(),
              "<KAVOT> You have won the game. Your opponent may now clear the pieces and start a "
              "new game. Once your opponent has cleared the board it will be their move.\r\n");
}

}  // namespace
