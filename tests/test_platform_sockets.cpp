// The Windows Sockets layer against a real loopback server: handles, errors, lookups, address parsing,
// a full conversation, and how data arriving wakes the main loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fake_server.h"
#include "platform/testing.h"
#include "platform/winsock.h"

namespace {

using kavot_test::FakeServer;

// Starts the layer once for the whole file (tests that stop it start it again).
void Startup() {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(0x0101, &data));
}

class Sockets : public ::testing::Test {
protected:
    void SetUp() override { Startup(); }
    void TearDown() override { WSACleanup(); }
};

// A connected socket to the server, non-blocking when asked.
SOCKET ConnectTo(uint16_t port, bool nonBlocking) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return INVALID_SOCKET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return INVALID_SOCKET;
    if (nonBlocking) {
        u_long one = 1;
        if (ioctlsocket(s, FIONBIO, &one) != 0) return INVALID_SOCKET;
    }
    return s;
}

// Receives until something other than "would block" comes, at most about two seconds.
int RecvSoon(SOCKET s, char* buf, int len) {
    int n = SOCKET_ERROR;
    for (int i = 0; i < 200; ++i) {
        n = recv(s, buf, len, 0);
        if (n != SOCKET_ERROR || WSAGetLastError() != WSAEWOULDBLOCK) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return n;
}

TEST(SocketsLayer, StartupGatesEveryCallAndCleanupClosesWhatIsLeft) {
    while (WSACleanup() == 0) {
    }
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
    EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
    char name[256];
    EXPECT_EQ(SOCKET_ERROR, gethostname(name, int(sizeof name)));
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
    EXPECT_EQ(nullptr, gethostbyname("localhost"));
    EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());

    WSADATA data;
    EXPECT_EQ(WSAVERNOTSUPPORTED, WSAStartup(0x0000, &data));
    ASSERT_EQ(0, WSAStartup(0x0101, &data));
    EXPECT_EQ(0x0101, data.wVersion);
    EXPECT_EQ(0x0101, data.wHighVersion);
    EXPECT_GT(std::strlen(data.szDescription), 0u);

    // A socket left open at the last cleanup is closed (the peer sees it) and its handle is dead.
    FakeServer server;
    ASSERT_TRUE(server.Ok());
    SOCKET s = ConnectTo(server.Port(), true);
    ASSERT_NE(INVALID_SOCKET, s);
    ASSERT_TRUE(server.WaitForClient(3000));
    EXPECT_EQ(0, WSACleanup());
    EXPECT_TRUE(server.WaitForClientGone(3000));
    ASSERT_EQ(0, WSAStartup(0x0101, &data));
    EXPECT_EQ(SOCKET_ERROR, send(s, "x", 1, 0));
    EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
    WSACleanup();
}

TEST_F(Sockets, StaleAndUnknownHandlesFailWithNotASocketAndTouchNothing) {
    FakeServer server;
    ASSERT_TRUE(server.Ok());
    // A closed handle whose descriptor number the next socket gets again.
    SOCKET closed = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(INVALID_SOCKET, closed);
    ASSERT_NE(0u, closed);
    ASSERT_EQ(0, closesocket(closed));
    SOCKET live = ConnectTo(server.Port(), true);
    ASSERT_NE(INVALID_SOCKET, live);
    EXPECT_NE(closed, live) << "handles are never reused";
    ASSERT_TRUE(server.WaitForClient(3000));

    u_long one = 1;
    char buf[16];
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    for (SOCKET bad : {SOCKET(0), closed, SOCKET(987654), INVALID_SOCKET}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SOCKET_ERROR, send(bad, "stale\r\n", 7, 0));
        EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
        EXPECT_EQ(SOCKET_ERROR, recv(bad, buf, sizeof buf, 0));
        EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
        EXPECT_EQ(SOCKET_ERROR, ioctlsocket(bad, FIONBIO, &one));
        EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
        EXPECT_EQ(SOCKET_ERROR, bind(bad, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
        EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
        EXPECT_EQ(SOCKET_ERROR, connect(bad, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
        EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
        EXPECT_EQ(SOCKET_ERROR, closesocket(bad));
        EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
    }
    // Nothing of the stale sends reached the live connection, which still works.
    ASSERT_EQ(5, send(live, "live\n", 5, 0));
    ASSERT_TRUE(server.WaitFor("live\n", 3000));
    EXPECT_EQ("live\n", server.Received());
    EXPECT_EQ(0, closesocket(live));
}

TEST_F(Sockets, ConnectToAClosedPortIsRefused) {
    uint16_t port;
    {
        FakeServer gone;
        ASSERT_TRUE(gone.Ok());
        port = gone.Port();
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(INVALID_SOCKET, s);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
    EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());
    // A short or foreign address is refused before the network is asked.
    EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr*>(&to), 8));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    to.sin_family = 23;
    EXPECT_EQ(SOCKET_ERROR, connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to));
    EXPECT_EQ(WSAEAFNOSUPPORT, WSAGetLastError());
    EXPECT_EQ(0, closesocket(s));
}

TEST_F(Sockets, HostNamesAndLookups) {
    char name[256];
    ASSERT_EQ(0, gethostname(name, int(sizeof name)));
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_EQ(SOCKET_ERROR, gethostname(name, 1));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());

    hostent* h = gethostbyname("localhost");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(AF_INET, h->h_addrtype);
    EXPECT_EQ(4, h->h_length);
    ASSERT_NE(nullptr, h->h_addr_list[0]);
    EXPECT_EQ(127, static_cast<unsigned char>(h->h_addr_list[0][0]));
    ASSERT_NE(nullptr, h->h_aliases);

    hostent* numeric = gethostbyname("10.1.2.3");
    ASSERT_NE(nullptr, numeric);
    u_long addr;
    std::memcpy(&addr, numeric->h_addr, 4);
    EXPECT_EQ(inet_addr("10.1.2.3"), addr);
    EXPECT_EQ(nullptr, numeric->h_addr_list[1]);

    for (const char* unknown : {"no-such-host.invalid", "KAVOT.Invalid."}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(nullptr, gethostbyname(unknown));
        EXPECT_EQ(WSAHOST_NOT_FOUND, WSAGetLastError());
    }
}

TEST(SocketsLayer, InetAddrTakesOnlyDottedQuads) {
    struct Case {
        const char* text;
        unsigned char bytes[4];
        bool valid;
    };
    const Case cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}, true},
        {"1.2.3.4", {1, 2, 3, 4}, true},
        {"0.0.0.0", {0, 0, 0, 0}, true},
        {"192.168.255.254", {192, 168, 255, 254}, true},
        {"010.001.002.003", {10, 1, 2, 3}, true},
        {"", {}, false},
        {"1.2.3", {}, false},
        {"1.2.3.4.5", {}, false},
        {"256.1.1.1", {}, false},
        {"1.2.3.4 ", {}, false},
        {" 1.2.3.4", {}, false},
        {"1..2.3", {}, false},
        {"1.2.3.-4", {}, false},
        {"1.2.3.4x", {}, false},
        {"0001.2.3.4", {}, false},
        {"irc.example.org", {}, false},
        {"6667", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u_long a = inet_addr(c.text);
        if (!c.valid) {
            EXPECT_EQ(INADDR_NONE, a);
            continue;
        }
        unsigned char got[4];
        std::memcpy(got, &a, 4);
        EXPECT_EQ(0, std::memcmp(got, c.bytes, 4));
    }
    EXPECT_EQ(INADDR_NONE, inet_addr(nullptr));
}

TEST(SocketsLayer, ByteOrderIsNetworkOrder) {
    u_short s = htons(0x1A0B);
    unsigned char b2[2];
    std::memcpy(b2, &s, 2);
    EXPECT_EQ(0x1A, b2[0]);
    EXPECT_EQ(0x0B, b2[1]);
    EXPECT_EQ(0x1A0B, ntohs(s));
    u_long l = htonl(0x7F000001);
    unsigned char b4[4];
    std::memcpy(b4, &l, 4);
    EXPECT_EQ(0x7F, b4[0]);
    EXPECT_EQ(0x01, b4[3]);
    EXPECT_EQ(4u, sizeof(u_long));
    EXPECT_EQ(16u, sizeof(sockaddr_in));
}

TEST_F(Sockets, ConversationWithTheServer) {
    FakeServer server;
    ASSERT_TRUE(server.Ok());
    SOCKET s = ConnectTo(server.Port(), true);
    ASSERT_NE(INVALID_SOCKET, s);
    ASSERT_TRUE(server.WaitForClient(3000));

    char buf[600];
    EXPECT_EQ(SOCKET_ERROR, recv(s, buf, 512, 0));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());

    const std::string line = "NICK Zorvel\r\n";
    EXPECT_EQ(int(line.size()), send(s, line.data(), int(line.size()), 0));
    ASSERT_TRUE(server.WaitFor(line, 3000));
    EXPECT_EQ(std::vector<std::string>{"NICK Zorvel"}, server.ReceivedLines());

    // More than one receive's worth arrives in pieces of at most the asked size, in order.
    std::string big(1000, 'a');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    ASSERT_TRUE(server.Send(big));
    std::string got;
    for (int i = 0; i < 400 && got.size() < big.size(); ++i) {
        int n = RecvSoon(s, buf, 512);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, 512);
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(big, got);

    // An orderly close reads as 0.
    ASSERT_TRUE(server.Close());
    EXPECT_EQ(0, RecvSoon(s, buf, 512));
    EXPECT_EQ(0, closesocket(s));
}

TEST_F(Sockets, ResetByThePeerIsConnectionReset) {
    FakeServer server;
    ASSERT_TRUE(server.Ok());
    SOCKET s = ConnectTo(server.Port(), true);
    ASSERT_NE(INVALID_SOCKET, s);
    ASSERT_TRUE(server.WaitForClient(3000));
    ASSERT_TRUE(server.Reset());
    char buf[64];
    EXPECT_EQ(SOCKET_ERROR, RecvSoon(s, buf, sizeof buf));
    EXPECT_EQ(WSAECONNRESET, WSAGetLastError());
    EXPECT_EQ(0, closesocket(s));
}

TEST_F(Sockets, SendingToAPeerThatLeftFailsWithoutASignal) {
    FakeServer server(FakeServer::Mode::CloseOnAccept);
    ASSERT_TRUE(server.Ok());
    SOCKET s = ConnectTo(server.Port(), true);
    ASSERT_NE(INVALID_SOCKET, s);
    char buf[64];
    EXPECT_EQ(0, RecvSoon(s, buf, sizeof buf));
    // The first send may still be taken by the local stack; the peer's reset fails the next ones.
    int rc = 0;
    for (int i = 0; i < 100 && rc != SOCKET_ERROR; ++i) {
        rc = send(s, "PING :x\r\n", 9, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(SOCKET_ERROR, rc);
    EXPECT_EQ(WSAECONNRESET, WSAGetLastError());
    EXPECT_EQ(0, closesocket(s));
}

TEST_F(Sockets, ArgumentsAreChecked) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(INVALID_SOCKET, s);
    EXPECT_EQ(SOCKET_ERROR, ioctlsocket(s, FIONBIO, nullptr));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    u_long v = 0;
    EXPECT_EQ(SOCKET_ERROR, ioctlsocket(s, 0x4004667F, &v));
    EXPECT_EQ(WSAEINVAL, WSAGetLastError());
    EXPECT_EQ(SOCKET_ERROR, send(s, nullptr, 4, 0));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    EXPECT_EQ(SOCKET_ERROR, send(s, "x", -1, 0));
    EXPECT_EQ(WSAEINVAL, WSAGetLastError());
    EXPECT_EQ(SOCKET_ERROR, send(s, "x", 1, 0));  // never connected
    EXPECT_EQ(WSAENOTCONN, WSAGetLastError());
    EXPECT_EQ(INVALID_SOCKET, socket(23, SOCK_STREAM, 0));
    EXPECT_EQ(WSAEAFNOSUPPORT, WSAGetLastError());
    EXPECT_EQ(0, closesocket(s));
}

// Takes the loop's wake-up messages (WM_NULL thread messages) that arrive within ms; how many.
int WakesWithin(int ms) {
    int wakes = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG m;
    while (std::chrono::steady_clock::now() < end) {
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message == WM_NULL && !m.hwnd) ++wakes;
    }
    return wakes;
}

// Waits (bounded) for the first wake-up message; true if one came.
bool WaitForWake(int timeoutMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    MSG m;
    while (std::chrono::steady_clock::now() < end)
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE) && m.message == WM_NULL && !m.hwnd) return true;
    return false;
}

// Data arriving posts one wake-up message and the socket then rests until the program has read
// all; an idle or unread socket posts nothing, so a loop that does not read (a modal box) sleeps.
TEST_F(Sockets, ArrivingDataWakesTheLoopByMessage) {
    kavot_test::InitPlatform();
    kavot_test::ProcessPending();
    FakeServer server;
    ASSERT_TRUE(server.Ok());
    SOCKET s = ConnectTo(server.Port(), true);
    ASSERT_NE(INVALID_SOCKET, s);
    ASSERT_TRUE(server.WaitForClient(3000));
    char buf[512];
    EXPECT_EQ(SOCKET_ERROR, recv(s, buf, sizeof buf, 0));
    EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
    EXPECT_EQ(0, WakesWithin(200)) << "nothing arrived";

    ASSERT_TRUE(server.Send(":srv PING :1\r\n"));
    ASSERT_TRUE(WaitForWake());
    EXPECT_EQ(0, WakesWithin(200)) << "unread data posts once and rests";
    EXPECT_EQ(14, recv(s, buf, sizeof buf, 0));
    EXPECT_EQ(SOCKET_ERROR, recv(s, buf, sizeof buf, 0));

    // A full read may leave more: the message is posted again at once, once per read.
    ASSERT_TRUE(server.Send(std::string(1500, 'x')));
    ASSERT_TRUE(WaitForWake());
    int total = 0;
    for (int i = 0; i < 50 && total < 1500; ++i) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n == sizeof buf) {
            MSG m;
            ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(UINT(WM_NULL), m.message);
        }
        if (n > 0) total += n;
        else if (!WaitForWake()) break;
    }
    EXPECT_EQ(1500, total);
    EXPECT_EQ(SOCKET_ERROR, recv(s, buf, sizeof buf, 0));

    ASSERT_TRUE(server.Close());
    ASSERT_TRUE(WaitForWake());
    EXPECT_EQ(0, recv(s, buf, sizeof buf, 0));
    EXPECT_EQ(0, WakesWithin(200)) << "a closed socket is no longer watched";
    EXPECT_EQ(0, closesocket(s));
}

// A peer that stops reading: sends are queued and counted whole, a queue past 64 KB refuses with
// "would block" (nothing of that send taken), and once the peer reads again every byte arrives in order.
TEST_F(Sockets, SendsQueueWhileThePeerDoesNotReadAndArriveInOrder) {
    kavot_test::InitPlatform();
    FakeServer peer;
    ASSERT_TRUE(peer.Ok());
    SOCKET s = ConnectTo(peer.Port(), true);
    ASSERT_NE(INVALID_SOCKET, s);
    ASSERT_TRUE(peer.WaitForClient(3000));
    peer.SetMode(FakeServer::Mode::Silent);
    std::string sent;
    int refused = 0;
    for (int i = 0; i < 2000000 && refused == 0; ++i) {
        char line[64];
        int n = std::snprintf(line, sizeof line, "PRIVMSG #c :line %07d\r\n", i);
        int rc = send(s, line, n, 0);
        if (rc == SOCKET_ERROR) {
            EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
            ++refused;
        } else {
            EXPECT_EQ(n, rc);
            sent.append(line, static_cast<size_t>(n));
        }
    }
    ASSERT_EQ(1, refused) << "the queue is bounded";
    peer.SetMode(FakeServer::Mode::Normal);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peer.Received().size() < sent.size() && std::chrono::steady_clock::now() < end)
        kavot_test::ProcessEvents(10);  // the write notifier drains the queue from the loop
    std::string got = peer.Received();
    EXPECT_EQ(sent.size(), got.size());
    EXPECT_TRUE(got == sent) << "every byte, in order";
    EXPECT_EQ(4, send(s, "end\n", 4, 0)) << "the queue takes again once drained";
    EXPECT_EQ(0, closesocket(s));
}

}  // namespace
