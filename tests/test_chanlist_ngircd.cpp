// The channel list against a real ngircd: another user makes a few channels, the program asks for
// the list with its List command, the dialog fills from the server's replies, sorted, and a double
// click joins a channel and closes the dialog through the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "irc/irc.h"
#include "irc_peer.h"
#include "ngircd.h"
#include "ngircd_suite.h"
#include "program.h"
#include "resource_ids.h"

using namespace kavot_test;

namespace {

Ngircd* g_server = nullptr;
IrcPeer* g_peer = nullptr;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// Whether the other user has seen the program join a channel.
bool PeerSawJoin(const std::string& channel)
{
    for (const std::string& line : g_peer->Lines())
        if (line.rfind(":Zorvel!", 0) == 0 && line.find(" JOIN ") != std::string::npos &&
            line.find(channel) != std::string::npos)
            return true;
    return false;
}

class ChannelListOnServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartSuiteServer(&g_server));
        g_peer = new IrcPeer();
        ASSERT_TRUE(g_peer->Connect(g_server->Port(), "maker"));
        // The other user makes three channels, one of them with a topic.
        for (const char* channel : {"#gamma", "#alpha", "#beta"}) {
            g_peer->Send(std::string("JOIN ") + channel);
            ASSERT_TRUE(g_peer->WaitForLine(std::string(" 366 maker ") + channel));
        }
        g_peer->Send("TOPIC #alpha :letters first");
        ASSERT_TRUE(g_peer->WaitForLine("TOPIC #alpha :letters first"));

        ConnectAs("Zorvel", "127.0.0.1", std::to_string(g_server->Port()));
        ASSERT_TRUE(AppState.bConnected);
        ASSERT_TRUE(PumpWithPeer([] { return PaneContains("End of MOTD command\r\n"); }, 10000)) << Pane();
    }

    static void TearDownTestSuite()
    {
        delete g_peer;
        g_peer = nullptr;
        StopSuiteServer(&g_server);
    }

    void TearDown() override
    {
        if (AppState.hwndListDlg != 0) {
            PostMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
            PumpWithPeer([] { return AppState.hwndListDlg == 0; });
        }
    }

    // Pumps the program while the other user keeps reading (and answering pings).
    static bool PumpWithPeer(const std::function<bool()>& cond, int timeoutMs = 5000)
    {
        return PumpWith(*g_peer, cond, timeoutMs);
    }

    static HWND ListBox() { return GetDlgItem(AppState.hwndListDlg, IDC_CHANNELLIST); }

    // Presses List and waits until the server's list is complete in the dialog.
    static bool ListFromServer()
    {
        // An open dialog already says "Channel List": mark it, so only the new list's end counts.
        if (AppState.hwndListDlg != 0)
            SetWindowTextA(AppState.hwndListDlg, "previous list");
        SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_LIST, 0);
        return PumpWithPeer([] {
            return AppState.hwndListDlg != 0 && TextOf(AppState.hwndListDlg) == "Channel List";
        });
    }

    static int IndexOf(const std::string& prefix)
    {
        std::vector<std::string> entries = ListEntries(ListBox());
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i].compare(0, prefix.size(), prefix) == 0)
                return (int)i;
        return -1;
    }
};

// The list fills with the server's entries, sorted without regard to case, each from the channel
// name on with the user count and the topic behind its colon; the title says it is complete.
TEST_F(ChannelListOnServer, ListFillsSortedFromTheServer)
{
    ASSERT_TRUE(ListFromServer()) << Pane();
    std::vector<std::string> entries = ListEntries(ListBox());
    EXPECT_TRUE(IsWindowVisible(AppState.hwndListDlg));
    int a = IndexOf("#alpha "), b = IndexOf("#beta "), g = IndexOf("#gamma ");
    ASSERT_GE(a, 0) << testing::PrintToString(entries);
    ASSERT_GE(b, 0);
    ASSERT_GE(g, 0);
    EXPECT_EQ("#alpha 1 :letters first", entries[a]);
    EXPECT_EQ("#beta 1 :", entries[b]);
    EXPECT_EQ("#gamma 1 :", entries[g]);
    EXPECT_LT(a, b);
    EXPECT_LT(b, g);
    for (size_t i = 1; i < entries.size(); i++)
        EXPECT_LE(Lower(entries[i - 1]), Lower(entries[i])) << "sorted at " << i;
    EXPECT_EQ(std::string::npos, Pane().find("#beta")) << "list replies are not shown in the pane";
}

// Asking again while the dialog is open refills the same dialog: no entry twice.
TEST_F(ChannelListOnServer, ASecondListRefillsTheSameDialog)
{
    ASSERT_TRUE(ListFromServer());
    HWND dlg = AppState.hwndListDlg;
    int count = ListCount(ListBox());
    g_peer->Send("JOIN #delta");
    ASSERT_TRUE(g_peer->WaitForLine(" 366 maker #delta"));
    ASSERT_TRUE(ListFromServer());
    EXPECT_EQ(dlg, AppState.hwndListDlg);
    EXPECT_EQ(count + 1, ListCount(ListBox())) << testing::PrintToString(ListEntries(ListBox()));
    EXPECT_GE(IndexOf("#delta 1 :"), 0);
}

// A double click on an entry joins its channel; the dialog is closed by the main window.
TEST_F(ChannelListOnServer, DoubleClickJoinsAndCloses)
{
    ASSERT_TRUE(ListFromServer());
    int b = IndexOf("#beta ");
    ASSERT_GE(b, 0);
    DoubleClickEntry(ListBox(), b);
    ASSERT_TRUE(PumpWithPeer([] { return AppState.hwndListDlg == 0; })) << "the dialog is gone";
    ASSERT_TRUE(PumpWithPeer([] { return std::strcmp(AppState.szChannel, "#beta") == 0; })) << Pane();
    EXPECT_EQ("KAVOT: #beta", TextOf(AppState.hwndMain));
    EXPECT_TRUE(PumpWithPeer([] { return PeerSawJoin("#beta"); })) << "the other user sees the join";
    std::vector<std::string> nicks = NickList();
    EXPECT_NE(nicks.end(), std::find_if(nicks.begin(), nicks.end(), [](const std::string& n) {
                  return n == "maker" || n == "@maker";
              }));

    // Now in #beta, the list counts the program too.
    ASSERT_TRUE(ListFromServer());
    EXPECT_GE(IndexOf("#beta 2 :"), 0) << testing::PrintToString(ListEntries(ListBox()));
}

// Cancel closes the dialog and joins nothing.
TEST_F(ChannelListOnServer, CancelJoinsNothing)
{
    ASSERT_TRUE(ListFromServer());
    std::string channel = AppState.szChannel;
    SelectEntry(ListBox(), IndexOf("#gamma "));
    Click(GetDlgItem(AppState.hwndListDlg, IDCANCEL));
    ASSERT_TRUE(PumpWithPeer([] { return AppState.hwndListDlg == 0; }));
    PumpWithPeer([] { return false; }, 300);
    EXPECT_EQ(channel, AppState.szChannel);
    EXPECT_FALSE(PeerSawJoin("#gamma"));
}

}  // namespace
