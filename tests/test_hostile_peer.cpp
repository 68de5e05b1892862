// A hostile peer against the program on a real ngircd, with the board shown: hundreds of peer
// commands, good and bad, from a user who is not the partner (while the program is idle, inviting
// and playing) and from the partner during a game. The program stays responsive, its game state
// stays consistent, every question it asks is closed, and it never answers a busy letter with one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
#include "irc/send_queue.h"
#include "irc_peer.h"
#include "ngircd.h"
#include "ngircd_suite.h"
#include "platform/testing.h"
#include "program.h"

using namespace kavot_test;

namespace {

Ngircd* g_server = nullptr;
IrcPeer* g_hostile = nullptr;  // floods the program
IrcPeer* g_quiet = nullptr;    // a well-behaved user the program invites
int g_sync = 0;

// Every kind of peer command a stranger may throw, bad moves and busy letters among them.
const std::vector<std::string> kStrangerMix = {"!I", "!C 123", "!M 0 0", "!M 99 -1", "!M",   "!Mxx",
                                               "!W", "!P",     "!M 3 3", "!L",       "!R",   "!A"};
// What a partner sends that no game accepts.
const std::vector<std::string> kPartnerMix = {"!I", "!C 123", "!M 0 0", "!M 99 -1", "!M", "!Mxx", "!x"};

bool PumpWithPeers(const std::function<bool()>& cond, int timeoutMs = 10000)
{
    return PumpUntil([&] { g_hostile->Poll(); g_quiet->Poll(); return cond(); }, timeoutMs);
}

// Pumps the program until the peer has received a line containing text.
bool PeerGets(IrcPeer& peer, const std::string& text)
{
    return PumpWithPeers([&] { return peer.HasLine(text); });
}

// How many lines the peer received that carry this peer command from the program.
int Received(IrcPeer& peer, const std::string& command)
{
    std::string needle = "PRIVMSG " + peer.Nick() + " :" + command;
    int n = 0;
    for (const std::string& line : peer.Lines())
        if (line.rfind(":Zorvel!", 0) == 0 && line.size() >= needle.size() &&
            line.compare(line.size() - needle.size(), needle.size(), needle) == 0)
            n++;
    return n;
}

bool IsBusyOrLeave(const std::string& command)
{
    return command == "!W" || command == "!P" || command == "!L";
}

// The game record holds only what a game can hold, whatever was received.
void ExpectConsistentGame()
{
    EXPECT_GE(AppState.nGameState, GS_CHAT);
    EXPECT_LE(AppState.nGameState, GS_PLAYING);
    for (int i = 0; i < BOARD_SIZE * BOARD_SIZE; i++)
        ASSERT_TRUE(GoMokuGame.nBoard[i] >= CELL_EMPTY && GoMokuGame.nBoard[i] <= STONE_WHITE) << i;
    EXPECT_GE(GoMokuGame.nResult, RESULT_RESET);
    EXPECT_LE(GoMokuGame.nResult, RESULT_STALEMATE);
}

int StonesOnBoard()
{
    int n = 0;
    for (int i = 0; i < BOARD_SIZE * BOARD_SIZE; i++)
        n += GoMokuGame.nBoard[i] != CELL_EMPTY;
    return n;
}

// Sends count commands from the mix to the program in batches; after each batch a plain message
// marks the place, and the program must have handled everything up to it before the next batch.
// Returns how many of the commands sent were not busy letters or leaves.
int Flood(IrcPeer& from, const std::vector<std::string>& mix, int count)
{
    int answerable = 0;
    for (int sent = 0; sent < count;) {
        std::string batch;
        for (int i = 0; i < 25 && sent < count; i++, sent++) {
            const std::string& command = mix[sent % mix.size()];
            answerable += IsBusyOrLeave(command) ? 0 : 1;
            batch += "PRIVMSG Zorvel :" + command + "\r\n";
        }
        std::string mark = "mark-" + std::to_string(++g_sync) + "-end";
        from.Send(batch + "PRIVMSG Zorvel :" + mark + "\r\n");
        EXPECT_TRUE(PumpWithPeers([&] { return PaneContains(mark); })) << "stuck before " << mark;
    }
    return answerable;
}

// A typed line still goes out (after the answers already waiting, at most 10 s of them): the quiet
// user receives it.
void ExpectTypingWorks()
{
    std::string text = "still here " + std::to_string(++g_sync);
    TypeLine("/privmsg quiet :" + text);
    EXPECT_TRUE(PumpWithPeers([&] { return g_quiet->HasLine(text); }, 20000)) << "a typed line went out";
}

const char kDroppedLine[] = "<KAVOT> Too many automatic answers: some were not sent.\r\n";

// After a flood of answerable commands: the answers leave at the server's pace (5 at once, then one
// every 2 s, none waiting more than 10 s), the rest are dropped with one pane line, and the program
// stays connected (without the pace, ngircd would close it for flooding).
void ExpectPacedAnswers(IrcPeer& peer, const std::string& letter, int answerable)
{
    EXPECT_TRUE(PumpWithPeers([] { return SendQueueLength() == 0; }, 20000));
    PumpWithPeers([] { return false; }, 300);
    int got = Received(peer, letter);
    EXPECT_GE(got, 5) << "the burst went at once";
    EXPECT_LT(got, answerable) << "not all of them";
    EXPECT_LE(got, 5 + 5 + 6) << "none waited more than 10 s (the flood itself takes a while)";
    std::string pane = Pane();
    size_t first = pane.find(kDroppedLine);
    EXPECT_NE(std::string::npos, first) << pane.substr(0, 2000);
    EXPECT_EQ(std::string::npos, pane.find(kDroppedLine, first + 1)) << "one line per burst";
    EXPECT_TRUE(AppState.bConnected);
    EXPECT_EQ(std::string::npos, pane.find("Error: ")) << pane.substr(0, 2000);
}

int EntryOf(const std::string& nick)
{
    std::vector<std::string> entries = NickList();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == nick || entries[i] == "@" + nick || entries[i] == "+" + nick)
            return (int)i;
    return -1;
}

class HostilePeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartSuiteServer(&g_server));
        g_hostile = new IrcPeer();
        g_quiet = new IrcPeer();
        ASSERT_TRUE(g_hostile->Connect(g_server->Port(), "hostile"));
        ASSERT_TRUE(g_quiet->Connect(g_server->Port(), "quiet"));

        // The program on the default server, in the game channel with its board shown.
        ConnectAs("Zorvel", szDefaultServer, std::to_string(g_server->Port()));
        ASSERT_TRUE(AppState.bConnected);
        ASSERT_TRUE(PumpWithPeers([] { return PaneContains("End of MOTD command\r\n"); })) << Pane();
        TypeLine("/join #go");
        ASSERT_TRUE(PumpWithPeers([] { return std::strcmp(AppState.szChannel, "#Go-Moku") == 0; }))
            << Pane();
        ASSERT_EQ(GS_IDLE, AppState.nGameState);
        for (IrcPeer* peer : {g_hostile, g_quiet})
            peer->Send(std::string("JOIN #Go-Moku ") + szGameChannelKey);
        ASSERT_TRUE(PumpWithPeers([] { return EntryOf("hostile") >= 0 && EntryOf("quiet") >= 0; }))
            << Pane();
    }

    static void TearDownTestSuite()
    {
        delete g_hostile;
        delete g_quiet;
        g_hostile = g_quiet = nullptr;
        StopSuiteServer(&g_server);
    }

    void SetUp() override
    {
        // Answers still waiting from an earlier case go first, and the budget is whole again.
        PumpWithPeers([] { return SendQueueLength() == 0; }, 20000);
        ResetSendQueue();
        ClearDialogsSeen();
        g_hostile->ClearLines();
        g_quiet->ClearLines();
    }

    void TearDown() override { EXPECT_EQ(0, PendingDialogHandlers()); }
};

// A stranger floods the program while it is idle, inviting and playing someone else. Idle, only
// invitations count: the first is asked and (closed unanswered) declined, the rest within the
// minute declined without asking; inviting and playing, every command but a busy letter or a
// leave gets the busy letter, and nothing touches the game.
TEST_F(HostilePeer, StrangerFloodWhileIdleInvitingAndPlaying)
{
    // Idle.
    ASSERT_EQ(GS_IDLE, AppState.nGameState);
    const int kCount = 300;
    ClearPane();
    Flood(*g_hostile, kStrangerMix, kCount);
    int invitations = kCount / (int)kStrangerMix.size();
    EXPECT_EQ(1, (int)DialogsSeen().size()) << "one question for the whole flood";
    for (const DialogSeen& d : DialogsSeen()) {
        EXPECT_EQ("Hey...", d.caption);
        EXPECT_TRUE(d.unexpected) << "closed unanswered";
    }
    ExpectPacedAnswers(*g_hostile, "!D", invitations);
    EXPECT_EQ(0, Received(*g_hostile, "!W") + Received(*g_hostile, "!P") + Received(*g_hostile, "!A"));
    EXPECT_EQ(GS_IDLE, AppState.nGameState);
    EXPECT_STREQ("", AppState.szPartner);
    EXPECT_EQ(0, StonesOnBoard());
    ExpectConsistentGame();
    ExpectTypingWorks();

    // Inviting the quiet user.
    ClearDialogsSeen();
    g_hostile->ClearLines();
    SelectEntry(AppState.hwndNickList, EntryOf("quiet"));
    ASSERT_EQ(GS_INVITING, AppState.nGameState);
    ASSERT_TRUE(PeerGets(*g_quiet, "PRIVMSG quiet :!I"));
    ResetSendQueue();
    ClearPane();
    int answerable = Flood(*g_hostile, kStrangerMix, kCount);
    ExpectPacedAnswers(*g_hostile, "!W", answerable);
    EXPECT_EQ(0, Received(*g_hostile, "!P") + Received(*g_hostile, "!D"));
    EXPECT_TRUE(DialogsSeen().empty());
    EXPECT_EQ(GS_INVITING, AppState.nGameState);
    EXPECT_STREQ("quiet", AppState.szPartner);
    EXPECT_FALSE(g_quiet->HasLine("PRIVMSG quiet :!W")) << "the invited user hears nothing of it";
    ExpectConsistentGame();
    ExpectTypingWorks();

    // Playing the quiet user: it accepts and sends its coin.
    g_hostile->ClearLines();
    g_quiet->Send("PRIVMSG Zorvel :!A");
    ASSERT_TRUE(PeerGets(*g_quiet, "PRIVMSG quiet :!C "));
    ASSERT_EQ(GS_PLAYING, AppState.nGameState);
    g_quiet->Send("PRIVMSG Zorvel :!C 40000");
    ASSERT_TRUE(PumpWithPeers([] { return GoMokuGame.bTossDone != 0; }));
    EXPECT_EQ(STONE_WHITE, GoMokuGame.nMyColour);
    PumpWithPeers([] { return SendQueueLength() == 0; }, 20000);
    ResetSendQueue();
    ClearPane();
    answerable = Flood(*g_hostile, kStrangerMix, kCount);
    ExpectPacedAnswers(*g_hostile, "!P", answerable);
    EXPECT_EQ(0, Received(*g_hostile, "!W"));
    EXPECT_TRUE(DialogsSeen().empty());
    EXPECT_EQ(GS_PLAYING, AppState.nGameState);
    EXPECT_STREQ("quiet", AppState.szPartner);
    EXPECT_EQ(0, StonesOnBoard()) << "a stranger's moves and clearings never reach the board";
    EXPECT_FALSE(GoMokuGame.bMyTurn);
    EXPECT_EQ(RESULT_RESET, GoMokuGame.nResult);
    ExpectConsistentGame();
    ExpectTypingWorks();

    // The quiet user leaves; the program is idle again and says nothing back.
    g_quiet->ClearLines();
    g_quiet->Send("PRIVMSG Zorvel :!L");
    ASSERT_TRUE(PumpWithPeers([] { return AppState.nGameState == GS_IDLE; }));
    EXPECT_STREQ("", AppState.szPartner);
    PumpWithPeers([] { return false; }, 200);
    EXPECT_EQ(0, Received(*g_quiet, "!W") + Received(*g_quiet, "!P") + Received(*g_quiet, "!L"));
}

// The partner floods commands no game accepts: each is reported, none changes the game; a finished
// game stays finished until the user clears it; a busy letter from the partner ends the game and
// is not answered.
TEST_F(HostilePeer, PartnerFloodDuringAGame)
{
    ASSERT_EQ(GS_IDLE, AppState.nGameState);
    AdvanceTickCount(60000);  // a declined invitation is remembered for a minute
    AnswerNextDialog(IDYES);
    g_hostile->Send("PRIVMSG Zorvel :!I");
    ASSERT_TRUE(PeerGets(*g_hostile, "PRIVMSG hostile :!A")) << Pane();
    ASSERT_EQ(GS_PLAYING, AppState.nGameState);
    ASSERT_STREQ("hostile", AppState.szPartner);
    g_hostile->Send("PRIVMSG Zorvel :!C 65535");  // above every coin: the partner moves first
    ASSERT_TRUE(PeerGets(*g_hostile, "PRIVMSG hostile :!C "));
    ASSERT_TRUE(PumpWithPeers([] { return GoMokuGame.bTossDone != 0; }));
    ASSERT_EQ(STONE_WHITE, GoMokuGame.nMyColour);

    ClearPane();
    Flood(*g_hostile, kPartnerMix, 280);
    EXPECT_EQ(GS_PLAYING, AppState.nGameState);
    EXPECT_STREQ("hostile", AppState.szPartner);
    EXPECT_EQ(0, StonesOnBoard());
    EXPECT_TRUE(GoMokuGame.nResult == RESULT_RESET || GoMokuGame.nResult == RESULT_INVALID);
    EXPECT_TRUE(PaneContains("GoMokuWndProc() Error: Bad move received from opponent.\r\n"));
    EXPECT_TRUE(PaneContains("GoMokuWndProc() Error: Too many coins sent.\r\n"));
    EXPECT_TRUE(PaneContains("GoMokuWndProc() Error: Game command 'x' not recognized.\r\n"));
    EXPECT_EQ(0, Received(*g_hostile, "!W") + Received(*g_hostile, "!P"));
    EXPECT_TRUE(DialogsSeen().size() == 1) << "only the one play question";
    ExpectConsistentGame();
    ExpectTypingWorks();

    // The partner wins down column 1 while the user plays column 9.
    int s = GoMokuGame.nGridSpacing;
    for (int y = 1; y <= 5; y++) {
        g_hostile->Send("PRIVMSG Zorvel :!M 1 " + std::to_string(y));
        ASSERT_TRUE(PumpWithPeers([] { return GoMokuGame.bMyTurn != 0; })) << Pane();
        if (y < 5) {
            ClickAt(AppState.hwndGame, 9 * s, y * s);
            ASSERT_FALSE(GoMokuGame.bMyTurn);
        }
    }
    ASSERT_EQ(RESULT_WIN, GoMokuGame.nResult) << Pane();
    Flood(*g_hostile, kPartnerMix, 140);
    g_hostile->Send("PRIVMSG Zorvel :!M 9 9");
    Flood(*g_hostile, kPartnerMix, 28);
    EXPECT_EQ(RESULT_WIN, GoMokuGame.nResult) << "a finished game stays finished";
    EXPECT_EQ(GS_PLAYING, AppState.nGameState);
    ExpectConsistentGame();

    // The user's click still clears the board and tells the partner.
    ASSERT_TRUE(GoMokuGame.bMyTurn);
    ClickAt(AppState.hwndGame, 5 * s, 5 * s);
    EXPECT_EQ(RESULT_CONTINUE, GoMokuGame.nResult);
    EXPECT_EQ(0, StonesOnBoard());
    EXPECT_TRUE(PeerGets(*g_hostile, "PRIVMSG hostile :!R"));

    // A busy letter from the partner ends the game; it is never answered.
    g_hostile->ClearLines();
    g_hostile->Send("PRIVMSG Zorvel :!W");
    ASSERT_TRUE(PumpWithPeers([] { return AppState.nGameState == GS_IDLE; }));
    EXPECT_STREQ("", AppState.szPartner);
    EXPECT_TRUE(PaneContains("<KAVOT> Your opponent has left.\r\n"));
    EXPECT_EQ(RESULT_RESET, GoMokuGame.nResult);
    // Idle again: the former partner's further commands are ignored, busy letters included.
    std::vector<std::string> noInvitations(kStrangerMix.begin() + 1, kStrangerMix.end());
    Flood(*g_hostile, noInvitations, 110);
    PumpWithPeers([] { return false; }, 200);
    for (const std::string& line : g_hostile->Lines())
        EXPECT_NE(0u, line.rfind(":Zorvel!", 0)) << "the program said something: " << line;
    EXPECT_EQ(GS_IDLE, AppState.nGameState);
    EXPECT_EQ(0, StonesOnBoard());
    EXPECT_EQ(1u, DialogsSeen().size());
    ExpectConsistentGame();
    ExpectTypingWorks();
}

// The two cheats a partner may try on the game itself, each refused as a bad move with nothing
// changed: moves before the coin toss (five in a row in one burst right after "!A"), and a move
// after the game has ended with the program's own win.
TEST_F(HostilePeer, PartnerCannotWinBeforeTheTossNorPlayOnAfterTheEnd)
{
    const std::string kBadMove = "GoMokuWndProc() Error: Bad move received from opponent.\r\n";
    ASSERT_EQ(GS_IDLE, AppState.nGameState);
    SelectEntry(AppState.hwndNickList, EntryOf("hostile"));
    ASSERT_EQ(GS_INVITING, AppState.nGameState);
    ASSERT_TRUE(PeerGets(*g_hostile, "PRIVMSG hostile :!I"));
    ClearPane();
    std::string burst = "PRIVMSG Zorvel :!A\r\n";
    for (int y = 1; y <= 5; y++)
        burst += "PRIVMSG Zorvel :!M 1 " + std::to_string(y) + "\r\n";
    g_hostile->Send(burst + "PRIVMSG Zorvel :burst-end");
    ASSERT_TRUE(PumpWithPeers([] { return PaneContains("burst-end"); })) << Pane();
    ASSERT_EQ(GS_PLAYING, AppState.nGameState);
    EXPECT_EQ(0, StonesOnBoard());
    EXPECT_EQ(0, GoMokuGame.bTossDone);
    EXPECT_EQ(0, GoMokuGame.bMyTurn);
    EXPECT_FALSE(PaneContains("won the game"));
    std::string pane = Pane();
    int reports = 0;
    for (size_t at = pane.find(kBadMove); at != std::string::npos; at = pane.find(kBadMove, at + 1))
        reports++;
    EXPECT_EQ(5, reports) << pane;

    // The toss, which the partner loses: the program moves first with black and wins down column 9
    // while the partner plays column 1; one move out of turn on the way is refused too.
    ASSERT_TRUE(PeerGets(*g_hostile, "PRIVMSG hostile :!C "));
    g_hostile->Send("PRIVMSG Zorvel :!C 0");
    ASSERT_TRUE(PumpWithPeers([] { return GoMokuGame.bTossDone != 0; })) << Pane();
    ASSERT_EQ(STONE_BLACK, GoMokuGame.nMyColour);
    ClearPane();
    g_hostile->Send("PRIVMSG Zorvel :!M 2 2\r\nPRIVMSG Zorvel :out-of-turn-end");
    ASSERT_TRUE(PumpWithPeers([] { return PaneContains("out-of-turn-end"); }));
    EXPECT_TRUE(PaneContains(kBadMove));
    EXPECT_EQ(0, StonesOnBoard());
    EXPECT_TRUE(GoMokuGame.bMyTurn);
    int s = GoMokuGame.nGridSpacing;
    for (int y = 1; y <= 5; y++) {
        ASSERT_TRUE(GoMokuGame.bMyTurn);
        ClickAt(AppState.hwndGame, 9 * s, y * s);
        ASSERT_TRUE(PeerGets(*g_hostile, "PRIVMSG hostile :!M 9 " + std::to_string(y)));
        if (y < 5) {
            g_hostile->Send("PRIVMSG Zorvel :!M 1 " + std::to_string(y));
            ASSERT_TRUE(PumpWithPeers([] { return GoMokuGame.bMyTurn != 0; })) << Pane();
        }
    }
    ASSERT_EQ(RESULT_WIN, GoMokuGame.nResult);
    ASSERT_TRUE(PaneContains("<KAVOT> You have won the game."));

    // A move on an empty point after the win: refused, and the win stays a win.
    ClearPane();
    g_hostile->Send("PRIVMSG Zorvel :!M 5 5\r\nPRIVMSG Zorvel :after-end");
    ASSERT_TRUE(PumpWithPeers([] { return PaneContains("after-end"); }));
    EXPECT_TRUE(PaneContains(kBadMove));
    EXPECT_FALSE(PaneContains("Your opponent has won the game"));
    EXPECT_EQ(RESULT_WIN, GoMokuGame.nResult);
    EXPECT_EQ(CELL_EMPTY, GoMokuGame.nBoard[(5 - 1) * BOARD_SIZE + (5 - 1)]);
    EXPECT_EQ(9, StonesOnBoard());
    EXPECT_FALSE(GoMokuGame.bMyTurn);

    // The partner leaves; the next test starts idle.
    g_hostile->Send("PRIVMSG Zorvel :!L");
    ASSERT_TRUE(PumpWithPeers([] { return AppState.nGameState == GS_IDLE; }));
}

}  // namespace
