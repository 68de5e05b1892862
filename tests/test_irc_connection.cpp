// Connecting and registering, against a fake server whose received bytes are exact: the
// registration lines, the connection's marks in the window, connect failures, and the disconnect
// question.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "fake_server.h"
#include "irc/irc.h"
#include "ngircd.h"
#include "program.h"

using namespace kavot_test;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!ProgramStarted()) {
            ASSERT_TRUE(StartProgram());
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(server_.Ok());
        Settings("127.0.0.1", std::to_string(server_.Port()).c_str(), "");
        ClearPane();
        ClearDialogsSeen();
    }

    void TearDown() override
    {
        if (AppState.bConnected)
            DisconnectFromServer();
    }

    static void Settings(const char* szServer, const char* szPort, const char* szPassword)
    {
        strcpy(AppState.szNickname, "Zorvel");
        strcpy(AppState.szRealname, "Sir Zorvel of Pellmark");
        strcpy(AppState.szIRCServer, szServer);
        strcpy(AppState.szIRCPort, szPort);
        strcpy(AppState.szPassword, szPassword);
    }

    // The registration the fake server saw, up to and including the USER line.
    std::string Registration()
    {
        EXPECT_TRUE(server_.WaitFor("USER ", 3000));
        EXPECT_TRUE(server_.WaitFor(":" + std::string(AppState.szRealname) + "\r\n", 3000));
        return server_.Received();
    }

    std::string UserLine() const
    {
        return std::string("USER Zorvel ") + AppState.szHostName + " " + AppState.szHostName +
               " :Sir Zorvel of Pellmark\r\n";
    }

    FakeServer server_;
};

// Nothing is interpreted before the first connection.
TEST_F(ConnectionTest, BeforeTheFirstConnectionBothModesAreRaw)
{
    EXPECT_EQ(SEND_RAW, AppState.nSendMode);
    EXPECT_EQ(SEND_RAW, AppState.nRecvMode);
    EXPECT_FALSE(AppState.bConnected);
    EXPECT_NE('\0', AppState.szHostName[0]);
}

// Connect registers with NICK and USER, and the window shows the connection.
TEST_F(ConnectionTest, ConnectRegistersAndMarksTheConnection)
{
    ChooseMenu(AppState.hwndMain, IDM_CONNECT);
    ASSERT_TRUE(AppState.bConnected);
    EXPECT_EQ("NICK Zorvel\r\n" + UserLine(), Registration());
    EXPECT_EQ("Attempting to connect to 127.0.0.1\r\n", Pane());
    EXPECT_EQ(SEND_INTERPRET, AppState.nSendMode);
    EXPECT_EQ(SEND_INTERPRET, AppState.nRecvMode);
    EXPECT_TRUE(MenuItemChecked(AppState.hwndMain, IDM_CONNECT));
    EXPECT_EQ("Disconnect", TextOf(AppState.hwndConnectButton));

    // Connect while connected does nothing and shows nothing.
    ClearPane();
    server_.ClearReceived();
    EXPECT_EQ(0, ConnectToServer());
    EXPECT_EQ("", Pane());
    EXPECT_EQ(1, server_.Accepted());
}

// Connecting forgets the channel and the partner of before.
TEST_F(ConnectionTest, ConnectEmptiesChannelAndPartner)
{
    strcpy(AppState.szChannel, "#old");
    strcpy(AppState.szPartner, "Pal");
    ASSERT_EQ(0, ConnectToServer());
    EXPECT_STREQ("", AppState.szChannel);
    EXPECT_STREQ("", AppState.szPartner);
}

struct RegistrationCase {
    const char* server;
    const char* password;
    bool versionLine;
};

// The version line goes only to the default server by its exact name; PASS only with a password,
// before NICK.
TEST_F(ConnectionTest, VersionLineAndPassOnlyWhenTheyApply)
{
    std::string other = szDefaultServer;
    for (char& c : other)
        c = (char)toupper((unsigned char)c);
    const RegistrationCase cases[] = {
        {"127.0.0.1", "", false},
        {szDefaultServer, "", true},
        {other.c_str(), "", false},
        {"127.0.0.1", "sekrit", false},
        {szDefaultServer, "sekrit", true},
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " / " + c.password);
        FakeServer server;
        ASSERT_TRUE(server.Ok());
        Settings(c.server, std::to_string(server.Port()).c_str(), c.password);
        ASSERT_EQ(0, ConnectToServer());
        ASSERT_TRUE(server.WaitFor("Pellmark\r\n", 3000));
        std::string expected = c.versionLine ? KAVOT_VERSION_LINE : "";
        if (c.password[0] != '\0')
            expected += std::string("PASS ") + c.password + "\r\n";
        expected += "NICK Zorvel\r\n" + UserLine();
        EXPECT_EQ(expected, server.Received());
        DisconnectFromServer();
    }
}

// Names of 255 characters still give registration lines of at most 512 bytes; the nickname
// goes whole and the realname is what is cut.
TEST_F(ConnectionTest, LongSettingsGiveRegistrationLinesThatFit)
{
    std::string nick(255, 'n');
    std::string real(255, 'r');
    strcpy(AppState.szNickname, nick.c_str());
    strcpy(AppState.szRealname, real.c_str());
    ASSERT_EQ(0, ConnectToServer());
    ASSERT_TRUE(server_.WaitFor("USER ", 3000));
    ASSERT_TRUE(server_.WaitFor("r\r\n", 3000));
    std::string all = server_.Received();
    EXPECT_EQ(0u, all.find("NICK " + nick + "\r\n"));
    std::string user = all.substr(all.find("USER "));
    EXPECT_LE(user.size(), 512u);
    EXPECT_EQ(0u, user.find("USER " + nick + " "));
    EXPECT_EQ("\r\n", user.substr(user.size() - 2));
    EXPECT_NE(std::string::npos, user.find(" :rrr"));
}

struct FailureCase {
    const char* server;
    const char* port;  // empty: a loopback port nobody listens on
    const char* shown;
};

// Failures are reported with the failed call and its number; nothing counts as connected.
TEST_F(ConnectionTest, ConnectFailuresAreReportedAndLeaveUsUnconnected)
{
    const FailureCase cases[] = {
        {"127.0.0.1", "", "Error: connect() = 10061 (connection refused)\r\n"},
        {"no-such-host.invalid", "6667", "Error: gethostbyname() = 11001 (host not found)\r\n"},
        {"127.0.0.1", "not a number", "Error: connect() = 10061 (connection refused)\r\n"},  // port 0
        {"1.2.3.x", "6667", "Error: connect() = "},                   // not looked up by name
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.server + std::string(":") + c.port);
        std::string port = c.port[0] != '\0' ? c.port : std::to_string(FreeLoopbackPort());
        Settings(c.server, port.c_str(), "");
        ClearPane();
        EXPECT_NE(0, ConnectToServer());
        EXPECT_EQ(0u, Pane().find(std::string("Attempting to connect to ") + c.server + "\r\n" + c.shown));
        EXPECT_FALSE(AppState.bConnected);
        EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));
        EXPECT_FALSE(MenuItemChecked(AppState.hwndMain, IDM_CONNECT));
    }
    // The user may simply try again once the setting is right.
    Settings("127.0.0.1", std::to_string(server_.Port()).c_str(), "");
    EXPECT_EQ(0, ConnectToServer());
    EXPECT_TRUE(AppState.bConnected);
}

// Disconnect asks first: No keeps the connection, Yes quits and shows Connect again.
TEST_F(ConnectionTest, DisconnectAsksFirst)
{
    ChooseMenu(AppState.hwndMain, IDM_CONNECT);
    ASSERT_TRUE(AppState.bConnected);
    Registration();
    server_.ClearReceived();

    AnswerNextDialog(IDNO);
    ChooseMenu(AppState.hwndMain, IDM_CONNECT);
    ASSERT_EQ(1u, DialogsSeen().size());
    EXPECT_EQ("But wait...", DialogsSeen()[0].caption);
    bool named = false;
    for (const std::string& t : DialogsSeen()[0].texts)
        named = named || t.find("Would you like to disconnect from 127.0.0.1?") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_TRUE(AppState.bConnected);
    EXPECT_EQ("Disconnect", TextOf(AppState.hwndConnectButton));

    AnswerNextDialog(IDYES);
    ChooseMenu(AppState.hwndMain, IDM_CONNECT);
    EXPECT_FALSE(AppState.bConnected);
    EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));
    EXPECT_FALSE(MenuItemChecked(AppState.hwndMain, IDM_CONNECT));
    EXPECT_TRUE(server_.WaitFor("QUIT\r\n", 3000));
    EXPECT_EQ("QUIT\r\n", server_.Received());
    EXPECT_TRUE(server_.WaitForClientGone(3000));
    // Disconnected, the interpreters stay interpreting.
    EXPECT_EQ(SEND_INTERPRET, AppState.nSendMode);
    EXPECT_EQ(SEND_INTERPRET, AppState.nRecvMode);
}

}  // namespace

namespace {

// Every number the socket layer can give has its words; an unknown one says so.
TEST(SocketErrorWords, EveryNumberHasItsMeaning)
{
    const struct {
        int number;
        const char* words;
    } cases[] = {
        {10004, "interrupted"}, {10009, "bad handle"}, {10013, "permission denied"}, {10014, "bad address"},
        {10022, "invalid argument"}, {10024, "too many open sockets"}, {10035, "the outgoing queue is full"},
        {10036, "operation in progress"}, {10037, "operation already in progress"}, {10038, "not a socket"},
        {10039, "destination address required"}, {10040, "message too long"}, {10042, "option not supported"},
        {10047, "address family not supported"}, {10048, "address already in use"},
        {10049, "address not available"}, {10050, "network is down"}, {10051, "network unreachable"},
        {10052, "connection dropped by the network"}, {10053, "connection aborted"},
        {10054, "connection reset by the server"}, {10055, "out of buffer space"}, {10056, "already connected"},
        {10057, "not connected"}, {10058, "connection shut down"}, {10060, "timed out"},
        {10061, "connection refused"}, {10065, "host unreachable"}, {10091, "network not ready"},
        {10092, "version not supported"}, {10093, "sockets not started"}, {10150, "secure connection failed"},
        {11001, "host not found"}, {11002, "host not found, try again later"}, {11003, "name server failure"},
        {11004, "no address for that name"}, {0, "unknown error"}, {12345, "unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.words, SocketErrorWords(c.number)) << c.number;
}

}  // namespace
