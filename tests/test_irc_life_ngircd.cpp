// Ordinary IRC life against a real ngircd, with another user on a plain connection: a nickname
// that is taken at connect, /nick, ops and voice given and taken, a rename, CTCP and colours both
// ways, and a kick. After each step the nick list is compared with the server's own NAMES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/irc.h"
#include "irc_peer.h"
#include "ngircd.h"
#include "ngircd_suite.h"
#include "program.h"

using namespace kavot_test;

namespace {

class IrcLifeServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartSuiteServer(&server)); }
    static void TearDownTestSuite() { StopSuiteServer(&server); }

    void TearDown() override
    {
        if (HasFailure())
            ReportFailure(server);
    }

    // Pumps the program until the peer has received a line containing substring.
    static bool PeerGets(IrcPeer& peer, const std::string& substring)
    {
        return PumpWith(peer, [&] { return peer.HasLine(substring); });
    }

    static std::vector<std::string> Sorted(std::vector<std::string> names)
    {
        std::sort(names.begin(), names.end());
        return names;
    }

    // The server's names of the channel, as the peer asks for them.
    static std::vector<std::string> ServerNames(IrcPeer& peer, const std::string& channel)
    {
        std::string line;
        peer.Send("NAMES " + channel);
        EXPECT_TRUE(peer.WaitForLine(" 353 ", 5000, &line));
        EXPECT_TRUE(peer.WaitForLine(" 366 "));
        std::vector<std::string> names;
        std::istringstream words(line.substr(line.find(" :", line.find(" 353 ")) + 2));
        for (std::string w; words >> w;)
            names.push_back(w);
        return Sorted(names);
    }

    // The program's list agrees with the server's NAMES (the program's list keeps itself up to
    // date while the peer's question is answered).
    static void ExpectListAsServer(IrcPeer& peer, const std::string& channel)
    {
        std::vector<std::string> names = ServerNames(peer, channel);
        EXPECT_TRUE(PumpWith(peer, [&] { return Sorted(NickList()) == names; }))
            << "the server lists " << ::testing::PrintToString(names) << ", the program "
            << ::testing::PrintToString(Sorted(NickList()));
    }

    static Ngircd* server;
};

Ngircd* IrcLifeServer::server = nullptr;

TEST_F(IrcLifeServer, TakenNicknameOpsVoiceRenameCtcpColoursAndKick)
{
    IrcPeer peer;
    ASSERT_TRUE(peer.Connect(server->Port(), "kavuser"));

    // The nickname is taken: said in words; /nick picks another, which the welcome confirms.
    strcpy(AppState.szRealname, "Kav User");
    ClearPane();
    ConnectAs("kavuser", "127.0.0.1", std::to_string(server->Port()));
    ASSERT_TRUE(AppState.bConnected);
    ASSERT_TRUE(WaitForPane("<KAVOT> The nickname kavuser is already taken. Type /nick followed by another "
                            "nickname to pick another.\r\n"));
    EXPECT_FALSE(PaneContains("<?>"));
    TypeLine("/nick kavnew");
    ASSERT_TRUE(WaitForPane("End of MOTD command\r\n", 10000));
    EXPECT_STREQ("kavnew", AppState.szNickname);
    EXPECT_TRUE(AppState.bConnected);

    // The other user joins first and so holds ops.
    peer.Send("JOIN #life");
    ASSERT_TRUE(peer.WaitForLine(" 366 "));
    TypeLine("/join #life");
    ASSERT_TRUE(PumpWith(peer, [] { return Sorted(NickList()) == std::vector<std::string>{"@kavuser", "kavnew"}; }));
    EXPECT_EQ("KAVOT: #life", TextOf(AppState.hwndMain));
    ExpectListAsServer(peer, "#life");

    // Voice, then ops and the voice taken in one line, then ops taken: the list follows.
    peer.Send("MODE #life +v kavnew");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<kavuser> Mode +v kavnew\r\n"); }));
    ExpectListAsServer(peer, "#life");
    peer.Send("MODE #life +o-v kavnew kavnew");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<kavuser> Mode +o-v kavnew kavnew\r\n"); }));
    ExpectListAsServer(peer, "#life");
    peer.Send("MODE #life +v kavnew");
    peer.Send("MODE #life -o kavnew");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<kavuser> Mode -o kavnew\r\n"); }));
    EXPECT_EQ((std::vector<std::string>{"@kavuser", "kavnew"}), Sorted(NickList()));
    // A names reply gives back the voice the list could not know about, with no entry twice.
    TypeLine("/names #life");
    ASSERT_TRUE(PumpWith(peer, [] { return Sorted(NickList()) == std::vector<std::string>{"+kavnew", "@kavuser"}; }));
    ExpectListAsServer(peer, "#life");

    // The other user renames: the entry keeps its "@".
    peer.Send("NICK kavpeer");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<kavuser> Now known as kavpeer\r\n"); }));
    ExpectListAsServer(peer, "#life");
    EXPECT_EQ((std::vector<std::string>{"+kavnew", "@kavpeer"}), Sorted(NickList()));

    // ACTION both ways.
    peer.Send("PRIVMSG #life :\x01" "ACTION waves\x01");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("* kavpeer waves\r\n"); }));
    TypeLine("/me waves back");
    EXPECT_TRUE(PeerGets(peer, "PRIVMSG #life :\x01" "ACTION waves back\x01"));
    EXPECT_TRUE(PaneContains("* kavnew waves back\r\n"));

    // VERSION both ways: the program answers; its own request (as the input line hands it on)
    // reaches the peer, whose answer is not shown.
    peer.Send("PRIVMSG kavnew :\x01VERSION\x01");
    EXPECT_TRUE(PeerGets(peer, "NOTICE kavpeer :\x01VERSION " KAVOT_VERSION "\x01"));
    EXPECT_TRUE(PaneContains("<KAVOT> kavpeer asked for CTCP VERSION\r\n"));
    SendToServer("/PRIVMSG kavpeer :\x01VERSION\x01\r\n");
    EXPECT_TRUE(PeerGets(peer, "PRIVMSG kavpeer :\x01VERSION\x01"));
    peer.Send("NOTICE kavnew :\x01VERSION plain peer 1.0\x01");
    peer.Send("PRIVMSG kavnew :after the answer");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<kavpeer-Private> after the answer\r\n"); }));
    EXPECT_FALSE(PaneContains("plain peer 1.0"));

    // Coloured text both ways: shown without its codes, sent with them.
    peer.Send("PRIVMSG #life :\x03" "04red\x03 and \x02" "bold\x02");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<kavpeer> red and bold\r\n"); }));
    SendToServer("\x03" "12blue\x03 back\r\n");
    EXPECT_TRUE(PeerGets(peer, "PRIVMSG #life :\x03" "12blue\x03 back"));
    EXPECT_TRUE(PaneContains("<kavnew> blue back\r\n"));
    EXPECT_FALSE(PaneContains("<?>"));

    // Kicked: the channel ends here as with the user's own PART, and it can be joined again.
    peer.Send("KICK #life kavnew :enough");
    ASSERT_TRUE(PumpWith(peer, [] { return PaneContains("<KAVOT> You were kicked from #life by kavpeer (enough)\r\n"); }));
    EXPECT_STREQ("", AppState.szChannel);
    EXPECT_EQ("KAVOT", TextOf(AppState.hwndMain));
    EXPECT_TRUE(NickList().empty());
    ClearPane();
    TypeLine("/join #life");
    ASSERT_TRUE(PumpWith(peer, [] { return strcmp(AppState.szChannel, "#life") == 0; }));
    EXPECT_FALSE(PaneContains("You are already in that channel."));
    ExpectListAsServer(peer, "#life");

    DisconnectFromServer();
}

}  // namespace
