// Two copies of the program, as two processes, meet on a real ngircd, invite each other and play
// Go-Moku to the end through their boards. The parent test starts the server and the two players
// (this binary again, each running one role below) and waits for both; the players keep in step
// through what each one sees, and through marker files where one must wait for the other's click.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/appstate.h"
#include "child_process.h"
#include "gomoku/gomoku.h"
#include "ngircd.h"
#include "players.h"
#include "platform/testing.h"
#include "program.h"

using namespace kavot_test;

namespace {

// Where a click lands on intersection (x, y) of the board.
void ClickIntersection(int x, int y) {
    int s = GoMokuGame.nGridSpacing;
    ClickAt(AppState.hwndGame, x * s, y * s);
}

// Plays the local side's moves whenever it is this side's turn, until the game is over. Black takes
// column 1 and wins with its fifth stone; white takes column 3.
bool PlayUntilOver() {
    int nMoves = 0;
    return PumpUntil(
        [&] {
            short r = GoMokuGame.nResult;
            if (r == RESULT_WIN || r == RESULT_STALEMATE) return true;
            if (GoMokuGame.bMyTurn && GoMokuGame.bTossDone && nMoves < 5) {
                int column = GoMokuGame.nMyColour == STONE_BLACK ? 1 : 3;
                ClickIntersection(column, ++nMoves);
            }
            return false;
        },
        20000);
}

bool IsRed(COLORREF c) { return c == RGB(255, 0, 0); }

// One whole game, the rematch's first move, and the leave.
void PlayWholeGame() {
    StartAndJoin();
    if (Role() == "A") {
        // The other side must be in the channel with its board shown before the invitation.
        ASSERT_TRUE(WaitSignal("B-joined"));
        SelectEntry(AppState.hwndNickList, EntryOf("bruno"));
        ASSERT_EQ(AppState.nGameState, GS_INVITING);
        ASSERT_TRUE(WaitForPane("<KAVOT> Please wait while inviting bruno...\r\n"));
        ASSERT_TRUE(WaitForPane("<KAVOT> bruno has accepted.\r\n", 15000)) << Pane();
    } else {
        OnNextDialog([](HWND dlg) { Click(GetDlgItem(dlg, IDYES)); });
        Signal("B-joined");
        ASSERT_TRUE(PumpUntil([] { return AppState.nGameState == GS_PLAYING; }, 15000)) << Pane();
        ASSERT_FALSE(DialogsSeen().empty());
        ASSERT_EQ(DialogsSeen().back().caption, "Hey...");
        ASSERT_EQ(DialogsSeen().back().texts.at(0), "Would you like to play a game with alba?");
    }
    ASSERT_EQ(std::string(AppState.szPartner), OtherNick());
    ASSERT_TRUE(PumpUntil([] { return GoMokuGame.bTossDone != 0; }, 15000)) << Pane();
    bool bBlack = GoMokuGame.nMyColour == STONE_BLACK;
    // Black has the first move (white's turn may already have come: black moves at once).
    if (bBlack) {
        ASSERT_TRUE(GoMokuGame.bMyTurn);
    }

    ASSERT_TRUE(PlayUntilOver()) << Pane();
    ASSERT_EQ(GoMokuGame.nResult, RESULT_WIN);
    int s = GoMokuGame.nGridSpacing;
    EXPECT_TRUE(IsRed(PixelAt(AppState.hwndGame, s, 3 * s)));  // the red line through column 1
    EXPECT_EQ(PixelAt(AppState.hwndGame, 3 * s, 2 * s), RGB(255, 255, 255)) << "white stone";

    if (bBlack) {
        // The winner's click only beeps; then the loser clears both boards.
        EXPECT_TRUE(WaitForPane("<KAVOT> You have won the game."));
        int beeps = BeepCount();
        ClickIntersection(5, 5);
        EXPECT_EQ(BeepCount(), beeps + 1);
        EXPECT_EQ(GoMokuGame.nResult, RESULT_WIN);
        Signal(MyNick() + "-clicked");
        ASSERT_TRUE(PumpUntil([] { return GoMokuGame.nResult == RESULT_CONTINUE; }, 15000));
        EXPECT_EQ(GoMokuGame.nMyColour, STONE_WHITE);
        EXPECT_FALSE(IsRed(PixelAt(AppState.hwndGame, s, 3 * s)));
        // The loser of game one opens game two with black; its stone reaches us.
        ASSERT_TRUE(PumpUntil([] { return GoMokuGame.bMyTurn != 0; }, 15000));
        EXPECT_EQ(GoMokuGame.nBoard[(5 - 1) * 9 + (5 - 1)], STONE_BLACK);
    } else {
        EXPECT_TRUE(WaitForPane("<KAVOT> Your opponent has won the game."));
        ASSERT_TRUE(WaitSignal(OtherNick() + "-clicked"));
        ClickIntersection(5, 5);  // clears both boards
        EXPECT_EQ(GoMokuGame.nResult, RESULT_CONTINUE);
        EXPECT_EQ(GoMokuGame.nMyColour, STONE_BLACK);
        EXPECT_TRUE(GoMokuGame.bMyTurn);
        RepaintNow(AppState.hwndGame);
        EXPECT_FALSE(IsRed(PixelAt(AppState.hwndGame, s, 3 * s)));
        ClickIntersection(5, 5);  // the first move of game two
        EXPECT_FALSE(GoMokuGame.bMyTurn);
    }
    Signal(MyNick() + "-game2");
    ASSERT_TRUE(WaitSignal(OtherNick() + "-game2"));

    // A leaves the game by selecting B again and answering Yes; both boards reset.
    if (Role() == "A") {
        OnNextDialog([](HWND dlg) { Click(GetDlgItem(dlg, IDYES)); });
        SelectEntry(AppState.hwndNickList, EntryOf("bruno"));
        EXPECT_EQ(DialogsSeen().back().texts.at(0), "Would you like to leave the game with bruno?");
    } else {
        ASSERT_TRUE(WaitForPane("<KAVOT> Your opponent has left.\r\n", 15000)) << Pane();
    }
    EXPECT_TRUE(PumpUntil([] { return AppState.nGameState == GS_IDLE; }, 5000));
    EXPECT_EQ(AppState.szPartner[0], 0);
    EXPECT_EQ(GoMokuGame.nResult, RESULT_RESET);
    EXPECT_EQ(ListSelection(AppState.hwndNickList), -1);
    Signal(MyNick() + "-done");
    WaitSignal(OtherNick() + "-done");
}

// B declines, and the invitation ends on both sides.
void Refusal() {
    StartAndJoin();
    if (Role() == "A") {
        ASSERT_TRUE(WaitSignal("B-joined"));
        SelectEntry(AppState.hwndNickList, EntryOf("bruno"));
        ASSERT_TRUE(WaitForPane("<KAVOT> bruno has declined to play.\r\n", 15000)) << Pane();
        EXPECT_EQ(AppState.nGameState, GS_IDLE);
        EXPECT_EQ(AppState.szPartner[0], 0);
        EXPECT_EQ(ListSelection(AppState.hwndNickList), -1);
    } else {
        OnNextDialog([](HWND dlg) { Click(GetDlgItem(dlg, IDNO)); });
        Signal("B-joined");
        ASSERT_TRUE(PumpUntil([] { return !DialogsSeen().empty(); }, 15000));
        EXPECT_EQ(AppState.nGameState, GS_IDLE);
        EXPECT_EQ(AppState.szPartner[0], 0);
    }
    Signal(MyNick() + "-done");
    WaitSignal(OtherNick() + "-done");
}

// Both invite each other at once: each takes the other's invitation as an acceptance, both boards
// start the coin toss, and the toss is decided the same way on both sides.
void CrossingInvitations() {
    StartAndJoin();
    Signal(MyNick() + "-joined");
    ASSERT_TRUE(WaitSignal(OtherNick() + "-joined"));
    SelectEntry(AppState.hwndNickList, EntryOf(OtherNick()));
    ASSERT_TRUE(WaitForPane("<KAVOT> " + OtherNick() + " has accepted.\r\n", 15000)) << Pane();
    ASSERT_TRUE(PumpUntil([] { return GoMokuGame.bTossDone != 0; }, 15000)) << Pane();
    EXPECT_EQ(AppState.nGameState, GS_PLAYING);
    std::string mine = GoMokuGame.nMyColour == STONE_BLACK ? "black" : "white";
    Signal(MyNick() + "-" + mine);
    std::string other = mine == "black" ? "white" : "black";
    EXPECT_TRUE(WaitSignal(OtherNick() + "-" + other)) << "both sides must agree on the colours";
    Signal(MyNick() + "-done");
    WaitSignal(OtherNick() + "-done");
}

// B quits mid-game: A sees the quit and the opponent leaving, and its board resets.
void PartnerQuits() {
    StartAndJoin();
    if (Role() == "A") {
        ASSERT_TRUE(WaitSignal("B-joined"));
        SelectEntry(AppState.hwndNickList, EntryOf("bruno"));
        ASSERT_TRUE(PumpUntil([] { return GoMokuGame.bTossDone != 0; }, 15000)) << Pane();
        Signal("A-playing");
        ASSERT_TRUE(WaitForPane("<bruno> Quiting\r\n", 15000)) << Pane();
        EXPECT_TRUE(WaitForPane("<KAVOT> Your opponent has left.\r\n"));
        EXPECT_EQ(AppState.nGameState, GS_IDLE);
        EXPECT_EQ(GoMokuGame.nResult, RESULT_RESET);
    } else {
        OnNextDialog([](HWND dlg) { Click(GetDlgItem(dlg, IDYES)); });
        Signal("B-joined");
        ASSERT_TRUE(WaitSignal("A-playing"));
        TypeLine("/quit :gone");
        // The server closes the connection once it has the QUIT.
        EXPECT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 10000));
    }
    Signal(MyNick() + "-done");
    WaitSignal(OtherNick() + "-done");
}

void RunRole() {
    std::string s = Scenario();
    if (s == "game") PlayWholeGame();
    else if (s == "refusal") Refusal();
    else if (s == "crossing") CrossingInvitations();
    else if (s == "quit") PartnerQuits();
    else FAIL() << "unknown scenario " << s;
}

// Runs both players of a scenario against one server and expects both to pass.
void RunScenario(const std::string& scenario) {
    Ngircd server;
    ASSERT_TRUE(server.Start());
    std::string dir = NewPlayersFolder("kavot-e2e", scenario);
    bool ok = RunBothPlayers("E2ERole.Play", server.Port(), dir, scenario);
    server.Stop();
    if (ok) std::filesystem::remove_all(dir);
}

}  // namespace

// One player's side of a scenario; runs only inside a child started by the tests below.
TEST(E2ERole, Play) {
    if (Role().empty()) GTEST_SKIP() << "runs as a child of the end-to-end tests";
    RunRole();
}

TEST(EndToEnd, WholeGameRematchAndLeave) { RunScenario("game"); }
TEST(EndToEnd, InvitationRefused) { RunScenario("refusal"); }
TEST(EndToEnd, CrossingInvitationsAgreeOnTheToss) { RunScenario("crossing"); }
TEST(EndToEnd, PartnerQuittingMidGameResetsTheBoard) { RunScenario("quit"); }
