// Ordinary IRC life, step by step: server lines and typed lines against the nick list (its order,
// forms and selection), the user's nickname, the partner, the title, the pane and what was sent.
// Every scenario starts in #chan with the names "@opal opalina +vera kavuser".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "fake_server.h"
#include "irc/irc.h"
#include "loopback_program.h"
#include "platform/testing.h"
#include "program.h"

using namespace kavot_test;

namespace {

enum Kind {
    SERVER,  // a line from the server, CR LF added
    TYPED,   // a line the user types
    CLICK,   // the user clicks the entry with this text
    BOARD,   // the board is shown or hidden (IDC_TOGGLEGAME)
};

// A null pointer, so it differs from "": kAny skips the comparison, while "" demands that the text
// be empty.
const char* const kAny = nullptr;  // not checked

// The table fills this by position, so the order of the fields matters. Trailing fields may be
// left out and take their defaults, but reaching a later one means writing kAny or 0 for those in
// between.
struct Step {
    Kind kind;
    std::string text;
    const char* shown;    // what the step added to the pane, exactly
    const char* list;     // entries in list order, "*" before the selected one
    // Lines are taken from the server only when this is checked, so kAny here would leave them to
    // turn up in the next step's comparison.
    const char* sent;     // the lines sent, each ending in "\n"; a trailing "*" matches any rest
    const char* nick = kAny;
    const char* partner = kAny;
    const char* title = kAny;
    // 0 means that no question is expected. Any other value must be used up by the step, or Check
    // fails.
    int answer = 0;       // the button that answers the question the step asks
    int state = -1;       // nGameState afterwards; -1: not checked
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

// The expected lists are ordered by each entry's text with its prefix, which puts '+' before '@',
// '@' before letters and '~' after them. A user who changes form therefore also changes place.
const char* const kStart = "+vera @opal kavuser opalina";
const char* const kTaken =
    "<KAVOT> The nickname kavuser is already taken. Type /nick followed by another nickname to pick another.\r\n";

// Steps build on each other: each expected list is the result of all earlier steps in the same
// scenario, so inserting or removing one alters what follows. Scenarios themselves are
// independent, because Begin restores the start before each one.
std::vector<Scenario> Scenarios()
{
    std::vector<Scenario> s;
    // The name is matched whole, without its prefix and without regard to case: "opal" removes
    // "@opal" but not "opalina", and "VERA" removes "+vera". A departure of someone not listed is
    // still shown and leaves the list alone.
    s.push_back({"departures remove exactly the leaving user, in any form",
                 {{SERVER, ":opal!u@h QUIT :bye", "<opal> Quiting\r\n", "+vera kavuser opalina", ""},
                  {SERVER, ":VERA!u@h PART #chan", "<VERA> Parting\r\n", "kavuser opalina", ""},
                  {SERVER, ":nobody!u@h QUIT :x", "<nobody> Quiting\r\n", "kavuser opalina", ""},
                  {SERVER, ":opalina!u@h PART #chan :later", "<opalina> Parting\r\n", "kavuser", ""}}});
    // Begin ends with a 366, so the first 353 replaces the list, while the second, with no 366
    // between, adds to it. "@+dora" carries two prefixes and shows the higher. Replies for #else
    // must not touch the list, yet #CHAN counts as #chan.
    s.push_back({"names replies: a reply after 366 begins afresh, forms are kept one each",
                 {{SERVER, ":srv 353 kavuser = #chan :@opal opalina +vera kavuser", "", kStart, ""},
                  {SERVER, ":srv 353 kavuser = #chan :@+dora", "", "+vera @dora @opal kavuser opalina", ""},
                  {SERVER, ":srv 366 kavuser #chan :End of NAMES list", "", kAny, ""},
                  {SERVER, ":srv 353 kavuser = #chan :~kavuser %zed &amy +opal", "", "%zed &amy +opal ~kavuser", ""},
                  {SERVER, ":srv 366 kavuser #chan :End of NAMES list", "", kAny, ""},
                  {SERVER, ":srv 353 kavuser * #else :bob", "* #else :bob\r\n", "%zed &amy +opal ~kavuser", ""},
                  {SERVER, ":srv 366 kavuser #else :End of NAMES list", "", kAny, ""},
                  {SERVER, ":srv 353 kavuser = #CHAN :opal zed", "", "opal zed", ""}}});
    // During a conversation vera's rename changes the list but is not shown. The second 353
    // rebuilds the whole list, and the selection must be found again by the partner's name, lina,
    // not by position: the entry moves from last to third of four.
    s.push_back({"a selected entry's rename keeps it selected, and the partner follows",
                 {{CLICK, "opalina", "<KAVOT> Private conversation with opalina on.\r\n",
                   "+vera @opal kavuser *opalina", "", kAny, "opalina"},
                  {SERVER, ":opalina!u@h NICK :lina", "<opalina> Now known as lina\r\n",
                   "+vera @opal kavuser *lina", "", kAny, "lina"},
                  {TYPED, "hi", "<kavuser> hi\r\n", kAny, "PRIVMSG lina :hi\n"},
                  {SERVER, ":vera!u@h NICK vera2", "", "+vera2 @opal kavuser *lina", ""},
                  {SERVER, ":lina!u@h PRIVMSG kavuser :still here", "<lina> still here\r\n", kAny, ""},
                  {SERVER, ":srv 366 kavuser #chan :End", "", kAny, ""},
                  {SERVER, ":srv 353 kavuser = #chan :opal lina +vera2 kavuser", "",
                   "+vera2 kavuser *lina opal", "", kAny, "lina"},
                  {SERVER, ":lina!u@h QUIT :bye", "<lina> Quiting\r\n<KAVOT> Private conversation off.\r\n",
                   "+vera2 kavuser opal", "", kAny, ""}}});
    // When opalina becomes vera, the entry "+VERA" is already there. It goes, and the renamed
    // entry keeps its own plain form, so "vera" appears once and without the '+'.
    s.push_back({"others' renames keep their form; a rename over a stale entry leaves one",
                 {{SERVER, ":opal!u@h NICK :Opal2", "<opal> Now known as Opal2\r\n",
                   "+vera @Opal2 kavuser opalina", ""},
                  {SERVER, ":vera!u@h NICK :VERA", "<vera> Now known as VERA\r\n", "+VERA @Opal2 kavuser opalina", ""},
                  {SERVER, ":opalina!u@h NICK :vera", "<opalina> Now known as vera\r\n", "@Opal2 kavuser vera", ""}}});
    // A 433 only prints the notice; the nickname stays kavnew even when the refused name is
    // kavuser. It changes on the server's NICK for the user, or on 001, whose first parameter is
    // taken as the nickname.
    s.push_back({"the user's own new nickname, typed at once or after 433",
                 {{SERVER, ":srv 433 kavuser opal :Nickname is already in use",
                   "<KAVOT> The nickname opal is already taken. Type /nick followed by another nickname to pick "
                   "another.\r\n",
                   kAny, ""},
                  {TYPED, "/nick kavnew", "", kAny, "nick kavnew\n"},
                  {SERVER, ":kavuser!u@h NICK :kavnew", "<KAVOT> You are now known as kavnew\r\n",
                   "+vera @opal kavnew opalina", "", "kavnew"},
                  {SERVER, ":bob!u@h PRIVMSG kavnew :psst", "<bob-Private> psst\r\n", kAny, ""},
                  {SERVER, ":srv 401 kavnew nobody :No such nick", "nobody :No such nick\r\n", kAny, ""},
                  {TYPED, "hello", "<kavnew> hello\r\n", kAny, "PRIVMSG #chan :hello\n"},
                  {SERVER, ":srv 433 * kavuser :Nickname already in use", kTaken, kAny, "", "kavnew"},
                  {SERVER, ":srv 001 kavuser :Welcome kavuser", "Welcome kavuser\r\n", kAny, "", "kavuser"}}});
    // Parameters are handed out letter by letter: +ov-v with "opalina vera vera" ops opalina, then
    // voices and unvoices vera. Lower forms are remembered beneath the shown one: opalina's voice
    // is taken away while she shows as '@', so -o leaves her plain. In +lkb-o the letters l, k and
    // b use up 10, key and the mask, which leaves opal for -o; -l takes nothing.
    s.push_back({"modes: several letters and parameters in one line, highest form shown",
                 {{SERVER, ":opal!u@h MODE #chan +ov-v opalina vera vera", "<opal> Mode +ov-v opalina vera vera\r\n",
                   "@opal @opalina kavuser vera", ""},
                  {SERVER, ":opal!u@h MODE #chan +v opalina", "<opal> Mode +v opalina\r\n",
                   "@opal @opalina kavuser vera", ""},
                  {SERVER, ":opal!u@h MODE #chan -v+v opalina KAVUSER", "<opal> Mode -v+v opalina KAVUSER\r\n",
                   "+kavuser @opal @opalina vera", ""},
                  {SERVER, ":opal!u@h MODE #chan -o opalina", "<opal> Mode -o opalina\r\n",
                   "+kavuser @opal opalina vera", ""},
                  {SERVER, ":opal!u@h MODE #chan +lkb-o 10 key *!*@h opal", "<opal> Mode +lkb-o 10 key *!*@h opal\r\n",
                   "+kavuser opal opalina vera", ""},
                  {SERVER, ":srv MODE #Chan +h-l :vera", "<srv> Mode +h-l vera\r\n", "%vera +kavuser opal opalina", ""},
                  {SERVER, ":opal!u@h MODE #other +o opalina", "<opal> Mode +o opalina\r\n",
                   "%vera +kavuser opal opalina", ""},
                  {SERVER, ":kavuser MODE kavuser :+i", "<kavuser> Mode +i\r\n", kAny, ""}}});
    // With this 005, a and q take no parameter and R takes one, so +aRqo gives the mask to R and
    // opalina to o. h is in neither list and takes none, so -o gets opalina. After 001 the usual
    // meaning is back: q takes opalina, who shows as '~', and o takes vera.
    s.push_back({"modes as the server's 005 names them, until the next welcome",
                 {{SERVER, ":srv 005 kavuser PREFIX=(ov)@+ CHANMODES=beIR,,l,imnpstaqr :are supported",
                   "PREFIX=(ov)@+ CHANMODES=beIR,,l,imnpstaqr :are supported\r\n", kAny, ""},
                  {SERVER, ":opal!u@h MODE #chan +aRqo *!*@h opalina", "<opal> Mode +aRqo *!*@h opalina\r\n",
                   "+vera @opal @opalina kavuser", ""},
                  {SERVER, ":opal!u@h MODE #chan +h-o opalina", "<opal> Mode +h-o opalina\r\n",
                   "+vera @opal kavuser opalina", ""},
                  {SERVER, ":srv 001 kavuser :Welcome", "Welcome\r\n", kAny, ""},
                  {SERVER, ":opal!u@h MODE #chan +qo opalina vera", "<opal> Mode +qo opalina vera\r\n",
                   "@opal @vera kavuser ~opalina", ""}}});
    // The user's own kick empties the list and takes the channel out of the title. The typed /join
    // only sends the line; the title gets the channel back when the server's JOIN arrives, and the
    // list stays empty until a names reply.
    s.push_back({"kicks: another user's entry goes, the user's own ends the channel",
                 {{SERVER, ":opal!u@h KICK #chan vera :behave", "<opal> Kicked vera (behave)\r\n",
                   "@opal kavuser opalina", ""},
                  {SERVER, ":opal!u@h KICK #chan ghost", "<opal> Kicked ghost\r\n", "@opal kavuser opalina", ""},
                  {SERVER, ":opal!u@h KICK #chan kavuser :bye now",
                   "<KAVOT> You were kicked from #chan by opal (bye now)\r\n", "", "", kAny, "", "KAVOT"},
                  {TYPED, "/join #chan", "", "", "JOIN #chan\n"},
                  {SERVER, ":kavuser!u@h JOIN :#chan", "", "", "", kAny, kAny, "KAVOT: #chan"}}});
    // The kick of vera is kept out of the pane during the conversation but still removes her
    // entry. The partner's own kick is shown and clears the partner.
    s.push_back({"the partner's kick ends the conversation",
                 {{CLICK, "opalina", kAny, kAny, "", kAny, "opalina"},
                  {SERVER, ":opal!u@h KICK #chan vera :x", "", "@opal kavuser *opalina", ""},
                  {SERVER, ":opal!u@h KICK #chan opalina :out",
                   "<opal> Kicked opalina (out)\r\n<KAVOT> Private conversation off.\r\n", "@opal kavuser", "", kAny,
                   ""}}});
    // The invitation makes opalina the partner and selects her entry, and the game goes on under
    // her new name. When she quits, the opponent message takes the place of the one that ends a
    // plain conversation, and the board stays up in GS_IDLE until it is toggled.
    s.push_back({"the partner renames during a game and then quits",
                 {{BOARD, "", kAny, kAny, "", kAny, "", kAny, 0, GS_IDLE},
                  {SERVER, ":opalina!u@h PRIVMSG kavuser :!I", "", "+vera @opal kavuser *opalina",
                   "PRIVMSG opalina :!A\n", kAny, "opalina", kAny, IDYES, GS_PLAYING},
                  {SERVER, ":opalina!u@h NICK :lina", "<opalina> Now known as lina\r\n", "+vera @opal kavuser *lina",
                   "", kAny, "lina", kAny, 0, GS_PLAYING},
                  {SERVER, ":opal!u@h NICK :opal2", "", "+vera @opal2 kavuser *lina", ""},
                  {TYPED, "good luck", "<kavuser> good luck\r\n", kAny, "PRIVMSG lina :good luck\n"},
                  {SERVER, ":lina!u@h PRIVMSG kavuser :\x01" "ACTION smiles\x01", "* lina smiles\r\n", kAny, ""},
                  {SERVER, ":lina!u@h QUIT :bye", "<lina> Quiting\r\n<KAVOT> Your opponent has left.\r\n",
                   "+vera @opal2 kavuser", "", kAny, "", kAny, 0, GS_IDLE},
                  {BOARD, "", kAny, kAny, "", kAny, kAny, kAny, 0, GS_CHAT}}});
    s.push_back({"kicked during a game: the game ends and the board goes",
                 {{BOARD, "", kAny, kAny, ""},
                  {SERVER, ":vera!u@h PRIVMSG kavuser :!I", "", kAny, "PRIVMSG vera :!A\n", kAny, "vera", kAny, IDYES,
                   GS_PLAYING},
                  {SERVER, ":opal!u@h KICK #chan kavuser",
                   "<KAVOT> You were kicked from #chan by opal\r\n<KAVOT> Your opponent has left.\r\n", "", "", kAny,
                   "", "KAVOT", 0, GS_CHAT}}});
    // Literals are split after \x01 where the next letter is a hex digit, as in ACTION and FINGER,
    // because the escape would otherwise swallow it. BOB counts as bob, so his PING goes
    // unanswered; this relies on the steps running within 2 s. A request in a NOTICE is neither
    // shown nor answered, and \x01 after other text is ordinary text.
    s.push_back({"CTCP: actions shown, requests named and answered once per sender every 2 s",
                 {{SERVER, ":bob!u@h PRIVMSG #chan :\x01" "ACTION waves\x01", "* bob waves\r\n", kAny, ""},
                  {SERVER, ":bob!u@h PRIVMSG #chan :\x01" "ACTION \x02" "bold\x02 no end", "* bob bold no end\r\n",
                   kAny, ""},
                  {SERVER, ":bob!u@h PRIVMSG kavuser :\x01VERSION\x01", "<KAVOT> bob asked for CTCP VERSION\r\n", kAny,
                   "NOTICE bob :\x01VERSION " KAVOT_VERSION "\x01\n"},
                  {SERVER, ":bob!u@h PRIVMSG kavuser :\x01VERSION\x01", "<KAVOT> bob asked for CTCP VERSION\r\n", kAny,
                   ""},
                  {SERVER, ":BOB!u@h PRIVMSG kavuser :\x01PING 1\x01", "<KAVOT> BOB asked for CTCP PING\r\n", kAny, ""},
                  {SERVER, ":carl!u@h PRIVMSG #chan :\x01PING 12345 6\x01", "<KAVOT> carl asked for CTCP PING\r\n",
                   kAny, "NOTICE carl :\x01PING 12345 6\x01\n"},
                  {SERVER, ":dan!u@h PRIVMSG kavuser :\x01TIME\x01", "<KAVOT> dan asked for CTCP TIME\r\n", kAny,
                   "NOTICE dan :\x01TIME *"},
                  {SERVER, ":eve!u@h PRIVMSG kavuser :\x01" "FINGER\x01", "<KAVOT> eve asked for CTCP FINGER\r\n",
                   kAny, ""},
                  {SERVER, ":eve!u@h NOTICE kavuser :\x01VERSION irssi v1.4\x01", "", kAny, ""},
                  {SERVER, ":eve!u@h PRIVMSG kavuser :!\x01VERSION\x01", "<eve-Private> !\x01VERSION\x01\r\n", kAny,
                   ""},
                  {SERVER, ":srv NOTICE kavuser :\x01PING 1\x01", "", kAny, ""}}});
    // bob's action is hidden, and so is his VERSION request, which is answered all the same. The
    // action that arrives with the board up must leave the state at GS_IDLE.
    s.push_back({"CTCP in a conversation follows the message rules and never reaches the game",
                 {{CLICK, "opalina", kAny, kAny, "", kAny, "opalina"},
                  {SERVER, ":bob!u@h PRIVMSG #chan :\x01" "ACTION waves\x01", "", kAny, ""},
                  {SERVER, ":opalina!u@h PRIVMSG #chan :\x01" "ACTION waves\x01", "* opalina waves\r\n", kAny, ""},
                  {BOARD, "", kAny, kAny, "", kAny, "opalina", kAny, 0, GS_IDLE},
                  {SERVER, ":opalina!u@h PRIVMSG kavuser :\x01" "ACTION invites\x01", "* opalina invites\r\n", kAny,
                   "", kAny, kAny, kAny, 0, GS_IDLE},
                  {SERVER, ":bob!u@h PRIVMSG #chan :\x01VERSION\x01", "", kAny, "NOTICE bob :\x01VERSION *"},
                  {BOARD, "", kAny, kAny, "", kAny, kAny, kAny, 0, GS_CHAT}}});
    // /me goes to the partner if there is one, otherwise to the channel, while /msg leaves the
    // partner as it was. Command names match whole and in any case: "/mess x" is not /me and goes
    // to the server without its slash.
    s.push_back({"typed /me and /msg",
                 {{TYPED, "/me waves", "* kavuser waves\r\n", kAny, "PRIVMSG #chan :\x01" "ACTION waves\x01\n"},
                  {TYPED, "/msg bob hi there", "<kavuser -> bob> hi there\r\n", kAny, "PRIVMSG bob :hi there\n",
                   kAny, ""},
                  {TYPED, "/MSG bob", "<KAVOT> You must specify a nickname and a message.\r\n", kAny, ""},
                  {TYPED, "/me", "", kAny, ""},
                  {CLICK, "+vera", kAny, kAny, "", kAny, "vera"},
                  {TYPED, "/Me nods", "* kavuser nods\r\n", kAny, "PRIVMSG vera :\x01" "ACTION nods\x01\n"},
                  {TYPED, "/msg opal psst", "<kavuser -> opal> psst\r\n", kAny, "PRIVMSG opal :psst\n", kAny, "vera"},
                  {TYPED, "/mess x", "", kAny, "mess x\n"}}});
    // A colour code takes at most two digits, and a comma only when a digit follows: "4,x" leaves
    // ",x" and "123" leaves "3". \x04 takes six hex digits. The typed UTF-8 bytes must pass
    // through unchanged.
    s.push_back({"formatting codes leave every shown text",
                 {{SERVER,
                   ":bob!u@h PRIVMSG #chan :\x02" "b\x02 \x03" "04,12red\x03 \x04" "ff0000hex\x0F \x1Fu\x1F \x1Di "
                   "\x1Es \x11m \x16r \x03" "4,x \x03" "123 end\x03",
                   "<bob> b red hex u i s m r ,x 3 end\r\n", kAny, ""},
                  {SERVER, ":bob!u@h TOPIC #chan :\x03" "3green\x03 topic", "<bob> Topic: green topic\r\n", kAny, ""},
                  {SERVER, ":bob!u@h NOTICE kavuser :\x1D" "slanted", "<bob-Private> slanted\r\n", kAny, ""},
                  {SERVER, ":opal!u@h KICK #chan vera :\x02rude", "<opal> Kicked vera (rude)\r\n", kAny, ""},
                  {SERVER, ":srv WHATEVER \x02x", "<?> :srv WHATEVER x\r\n", kAny, ""},
                  {TYPED, "\xC3\xA9t\xC3\xA9", "<kavuser> \xC3\xA9t\xC3\xA9\r\n", kAny, "PRIVMSG #chan :\xC3\xA9t\xC3\xA9\n"}}});
    return s;
}

// The tests share one running program and one connection, so nothing is reset between them
// automatically. Each test, and each scenario, has to call Begin itself.
class IrcLife : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The program may already be running in this process, and nothing in this fixture stops
        // it, so it is started only if needed.
        if (!ProgramStarted()) {
            ASSERT_TRUE(StartProgram());
        }
        server = new FakeServer();
        ASSERT_TRUE(server->Ok());
        ASSERT_TRUE(ConnectProgramTo(*server, "kavuser"));
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // In #chan with the names list, no partner, the board hidden.
    static void Begin()
    {
        SetFocus(AppState.hwndInput);
        // Messages caused by the focus change are handled here, before the fields below are
        // written, so that they cannot alter them afterwards.
        ProcessEvents(5);
        // The command is a toggle: sent while the board is hidden, it would show it.
        if (AppState.nGameState != GS_CHAT)
            SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
        AppState.nRecvMode = SEND_INTERPRET;
        AppState.nSendMode = SEND_INTERPRET;
        // This must be empty before the names reply below, which selects the partner's entry
        // again. A partner left by an earlier scenario, such as vera, would otherwise put a "*"
        // into the starting list.
        AppState.szPartner[0] = '\0';
        AppState.szChannel[0] = '\0';
        // Set before the JOIN below, so that the line is recognised as the user's own.
        strcpy(AppState.szNickname, "kavuser");
        // Forgets who was answered lately. Several scenarios have bob ask for CTCP, and without
        // this an answer in one could silence him in the next.
        memset(AppState.CtcpAnswers, 0, sizeof(AppState.CtcpAnswers));
        // The welcome also drops mode letters learnt from a 005 in an earlier scenario.
        ProcessServerLine(":srv 001 kavuser :Welcome\r\n");
        ProcessServerLine(":kavuser!u@h JOIN #chan\r\n");
        ProcessServerLine(":srv 353 kavuser = #chan :@opal opalina +vera kavuser\r\n");
        // Closes the names reply, so that the first 353 of a scenario begins a new list instead of
        // adding to this one.
        ProcessServerLine(":srv 366 kavuser #chan :End of NAMES list\r\n");
        // The result is dropped on purpose: the call empties what has been collected, so the first
        // step sees only its own lines.
        SentLinesSoFar(*server);
        ClearPane();
        ClearDialogsSeen();
    }

    // Joins the entries with single spaces and marks the selected one, for example "+vera @opal
    // kavuser *opalina". With no selection there is no "*".
    static std::string ListText()
    {
        std::vector<std::string> entries = ListEntries(AppState.hwndNickList);
        int selected = ListSelection(AppState.hwndNickList);
        std::string text;
        // The star is made a std::string so that + joins text; two plain literals could not be
        // added.
        for (size_t i = 0; i < entries.size(); i++)
            text += (i > 0 ? " " : "") + std::string((int)i == selected ? "*" : "") + entries[i];
        return text;
    }

    // Compares the whole entry, prefix and case included, so a CLICK must name "+vera" and not
    // "vera". Returns -1 if there is no such entry.
    static int IndexOf(const std::string& entry)
    {
        std::vector<std::string> entries = ListEntries(AppState.hwndNickList);
        for (size_t i = 0; i < entries.size(); i++)
            if (entries[i] == entry)
                return (int)i;
        return -1;
    }

    static void Run(const Step& step)
    {
        // The answer has to be in place before the step runs, because the question comes up while
        // the line is being processed.
        if (step.answer != 0)
            AnswerNextDialog(step.answer);
        switch (step.kind) {
        case SERVER:
            ProcessServerLine((step.text + "\r\n").c_str());
            break;
        case TYPED:
            TypeLine(step.text);
            break;
        case CLICK:
            // A failed ASSERT leaves only Run, not the test; Check and the later steps still run.
            ASSERT_GE(IndexOf(step.text), 0) << step.text;
            SelectEntry(AppState.hwndNickList, IndexOf(step.text));
            break;
        case BOARD:
            SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
            break;
        }
        // Lets messages the step left in the queue be handled before anything is compared.
        ProcessEvents(5);
    }

    // Uses EXPECT throughout, so one wrong step reports every field that differs and the scenario
    // carries on.
    static void Check(const Step& step)
    {
        // This compares pointers: only the null kAny skips the check.
        if (step.shown != kAny) {
            EXPECT_EQ(step.shown, Pane());
        }
        if (step.list != kAny) {
            EXPECT_EQ(step.list, ListText());
        }
        if (step.sent != kAny) {
            std::string sent;
            for (const std::string& line : SentLinesSoFar(*server))
                sent += line + "\n";
            std::string expected = step.sent;
            // For text that varies, such as the time in "NOTICE dan :\x01TIME *", only the part
            // before the star is compared. rfind with position 0 can match only at the start, so
            // it tests for a prefix.
            if (!expected.empty() && expected.back() == '*') {
                EXPECT_EQ(0u, sent.rfind(expected.substr(0, expected.size() - 1), 0)) << sent;
            } else {
                EXPECT_EQ(expected, sent);
            }
        }
        if (step.nick != kAny) {
            // Both sides are plain C strings here, so EXPECT_EQ would compare addresses instead of
            // text.
            EXPECT_STREQ(step.nick, AppState.szNickname);
        }
        if (step.partner != kAny) {
            EXPECT_STREQ(step.partner, AppState.szPartner);
        }
        if (step.title != kAny) {
            EXPECT_EQ(step.title, TextOf(AppState.hwndMain));
        }
        if (step.state >= 0) {
            EXPECT_EQ(step.state, AppState.nGameState);
        }
        // An answer that was never used means the expected question did not come up. Left pending,
        // it could also answer a question of a later step.
        EXPECT_EQ(0, PendingDialogHandlers()) << "the question was asked";
    }

    static FakeServer* server;
};

FakeServer* IrcLife::server = nullptr;

TEST_F(IrcLife, StepsKeepListNicknamePartnerTitleAndPaneInStep)
{
    for (const Scenario& scenario : Scenarios()) {
        SCOPED_TRACE(scenario.name);
        Begin();
        // Stops the whole test if the start is wrong, since every expected list is derived from
        // it.
        ASSERT_EQ(kStart, ListText());
        for (size_t i = 0; i < scenario.steps.size(); i++) {
            const Step& step = scenario.steps[i];
            // Counts from 1, so a failure names the step as one would count it in the table.
            SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.text);
            // Makes the pane hold only what this step adds, which is what the shown text is
            // compared with.
            ClearPane();
            Run(step);
            Check(step);
        }
    }
}

// The automatic answers are paced per sender: after 2 s the same sender is answered again, and
// while every slot holds a sender answered in the last 2 s nobody new is.
TEST_F(IrcLife, CtcpAnswersArePacedPerSender)
{
    Begin();
    ProcessServerLine(":bob!u@h PRIVMSG kavuser :\x01PING a\x01\r\n");
    ProcessServerLine(":bob!u@h PRIVMSG kavuser :\x01PING b\x01\r\n");
    // Only the first request is answered. The second is dropped, not put off: it would otherwise
    // appear beside "PING c" below.
    EXPECT_EQ((std::vector<std::string>{"NOTICE bob :\x01PING a\x01"}), SentLinesSoFar(*server));
    // Taken after both requests, so 2000 ms from here is at least 2 s after bob's answer. The
    // unsigned difference stays right even if the tick count wraps.
    DWORD start = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return GetTickCount() - start >= 2000; }, 5000));
    ProcessServerLine(":bob!u@h PRIVMSG kavuser :\x01PING c\x01\r\n");
    EXPECT_EQ((std::vector<std::string>{"NOTICE bob :\x01PING c\x01"}), SentLinesSoFar(*server));

    // With bob answered just now, seven slots are left: the first seven of the twelve get an
    // answer and the other five get none. The loop must finish within 2 s, or slots would come
    // free again.
    for (int i = 0; i < 12; i++)
        ProcessServerLine((":flood" + std::to_string(i) + "!u@h PRIVMSG #chan :\x01VERSION\x01\r\n").c_str());
    EXPECT_EQ(7u, SentLinesSoFar(*server).size()) << "bob holds one of the eight slots";
}

// While lines are not interpreted, the new commands too are shown as they came and change nothing.
TEST_F(IrcLife, RawReceiveModeShowsEveryLineAsItCame)
{
    Begin();
    // Set after Begin, whose own lines have to be interpreted to build the channel and the list.
    AppState.nRecvMode = SEND_RAW;
    // Each line would change or send something if it were interpreted: the list, the channel, a
    // CTCP answer, the formatting or the nickname.
    const std::string lines = ":opal!u@h NICK :lina\r\n:opal!u@h MODE #chan -o opal\r\n"
                              ":opal!u@h KICK #chan kavuser :x\r\n:bob PRIVMSG kavuser :\x01VERSION\x01\r\n"
                              ":bob PRIVMSG #chan :\x02" "bold\x02\r\n:kavuser!u@h NICK :other\r\n";
    size_t start = 0;
    // Cuts after each '\n' and keeps it, so every call gets one complete line with its CR LF. Text
    // after the last '\n' would not be sent.
    for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
        ProcessServerLine(lines.substr(start, end + 1 - start).c_str());
    AppState.nRecvMode = SEND_INTERPRET;
    // The control bytes \x01 and \x02 must still be there, since formatting is not removed in this
    // mode.
    EXPECT_EQ(lines, Pane());
    EXPECT_EQ(kStart, ListText());
    EXPECT_STREQ("kavuser", AppState.szNickname);
    EXPECT_STREQ("#chan", AppState.szChannel);
    EXPECT_TRUE(SentLinesSoFar(*server).empty());
}

// /me keeps the typed line's 512-byte rule and still closes the ACTION before the line end.
TEST_F(IrcLife, LongActionIsCutBeforeItsClosingByte)
{
    Begin();
    // 23 bytes of head leave 487 for the text; the closing byte takes one more, and the cut then
    // steps back over the whole of the "é" at 485.
    std::string text(INPUT_LINE_MAX - 4, 'x');
    // Replaces two bytes with the two bytes of "é", so the length stays the same and the character
    // takes up bytes 485 and 486.
    text.replace(485, 2, "\xC3\xA9");
    TypeLine("/me " + text);
    std::vector<std::string> sent = SentLinesSoFar(*server);
    // Has to stop the test on failure, as sent[0] is read below.
    ASSERT_EQ(1u, sent.size());
    std::string head = "PRIVMSG #chan :\x01" "ACTION ";
    EXPECT_EQ(0u, sent[0].rfind(head, 0));
    EXPECT_EQ('\x01', sent[0].back());
    // Takes off the head and the closing byte, which leaves the text as it was sent.
    std::string body = sent[0].substr(head.size(), sent[0].size() - head.size() - 1);
    EXPECT_EQ(text.substr(0, 485), body);
    // The pane shows the shortened text, so the user sees what was really sent and not what was
    // typed.
    EXPECT_EQ("* kavuser " + body + "\r\n", Pane());
}

}  // namespace
