// The IRC client against a real ngircd on a free loopback port, with a second user (a plain test
// client) in the same channel: registration accepted, channel life, messages both ways, ping
// rounds, the server password, and the game channel with its key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/irc.h"
#include "irc_peer.h"
#include "ngircd.h"
#include "ngircd_suite.h"
#include "program.h"

using namespace kavot_test;

namespace {

Ngircd* g_ngircd = nullptr;

bool HasNick(const std::string& nick)
{
    std::vector<std::string> nicks = NickList();
    return std::find(nicks.begin(), nicks.end(), nick) != nicks.end();
}

class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartSuiteServer(&g_ngircd)); }
    static void TearDownTestSuite() { StopSuiteServer(&g_ngircd); }

    void TearDown() override
    {
        if (HasFailure())
            ReportFailure(g_ngircd);
        if (AppState.bConnected) {
            DisconnectFromServer();
            Pump(100);
        }
        AppState.bShowList = 0;
    }

    // Connects the program as nick to a server and waits for the end of the welcome.
    static bool ConnectProgram(const char* szServer, int port, const char* szNick,
                               const char* szPassword = "", bool bWaitWelcome = true)
    {
        strcpy(AppState.szNickname, szNick);
        strcpy(AppState.szRealname, "Sir Zorvel of Pellmark");
        strcpy(AppState.szIRCServer, szServer);
        snprintf(AppState.szIRCPort, sizeof(AppState.szIRCPort), "%d", port);
        strcpy(AppState.szPassword, szPassword);
        ClearPane();
        ChooseMenu(AppState.hwndMain, IDM_CONNECT);
        if (!AppState.bConnected)
            return false;
        return !bWaitWelcome || WaitForPane("End of MOTD command\r\n", 10000);
    }
};

// ngircd takes the program's registration: the welcome is shown without prefix, number and nick.
TEST_F(ServerTest, RegistrationIsAcceptedAndTheWelcomeShownTrimmed)
{
    ASSERT_TRUE(ConnectProgram("127.0.0.1", g_ngircd->Port(), "Zorvel"));
    std::string pane = Pane();
    EXPECT_NE(std::string::npos, pane.find("\r\nWelcome to the Internet Relay Network Zorvel!"));
    EXPECT_EQ(std::string::npos, pane.find(" 001 "));
    EXPECT_EQ(std::string::npos, pane.find("<?> :kavot.local 00"));
}

// A channel's life as the user sees it: own join, another user joining, talking both ways,
// privately, and leaving.
TEST_F(ServerTest, ChannelLifeWithAnotherUser)
{
    ASSERT_TRUE(ConnectProgram("127.0.0.1", g_ngircd->Port(), "Zorvel"));
    TypeLine("/join #kavtest");
    ASSERT_TRUE(PumpUntil([] { return strcmp(AppState.szChannel, "#kavtest") == 0; }));
    EXPECT_EQ("KAVOT: #kavtest", TextOf(AppState.hwndMain));
    ASSERT_TRUE(PumpUntil([] { return HasNick("@Zorvel"); }));

    IrcPeer peer;
    ASSERT_TRUE(peer.Connect(g_ngircd->Port(), "Peer1"));
    peer.Send("JOIN #kavtest");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<Peer1> Joining\r\n"); }));
    EXPECT_TRUE(HasNick("Peer1"));

    peer.Send("PRIVMSG #kavtest :hello there");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<Peer1> hello there\r\n"); }));
    peer.Send("PRIVMSG Zorvel :just you");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<Peer1-Private> just you\r\n"); }));

    TypeLine("hi Peer1");
    EXPECT_TRUE(peer.WaitForLine("PRIVMSG #kavtest :hi Peer1"));
    EXPECT_TRUE(PaneContains("<Zorvel> hi Peer1\r\n"));

    peer.Send("PART #kavtest :later");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<Peer1> Parting\r\n"); }));
    EXPECT_FALSE(HasNick("Peer1"));

    // An operator's "@" entry goes when that user quits.
    IrcPeer op;
    ASSERT_TRUE(op.Connect(g_ngircd->Port(), "OpUser"));
    op.Send("JOIN #optest");
    ASSERT_TRUE(op.WaitForLine(" 366 "));
    TypeLine("/join #optest");
    ASSERT_TRUE(PumpWith(op, [] { return HasNick("@OpUser") && HasNick("Zorvel"); }));
    EXPECT_STREQ("#optest", AppState.szChannel);
    op.Send("QUIT :bye");
    ASSERT_TRUE(PumpUntil([] { return PaneContains("<OpUser> Quiting\r\n"); }));
    EXPECT_FALSE(HasNick("@OpUser"));
}

// The server's pings are answered with PONG and the nickname: the connection outlives several
// ping rounds (ngircd pings after 10 s of silence and drops a client that stays silent).
TEST_F(ServerTest, ConnectionSurvivesPingRounds)
{
    ASSERT_TRUE(ConnectProgram("127.0.0.1", g_ngircd->Port(), "Pinger"));
    IrcPeer peer;
    ASSERT_TRUE(peer.Connect(g_ngircd->Port(), "Watcher"));
    PumpWith(peer, [] { return !AppState.bConnected; }, 32000);
    EXPECT_TRUE(peer.HasLine("PING"));  // the peer, as quiet, was pinged too
    ASSERT_TRUE(AppState.bConnected);
    EXPECT_FALSE(PaneContains("Error:"));
    peer.Send("PRIVMSG Pinger :still there?");
    EXPECT_TRUE(PumpWith(peer, [] { return PaneContains("<Watcher-Private> still there?\r\n"); }));
}

// The channel list is asked for after the MOTD when the setting says so.
TEST_F(ServerTest, ShowListAsksForTheChannelListAfterTheMotd)
{
    AppState.bShowList = 1;
    ASSERT_TRUE(ConnectProgram("127.0.0.1", g_ngircd->Port(), "Lister"));
    // ngircd's reply to LIST opens the channel list dialog.
    EXPECT_TRUE(PumpUntil([] { return AppState.hwndListDlg != 0; }));
    if (AppState.hwndListDlg != 0)
        CloseWindowBox(AppState.hwndListDlg);
    Pump(100);
}

// A server with a password: the right one registers, a wrong one is refused and the server
// closing the connection is reported.
TEST_F(ServerTest, ServerPassword)
{
    Ngircd locked;
    NgircdOptions options;
    options.password = "sekrit";
    ASSERT_TRUE(locked.Start(options));

    ASSERT_TRUE(ConnectProgram("127.0.0.1", locked.Port(), "Zorvel", "sekrit"));
    DisconnectFromServer();

    ASSERT_TRUE(ConnectProgram("127.0.0.1", locked.Port(), "Zorvel", "wrong", false));
    ASSERT_TRUE(WaitForPane("Error: nBytesRecv = 0\r\n"));
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }));
    EXPECT_FALSE(PaneContains("End of MOTD command"));
    EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));
}

// On the default server the game channel is joined with the kit's key; the board comes up.
TEST_F(ServerTest, GameChannelIsJoinedWithItsKey)
{
    ASSERT_TRUE(ConnectProgram(szDefaultServer, g_ngircd->Port(), "Gamer"));
    TypeLine("/join #go");
    EXPECT_EQ(GS_IDLE, AppState.nGameState);
    EXPECT_TRUE(IsWindowVisible(AppState.hwndGame));
    ASSERT_TRUE(PumpUntil([] { return strcmp(AppState.szChannel, "#Go-Moku") == 0; }));
    EXPECT_EQ("KAVOT: #Go-Moku", TextOf(AppState.hwndMain));
    EXPECT_FALSE(PaneContains("Wrong channel key"));

    // Disconnecting leaves the channel locally: the board is hidden again.
    DisconnectFromServer();
    EXPECT_EQ(GS_CHAT, AppState.nGameState);
    EXPECT_FALSE(IsWindowVisible(AppState.hwndGame));
    EXPECT_STREQ("", AppState.szChannel);
}

}  // namespace
