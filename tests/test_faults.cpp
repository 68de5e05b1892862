// Faults of the connection as the user meets them through the Connect command: a reset in the
// middle of a line, a server that accepts and then never reads or answers, a line of megabytes
// without an end, a refused port, an unknown host, and a server that closes at once. After every
// one the program is unconnected, says so, and the next Connect works as if nothing had happened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/appstate.h"
#include "fake_server.h"
#include "irc/irc.h"
#include "irc/send_queue.h"
#include "ngircd.h"
#include "program.h"

using namespace kavot_test;

namespace {

// The Connect menu item or button: connects, or asks and disconnects when connected.
void PressConnect()
{
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_CONNECT, 0);
}

void UseServer(const char* szServer, int nPort)
{
    strcpy(AppState.szNickname, "Zorvel");
    strcpy(AppState.szRealname, "Sir Zorvel of Pellmark");
    strcpy(AppState.szIRCServer, szServer);
    snprintf(AppState.szIRCPort, sizeof(AppState.szIRCPort), "%d", nPort);
    AppState.szPassword[0] = '\0';
}

// What the user sees of a connection that is not there: button, menu and flag agree.
void ExpectUnconnected()
{
    EXPECT_FALSE(AppState.bConnected);
    EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));
    EXPECT_FALSE(MenuItemChecked(AppState.hwndMain, IDM_CONNECT));
}

// The boxes with the caption "Error" seen since the last clear.
int ErrorBoxes()
{
    int n = 0;
    for (const DialogSeen& d : DialogsSeen())
        if (d.caption == "Error")
            n++;
    return n;
}

class Faults : public ::testing::Test {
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
        ClearPane();
        ClearDialogsSeen();
    }

    void TearDown() override
    {
        if (AppState.bConnected)
            DisconnectFromServer();
        EXPECT_EQ(0, PendingDialogHandlers());
    }

    // Connects through the command to the tests' own server and waits until it has the client.
    void ConnectToOurServer()
    {
        UseServer("127.0.0.1", server_.Port());
        PressConnect();
        ASSERT_TRUE(AppState.bConnected) << Pane();
        ASSERT_TRUE(server_.WaitForClient(3000));
        ASSERT_TRUE(server_.WaitFor("USER Zorvel ", 3000));
    }

    // After a fault: Connect works again, lines flow both ways, and Disconnect asks and closes.
    void ExpectConnectWorksAgain()
    {
        server_.SetMode(FakeServer::Mode::Normal);
        server_.ClearReceived();
        ClearDialogsSeen();
        ConnectToOurServer();
        EXPECT_EQ("Disconnect", TextOf(AppState.hwndConnectButton));
        EXPECT_TRUE(MenuItemChecked(AppState.hwndMain, IDM_CONNECT));
        EXPECT_STREQ("", pLine_Buffer) << "a connect starts with a clean line";
        ClearPane();
        ASSERT_TRUE(server_.Send("NOTICE * :back again\r\n"));
        EXPECT_TRUE(WaitForPane("back again\r\n"));
        EXPECT_EQ("back again\r\n", Pane()) << "nothing of the broken connection joins the line";
        TypeLine("/whois somebody");
        EXPECT_TRUE(server_.WaitFor("whois somebody\r\n", 3000));
        AnswerNextDialog(IDYES);
        PressConnect();
        ASSERT_EQ(1u, DialogsSeen().size());
        EXPECT_EQ("But wait...", DialogsSeen()[0].caption);
        ExpectUnconnected();
        EXPECT_TRUE(server_.WaitFor("QUIT\r\n", 3000));
        EXPECT_TRUE(server_.WaitForClientGone(3000));
    }

    FakeServer server_;
};

// A reset while a line is half received: the receive error is shown, the program disconnects by
// itself, and the half line is never handed on.
TEST_F(Faults, ResetInTheMiddleOfALine)
{
    ConnectToOurServer();
    ASSERT_TRUE(server_.Send("NOTICE * :whole line\r\nNOTICE * :half a li"));
    ASSERT_TRUE(WaitForPane("whole line\r\n"));
    ASSERT_TRUE(PumpUntil([] { return std::strcmp(pLine_Buffer, "NOTICE * :half a li") == 0; }, 3000));
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(WaitForPane("Error: recv() = 10054 (connection reset by the server)\r\n")) << Pane();
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 3000));
    ExpectUnconnected();
    EXPECT_EQ(std::string::npos, Pane().find("half a li"));
    EXPECT_EQ(0, ErrorBoxes());
    ExpectConnectWorksAgain();
}

// A server that accepts and then neither reads nor answers: the program never waits for it. The
// loop keeps running, typing keeps working, a send that finds the buffers full is reported instead
// of blocking, and Disconnect still asks and closes.
TEST_F(Faults, SilentServerLeavesTheProgramResponsive)
{
    server_.SetMode(FakeServer::Mode::Silent);
    UseServer("127.0.0.1", server_.Port());
    PressConnect();
    ASSERT_TRUE(AppState.bConnected) << Pane();
    ASSERT_TRUE(server_.WaitForClient(3000));
    int passes = 0;
    EXPECT_TRUE(PumpUntil([&] { return ++passes >= 3; }, 10000)) << "the loop keeps coming back";
    TypeLine("/msg somebody hello, anyone?");
    EXPECT_TRUE(PaneContains("<Zorvel -> somebody> hello, anyone?\r\n")) << Pane();
    EXPECT_EQ(0, GetWindowTextLengthA(AppState.hwndInput));

    // Fill what the network and the socket's queue will buffer for a reader that never reads; a
    // bounded number of lines, sent as lines that do not wait their turn.
    std::string line = "/PRIVMSG nobody :" + std::string(480, 'z') + "\r\n";
    bool full = false;
    size_t taken = 0;
    for (int i = 0; i < 200000 && !full; i++) {
        SendInClass(line.c_str(), SQ_IMMEDIATE);
        full = PaneContains("Error: send() = 10035 (the outgoing queue is full)\r\n");
        taken += full ? 0 : 1;
    }
    EXPECT_TRUE(full) << "a full send buffer is reported as would-block";
    EXPECT_TRUE(AppState.bConnected);

    // The server reads again: every line the socket took arrives, whole and in order; only the
    // refused one (reported) is missing.
    server_.SetMode(FakeServer::Mode::Normal);
    std::string one = line.substr(1);
    auto sentPart = [&] {
        std::string got = server_.Received();
        size_t at = got.find("PRIVMSG nobody :");
        return at == std::string::npos ? std::string() : got.substr(at);
    };
    ASSERT_TRUE(PumpUntil([&] { return sentPart().size() >= taken * one.size(); }, 20000));
    std::string got = sentPart();
    ASSERT_EQ(taken * one.size(), got.size());
    for (size_t i = 0; i < got.size(); i += one.size())
        ASSERT_EQ(one, got.substr(i, one.size())) << "line " << i / one.size();

    AnswerNextDialog(IDYES);
    PressConnect();
    ExpectUnconnected();
    ExpectConnectWorksAgain();
}

// Lines of megabytes without an LF: one overflow box per overlong line, never a stream of them;
// nothing of them is shown, and the next normal line arrives intact.
TEST_F(Faults, MegabyteLinesGiveOneBoxEach)
{
    ConnectToOurServer();
    ClearPane();
    ClearDialogsSeen();
    AnswerNextDialog(IDOK);
    AnswerNextDialog(IDOK);
    std::string flood = "NOTICE * :" + std::string(1 << 20, 'x');
    ASSERT_TRUE(server_.Send(flood + "\r\n"));
    ASSERT_TRUE(server_.Send(flood));
    ASSERT_TRUE(server_.Send("\r\nNOTICE * :after the flood\r\n"));
    ASSERT_TRUE(WaitForPane("after the flood\r\n", 20000)) << ErrorBoxes() << " boxes";
    EXPECT_EQ("after the flood\r\n", Pane());
    EXPECT_EQ(2, ErrorBoxes());
    for (const DialogSeen& d : DialogsSeen()) {
        EXPECT_FALSE(d.unexpected);
        ASSERT_FALSE(d.texts.empty());
        EXPECT_EQ("pLine_Buffer overflow", d.texts[0]);
    }
    EXPECT_STREQ("", pLine_Buffer);
    EXPECT_TRUE(AppState.bConnected);
    // Still usable on the same connection.
    TypeLine("/whois flooder");
    EXPECT_TRUE(server_.WaitFor("whois flooder\r\n", 3000));
    ASSERT_TRUE(server_.Send("NOTICE * :and one more\r\n"));
    EXPECT_TRUE(WaitForPane("and one more\r\n"));
    DisconnectFromServer();
    ExpectConnectWorksAgain();
}

struct ConnectFailure {
    const char* name;
    const char* server;
    bool refusedPort;  // a loopback port nobody listens on; otherwise 6667
    const char* shown;
};

// Connect failures: the failed call and its number are shown, and nothing counts as connected.
TEST_F(Faults, ConnectFailuresLeaveTheProgramReadyToTryAgain)
{
    const ConnectFailure cases[] = {
        {"refused", "127.0.0.1", true, "Error: connect() = 10061 (connection refused)\r\n"},
        {"unknown host", "nohost.invalid", false, "Error: gethostbyname() = 11001 (host not found)\r\n"},
    };
    for (const ConnectFailure& c : cases) {
        SCOPED_TRACE(c.name);
        UseServer(c.server, c.refusedPort ? FreeLoopbackPort() : 6667);
        ClearPane();
        ClearDialogsSeen();
        PressConnect();
        EXPECT_EQ(std::string("Attempting to connect to ") + c.server + "\r\n" + c.shown, Pane());
        ExpectUnconnected();
        EXPECT_TRUE(DialogsSeen().empty());
        ExpectConnectWorksAgain();
    }
}

// A server that accepts and closes at once: the program sees the end of the stream and
// disconnects. The registration it had already sent lies unread at the server, and an unread close
// may go out as a reset, met by the receive or by the rest of the registration: each error line
// stands for the same fault, and exactly one is shown.
TEST_F(Faults, ServerClosingAtOnce)
{
    server_.SetMode(FakeServer::Mode::CloseOnAccept);
    UseServer("127.0.0.1", server_.Port());
    PressConnect();
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 5000)) << Pane();
    std::string pane = Pane();
    int errors = 0;
    for (const char* line : {"Error: nBytesRecv = 0\r\n", "Error: recv() = 10054 (connection reset by the server)\r\n",
                             "Error: send() = 10054 (connection reset by the server)\r\n"})
        errors += pane.find(line) != std::string::npos;
    EXPECT_EQ(1, errors) << pane;
    ExpectUnconnected();
    EXPECT_EQ(0, ErrorBoxes());
    ExpectConnectWorksAgain();
}

// An orderly close right after the registration was read is the plain end of the stream.
TEST_F(Faults, ServerClosingAfterRegistration)
{
    ConnectToOurServer();
    ASSERT_TRUE(server_.Close());
    ASSERT_TRUE(WaitForPane("Error: nBytesRecv = 0\r\n")) << Pane();
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 3000));
    ExpectUnconnected();
    ExpectConnectWorksAgain();
}

}  // namespace
