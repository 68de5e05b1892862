// What the user sends reaches the others whole, against a real ngircd: a long paragraph arrives as
// several messages (none over 512 bytes as relayed) whose words are the original, a pasted block
// arrives as one line, a lost connection shows one line and nothing more is sent; and a modal box
// left open while the server talks lets the process sleep.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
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

Ngircd* g_ngircd = nullptr;

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

class Delivery : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartSuiteServer(&g_ngircd)); }
    static void TearDownTestSuite() { StopSuiteServer(&g_ngircd); }

    void TearDown() override
    {
        if (HasFailure())
            ReportFailure(g_ngircd);
        if (AppState.bConnected)
            DisconnectFromServer();
    }

    // The program as Zorvel in #deliver on server, with peer there too.
    static void Meet(Ngircd& server, IrcPeer& peer)
    {
        ClearPane();
        ConnectAs("Zorvel", "127.0.0.1", std::to_string(server.Port()));
        ASSERT_TRUE(AppState.bConnected);
        ASSERT_TRUE(WaitForPane("End of MOTD command\r\n", 10000));
        TypeLine("/join #deliver");
        ASSERT_TRUE(PumpUntil([] { return strcmp(AppState.szChannel, "#deliver") == 0; }));
        ASSERT_TRUE(peer.Connect(server.Port(), "Reader"));
        peer.Send("JOIN #deliver");
        ASSERT_TRUE(PumpUntil([&] { peer.Poll(); return PaneContains("<Reader> Joining\r\n"); }));
    }

    // The chat lines the peer got from the program, as relayed (prefix included, without CR LF).
    static std::vector<std::string> Relayed(IrcPeer& peer)
    {
        std::vector<std::string> lines;
        for (const std::string& l : peer.Lines())
            if (l.rfind(":Zorvel!", 0) == 0 && l.find(" PRIVMSG #deliver :") != std::string::npos)
                lines.push_back(l);
        return lines;
    }

    static std::string TextOfLine(const std::string& relayed)
    {
        return relayed.substr(relayed.find(" :", 1) + 2);
    }
};

// A paragraph of 1,500 characters (pasted, then Enter) and a pasted block of three lines.
TEST_F(Delivery, LongParagraphAndPastedLinesArriveWhole)
{
    IrcPeer peer;
    ASSERT_NO_FATAL_FAILURE(Meet(*g_ngircd, peer));

    std::string paragraph;
    for (int i = 0; paragraph.size() < 1500; i++)
        paragraph += (i % 7 == 3 ? "Lorem-ipsum-dolor-sit-amet-consectetur" : "word") + std::to_string(i) + " ";
    paragraph.resize(1500);
    if (paragraph.back() == ' ') paragraph.back() = 'z';
    peer.ClearLines();
    ClearPane();
    PasteText(AppState.hwndInput, paragraph);
    PressKey(AppState.hwndInput, KEY_RETURN);
    std::string joined;
    ASSERT_TRUE(PumpUntil([&] {
        peer.Poll();
        joined.clear();
        for (const std::string& l : Relayed(peer)) joined += TextOfLine(l) + " ";
        return Words(joined).size() >= Words(paragraph).size();
    }, 20000)) << joined;
    std::vector<std::string> lines = Relayed(peer);
    EXPECT_GE(lines.size(), 4u);
    for (const std::string& l : lines)
        EXPECT_LE(l.size() + 2, 512u) << l;
    EXPECT_EQ(Words(paragraph), Words(joined));
    // The echo shows each part as it was sent.
    for (const std::string& l : lines)
        EXPECT_TRUE(PaneContains("<Zorvel> " + TextOfLine(l) + "\r\n")) << l;

    peer.ClearLines();
    PasteText(AppState.hwndInput, "first line\r\nsecond line\nthird line");
    PressKey(AppState.hwndInput, KEY_RETURN);
    ASSERT_TRUE(PumpUntil([&] { peer.Poll(); return !Relayed(peer).empty(); }, 10000));
    ASSERT_EQ(1u, Relayed(peer).size());
    EXPECT_EQ("first line second line third line", TextOfLine(Relayed(peer)[0]));
}

// The server goes away mid-chat: one error line, one disconnected line; what the user types after
// it is not sent (no "send()" error for each), and Connect works again.
TEST_F(Delivery, LostConnectionShowsOneLineAndSendsNothingMore)
{
    Ngircd doomed;
    ASSERT_TRUE(doomed.Start());
    IrcPeer peer;
    ASSERT_NO_FATAL_FAILURE(Meet(doomed, peer));
    TypeLine("before the end");
    ASSERT_TRUE(PumpUntil([&] { peer.Poll(); return peer.HasLine("before the end"); }));
    ClearPane();
    doomed.Stop();
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 10000)) << Pane();
    TypeLine("after the end");
    TypeLine("and again");
    std::string pane = Pane();
    size_t lost = pane.find("<KAVOT> Disconnected from the server.\r\n");
    EXPECT_NE(std::string::npos, lost) << pane;
    EXPECT_EQ(lost, pane.rfind("<KAVOT> Disconnected from the server.\r\n")) << pane;
    EXPECT_EQ(pane.find("Error: "), pane.rfind("Error: ")) << "one error line: " << pane;
    EXPECT_EQ(std::string::npos, pane.find("send()")) << pane;
    EXPECT_EQ(std::string::npos, pane.find("<Zorvel> after the end")) << pane;
    EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));

    IrcPeer other;
    ASSERT_NO_FATAL_FAILURE(Meet(*g_ngircd, other));
}

rusage g_cpuAtOpen;
double g_cpuSeconds = -1;
WNDPROC g_aboutProc = nullptr;

double CpuSince(const rusage& from)
{
    rusage now;
    getrusage(RUSAGE_SELF, &now);
    auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return secs(now.ru_utime) + secs(now.ru_stime) - secs(from.ru_utime) - secs(from.ru_stime);
}

// The About box's procedure, wrapped: the test's timer ends the measurement and the box.
LRESULT CALLBACK MeasuringAboutProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == 77) {
        g_cpuSeconds = CpuSince(g_cpuAtOpen);
        KillTimer(hwnd, 77);
        EndDialog(hwnd, IDOK);
        return 0;
    }
    return CallWindowProcA(g_aboutProc, hwnd, msg, wParam, lParam);
}

// About stays open for 3 s while the server sends a notice every 250 ms: the modal loop sleeps
// between them (under 5 % of one core), and the data is read once the box is gone.
TEST_F(Delivery, ModalBoxSleepsWhileServerDataArrives)
{
    IrcPeer peer;
    ASSERT_NO_FATAL_FAILURE(Meet(*g_ngircd, peer));
    peer.Close();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    // The talker runs on its own thread: the test's thread is inside the modal loop meanwhile.
    std::thread talker([&] {
        IrcPeer talk;
        if (!talk.Connect(g_ngircd->Port(), "Talker")) return;
        while (!stop) {
            talk.Send("NOTICE Zorvel :tick " + std::to_string(++sent));
            talk.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    ASSERT_TRUE(PumpUntil([] { return PaneContains("tick 1\r\n"); }, 10000));

    g_cpuSeconds = -1;
    int sentAtOpen = 0;
    OnNextDialog([&](HWND dlg) {
        sentAtOpen = sent;
        g_aboutProc = (WNDPROC)SetWindowLongA(dlg, GWL_WNDPROC, (LONG_PTR)MeasuringAboutProc);
        SetTimer(dlg, 77, 3000, NULL);
        getrusage(RUSAGE_SELF, &g_cpuAtOpen);
    });
    ChooseMenu(AppState.hwndMain, IDM_ABOUT);
    int sentAtClose = sent;
    ASSERT_GE(g_cpuSeconds, 0.0) << "the box was ended by the test's timer";
    EXPECT_GE(sentAtClose - sentAtOpen, 8) << "the server talked all along";
    EXPECT_LT(g_cpuSeconds / 3.0, 0.05) << "CPU seconds in 3 s: " << g_cpuSeconds;
    std::string last = "tick " + std::to_string(sentAtClose) + "\r\n";
    EXPECT_TRUE(PumpUntil([&] { return PaneContains(last); }, 10000)) << "read once the box is gone";
    stop = true;
    talker.join();
}

}  // namespace
