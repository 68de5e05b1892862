// The outgoing line interpreter against a fake server: what each typed line sends (byte for byte),
// shows and changes; the 512-byte limit on every line that leaves; the game channel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/frame.h"
#include "fake_server.h"
#include "loopback_program.h"
#include "irc/irc.h"
#include "irc/send_queue.h"
#include "program.h"

using namespace kavot_test;

namespace {

FakeServer* g_server = nullptr;

class OutgoingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!ProgramStarted()) {
            ASSERT_TRUE(StartProgram());
        }
    }

    void SetUp() override { Connect("127.0.0.1"); }

    // Connects the program to a fresh fake server under the given server name.
    static void Connect(const char* szServer)
    {
        if (AppState.bConnected)
            DisconnectFromServer();
        delete g_server;
        g_server = new FakeServer();
        ASSERT_TRUE(g_server->Ok());
        strcpy(AppState.szNickname, "Zorvel");
        strcpy(AppState.szIRCServer, szServer);
        snprintf(AppState.szIRCPort, sizeof(AppState.szIRCPort), "%d", g_server->Port());
        ASSERT_EQ(0, ConnectToServer());
        ASSERT_TRUE(g_server->WaitForClient(3000));
        ASSERT_TRUE(g_server->WaitFor("USER ", 3000));
        Reset();
    }

    // Clean slate between cases: no channel, no partner, board hidden, nothing shown or received.
    static void Reset()
    {
        if (AppState.nGameState != GS_CHAT)
            SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
        AppState.szChannel[0] = '\0';
        AppState.szPartner[0] = '\0';
        SetWindowTextA(AppState.hwndMain, "KAVOT");
        ClearPane();
        g_server->ClearReceived();
        ResetSendQueue();  // each case starts with the whole budget
    }

    // What the program has sent since the last reset, made certain by a raw marker sent last.
    static std::string Sent() { return SentSoFar(*g_server); }
};

struct LineCase {
    const char* channel;  // current channel before
    const char* partner;  // partner before
    const char* typed;    // without its line end; CR LF is added as the input line does
    const char* sent;
    const char* shown;
    const char* channelAfter;
    const char* partnerAfter;
};

// Typed lines: the local commands, every other command passed on, and chat with its echo.
TEST_F(OutgoingTest, TypedLinesSendShowAndChangeWhatTheyShould)
{
    const LineCase cases[] = {
        {"", "", "/join #a", "JOIN #a\r\n", "", "", ""},
        {"#b", "Pal", "/join #a", "PART #b\r\nJOIN #a\r\n", "", "", ""},
        {"", "", "/JOIN", "JOIN\r\n", "", "", ""},
        {"", "", "/JOIN ", "", "<KAVOT> You must specify a channel name.\r\n", "", ""},
        {"#abc", "", "/JOIN #AB", "", "<KAVOT> You are already in that channel.\r\n", "#abc", ""},
        {"#abc", "", "/JOIN #abcd", "PART #abc\r\nJOIN #abcd\r\n", "", "", ""},
        {"", "", "/join #a key", "JOIN #a key\r\n", "", "", ""},
        {"", "", "  /  join  #a", "JOIN #a\r\n", "", "", ""},
        {"#abc", "Pal", "/part #other", "PART #abc\r\n", "", "", ""},
        {"", "", "/part", "", "<KAVOT> You are not currently in a channel.\r\n", "", ""},
        {"#abc", "", "/PARTY", "PARTY\r\n", "", "#abc", ""},
        {"#abc", "", "/ PART", "PART\r\n", "", "#abc", ""},
        {"#abc", "Pal", "/QUIT :bye", "QUIT :bye\r\n", "", "", ""},
        {"", "Pal", "/QUIT :bye", "QUIT :bye\r\n", "", "", "Pal"},
        {"#abc", "", "/QUITTING", "QUITTING\r\n", "", "#abc", ""},
        {"", "", "/NICK newname", "NICK newname\r\n", "", "", ""},
        {"", "", "/ who x", "who x\r\n", "", "", ""},
        {"#c", "Pal", "  hi", "PRIVMSG Pal :  hi\r\n", "<Zorvel>   hi\r\n", "#c", "Pal"},
        {"#c", "", "hello all", "PRIVMSG #c :hello all\r\n", "<Zorvel> hello all\r\n", "#c", ""},
        {"#c", "", "", "PRIVMSG #c :\r\n", "<Zorvel> \r\n", "#c", ""},
        {"", "", "text", "", "<KAVOT> You are not currently in a channel.\r\n", "", ""},
        {"#c", "", "!A", "PRIVMSG #c :!A\r\n", "<Zorvel> !A\r\n", "#c", ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Reset();
        strcpy(AppState.szChannel, c.channel);
        strcpy(AppState.szPartner, c.partner);
        SendToServer((std::string(c.typed) + "\r\n").c_str());
        EXPECT_EQ(c.sent, Sent());
        EXPECT_EQ(c.shown, Pane());
        EXPECT_STREQ(c.channelAfter, AppState.szChannel);
        EXPECT_STREQ(c.partnerAfter, AppState.szPartner);
        if (c.channel[0] != '\0' && c.channelAfter[0] == '\0') {
            EXPECT_EQ("KAVOT", TextOf(AppState.hwndMain));
        }
    }
}

// Leaving a channel empties the nick list.
TEST_F(OutgoingTest, LeavingEmptiesTheNickList)
{
    strcpy(AppState.szChannel, "#abc");
    SetWindowTextA(AppState.hwndMain, "KAVOT: #abc");
    SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM) "Bob");
    SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM) "@Op");
    SendToServer("/part\r\n");
    EXPECT_TRUE(NickList().empty());
    EXPECT_EQ("KAVOT", TextOf(AppState.hwndMain));
}

// A line typed in the input line and Enter takes the same way to the server.
TEST_F(OutgoingTest, TypedInTheInputLine)
{
    strcpy(AppState.szChannel, "#c");
    TypeLine("from the keyboard");
    EXPECT_EQ("PRIVMSG #c :from the keyboard\r\n", Sent());
    EXPECT_EQ("<Zorvel> from the keyboard\r\n", Pane());
}

// A command other than chat leaves cut at 512 bytes: the content is cut, the line end kept, a UTF-8
// character never split.
TEST_F(OutgoingTest, CommandsAreCutTo512BytesKeepingTheirLineEnd)
{
    struct Case {
        std::string typed;
        std::string head;
    } cases[] = {
        {"/JOIN #" + std::string(600, 'j'), "JOIN #"},
        {"/PRIVMSG Bob :" + std::string(600, 'p'), "PRIVMSG Bob :"},
        {"/PRIVMSG Bob :y" + [] { std::string u; for (int i = 0; i < 300; i++) u += "\xC3\xA9"; return u; }(),
         "PRIVMSG Bob :y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        Reset();
        SendToServer((c.typed + "\r\n").c_str());
        std::string sent = Sent();
        ASSERT_LE(sent.size(), 512u);
        EXPECT_GE(sent.size(), 511u);
        EXPECT_EQ(0u, sent.find(c.head));
        EXPECT_EQ("\r\n", sent.substr(sent.size() - 2));
        EXPECT_EQ(sent.find('\n'), sent.size() - 1);
        unsigned char last = (unsigned char)sent[sent.size() - 3];
        EXPECT_FALSE(last >= 0xC0);
    }
}

// Chat too long for one message is split, never cut: at the last blank that fits, a word longer than
// a message between UTF-8 characters; each part leaves room for the relay's ":nick!user@host " (100
// bytes while the server has not told it, else its own length), and the echo shows each part.
TEST_F(OutgoingTest, LongChatIsSplitWithEveryPartEchoed)
{
    std::string words;
    for (int i = 0; words.size() < 1500; i++) words += "word" + std::to_string(i) + " ";
    words.pop_back();
    std::string utf8;
    for (int i = 0; i < 700; i++) utf8 += "\xC3\xA9";
    struct Case {
        const char* mask;  // the user's own mask as learned, "" unknown
        std::string text;
        bool atBlanks;
    } cases[] = {
        {"", words, true},
        {"Zorvel!~z@a.rather.long.host.name.example.org", words, true},
        {"", utf8, false},
        {"", std::string(1200, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.text.substr(0, 10));
        Reset();
        if (c.mask[0]) SetOwnMask(c.mask, (int)strlen(c.mask));
        int prefix = c.mask[0] ? (int)strlen(c.mask) + 2 : 100;
        strcpy(AppState.szChannel, "#c");
        SendToServer((c.text + "\r\n").c_str());
        std::vector<std::string> lines = SentLinesSoFar(*g_server);
        ASSERT_GE(lines.size(), 3u);
        std::string joined, echo;
        for (size_t i = 0; i < lines.size(); i++) {
            const std::string& l = lines[i];
            ASSERT_EQ(0u, l.find("PRIVMSG #c :"));
            EXPECT_LE(prefix + l.size() + 2, 512u) << l;
            if (i + 1 < lines.size()) {
                EXPECT_GE(prefix + l.size() + 2, 512u - 20) << "a part fills its message";
            }
            std::string part = l.substr(strlen("PRIVMSG #c :"));
            EXPECT_NE(0x80, (unsigned char)part[0] & 0xC0) << "never half a character";
            joined += (joined.empty() || !c.atBlanks ? "" : " ") + part;
            echo += "<Zorvel> " + part + "\r\n";
        }
        EXPECT_EQ(c.text, joined);
        EXPECT_EQ(echo, Pane());
    }
}

// A text with a line break inside sends one line only: the rest never becomes a command.
TEST_F(OutgoingTest, EmbeddedLineBreakCannotSmuggleASecondLine)
{
    strcpy(AppState.szChannel, "#c");
    SendToServer("hi\r\nQUIT :gotcha\r\n");
    EXPECT_EQ("PRIVMSG #c :hi\r\n", Sent());
}

// The game channel on the default server shows the board and joins with the key; elsewhere it
// is an ordinary channel; with the board shown already nothing is joined.
TEST_F(OutgoingTest, GameChannelOnTheDefaultServer)
{
    Connect("127.0.0.1");
    SendToServer("/join #go\r\n");
    EXPECT_EQ("JOIN #go\r\n", Sent());
    EXPECT_EQ(GS_CHAT, AppState.nGameState);

    Connect(szDefaultServer);
    SendToServer("/join #go\r\n");
    EXPECT_EQ(std::string("JOIN #Go-Moku ") + szGameChannelKey + "\r\n", Sent());
    EXPECT_EQ("<KAVOT> To invite someone to play, click on their name above.\r\n", Pane());
    EXPECT_EQ(GS_IDLE, AppState.nGameState);
    EXPECT_TRUE(IsWindowVisible(AppState.hwndGame));

    // Board shown, no channel current: nothing goes out.
    ClearPane();
    g_server->ClearReceived();
    SendToServer("/JOIN #Go-Moku\r\n");
    EXPECT_EQ("", Sent());
    EXPECT_EQ("", Pane());

    // While the board is shown the peer commands are not echoed.
    strcpy(AppState.szPartner, "Pal");
    g_server->ClearReceived();
    SendToServer("!A\r\n");
    EXPECT_EQ("PRIVMSG Pal :!A\r\n", Sent());
    EXPECT_EQ("", Pane());

    // Leaving the game channel hides the board.
    strcpy(AppState.szChannel, "#Go-Moku");
    g_server->ClearReceived();
    SendToServer("/part\r\n");
    EXPECT_EQ("PART #Go-Moku\r\n", Sent());
    EXPECT_EQ(GS_CHAT, AppState.nGameState);
    EXPECT_FALSE(IsWindowVisible(AppState.hwndGame));
    EXPECT_STREQ("", AppState.szPartner);
}

// The disconnect quits after forgetting the channel locally; without a channel it only quits.
TEST_F(OutgoingTest, DisconnectQuitsAfterLeavingLocally)
{
    strcpy(AppState.szChannel, "#abc");
    strcpy(AppState.szPartner, "Pal");
    ASSERT_EQ(0, DisconnectFromServer());
    EXPECT_TRUE(g_server->WaitFor("QUIT\r\n", 3000));
    EXPECT_EQ("QUIT\r\n", g_server->Received());
    EXPECT_STREQ("", AppState.szChannel);
    EXPECT_STREQ("", AppState.szPartner);
    EXPECT_EQ("KAVOT", TextOf(AppState.hwndMain));
    EXPECT_FALSE(AppState.bConnected);
    // Interpreting stays on after the disconnect; with no socket the send fails and says so.
    EXPECT_EQ(SEND_INTERPRET, AppState.nSendMode);
    ClearPane();
    SendToServer("/NICK x\r\n");
    EXPECT_EQ(0u, Pane().find("Error: send() = "));
}

}  // namespace
