// Busy answers end to end: two copies of the program (this binary again, as A "alba" and B
// "bruno") and a plain IRC user C "carlo" that the parent runs, all on one real ngircd. A busy
// answer while inviting someone else, a busy answer while playing, and No to the leave question
// keeping the game. The players keep in step through marker files in a shared folder.
#include <gtest/gtest.h>

#include <atomic>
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
#include "irc_peer.h"
#include "ngircd.h"
#include "players.h"
#include "platform/testing.h"
#include "program.h"

using namespace kavot_test;

namespace {

std::string MarkerPath(const std::string& dir, const std::string& name) { return dir + "/" + name; }

int StonesOnBoard()
{
    int n = 0;
    for (int i = 0; i < BOARD_SIZE * BOARD_SIZE; i++)
        n += GoMokuGame.nBoard[i] != CELL_EMPTY;
    return n;
}

// A invites B, B accepts, and both wait until the toss is decided.
void StartGame()
{
    StartAndJoin({"carlo"});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (Role() == "A") {
        ASSERT_TRUE(WaitSignal("B-joined"));
        SelectEntry(AppState.hwndNickList, EntryOf("bruno"));
        ASSERT_TRUE(WaitForPane("<KAVOT> bruno has accepted.\r\n", 15000)) << Pane();
    } else {
        OnNextDialog([](HWND dlg) { Click(GetDlgItem(dlg, IDYES)); });
        Signal("B-joined");
        ASSERT_TRUE(PumpUntil([] { return AppState.nGameState == GS_PLAYING; }, 15000)) << Pane();
    }
    ASSERT_TRUE(PumpUntil([] { return GoMokuGame.bTossDone != 0; }, 15000)) << Pane();
    ASSERT_EQ(GS_PLAYING, AppState.nGameState);
    ASSERT_EQ(OtherNick(), AppState.szPartner);
    Signal(MyNick() + "-playing");
    ASSERT_TRUE(WaitSignal(OtherNick() + "-playing"));
}

void ExpectStillPlayingTheOther()
{
    EXPECT_EQ(GS_PLAYING, AppState.nGameState);
    EXPECT_EQ(OtherNick(), AppState.szPartner);
    EXPECT_EQ(EntryOf(OtherNick()), ListSelection(AppState.hwndNickList));
}

// A invites C, who never answers; then B invites A and hears that A is busy inviting.
void BusyWhileInviting()
{
    StartAndJoin({"carlo"});
    if (Role() == "A") {
        ASSERT_TRUE(WaitSignal("B-joined"));
        SelectEntry(AppState.hwndNickList, EntryOf("carlo"));
        ASSERT_EQ(GS_INVITING, AppState.nGameState);
        Signal("A-inviting");
        ASSERT_TRUE(WaitSignal("B-told"));
        EXPECT_EQ(GS_INVITING, AppState.nGameState) << "a busy answer changes nothing here";
        EXPECT_STREQ("carlo", AppState.szPartner);
        for (const DialogSeen& d : DialogsSeen())
            EXPECT_NE("Hey...", d.caption) << "B's invitation asked nothing";
    } else {
        Signal("B-joined");
        ASSERT_TRUE(WaitSignal("A-inviting"));
        SelectEntry(AppState.hwndNickList, EntryOf("alba"));
        ASSERT_EQ(GS_INVITING, AppState.nGameState);
        ASSERT_TRUE(WaitForPane("<KAVOT> The person you invited has just invited someone else.\r\n", 15000))
            << Pane();
        EXPECT_EQ(GS_IDLE, AppState.nGameState);
        EXPECT_STREQ("", AppState.szPartner);
        EXPECT_EQ(-1, ListSelection(AppState.hwndNickList));
        Signal("B-told");
    }
}

// A and B play; C invites A, gets the busy-playing letter, and the game goes on.
void BusyWhilePlaying()
{
    StartGame();
    ASSERT_TRUE(WaitSignal("C-answered", 30000));
    Settle();
    ExpectStillPlayingTheOther();
    EXPECT_EQ(std::string::npos, Pane().find("carlo")) << "nothing is shown of C's invitation";
}

// A selects C during the game with B and answers No: the game goes on with B's entry selected, and
// the black player's next move reaches the other board.
void LeaveQuestionNo()
{
    StartGame();
    if (Role() == "A") {
        OnNextDialog([](HWND dlg) { Click(GetDlgItem(dlg, IDNO)); });
        SelectEntry(AppState.hwndNickList, EntryOf("carlo"));
        ASSERT_FALSE(DialogsSeen().empty());
        EXPECT_EQ("But wait...", DialogsSeen().back().caption);
        EXPECT_EQ("Would you like to leave the game with bruno?", DialogsSeen().back().texts.at(0));
        ExpectStillPlayingTheOther();
        Signal("A-said-no");
    }
    ASSERT_TRUE(WaitSignal("A-said-no"));
    if (GoMokuGame.nMyColour == STONE_BLACK) {
        int s = GoMokuGame.nGridSpacing;
        ClickAt(AppState.hwndGame, 1 * s, 1 * s);
        EXPECT_EQ(STONE_BLACK, GoMokuGame.nBoard[0]);
    } else {
        EXPECT_TRUE(PumpUntil([] { return GoMokuGame.nBoard[0] == STONE_BLACK; }, 15000))
            << "the move reaches the other board: " << Pane();
    }
    ExpectStillPlayingTheOther();
    EXPECT_EQ(1, StonesOnBoard());
}

void RunRole()
{
    std::string s = Scenario();
    if (s == "inviting") BusyWhileInviting();
    else if (s == "playing") BusyWhilePlaying();
    else if (s == "leave-no") LeaveQuestionNo();
    else FAIL() << "unknown scenario " << s;
    Signal(MyNick() + "-done");
    WaitSignal(OtherNick() + "-done");
}

// C, the plain user, run by the parent on its own thread: answers pings, and in the busy-playing
// scenario invites A once both players are in their game.
class UserC {
public:
    UserC(int port, std::string dir, std::string scenario) : dir_(std::move(dir)), scenario_(std::move(scenario))
    {
        ok_ = peer_.Connect(port, "carlo");
        if (ok_) {
            peer_.Send(std::string("JOIN #Go-Moku ") + szGameChannelKey);
            ok_ = peer_.WaitForLine(" 366 carlo ");
        }
    }

    bool Ok() const { return ok_; }
    void Start() { thread_ = std::thread([this] { Run(); }); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool GotBusyPlaying() const { return gotBusyPlaying_; }
    // The peer commands A or B sent to C, in order.
    std::vector<std::string> CommandsFromPlayers() const
    {
        std::vector<std::string> out;
        for (const std::string& line : peer_.Lines())
            if ((line.rfind(":alba!", 0) == 0 || line.rfind(":bruno!", 0) == 0) &&
                line.find(" PRIVMSG carlo :!") != std::string::npos)
                out.push_back(line.substr(1, line.find('!') - 1) + " " + line.substr(line.find(":!") + 1));
        return out;
    }

private:
    bool Exists(const std::string& name) const { return std::filesystem::exists(MarkerPath(dir_, name)); }

    void Run()
    {
        bool invited = false;
        while (!stop_) {
            peer_.Poll();
            if (scenario_ == "playing" && !invited && Exists("alba-playing") && Exists("bruno-playing")) {
                invited = true;
                peer_.Send("PRIVMSG alba :!I");
                gotBusyPlaying_ = peer_.WaitForLine("PRIVMSG carlo :!P", 15000);
                if (FILE* f = std::fopen(MarkerPath(dir_, "C-answered").c_str(), "w"))
                    std::fclose(f);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        peer_.Poll();
    }

    IrcPeer peer_;
    std::string dir_, scenario_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> gotBusyPlaying_{false};
    std::thread thread_;
};

// Runs a scenario: the server, C, and the two players; returns the peer commands C received.
std::vector<std::string> RunScenario(const std::string& scenario, bool* cGotBusyPlaying = nullptr)
{
    Ngircd server;
    EXPECT_TRUE(server.Start());
    if (!server.Running())
        return {};
    std::string dir = NewPlayersFolder("kavot-busy", scenario);
    UserC c(server.Port(), dir, scenario);
    EXPECT_TRUE(c.Ok());
    c.Start();
    bool ok = RunBothPlayers("BusyRole.Play", server.Port(), dir, scenario);
    c.Stop();
    if (cGotBusyPlaying != nullptr)
        *cGotBusyPlaying = c.GotBusyPlaying();
    std::vector<std::string> commands = c.CommandsFromPlayers();
    server.Stop();
    if (ok)
        std::filesystem::remove_all(dir);
    return commands;
}

}  // namespace

// One player's side; runs only inside a child started by the tests below.
TEST(BusyRole, Play)
{
    if (Role().empty())
        GTEST_SKIP() << "runs as a child of the busy-answer tests";
    RunRole();
}

// B invites A while A is inviting C: B hears that A has invited someone else; C got only A's
// invitation.
TEST(BusyAnswers, WhileInvitingSomeoneElse)
{
    EXPECT_EQ((std::vector<std::string>{"alba !I"}), RunScenario("inviting"));
}

// C invites A while A plays B: C gets the busy-playing letter, and the game is not disturbed.
TEST(BusyAnswers, WhilePlaying)
{
    bool busy = false;
    EXPECT_EQ((std::vector<std::string>{"alba !P"}), RunScenario("playing", &busy));
    EXPECT_TRUE(busy);
}

// No to the leave question keeps the game: C is never invited, B never told of a leave.
TEST(BusyAnswers, NoToTheLeaveQuestionKeepsTheGame)
{
    EXPECT_TRUE(RunScenario("leave-no").empty());
}
