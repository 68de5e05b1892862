// The channel list dialog, fed by a real connection to a loopback server: the list replies arrive
// through the receive path and the incoming interpreter, and a join goes out on the socket.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/frame.h"
#include "fake_server.h"
#include "irc/chanlist.h"
#include "irc/irc.h"
#include "program.h"
#include "resource_ids.h"

namespace {

using kavot_test::FakeServer;

// Plays a scripted server to the channel list dialog and checks its title, entries, selection and
// the commands sent back. One program and one connection serve the whole suite, while each test
// starts with the dialog closed and with the pane and the server's log empty. Server lines are
// only queued by sending them, so a PING round trip follows before the dialog or the log is
// examined. Tests that close the dialog wait for it to go and then make that round trip again, so
// that a missing JOIN is really missing.
int CountOf(const std::string& haystack, const std::string& needle)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        n++;
    return n;
}

class ChannelList : public ::testing::Test {
protected:
    // The order matters: the server must exist before its port can go into the settings, and
    // ConnectToServer needs those settings in place.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kavot_test::StartProgram());
        server = new FakeServer();
        ASSERT_TRUE(server->Ok());
        std::snprintf(AppState.szNickname, TEXT_FIELD_SIZE, "%s", "me");
        std::snprintf(AppState.szIRCServer, TEXT_FIELD_SIZE, "%s", "127.0.0.1");
        std::snprintf(AppState.szIRCPort, TEXT_FIELD_SIZE, "%u", (unsigned)server->Port());
        AppState.szPassword[0] = 0;
        AppState.bShowList = 0;
        ASSERT_EQ(ConnectToServer(), 0);
        // Registration has to reach the server before the first test empties the log, or its lines
        // would turn up among that test's commands.
        ASSERT_TRUE(server->WaitFor("USER ", 5000));
        ASSERT_EQ(AppState.bConnected, 1);
    }
    static void TearDownTestSuite()
    {
        // The program disconnects while the server object still exists; only then is it deleted.
        DisconnectFromServer();
        delete server;
        server = nullptr;
    }

    // The log is emptied last, so that nothing received while the old dialog closes is counted in
    // the new test.
    void SetUp() override
    {
        ASSERT_NE(server, nullptr);
        CloseIfOpen();
        kavot_test::ClearPane();
        server->ClearReceived();
    }

    void TearDown() override { CloseIfOpen(); }

    // The main window destroys the dialog on IDC_LISTCLOSED, as when the user closed it.
    static void CloseIfOpen()
    {
        if (AppState.hwndListDlg == 0)
            return;
        // The message is only posted, so the dialog goes away when the main loop handles it; hence
        // the pumping that follows.
        PostMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
        kavot_test::PumpUntil([] { return AppState.hwndListDlg == 0; }, 5000);
    }

    // A failed ASSERT returns from this helper alone: the test is marked as failed, but its caller
    // runs on.
    static void Line(const std::string& line) { ASSERT_TRUE(server->Send(line + "\r\n")); }

    // Waits until every line the server sent so far has been handled: a PING's answer comes back
    // only after the lines before it. Anything the program sent before is in Received() by then.
    static void Sync()
    {
        // Earlier answers stay in the log, so a rise in the count is awaited, not mere presence:
        // with two PONGs logged, it waits for a third.
        int before = CountOf(server->Received(), "PONG ");
        Line("PING :sync");
        ASSERT_TRUE(kavot_test::PumpUntil(
            [&] { return CountOf(server->Received(), "PONG ") > before; }, 5000));
    }

    static HWND ListBox() { return GetDlgItem(AppState.hwndListDlg, IDC_CHANNELLIST); }

    // A complete list: 321, the entries as 322 replies, 323.
    static void ServeList(const std::vector<std::string>& channels)
    {
        Line(":irc.test 321 me Channel :Users  Name");
        for (const std::string& c : channels)
            Line(":irc.test 322 me " + c);
        Line(":irc.test 323 me :End of /LIST");
        Sync();
        ASSERT_NE(AppState.hwndListDlg, nullptr);
        // Each reply must have made exactly one row. The rows are sorted, so a channel's place in
        // the argument is not its row number.
        ASSERT_EQ(kavot_test::ListCount(ListBox()), (int)channels.size());
    }

    // Compares the whole entry, topic included, and gives -1 if there is none.
    static int IndexOf(const std::string& entry)
    {
        std::vector<std::string> entries = kavot_test::ListEntries(ListBox());
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i] == entry)
                return (int)i;
        return -1;
    }

    // Asserts the dialog has gone through the main window, and returns what the server received.
    static std::string ClosedAndReceived()
    {
        EXPECT_TRUE(kavot_test::PumpUntil([] { return AppState.hwndListDlg == 0; }, 5000));
        Sync();
        return server->Received();
    }

    static FakeServer* server;
};

FakeServer* ChannelList::server = nullptr;

TEST_F(ChannelList, RepliesOpenFillRetitleAndRefillTheDialog)
{
    Line(":irc.test 321 me Channel :Users  Name");
    Sync();
    HWND dlg = AppState.hwndListDlg;
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(kavot_test::TextOf(dlg), "Loading Channel List...");
    EXPECT_EQ(kavot_test::ListCount(ListBox()), 0);

    std::string longTopic(300, 't');
    Line(":irc.test 322 me #zeta 3 :Zeta topic");
    Line(":irc.test 322 me #Go-Moku 2 :Five in a row");
    // The extra space and the colon before the name are dropped, while the colons after the user
    // count stay.
    Line(":irc.test 322 me  :#alpha 5 :Alpha: colon kept");
    Line(":irc.test 322 me #long 1 :" + longTopic);
    // Formatting codes leave the topic; the channel's name stays as it is.
    Line(":irc.test 322 me #c\x02olour 4 :\x02" "Bold\x02 \x03" "4,1red\x03 \x1Fline\x0F topic\x03");
    Sync();
    EXPECT_EQ(kavot_test::TextOf(dlg), "Loading Channel List...");
    // "#long 1 :" takes 9 of the 255 characters kept, which leaves 246 of the topic's 300.
    std::string longEntry = ("#long 1 :" + longTopic).substr(0, 255);
    // The order ignores case: by byte value "#Go-Moku" would come first, since capitals sort
    // before small letters.
    EXPECT_EQ(kavot_test::ListEntries(ListBox()),
              (std::vector<std::string>{"#alpha 5 :Alpha: colon kept", "#c\x02olour 4 :Bold red line topic",
                                        "#Go-Moku 2 :Five in a row", longEntry, "#zeta 3 :Zeta topic"}));

    Line(":irc.test 323 me :End of /LIST");
    Sync();
    EXPECT_EQ(kavot_test::TextOf(dlg), "Channel List");

    Line(":irc.test 321 me Channel :Users  Name");
    Sync();
    EXPECT_EQ(AppState.hwndListDlg, dlg);  // the same dialog, emptied
    EXPECT_EQ(kavot_test::TextOf(dlg), "Loading Channel List...");
    EXPECT_EQ(kavot_test::ListCount(ListBox()), 0);

    EXPECT_EQ(kavot_test::Pane(), "");  // list replies show nothing
    EXPECT_EQ(CountOf(server->Received(), "JOIN"), 0);
}

TEST_F(ChannelList, EntriesAndEndWithoutADialogAreIgnored)
{
    Line(":irc.test 322 me #lost 1 :no list was started");
    Line(":irc.test 323 me :End of /LIST");
    Sync();
    EXPECT_EQ(AppState.hwndListDlg, nullptr);
    // Searching by both titles also finds a dialog that was made but not recorded in AppState.
    EXPECT_EQ(kavot_test::FindWindowBy(nullptr, -1, "Channel List"), nullptr);
    EXPECT_EQ(kavot_test::FindWindowBy(nullptr, -1, "Loading Channel List..."), nullptr);
    EXPECT_EQ(kavot_test::Pane(), "");
}

TEST_F(ChannelList, ASingleClickOnlySelects)
{
    ServeList({"#b 1 :b", "#a 1 :a"});
    // Sorting puts "#a" in row 0, so row 1 is "#b", although it was sent first.
    kavot_test::SelectEntry(ListBox(), 1);
    Sync();
    EXPECT_EQ(kavot_test::ListSelection(ListBox()), 1);
    EXPECT_NE(AppState.hwndListDlg, nullptr);
    EXPECT_EQ(CountOf(server->Received(), "JOIN"), 0);
}

TEST_F(ChannelList, DoubleClickJoinsTheChannelAndCloses)
{
    ServeList({"#zeta 3 :z", "#Go-Moku 2 :Five in a row", "#alpha 5 :a"});
    HWND dlg = AppState.hwndListDlg;
    // The sorted rows are #alpha, #Go-Moku, #zeta, so this is row 1, which is also its place in
    // the list sent.
    kavot_test::DoubleClickEntry(ListBox(), IndexOf("#Go-Moku 2 :Five in a row"));
    std::string received = ClosedAndReceived();
    // A cleared handle in AppState does not prove that the window is gone, so the saved handle is
    // checked as well.
    EXPECT_FALSE(IsWindow(dlg));
    std::vector<std::string> lines;
    for (const std::string& line : server->ReceivedLines())
        if (line.rfind("PONG ", 0) != 0)  // the answers to Sync
            lines.push_back(line);
    // Comparing all remaining lines shows that the name was sent without the user count and topic,
    // and that nothing else went out.
    EXPECT_EQ(lines, std::vector<std::string>{"JOIN #Go-Moku"}) << received;
}

TEST_F(ChannelList, JoinButtonAndEnterJoinTheSelectedChannel)
{
    enum Way { JOIN_BUTTON, ENTER };
    for (Way way : {JOIN_BUTTON, ENTER}) {
        SCOPED_TRACE(way);
        // Both passes join the same channel, so the first pass's JOIN would otherwise be counted
        // again in the second.
        server->ClearReceived();
        ServeList({"#one 1 :x", "#two 2 :y"});
        kavot_test::SelectEntry(ListBox(), IndexOf("#two 2 :y"));
        if (way == JOIN_BUTTON)
            kavot_test::Click(GetDlgItem(AppState.hwndListDlg, IDOK));
        else
            kavot_test::PressKey(ListBox(), kavot_test::KEY_RETURN);
        std::string received = ClosedAndReceived();
        EXPECT_EQ(CountOf(received, "JOIN #two\r\n"), 1) << received;
        // The count above finds the right command once; this one rules out a second JOIN for some
        // other channel.
        EXPECT_EQ(CountOf(received, "JOIN"), 1) << received;
    }
}

TEST_F(ChannelList, JoinWithNothingSelectedOnlyCloses)
{
    ServeList({"#one 1 :x"});
    kavot_test::Click(GetDlgItem(AppState.hwndListDlg, IDOK));
    EXPECT_EQ(CountOf(ClosedAndReceived(), "JOIN"), 0);
}

TEST_F(ChannelList, CancelEscapeAndCloseBoxCloseWithoutSending)
{
    enum Way { CANCEL_BUTTON, ESCAPE, CLOSE_BOX };
    for (Way way : {CANCEL_BUTTON, ESCAPE, CLOSE_BOX}) {
        SCOPED_TRACE(way);
        ServeList({"#one 1 :x", "#two 2 :y"});
        HWND dlg = AppState.hwndListDlg;
        // With an entry selected there is a channel that could be joined, so the missing JOIN is
        // due to the way of closing.
        kavot_test::SelectEntry(ListBox(), 0);
        if (way == CANCEL_BUTTON)
            kavot_test::Click(GetDlgItem(dlg, IDCANCEL));
        else if (way == ESCAPE)
            kavot_test::PressKey(ListBox(), kavot_test::KEY_ESCAPE);
        else
            kavot_test::CloseWindowBox(dlg);
        EXPECT_EQ(CountOf(ClosedAndReceived(), "JOIN"), 0);
        EXPECT_FALSE(IsWindow(dlg));
    }
}

// "/JOIN " + name + CR LF must fit in 255 characters; a longer name is not sent cut short, since
// that would join some other channel.
TEST_F(ChannelList, ANameTooLongForTheJoinCommandIsNotSentCut)
{
    struct Case {
        size_t nameLength;
        bool sent;
    };
    // These are the two sides of the limit: 6 + 247 + 2 is exactly 255, while 248 gives 256. The
    // longer entry, with its 5 characters of count and topic, is 253 long and still fits whole in
    // the list.
    for (Case c : {Case{247, true}, Case{248, false}}) {
        SCOPED_TRACE(c.nameLength);
        server->ClearReceived();
        // The "#" is part of the length, so 247 means "#" and 246 letters.
        std::string name = "#" + std::string(c.nameLength - 1, 'n');
        ServeList({name + " 1 :t"});
        kavot_test::DoubleClickEntry(ListBox(), 0);
        std::string received = ClosedAndReceived();
        EXPECT_EQ(CountOf(received, "JOIN " + name + "\r\n"), c.sent ? 1 : 0);
        // A shortened name would not match the full line above, so any JOIN at all is counted here
        // too.
        EXPECT_EQ(CountOf(received, "JOIN"), c.sent ? 1 : 0);
    }
}

#ifdef KAVOT16
// The 16-bit build hands the dialog a procedure instance, freed when the main window destroys it.
TEST_F(ChannelList, TheProcedureInstanceLivesAsLongAsTheDialog)
{
    // Other instances may be alive already, so the test compares with this starting count.
    int before = kavot_test::LiveProcInstances();
    ServeList({"#one 1 :x"});
    EXPECT_EQ(kavot_test::LiveProcInstances(), before + 1);
    Line(":irc.test 321 me Channel :Users  Name");  // refilled, not made again
    Sync();
    EXPECT_EQ(kavot_test::LiveProcInstances(), before + 1);
    kavot_test::Click(GetDlgItem(AppState.hwndListDlg, IDCANCEL));
    // Called for its waiting alone: the instance is counted only after the main window has
    // destroyed the dialog.
    ClosedAndReceived();
    EXPECT_EQ(kavot_test::LiveProcInstances(), before);
}
#endif

}  // namespace
