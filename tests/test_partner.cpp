// The partner: every transition of szPartner and nGameState, as a table of cases (state before,
// event, answer to the question, texts shown, letters sent, state after, selection), fed through
// the nick list as the user and through received server lines. Letters sent are read on a
// loopback server the program is connected to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "fake_server.h"
#include "loopback_program.h"
#include "gomoku/game_protocol.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
#include "irc/send_queue.h"
#include "partner/partner.h"
#include "platform/testing.h"
#include "program.h"

namespace {

using namespace kavot_test;

// The nick list as the server's names reply leaves it: an op, a voiced user, the user, others;
// "bobby" begins with the op's nickname, so a search by beginning alone would find the wrong one.
const char* const kEntries[] = {"+carol", "@bob", "alice", "bobby", "dave"};

enum EventKind { SELECT, RECEIVE, LEAVES };

struct Case {
    std::string name;
    short stateBefore;
    const char* partnerBefore;
    const char* selectedBefore;  // entry text, or nullptr for none
    EventKind event;
    const char* who;             // SELECT: the entry; RECEIVE, LEAVES: the sender's nickname
    std::string text;            // RECEIVE: the message after the prefix; LEAVES: PART or QUIT
    int answer;                  // the button that answers the question, 0: no question asked
    const char* question;        // its text
    std::string shown;           // the output pane afterwards, exactly
    std::vector<std::string> sent;  // PRIVMSG lines; a trailing "*" matches any rest
    short stateAfter;
    const char* partnerAfter;
    const char* selectedAfter;
    bool reset;                  // the board got WM_GAMERESET
    // 1: the input line has the focus afterwards; 0: not checked (closing a question moves the
    // focus by itself, so "left where it was" cannot be seen from here).
    int focusOnInput;
};

const char* const kInvite = "Would you like to play a game with ";
const char* const kOff = "<KAVOT> Private conversation off.\r\n";
const char* const kLeft = "<KAVOT> Your opponent has left.\r\n";

std::string LeaveQuestion(const char* nick)
{
    return std::string("Would you like to leave the game with ") + nick + "?";
}

std::vector<Case> Cases()
{
    std::vector<Case> c;
    // Private conversation.
    c.push_back({"chat: select another user", GS_CHAT, "", nullptr, SELECT, "dave", "", 0, "",
                 "<KAVOT> Private conversation with dave on.\r\n", {}, GS_CHAT, "dave", "dave",
                 false, 1});
    c.push_back({"chat: select the partner again", GS_CHAT, "dave", "dave", SELECT, "dave", "", 0,
                 "", kOff, {}, GS_CHAT, "", nullptr, false, 1});
    c.push_back({"chat: select oneself keeps the conversation", GS_CHAT, "dave", "dave", SELECT,
                 "alice", "", 0, "",
                 "<KAVOT> Please select someone other than yourself with which to have a private "
                 "conversation.\r\n",
                 {}, GS_CHAT, "dave", "dave", false, 1});
    c.push_back({"chat: select oneself without a partner", GS_CHAT, "", nullptr, SELECT, "alice",
                 "", 0, "",
                 "<KAVOT> Please select someone other than yourself with which to have a private "
                 "conversation.\r\n",
                 {}, GS_CHAT, "", nullptr, false, 1});
    c.push_back({"chat: a second user replaces the partner", GS_CHAT, "dave", "dave", SELECT,
                 "+carol", "", 0, "", "<KAVOT> Private conversation with carol on.\r\n", {},
                 GS_CHAT, "carol", "+carol", false, 1});
    c.push_back({"chat: an op's mark is not part of the nickname", GS_CHAT, "", nullptr, SELECT,
                 "@bob", "", 0, "", "<KAVOT> Private conversation with bob on.\r\n", {}, GS_CHAT,
                 "bob", "@bob", false, 1});
    c.push_back({"chat: the op partner's entry again ends it", GS_CHAT, "bob", "@bob", SELECT,
                 "@bob", "", 0, "", kOff, {}, GS_CHAT, "", nullptr, false, 1});
    c.push_back({"chat: a voiced partner's entry is found again", GS_CHAT, "carol", "+carol",
                 SELECT, "alice", "", 0, "",
                 "<KAVOT> Please select someone other than yourself with which to have a private "
                 "conversation.\r\n",
                 {}, GS_CHAT, "carol", "+carol", false, 1});
    c.push_back({"chat: the partner parts", GS_CHAT, "dave", "dave", LEAVES, "dave", "PART", 0,
                 "", "<dave> Parting\r\n<KAVOT> Private conversation off.\r\n", {}, GS_CHAT, "",
                 nullptr, false, 0});
    c.push_back({"chat: a peer command is an ordinary message", GS_CHAT, "", nullptr, RECEIVE,
                 "dave", "PRIVMSG alice :!I", 0, "", "<dave-Private> !I\r\n", {}, GS_CHAT, "",
                 nullptr, false, 0});

    // Inviting by selection.
    c.push_back({"idle: select a user invites", GS_IDLE, "", nullptr, SELECT, "dave", "", 0, "",
                 "<KAVOT> Please wait while inviting dave...\r\n", {"PRIVMSG dave :!I"},
                 GS_INVITING, "dave", "dave", false, 1});
    c.push_back({"idle: select an op invites by nickname", GS_IDLE, "", nullptr, SELECT, "@bob",
                 "", 0, "", "<KAVOT> Please wait while inviting bob...\r\n", {"PRIVMSG bob :!I"},
                 GS_INVITING, "bob", "@bob", false, 1});
    c.push_back({"playing: select the partner, Yes leaves", GS_PLAYING, "dave", "dave", SELECT,
                 "dave", "", 6, "dave", "", {"PRIVMSG dave :!L"}, GS_IDLE, "", nullptr, true, 1});
    c.push_back({"playing: select the partner, No stays", GS_PLAYING, "dave", "dave", SELECT,
                 "dave", "", 7, "dave", "", {}, GS_PLAYING, "dave", "dave", false, 1});
    c.push_back({"playing: select the partner, Escape stays", GS_PLAYING, "dave", "dave", SELECT,
                 "dave", "", 2, "dave", "", {}, GS_PLAYING, "dave", "dave", false, 1});
    c.push_back({"inviting: select the voiced partner, Yes leaves", GS_INVITING, "carol",
                 "+carol", SELECT, "+carol", "", 6, "carol", "", {"PRIVMSG carol :!L"}, GS_IDLE,
                 "", nullptr, true, 1});
    c.push_back({"inviting: select oneself", GS_INVITING, "dave", "dave", SELECT, "alice", "", 0,
                 "",
                 "<KAVOT> Please select someone other than yourself with which to play a "
                 "game.\r\n",
                 {}, GS_INVITING, "dave", "dave", false, 1});
    c.push_back({"idle: select oneself", GS_IDLE, "", nullptr, SELECT, "alice", "", 0, "",
                 "<KAVOT> Please select someone other than yourself with which to play a "
                 "game.\r\n",
                 {}, GS_IDLE, "", nullptr, false, 1});
    c.push_back({"playing: select another, No keeps the game", GS_PLAYING, "dave", "dave", SELECT,
                 "+carol", "", 7, "dave", "", {}, GS_PLAYING, "dave", "dave", false, 0});
    c.push_back({"playing: select another, Yes invites", GS_PLAYING, "dave", "dave", SELECT,
                 "+carol", "", 6, "dave", "<KAVOT> Please wait while inviting carol...\r\n",
                 {"PRIVMSG dave :!L", "PRIVMSG carol :!I"}, GS_INVITING, "carol", "+carol", true,
                 1});
    c.push_back({"playing: select another, Escape invites", GS_PLAYING, "dave", "dave", SELECT,
                 "+carol", "", 2, "dave", "<KAVOT> Please wait while inviting carol...\r\n",
                 {"PRIVMSG dave :!L", "PRIVMSG carol :!I"}, GS_INVITING, "carol", "+carol", true,
                 1});
    c.push_back({"inviting: select another, Yes invites the other", GS_INVITING, "dave", "dave",
                 SELECT, "@bob", "", 6, "dave", "<KAVOT> Please wait while inviting bob...\r\n",
                 {"PRIVMSG dave :!L", "PRIVMSG bob :!I"}, GS_INVITING, "bob", "@bob", true, 1});
    c.push_back({"inviting an op: select another, No reselects the op", GS_INVITING, "bob",
                 "@bob", SELECT, "dave", "", 7, "bob", "", {}, GS_INVITING, "bob", "@bob", false,
                 0});

    // Received in GS_IDLE.
    c.push_back({"idle: invitation, Yes", GS_IDLE, "", nullptr, RECEIVE, "bob",
                 "PRIVMSG alice :!I", 6, "bob", "", {"PRIVMSG bob :!A"}, GS_PLAYING, "bob", "@bob",
                 false, 0});
    c.push_back({"idle: invitation by notice, Yes", GS_IDLE, "", nullptr, RECEIVE, "dave",
                 "NOTICE alice :!I", 6, "dave", "", {"PRIVMSG dave :!A"}, GS_PLAYING, "dave",
                 "dave", false, 0});
    c.push_back({"idle: invitation, No", GS_IDLE, "", nullptr, RECEIVE, "dave",
                 "PRIVMSG alice :!I", 7, "dave", "", {"PRIVMSG dave :!D"}, GS_IDLE, "", nullptr,
                 false, 0});
    c.push_back({"idle: invitation, Escape declines", GS_IDLE, "", nullptr, RECEIVE, "dave",
                 "PRIVMSG alice :!I", 2, "dave", "", {"PRIVMSG dave :!D"}, GS_IDLE, "", nullptr,
                 false, 0});
    c.push_back({"idle: other letters are ignored", GS_IDLE, "", nullptr, RECEIVE, "dave",
                 "PRIVMSG alice :!A", 0, "", "", {}, GS_IDLE, "", nullptr, false, 0});
    c.push_back({"idle: a busy letter is ignored", GS_IDLE, "", nullptr, RECEIVE, "dave",
                 "PRIVMSG alice :!W", 0, "", "", {}, GS_IDLE, "", nullptr, false, 0});
    c.push_back({"idle: anything from the partner is ignored", GS_IDLE, "dave", "dave", RECEIVE,
                 "dave", "PRIVMSG alice :!I", 0, "", "", {}, GS_IDLE, "dave", "dave", false, 0});

    // Received in GS_INVITING.
    c.push_back({"inviting: accepted", GS_INVITING, "dave", "dave", RECEIVE, "dave",
                 "PRIVMSG alice :!A", 0, "", "<KAVOT> dave has accepted.\r\n",
                 {"PRIVMSG dave :!C *"}, GS_PLAYING, "dave", "dave", false, 0});
    c.push_back({"inviting: declined", GS_INVITING, "dave", "dave", RECEIVE, "dave",
                 "PRIVMSG alice :!D", 0, "", "<KAVOT> dave has declined to play.\r\n", {}, GS_IDLE,
                 "", nullptr, false, 0});
    c.push_back({"inviting: the invited user invites someone else", GS_INVITING, "dave", "dave",
                 RECEIVE, "dave", "PRIVMSG alice :!W", 0, "",
                 "<KAVOT> The person you invited has just invited someone else.\r\n", {}, GS_IDLE,
                 "", nullptr, false, 0});
    c.push_back({"inviting: the invited user plays someone else", GS_INVITING, "dave", "dave",
                 RECEIVE, "dave", "PRIVMSG alice :!P", 0, "",
                 "<KAVOT> The person you invited is currently playing someone else.\r\n", {},
                 GS_IDLE, "", nullptr, false, 0});
    c.push_back({"inviting: crossing invitations", GS_INVITING, "dave", "dave", RECEIVE, "dave",
                 "PRIVMSG alice :!I", 0, "", "", {"PRIVMSG dave :!A"}, GS_INVITING, "dave", "dave",
                 false, 0});
    c.push_back({"inviting: other letters from the partner", GS_INVITING, "dave", "dave", RECEIVE,
                 "dave", "PRIVMSG alice :!M 1 1", 0, "", "", {}, GS_INVITING, "dave", "dave",
                 false, 0});
    c.push_back({"inviting: a third user's invitation is busy", GS_INVITING, "dave", "dave",
                 RECEIVE, "carol", "PRIVMSG alice :!I", 0, "", "", {"PRIVMSG carol :!W"},
                 GS_INVITING, "dave", "dave", false, 0});
    c.push_back({"inviting: a third user's acceptance is busy", GS_INVITING, "dave", "dave",
                 RECEIVE, "carol", "PRIVMSG alice :!A", 0, "", "", {"PRIVMSG carol :!W"},
                 GS_INVITING, "dave", "dave", false, 0});
    c.push_back({"inviting: the partner parts", GS_INVITING, "dave", "dave", LEAVES, "dave",
                 "PART", 0, "", "<dave> Parting\r\n<KAVOT> Your opponent has left.\r\n", {},
                 GS_IDLE, "", nullptr, true, 0});

    // Received in GS_PLAYING.
    for (const char* letter : {"L", "W", "P"})
        c.push_back({std::string("playing: the partner's ") + letter + " ends the game", GS_PLAYING,
                     "dave", "dave", RECEIVE, "dave", std::string("PRIVMSG alice :!") + letter, 0,
                     "", kLeft, {}, GS_IDLE, "", nullptr, true, 0});
    c.push_back({"playing: game letters go to the board", GS_PLAYING, "dave", "dave", RECEIVE,
                 "dave", "PRIVMSG alice :!Z", 0, "",
                 "GoMokuWndProc() Error: Game command 'Z' not recognized.\r\n", {}, GS_PLAYING,
                 "dave", "dave", false, 0});
    c.push_back({"playing: a third user is told the user is busy", GS_PLAYING, "dave", "dave",
                 RECEIVE, "carol", "PRIVMSG alice :!I", 0, "", "", {"PRIVMSG carol :!P"},
                 GS_PLAYING, "dave", "dave", false, 0});
    c.push_back({"playing: the partner quits", GS_PLAYING, "dave", "dave", LEAVES, "dave", "QUIT",
                 0, "", "<dave> Quiting\r\n<KAVOT> Your opponent has left.\r\n", {}, GS_IDLE, "",
                 nullptr, true, 0});
    c.push_back({"playing: someone else parts", GS_PLAYING, "dave", "dave", LEAVES, "carol",
                 "PART", 0, "", "", {}, GS_PLAYING, "dave", "dave", false, 0});

    // Busy letters and leaves from a third user are never answered with a busy letter.
    for (short state : {GS_INVITING, GS_PLAYING})
        for (const char* text : {"PRIVMSG alice :!W", "PRIVMSG alice :!P", "PRIVMSG alice :!L"})
            c.push_back({"busy: no answer to a third user's busy letter or leave", state, "dave",
                         "dave", RECEIVE, "carol", text, 0, "", "", {}, state, "dave", "dave",
                         false, 0});
    // A command without a sender cannot be answered: a reply would go to the channel.
    c.push_back({"busy: no answer without a sender", GS_PLAYING, "dave", "dave", RECEIVE, "",
                 "PRIVMSG alice :!I", 0, "", "", {}, GS_PLAYING, "dave", "dave", false, 0});
    return c;
}

// The program connected as alice to a loopback server, with the board window present.
class Partner : public ::testing::Test {
protected:
    static FakeServer* server;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(StartProgram());
        server = new FakeServer();
        ASSERT_TRUE(server->Ok());
        ASSERT_TRUE(ConnectProgramTo(*server, "alice"));
        snprintf(AppState.szChannel, TEXT_FIELD_SIZE, "#Go-Moku");
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    static void FillNickList()
    {
        SendMessageA(AppState.hwndNickList, LB_RESETCONTENT, 0, 0);
        for (const char* e : kEntries)
            SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM)e);
    }

    static int IndexOf(const char* entry)
    {
        std::vector<std::string> entries = ListEntries(AppState.hwndNickList);
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i] == entry)
                return (int)i;
        return -1;
    }

    static std::string Selected()
    {
        int i = ListSelection(AppState.hwndNickList);
        return i < 0 ? std::string() : ListEntry(AppState.hwndNickList, i);
    }

    // The lines sent since the last call (a marker sent after them arrives after all of them).
    static std::vector<std::string> Sent() { return SentLinesSoFar(*server); }

    // Puts the program into a case's starting state.
    static void Arrange(short state, const char* partner, const char* selected)
    {
        // The list view selects its first row when it gains the focus with none current; keep the
        // focus away from it so that only the case's own selection counts.
        SetFocus(AppState.hwndInput);
        ProcessEvents(5);
        FillNickList();
        AppState.nGameState = state;
        snprintf(AppState.szPartner, TEXT_FIELD_SIZE, "%s", partner);
        SendMessageA(AppState.hwndNickList, LB_SETCURSEL, selected ? IndexOf(selected) : -1, 0);
        // Flags only a reset clears.
        GoMokuGame.bCoinSent = GoMokuGame.bTossDone = 1;
        GoMokuGame.nResult = RESULT_CONTINUE;
        ClearBoard();
        Sent();
        ResetSendQueue();  // each case starts with the whole budget
        ClearPane();
        ClearDialogsSeen();
        // Each case begins more than a minute after the last: no earlier refusal is remembered.
        AdvanceTickCount(61000);
    }

    static void Act(const Case& c)
    {
        if (c.answer != 0)
            AnswerNextDialog(c.answer);
        if (c.event == SELECT) {
            SelectEntry(AppState.hwndNickList, IndexOf(c.who));
        } else {
            std::string line = std::string(":") + c.who + "!u@h " + c.text +
                               (c.event == LEAVES ? " #Go-Moku" : "") + "\r\n";
            ProcessServerLine(line.c_str());
        }
        ProcessEvents(10);
    }
};

FakeServer* Partner::server = nullptr;

TEST_F(Partner, TransitionTable)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Arrange(c.stateBefore, c.partnerBefore, c.selectedBefore);
        Act(c);

        EXPECT_EQ(PendingDialogHandlers(), 0) << "the question was asked";
        const std::vector<DialogSeen>& dialogs = DialogsSeen();
        if (c.answer == 0) {
            EXPECT_TRUE(dialogs.empty()) << "no question";
        } else if (!dialogs.empty()) {
            const DialogSeen& d = dialogs.back();
            bool play = c.event == RECEIVE;
            EXPECT_EQ(d.caption, play ? "Hey..." : "But wait...");
            std::string q = play ? std::string(kInvite) + c.question + "?" : LeaveQuestion(c.question);
            bool found = false;
            for (const std::string& t : d.texts)
                found = found || t == q;
            EXPECT_TRUE(found) << "question: " << q;
            EXPECT_EQ(d.result, c.answer);
        } else {
            ADD_FAILURE() << "no question was asked";
        }

        EXPECT_EQ(Pane(), c.shown);
        std::vector<std::string> sent = Sent();
        ASSERT_EQ(sent.size(), c.sent.size()) << (sent.empty() ? "" : sent[0]);
        for (size_t i = 0; i < sent.size(); i++) {
            const std::string& e = c.sent[i];
            if (!e.empty() && e.back() == '*')
                EXPECT_EQ(sent[i].rfind(e.substr(0, e.size() - 1), 0), 0u) << sent[i];
            else
                EXPECT_EQ(sent[i], e);
        }
        EXPECT_EQ(AppState.nGameState, c.stateAfter);
        EXPECT_STREQ(AppState.szPartner, c.partnerAfter);
        EXPECT_EQ(Selected(), c.selectedAfter ? c.selectedAfter : "");
        EXPECT_EQ(GoMokuGame.bTossDone == 0, c.reset) << "WM_GAMERESET sent";
        if (c.focusOnInput == 1) {
            EXPECT_TRUE(HasFocus(AppState.hwndInput));
        }
        // Exactly the leaving user's entry goes, in whichever form it stands.
        bool carolLeft = c.event == LEAVES && std::string(c.who) == "carol";
        EXPECT_EQ(ListCount(AppState.hwndNickList), c.event == LEAVES ? 4 : 5);
        EXPECT_GE(IndexOf("@bob"), 0) << "entries keep their marks";
        EXPECT_EQ(IndexOf("+carol") >= 0, !carolLeft);
    }
}

TEST_F(Partner, MovesFromThePartnerReachTheBoardAtTheirLetter)
{
    Arrange(GS_PLAYING, "dave", "dave");
    GoMokuGame.nMyColour = STONE_BLACK;
    ProcessServerLine(":dave!u@h PRIVMSG alice :!M 3 4\r\n");
    EXPECT_EQ(GoMokuGame.nBoard[(3 - 1) * 9 + (4 - 1)], STONE_WHITE);
    EXPECT_EQ(GoMokuGame.bMyTurn, 1);
    EXPECT_EQ(Pane(), "");

    // The same through the connection and the program's own loop, after the user's move.
    GoMokuGame.bMyTurn = 0;
    ASSERT_TRUE(server->Send(":dave!u@h PRIVMSG alice :!M 5 6\r\n"));
    EXPECT_TRUE(PumpUntil([] { return GoMokuGame.nBoard[(5 - 1) * 9 + (6 - 1)] == STONE_WHITE; }));
}

TEST_F(Partner, InvitationAndAcceptanceThroughTheConnection)
{
    Arrange(GS_IDLE, "", nullptr);
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
    AnswerNextDialog(6);
    ASSERT_TRUE(server->Send(":dave!u@h PRIVMSG alice :!I\r\n"));
    ASSERT_TRUE(PumpUntil([] { return AppState.nGameState == GS_PLAYING; }));
    EXPECT_STREQ(AppState.szPartner, "dave");
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG dave :!A"});

    // The coin from the inviter starts the toss on this side: it answers with its own and loses.
    SeedCoins(1);
    ASSERT_TRUE(server->Send(":dave!u@h PRIVMSG alice :!C 32767\r\n"));
    ASSERT_TRUE(PumpUntil([] { return GoMokuGame.bTossDone == 1; }));
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG dave :!C 41"});
    EXPECT_EQ(GoMokuGame.nMyColour, STONE_WHITE);
    EXPECT_TRUE(PaneContains("<KAVOT> Your opponent has won the coin toss"));
}

// After the user declines a sender's invitation, that sender's further invitations within a minute
// are declined without a question; other senders are still asked, and after the minute so is the
// first one again. An accepted invitation is not remembered.
TEST_F(Partner, DeclinedSenderIsNotAskedAgainForAMinute)
{
    struct Step {
        const char* name;
        DWORD waitMs;      // time passed since the previous step
        const char* from;
        int answer;        // 0: no question expected
        const char* sent;  // what goes back to the sender
        short stateAfter;
    };
    const Step steps[] = {
        {"first invitation, declined with Escape", 0, "dave", IDCANCEL, "PRIVMSG dave :!D", GS_IDLE},
        {"again at once: declined unasked", 0, "dave", 0, "PRIVMSG dave :!D", GS_IDLE},
        {"another sender is still asked", 1000, "carol", IDNO, "PRIVMSG carol :!D", GS_IDLE},
        {"59 s after the refusal: unasked", 58000, "dave", 0, "PRIVMSG dave :!D", GS_IDLE},
        {"and carol too, within her minute", 0, "carol", 0, "PRIVMSG carol :!D", GS_IDLE},
        {"a minute after the refusal: asked", 1000, "dave", IDYES, "PRIVMSG dave :!A", GS_PLAYING},
    };
    Arrange(GS_IDLE, "", nullptr);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        AdvanceTickCount(step.waitMs);
        ClearDialogsSeen();
        if (step.answer != 0)
            AnswerNextDialog(step.answer);
        ProcessServerLine((std::string(":") + step.from + "!u@h PRIVMSG alice :!I\r\n").c_str());
        EXPECT_EQ(PendingDialogHandlers(), 0);
        EXPECT_EQ(DialogsSeen().size(), step.answer != 0 ? 1u : 0u);
        EXPECT_EQ(Sent(), std::vector<std::string>{step.sent});
        EXPECT_EQ(AppState.nGameState, step.stateAfter);
    }
    EXPECT_STREQ(AppState.szPartner, "dave");
}

// A flood of invitations from one sender, declined with Escape, asks once. The declines are
// automatic answers: a burst goes at once, the next few wait their turn, and those that would wait
// too long are dropped with one line in the pane.
TEST_F(Partner, InvitationFloodThroughTheConnectionAsksOnce)
{
    Arrange(GS_IDLE, "", nullptr);
    ResetSendQueue();
    ClearPane();
    AnswerNextDialog(IDCANCEL);
    std::string flood;
    for (int i = 0; i < 20; i++)
        flood += ":dave!u@h PRIVMSG alice :!I\r\n";
    flood += ":dave!u@h PRIVMSG alice :flood over\r\n";  // shown once the whole flood was read
    ASSERT_TRUE(server->Send(flood));
    ASSERT_TRUE(PumpUntil([&] { return Pane().find("flood over") != std::string::npos; }));
    EXPECT_EQ(SendQueueLength(), SQ_AUTOMATIC_WAIT_MS / SQ_INTERVAL_MS);
    const std::string dropped = "<KAVOT> Too many automatic answers: some were not sent.\r\n";
    EXPECT_EQ(Pane().find(dropped), 0u);
    EXPECT_EQ(Pane().find(dropped, 1), std::string::npos) << "one line for the whole burst";
    ResetSendQueue();  // what still waits is not needed here: reading what was sent would wait for it
    EXPECT_EQ(Sent(), std::vector<std::string>(SQ_BURST, "PRIVMSG dave :!D"));
    EXPECT_EQ(DialogsSeen().size(), 1u);
    EXPECT_EQ(PendingDialogHandlers(), 0);
    EXPECT_EQ(AppState.nGameState, GS_IDLE);
    EXPECT_STREQ(AppState.szPartner, "");
    ResetSendQueue();
}

// While the play question is open, a second sender's invitation is declined at once and the
// first sender's repeated one is left to the open question: never two questions at a time.
TEST_F(Partner, OneInvitationQuestionAtATime)
{
    Arrange(GS_IDLE, "", nullptr);
    size_t dialogsWhileOpen = 0;
    OnNextDialog([&](HWND dlg) {
        ProcessServerLine(":carol!u@h PRIVMSG alice :!I\r\n");
        ProcessServerLine(":dave!u@h PRIVMSG alice :!I\r\n");
        ProcessEvents(10);
        dialogsWhileOpen = DialogsSeen().size();
        Click(GetDlgItem(dlg, IDYES));
    });
    ProcessServerLine(":dave!u@h PRIVMSG alice :!I\r\n");
    EXPECT_EQ(PendingDialogHandlers(), 0);
    EXPECT_EQ(dialogsWhileOpen, 1u) << "no second question while the first is open";
    EXPECT_EQ(DialogsSeen().size(), 1u);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG carol :!D", "PRIVMSG dave :!A"}));
    EXPECT_EQ(AppState.nGameState, GS_PLAYING);
    EXPECT_STREQ(AppState.szPartner, "dave");
}

TEST_F(Partner, BusyClientsDoNotAnswerEachOtherForEver)
{
    // Two clients each busy with someone else: a stray busy letter gets no busy letter back, so
    // the exchange stops after one message.
    Arrange(GS_INVITING, "dave", "dave");
    for (int i = 0; i < 3; i++) {
        ProcessServerLine(":carol!u@h PRIVMSG alice :!W\r\n");
        ProcessServerLine(":carol!u@h PRIVMSG alice :!P\r\n");
    }
    EXPECT_TRUE(Sent().empty());
    ProcessServerLine(":carol!u@h PRIVMSG alice :!C 5\r\n");
    EXPECT_EQ(Sent(), std::vector<std::string>{"PRIVMSG carol :!W"});
    EXPECT_STREQ(AppState.szPartner, "dave");
}

}  // namespace
