// The incoming line interpreter, fed server lines directly: what is shown for each kind of line,
// the nick list and the channel name, numeric replies, and the replies the client sends by itself
// (to a fake server, whose received bytes are exact).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/frame.h"
#include "fake_server.h"
#include "loopback_program.h"
#include "irc/irc.h"
#include "program.h"

using namespace kavot_test;

namespace {

FakeServer* g_server = nullptr;

// One started program, connected to a fake server that never speaks unless a test says so.
class IncomingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!ProgramStarted()) {
            ASSERT_TRUE(StartProgram());
        }
        if (g_server == nullptr) {
            g_server = new FakeServer();
            ASSERT_TRUE(g_server->Ok());
            strcpy(AppState.szNickname, "Zorvel");
            strcpy(AppState.szIRCServer, "127.0.0.1");
            snprintf(AppState.szIRCPort, sizeof(AppState.szIRCPort), "%d", g_server->Port());
            AppState.szPassword[0] = '\0';
            ASSERT_EQ(0, ConnectToServer());
            ASSERT_TRUE(g_server->WaitForClient(3000));
            ASSERT_TRUE(g_server->WaitFor("USER Zorvel", 3000));
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(AppState.bConnected);
        AppState.nRecvMode = SEND_INTERPRET;
        AppState.nSendMode = SEND_INTERPRET;
        AppState.szPartner[0] = '\0';
        AppState.szChannel[0] = '\0';
        AppState.bShowList = 0;
        while (SendMessageA(AppState.hwndNickList, LB_GETCOUNT, 0, 0) > 0)
            SendMessageA(AppState.hwndNickList, LB_DELETESTRING, 0, 0);
        ClearPane();
        g_server->ClearReceived();
    }

    // Everything the program has sent since SetUp, made certain by a raw marker sent last.
    static std::string SentSoFar() { return kavot_test::SentSoFar(*g_server); }

    static std::vector<std::string> SortedNicks()
    {
        std::vector<std::string> nicks = NickList();
        std::sort(nicks.begin(), nicks.end());
        return nicks;
    }
};

struct ShowCase {
    const char* partner;
    const char* line;
    const char* shown;
};

// Who sent it, to whom, and whether a conversation is on decide the form a message takes.
TEST_F(IncomingTest, MessagesAreShownInTheFormTheirSenderTargetAndPartnerCallFor)
{
    const ShowCase cases[] = {
        {"", ":Bob!u@h PRIVMSG Zorvel :hi\r\n", "<Bob-Private> hi\r\n"},
        {"", ":Bob!u@h PRIVMSG #c :hi\r\n", "<Bob> hi\r\n"},
        {"", ":Bob!u@h PRIVMSG zorvel :hi\r\n", "<Bob> hi\r\n"},  // targets compare exactly
        {"", "NOTICE AUTH :*** Looking up your host\r\n", "*** Looking up your host\r\n"},
        {"", ":Bob!u@h NOTICE Zorvel :note\r\n", "<Bob-Private> note\r\n"},
        {"", ":Bob!u@h privmsg #c :any case\r\n", "<Bob> any case\r\n"},
        {"", ":Bob PRIVMSG #c no colon here\r\n", "<Bob> no colon here\r\n"},
        {"", ":Bob PRIVMSG #c ::kept: colons\r\n", "<Bob> :kept: colons\r\n"},
        {"", ":Bob!u@h PRIVMSG Zorvel :!I\r\n", "<Bob-Private> !I\r\n"},  // no board: plain text
        {"", ":Bob!u@h PRIVMSG #c :lone LF\n", "<Bob> lone LF\n"},
        {"Pal", ":Pal!u@h PRIVMSG Zorvel :hi\r\n", "<Pal> hi\r\n"},
        {"Pal", ":Bob!u@h PRIVMSG Zorvel :hi\r\n", "<Bob-Private> hi\r\n"},
        {"Pal", "NOTICE Zorvel :from the server\r\n", "from the server\r\n"},
        {"Pal", ":Pal!u@h PRIVMSG #c :hi\r\n", "<Pal-Public> hi\r\n"},
        {"Pal", ":Bob!u@h PRIVMSG #c :hi\r\n", ""},
        {"Pal", "NOTICE #c :hi\r\n", ""},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.line);
        strcpy(AppState.szPartner, c.partner);
        ClearPane();
        ProcessServerLine(c.line);
        EXPECT_EQ(c.shown, Pane());
    }
}

// A target too long for its buffer counts as not addressed to the user.
TEST_F(IncomingTest, OverlongTargetIsTakenAsNotTheUser)
{
    std::string line = ":Bob!u@h PRIVMSG " + std::string(300, 'Z') + " :hi\r\n";
    ProcessServerLine(line.c_str());
    EXPECT_EQ("<Bob> hi\r\n", Pane());
    strcpy(AppState.szPartner, "Pal");
    ClearPane();
    ProcessServerLine(line.c_str());
    EXPECT_EQ("", Pane());
}

// The user's own join names the channel (with or without ":"), sets the title, empties the list.
TEST_F(IncomingTest, OwnJoinSetsChannelAndTitleAndEmptiesTheList)
{
    const char* lines[] = {":Zorvel!~z@127.0.0.1 JOIN :#chan\r\n", ":Zorvel!~z@127.0.0.1 JOIN #chan\r\n"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM) "Old");
        ProcessServerLine(line);
        EXPECT_STREQ("#chan", AppState.szChannel);
        EXPECT_EQ("KAVOT: #chan", TextOf(AppState.hwndMain));
        EXPECT_TRUE(NickList().empty());
        EXPECT_EQ("", Pane());
    }
}

// Overlong names from the server are cut so every fixed buffer (and the title) holds them.
TEST_F(IncomingTest, OverlongChannelSenderAndNamesAreCutToFit)
{
    std::string channel = "#" + std::string(299, 'c');
    ProcessServerLine((":Zorvel!u@h JOIN :" + channel + "\r\n").c_str());
    EXPECT_EQ(channel.substr(0, 248), AppState.szChannel);
    EXPECT_EQ("KAVOT: " + channel.substr(0, 248), TextOf(AppState.hwndMain));

    std::string sender(300, 'b');
    ProcessServerLine(":Zorvel!u@h JOIN #x\r\n");
    ProcessServerLine((":" + sender + "!u@h JOIN #x\r\n").c_str());
    std::string name(300, 'n');
    ProcessServerLine((":srv 353 Zorvel = #x :" + name + "\r\n").c_str());
    EXPECT_EQ((std::vector<std::string>{sender.substr(0, 255), name.substr(0, 255)}), SortedNicks());
}

// Others' joins add them; they are announced only while no conversation is on.
TEST_F(IncomingTest, OthersJoinsFillTheListAndShowOnlyWithoutPartner)
{
    ProcessServerLine(":Bob!u@h JOIN :#chan\r\n");
    EXPECT_EQ("<Bob> Joining\r\n", Pane());
    strcpy(AppState.szPartner, "Pal");
    ClearPane();
    ProcessServerLine(":Carl!u@h JOIN #chan\r\n");
    EXPECT_EQ("", Pane());
    EXPECT_EQ((std::vector<std::string>{"Bob", "Carl"}), SortedNicks());
}

// A ":!" prefix has no sender: its join adds an empty entry and shows an empty name.
TEST_F(IncomingTest, PrefixWithoutNicknameGivesEmptySender)
{
    ProcessServerLine(":!odd@host JOIN #chan\r\n");
    EXPECT_EQ("<> Joining\r\n", Pane());
    EXPECT_EQ((std::vector<std::string>{""}), NickList());
}

// Names replies of the current channel add every token in its form; a departure removes exactly
// the leaving user's entry, in whichever form it stands.
TEST_F(IncomingTest, NamesAndDeparturesKeepTheNickList)
{
    strcpy(AppState.szChannel, "#chan");
    ProcessServerLine(":srv 353 Zorvel = #chan :@Op +Voice Plain Zorvel \r\n");
    EXPECT_EQ("", Pane());
    EXPECT_EQ((std::vector<std::string>{"+Voice", "@Op", "Plain", "Zorvel"}), SortedNicks());

    ProcessServerLine(":Op!u@h QUIT :gone\r\n");
    ProcessServerLine(":Voice!u@h QUIT :gone\r\n");
    ProcessServerLine(":Plain!u@h PART #chan\r\n");
    EXPECT_EQ("<Op> Quiting\r\n<Voice> Quiting\r\n<Plain> Parting\r\n", Pane());
    EXPECT_EQ((std::vector<std::string>{"Zorvel"}), SortedNicks());

    // The user's own departure changes the list but is not shown.
    ClearPane();
    ProcessServerLine(":Zorvel!u@h PART #chan\r\n");
    EXPECT_EQ("", Pane());
    EXPECT_TRUE(SortedNicks().empty());

    // A names reply from a server that marks the channel "@" (secret) still adds the names.
    ProcessServerLine(":srv 353 Zorvel * #chan :Alpha\r\n");
    EXPECT_EQ((std::vector<std::string>{"Alpha"}), SortedNicks());

    // Another channel's names are shown, not listed.
    ProcessServerLine(":srv 353 Zorvel = #other :Beta @Gamma\r\n");
    EXPECT_EQ("= #other :Beta @Gamma\r\n", Pane());
    EXPECT_EQ((std::vector<std::string>{"Alpha"}), SortedNicks());
}

// During a conversation only the partner's departure is shown.
TEST_F(IncomingTest, DeparturesDuringConversationShowOnlyThePartner)
{
    strcpy(AppState.szPartner, "Pal");
    ProcessServerLine(":Bob!u@h QUIT :bye\r\n");
    EXPECT_EQ("", Pane());
    ProcessServerLine(":Pal!u@h PART #chan\r\n");
    EXPECT_EQ(0u, Pane().find("<Pal> Parting\r\n"));
}

struct ReplyCase {
    const char* line;
    const char* shown;
};

// Numeric replies to the user show their text; others and unknown commands are shown raw.
TEST_F(IncomingTest, NumericRepliesAndUnknownLines)
{
    const ReplyCase cases[] = {
        {":srv 001 Zorvel :Welcome to the net Zorvel!~z@h\r\n", "Welcome to the net Zorvel!~z@h\r\n"},
        {":srv 332 Zorvel #chan :The topic\r\n", ""},
        {":srv 366 Zorvel #chan :End of NAMES list\r\n", ""},
        {":srv 311 Zorvel Bob bob host * :Bob Real\r\n", "Bob bob host * :Bob Real\r\n"},
        {":srv 376 Zorvel :End of MOTD command\r\n", "End of MOTD command\r\n"},
        {":srv 433 * Zorvel :Nickname already in use\r\n",
         "<KAVOT> The nickname Zorvel is already taken. Type /nick followed by another nickname to pick "
         "another.\r\n"},
        {":srv 432 Zorvel b@d :Erroneous nickname\r\n",
         "<KAVOT> The nickname b@d is not allowed. Type /nick followed by another nickname to pick "
         "another.\r\n"},
        {":srv 436 * Zorvel :Nickname collision\r\n",
         "<KAVOT> The nickname Zorvel is already taken. Type /nick followed by another nickname to pick "
         "another.\r\n"},
        {":srv 437 * Zorvel :Nick/channel is temporarily unavailable\r\n",
         "<KAVOT> The nickname Zorvel is already taken. Type /nick followed by another nickname to pick "
         "another.\r\n"},
        {":srv 433 * :Nickname already in use\r\n",
         "<KAVOT> That nickname is already taken. Type /nick followed by another nickname to pick "
         "another.\r\n"},
        {":srv 437 Zorvel #chan :Nick/channel is temporarily unavailable\r\n",
         "#chan :Nick/channel is temporarily unavailable\r\n"},
        {":srv 372 Zorvel :- \x02" "bold\x02, \x03" "4,12colour\x03 and \x1Ditalics\x0F\r\n",
         "- bold, colour and italics\r\n"},
        {":srv 999 Other :\x1F" "under\r\n", "<?> :srv 999 Other :under\r\n"},
        {":srv FOO bar\r\n", "<?> :srv FOO bar\r\n"},
        {"ERROR :Closing connection\r\n", "<?> ERROR :Closing connection\r\n"},
        {"\n", "<?> \n"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.line);
        ClearPane();
        ProcessServerLine(c.line);
        EXPECT_EQ(c.shown, Pane());
    }
    EXPECT_EQ("", SentSoFar());
}

// A numeric reply is never taken for a command, whatever the nickname begins with; and it is the
// user's only when addressed to the whole nickname.
TEST_F(IncomingTest, NumericRepliesReachNicknamesThatLookLikeCommands)
{
    const char* nicks[] = {"Pinger", "Joiner", "Parter", "Quitter", "privmsgr"};
    for (const char* nick : nicks) {
        SCOPED_TRACE(nick);
        strcpy(AppState.szNickname, nick);
        ClearPane();
        ProcessServerLine((std::string(":srv 001 ") + nick + " :Welcome " + nick + "\r\n").c_str());
        EXPECT_EQ(std::string("Welcome ") + nick + "\r\n", Pane());
        EXPECT_STREQ("", AppState.szChannel);
    }
    EXPECT_EQ("", SentSoFar());

    strcpy(AppState.szNickname, "Zo");
    ClearPane();
    ProcessServerLine(":srv 002 Zorvel :Your host is srv\r\n");
    EXPECT_EQ("<?> :srv 002 Zorvel :Your host is srv\r\n", Pane());

    // The welcome names the nickname the server registered, whatever was asked for.
    ClearPane();
    ProcessServerLine(":srv 001 Zorvel :Welcome Zorvel\r\n");
    EXPECT_EQ("Welcome Zorvel\r\n", Pane());
    EXPECT_STREQ("Zorvel", AppState.szNickname);
}

// Command words that begin with a keyword are that command (JOINED is a join).
TEST_F(IncomingTest, CommandWordsMatchByTheirBeginning)
{
    ProcessServerLine(":Bob!u@h joined #chan\r\n");
    EXPECT_EQ("<Bob> Joining\r\n", Pane());
    EXPECT_EQ((std::vector<std::string>{"Bob"}), NickList());
}

// PING is answered with the user's own nickname in raw mode; the send mode comes back.
TEST_F(IncomingTest, PingIsAnsweredWithOwnNicknameAndModeRestored)
{
    ProcessServerLine("PING :irc.example.net\r\n");
    EXPECT_EQ(SEND_INTERPRET, AppState.nSendMode);
    EXPECT_EQ("", Pane());
    EXPECT_EQ("PONG Zorvel\r\n", SentSoFar());

    // In raw receive mode nothing is interpreted: the line is shown and not answered.
    g_server->ClearReceived();
    AppState.nRecvMode = SEND_RAW;
    ProcessServerLine("PING :irc.example.net\r\n");
    EXPECT_EQ("PING :irc.example.net\r\n", Pane());
    EXPECT_EQ("", SentSoFar());

    // Any other receive mode does nothing at all.
    AppState.nRecvMode = 0;
    ClearPane();
    ProcessServerLine(":Bob!u@h PRIVMSG #c :hi\r\n");
    EXPECT_EQ("", Pane());
}

// The end of the MOTD asks for the channel list when the setting says so, and is still shown.
TEST_F(IncomingTest, EndOfMotdRequestsTheListOnlyWhenAsked)
{
    ProcessServerLine(":srv 376 Zorvel :End of MOTD command\r\n");
    EXPECT_EQ("", SentSoFar());
    g_server->ClearReceived();
    AppState.bShowList = 1;
    ClearPane();
    ProcessServerLine(":srv 376 Zorvel :End of MOTD command\r\n");
    EXPECT_EQ("LIST\r\n", SentSoFar());
    EXPECT_EQ("End of MOTD command\r\n", Pane());
}

}  // namespace
