// TLS against a real ngircd from the server kit: a port written "+N" speaks TLS, the kit's certificate
// is trusted through SSL_CERT_FILE (never by turning verification off); a wrong host name, a
// self-signed certificate, a server that closes during the handshake and a plain server each fail
// with their reason, nothing goes out in plain text, and Connect works again afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "fake_server.h"
#include "irc/irc.h"
#include "irc_peer.h"
#include "ngircd.h"
#include "ngircd_suite.h"
#include "program.h"

using namespace kavot_test;

namespace {

Ngircd* g_kit = nullptr;  // the kit's server with its TLS listener, short ping rounds

class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        NgircdOptions options;
        options.tls = true;
        options.pingTimeout = 3;
        options.pongTimeout = 5;
        ASSERT_TRUE(StartSuiteServer(&g_kit, options));
        setenv("SSL_CERT_FILE", (g_kit->Dir() + "/tls/ca.pem").c_str(), 1);
    }

    static void TearDownTestSuite() { StopSuiteServer(&g_kit); }

    void TearDown() override
    {
        if (HasFailure())
            ReportFailure(g_kit);
        if (AppState.bConnected)
            DisconnectFromServer();
    }

    // Presses Connect for server and port as the user wrote them.
    static void Connect(const char* szServer, const std::string& port, const char* szNick = "Zorvel")
    {
        ClearPane();
        ConnectAs(szNick, szServer, port);
    }

    // The kit's server over TLS under the name given: registered, chatting, and (when asked) still
    // there after ping rounds.
    static void ExpectWorkingSession(const char* szServer, bool bPingRounds = false)
    {
        Connect(szServer, "+" + std::to_string(g_kit->TlsPort()));
        ASSERT_TRUE(AppState.bConnected) << Pane();
        ASSERT_TRUE(WaitForPane("End of MOTD command\r\n", 15000)) << Pane();
        IrcPeer peer;
        ASSERT_TRUE(peer.Connect(g_kit->Port(), "Plain"));
        TypeLine("/join #tls");
        ASSERT_TRUE(PumpUntil([] { return strcmp(AppState.szChannel, "#tls") == 0; }));
        peer.Send("JOIN #tls");
        ASSERT_TRUE(PumpUntil([&] { peer.Poll(); return PaneContains("<Plain> Joining\r\n"); }));
        TypeLine("over TLS");
        ASSERT_TRUE(PumpUntil([&] { peer.Poll(); return peer.HasLine("PRIVMSG #tls :over TLS"); }));
        peer.Send("PRIVMSG #tls :back in plain");
        ASSERT_TRUE(PumpUntil([&] { peer.Poll(); return PaneContains("<Plain> back in plain\r\n"); }));
        // The server pings after 3 s of silence and waits 5 s for the PONG: outlive two rounds.
        if (bPingRounds)
            PumpUntil([&] { peer.Poll(); return !AppState.bConnected; }, 14000);
        ASSERT_TRUE(AppState.bConnected) << Pane();
        peer.Send("PRIVMSG #tls :still?");
        EXPECT_TRUE(PumpUntil([&] { peer.Poll(); return PaneContains("<Plain> still?\r\n"); }));
        EXPECT_FALSE(PaneContains("Error"));
        DisconnectFromServer();
    }

    // A connection that must fail: one error line with the reason, one disconnected line, nothing
    // connected afterwards.
    static void ExpectRefused(const char* szServer, const std::string& port, const std::string& reason)
    {
        Connect(szServer, port);
        ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 15000)) << Pane();
        std::string pane = Pane();
        EXPECT_NE(std::string::npos, pane.find("(secure connection failed: ")) << pane;
        EXPECT_NE(std::string::npos, pane.find(reason)) << pane;
        EXPECT_EQ(pane.find("Error: "), pane.rfind("Error: ")) << "one error line: " << pane;
        EXPECT_NE(std::string::npos, pane.find("<KAVOT> Disconnected from the server.\r\n")) << pane;
        EXPECT_EQ(std::string::npos, pane.find("End of MOTD"));
        EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));
    }
};

// Register, chat and ping rounds over the kit's certificate, by name and by address; the setting
// keeps the "+" the user wrote.
TEST_F(Tls, SessionOverTheKitsCertificate)
{
    ExpectWorkingSession("localhost", true);
    EXPECT_EQ('+', AppState.szIRCPort[0]);
    ExpectWorkingSession("127.0.0.1");
}

// Each failure gives its reason and leaves Connect working.
TEST_F(Tls, FailuresGiveTheirReasonAndConnectStillWorks)
{
    Ngircd wrongName;
    NgircdOptions wrong;
    wrong.tls = true;
    wrong.tlsNames = "DNS:somewhere.example";
    ASSERT_TRUE(wrongName.Start(wrong));
    std::string kitCa = g_kit->Dir() + "/tls/ca.pem";
    // Trust both authorities: only the name is wrong.
    std::string both = g_kit->Dir() + "/both.pem";
    ASSERT_EQ(0, std::system(("cat '" + kitCa + "' '" + wrongName.Dir() + "/tls/ca.pem' > '" + both + "'").c_str()));
    setenv("SSL_CERT_FILE", both.c_str(), 1);
    ExpectRefused("127.0.0.1", "+" + std::to_string(wrongName.TlsPort()), "IP address mismatch");
    ExpectRefused("localhost", "+" + std::to_string(wrongName.TlsPort()), "hostname mismatch");
    setenv("SSL_CERT_FILE", kitCa.c_str(), 1);

    Ngircd selfSigned;
    NgircdOptions self;
    self.tls = true;
    self.selfSigned = true;
    ASSERT_TRUE(selfSigned.Start(self));
    ExpectRefused("localhost", "+" + std::to_string(selfSigned.TlsPort()), "self");

    // A server that takes the connection and closes it during the handshake.
    FakeServer closing(FakeServer::Mode::CloseOnAccept);
    ASSERT_TRUE(closing.Ok());
    ExpectRefused("127.0.0.1", "+" + std::to_string(closing.Port()), "closed");

    // A plain server on a "+" port: no fallback, and no registration in plain text.
    FakeServer plain;
    ASSERT_TRUE(plain.Ok());
    Connect("127.0.0.1", "+" + std::to_string(plain.Port()));
    ASSERT_TRUE(plain.WaitForClient(3000));
    ASSERT_TRUE(plain.Send("NOTICE AUTH :*** this is not TLS\r\n"));
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 15000)) << Pane();
    EXPECT_TRUE(PaneContains("(secure connection failed: ")) << Pane();
    EXPECT_EQ(std::string::npos, plain.Received().find("NICK ")) << "nothing in plain text";

    ExpectWorkingSession("localhost");
}

// A server that takes the connection and never answers the handshake: the window goes on (the loop
// keeps coming back and sleeps between), and the handshake ends at the connect time-out of 30 s.
TEST_F(Tls, StalledHandshakeEndsAtTheConnectTimeout)
{
    FakeServer silent(FakeServer::Mode::Silent);
    ASSERT_TRUE(silent.Ok());
    Connect("127.0.0.1", "+" + std::to_string(silent.Port()));
    ASSERT_TRUE(silent.WaitForClient(3000));
    int passes = 0;
    ASSERT_TRUE(PumpUntil([&] { ++passes; return !AppState.bConnected; }, 40000)) << Pane();
    EXPECT_GT(passes, 10) << "the loop kept running";
    EXPECT_TRUE(PaneContains(" = 10060 (timed out: the server did not finish the TLS handshake in time)\r\n"))
        << Pane();
    EXPECT_EQ(std::string::npos, silent.Received().find("NICK ")) << "nothing in plain text";
    ExpectWorkingSession("localhost");
}

}  // namespace
