// The receive path against a fake server: lines cut at LF however the bytes arrive, the 512-byte
// limit with its one overflow box per lost line, NUL bytes, and the server going away.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "fake_server.h"
#include "irc/irc.h"
#include "program.h"

using namespace kavot_test;

namespace {

// A NOTICE without prefix shows its text alone: a line of exactly the given total length.
std::string NoticeOfLength(size_t total, char fill)
{
    const std::string head = "NOTICE * :";
    return head + std::string(total - head.size() - 2, fill) + "\r\n";
}

int OverflowBoxesSeen()
{
    int count = 0;
    for (const DialogSeen& d : DialogsSeen())
        for (const std::string& t : d.texts)
            if (t.find("pLine_Buffer overflow") != std::string::npos) {
                EXPECT_EQ("Error", d.caption);
                count++;
            }
    return count;
}

class ReceiveTest : public ::testing::Test {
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
        strcpy(AppState.szNickname, "Zorvel");
        strcpy(AppState.szIRCServer, "127.0.0.1");
        snprintf(AppState.szIRCPort, sizeof(AppState.szIRCPort), "%d", server_.Port());
        AppState.szPassword[0] = '\0';
        ASSERT_EQ(0, ConnectToServer());
        ASSERT_TRUE(server_.WaitForClient(3000));
        ClearPane();
        ClearDialogsSeen();
    }

    void TearDown() override
    {
        if (AppState.bConnected)
            DisconnectFromServer();
    }

    // Sends bytes and runs the program until the pane shows marker.
    static bool SendAndSee(FakeServer& server, const std::string& bytes, const std::string& marker)
    {
        return server.Send(bytes) && WaitForPane(marker, 5000);
    }

    FakeServer server_;
};

// A line spread over several blocks is handed on once, whole, when its LF arrives.
TEST_F(ReceiveTest, LineSplitOverBlocksIsHandedOnWhole)
{
    ASSERT_TRUE(server_.Send("NOTICE * :first line\r\nNOTICE * :sec"));
    ASSERT_TRUE(WaitForPane("first line\r\n"));
    ASSERT_TRUE(PumpUntil([] { return strcmp(pLine_Buffer, "NOTICE * :sec") == 0; })) << pLine_Buffer;
    EXPECT_EQ("first line\r\n", Pane());
    ASSERT_TRUE(server_.Send("ond li"));
    ASSERT_TRUE(PumpUntil([] { return strcmp(pLine_Buffer, "NOTICE * :second li") == 0; })) << pLine_Buffer;
    ASSERT_TRUE(SendAndSee(server_, "ne\r\n", "second line\r\n"));
    EXPECT_EQ("first line\r\nsecond line\r\n", Pane());
    EXPECT_STREQ("", pLine_Buffer);
}

// Several lines in one block all come through, in order, a lone LF ending one of them.
TEST_F(ReceiveTest, SeveralLinesInOneBlockAndLoneLineFeed)
{
    ASSERT_TRUE(SendAndSee(server_, "NOTICE * :one\r\nNOTICE * :two\nNOTICE * :three\r\n", "three"));
    EXPECT_EQ("one\r\ntwo\nthree\r\n", Pane());
}

// 512 bytes with CR LF is the longest line and is handed on; a block that ends right after an LF
// leaves nothing behind.
TEST_F(ReceiveTest, LineOfExactly512BytesIsHandedOn)
{
    std::string line = NoticeOfLength(512, 'a');
    ASSERT_TRUE(SendAndSee(server_, line, std::string(500, 'a') + "\r\n"));
    EXPECT_EQ(line.substr(10), Pane());
    EXPECT_STREQ("", pLine_Buffer);
    EXPECT_EQ(0, OverflowBoxesSeen());
}

// One byte more and the line is lost whole, with one box; the next line arrives intact.
TEST_F(ReceiveTest, LineOf513BytesIsDroppedWithOneBox)
{
    AnswerNextDialog(IDYES);
    ASSERT_TRUE(SendAndSee(server_, NoticeOfLength(513, 'b') + "NOTICE * :next\r\n", "next\r\n"));
    EXPECT_EQ("next\r\n", Pane());
    EXPECT_EQ(1, OverflowBoxesSeen());
}

// An overlong line that arrives in pieces is lost whole as well: nothing of it reaches the
// interpreter, and it costs one box however many blocks it spans.
TEST_F(ReceiveTest, MegabyteWithoutLineFeedGivesOneBoxAndNextLineIsIntact)
{
    AnswerNextDialog(IDYES);
    std::string flood = "NOTICE * :" + std::string(1 << 20, 'c');
    ASSERT_TRUE(server_.Send(flood));
    ASSERT_TRUE(SendAndSee(server_, "ccc\r\nNOTICE * :after the flood\r\n", "after the flood\r\n"));
    EXPECT_EQ("after the flood\r\n", Pane());
    EXPECT_EQ(1, OverflowBoxesSeen());
    EXPECT_STREQ("", pLine_Buffer);
}

// A half line followed by more than fits: the whole line goes, including the half already held.
TEST_F(ReceiveTest, OverflowAfterHeldStartDropsTheWholeLine)
{
    ASSERT_TRUE(server_.Send("NOTICE * :held part "));
    ASSERT_TRUE(PumpUntil([] { return strcmp(pLine_Buffer, "NOTICE * :held part ") == 0; }));
    AnswerNextDialog(IDYES);
    ASSERT_TRUE(SendAndSee(server_, std::string(600, 'd') + "\r\nNOTICE * :clean\r\n", "clean\r\n"));
    EXPECT_EQ("clean\r\n", Pane());
    EXPECT_EQ(1, OverflowBoxesSeen());
}

// A NUL byte is dropped; the rest of its line and of the block are handled.
TEST_F(ReceiveTest, NulByteIsDroppedAndTheBlockScannedToItsEnd)
{
    std::string block("NOTICE * :nu\0ll\r\nNOTICE * :after nul\r\n", 39);
    ASSERT_TRUE(SendAndSee(server_, block, "after nul\r\n"));
    EXPECT_EQ("null\r\nafter nul\r\n", Pane());
}

// The server closing the connection is reported and the program disconnects; the half line
// waiting at that moment is kept until the next connect.
TEST_F(ReceiveTest, ServerClosingIsReportedAndDisconnects)
{
    ASSERT_TRUE(server_.Send("NOTICE * :unfinished"));
    ASSERT_TRUE(PumpUntil([] { return strcmp(pLine_Buffer, "NOTICE * :unfinished") == 0; }));
    ASSERT_TRUE(server_.Close());
    ASSERT_TRUE(WaitForPane("Error: nBytesRecv = 0\r\n"));
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 3000));
    EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));
    EXPECT_FALSE(MenuItemChecked(AppState.hwndMain, IDM_CONNECT));
    EXPECT_STREQ("NOTICE * :unfinished", pLine_Buffer);

    // A new connection starts with a clean line: the old half does not join the first line.
    ASSERT_EQ(0, ConnectToServer());
    ASSERT_TRUE(server_.WaitForClient(3000));
    ClearPane();
    ASSERT_TRUE(SendAndSee(server_, "NOTICE * :fresh\r\n", "fresh\r\n"));
    EXPECT_EQ("fresh\r\n", Pane());
}

// An abortive close is a receive error: reported with its number, and the program disconnects.
TEST_F(ReceiveTest, ResetConnectionIsAReceiveError)
{
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(WaitForPane("Error: recv() = 10054 (connection reset by the server)\r\n"));
    ASSERT_TRUE(PumpUntil([] { return !AppState.bConnected; }, 3000));
    EXPECT_EQ("Connect", TextOf(AppState.hwndConnectButton));
}

}  // namespace
