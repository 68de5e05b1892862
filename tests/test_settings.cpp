// The settings file (reading by plain search, the exact bytes written, the password kept in the real
// secret store behind a marker) and the Setup dialog, driven as the user would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "program.h"
#include "resource_ids.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// The pane texts are spelled out here, CR LF included, because the tests below mostly compare the
// whole pane with them. This one is searched for instead, as the pane also holds other start-up
// text.
const char* const kNoStoreRead =
    "<KAVOT> No secret store is available: the saved server password could not be read.\r\n";
const char* const kCannotRead =
    "<KAVOT> The saved server password could not be read from the secret store.\r\n";
const char* const kNoStoreWrite =
    "<KAVOT> No secret store is available: the server password is kept for this session only.\r\n";
const char* const kWriteError = "Error writing KAVOT.INI\r\n";
const char* const kKeptInClear =
    "<KAVOT> The server password is stored in the clear in KAVOT.ini, since no secret store took it. "
    "To move it into one, start your desktop's keyring and close Setup with OK.\r\n";

// Starts the program once for the whole binary (only the tests that need a window ask for it).
void EnsureProgram()
{
    if (!kavot_test::ProgramStarted()) {
        ASSERT_TRUE(kavot_test::StartProgram());
    }
}

// A fresh folder made the working folder for one test; the previous one is restored afterwards.
class ScopedFolder {
public:
    // The old working folder is remembered before the switch, so nested objects unwind in order:
    // the inner one steps back into the outer one's folder, and the outer one into the original.
    ScopedFolder()
    {
        // Loop rounds can place the object at the same address again, so the counter is what keeps
        // folder names apart within one process.
        static int nNext = 0;
        m_old = fs::current_path();
        m_path = fs::temp_directory_path() /
                 ("kavot-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" + std::to_string(nNext++));
        // Leftovers under the same name from an earlier run would be taken for files the test
        // made, so they go first.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        fs::current_path(m_path);
    }
    ~ScopedFolder()
    {
        // The process leaves the folder before it is removed. The error_code form keeps a failed
        // removal from throwing out of the destructor.
        fs::current_path(m_old);
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_old;
    fs::path m_path;
};

// Binary mode and the string's own length put the bytes in the file as given, so a case can choose
// LF, CR LF, a lone CR or bytes above 127.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that can't be opened gives an empty string, the same as an empty file. Tests that must
// tell the two apart ask fs::exists as well.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The value after "Password=" on its line in a file written by WriteSettings.
std::string PasswordValue(const std::string& file)
{
    // The search starts at the line end before the key, so "Password=" inside another value is not
    // taken. The line therefore can't be the first of the file, which holds for written files as
    // they begin with [KAVOT].
    size_t nAt = file.find("\r\nPassword=");
    // This text is neither empty nor a marker, so a missing line fails the tests that expect
    // either.
    if (nAt == std::string::npos)
        return "<no Password line>";
    nAt += std::strlen("\r\nPassword=");
    return file.substr(nAt, file.find("\r\n", nAt) - nAt);
}

bool IsMarker(const std::string& value)
{
    // regex_match must cover the whole value: exactly 16 digits, letters in lower case, nothing
    // before or after. {kavot-secret:XYZ} is thus no marker but an ordinary password.
    return std::regex_match(value, std::regex("\\{kavot-secret:[0-9a-f]{16}\\}"));
}

// Puts a full set of settings into AppState.
void SetSettings(const char* nick, const char* real, const char* pass, const char* server,
                 const char* port, int showList)
{
    // The fields are filled directly, so the dialog's cuts and its blank-to-underscore rule don't
    // apply here. A 17-letter nickname stays whole; snprintf only keeps each text within its
    // field, NUL included.
    std::snprintf(AppState.szNickname, TEXT_FIELD_SIZE, "%s", nick);
    std::snprintf(AppState.szRealname, TEXT_FIELD_SIZE, "%s", real);
    std::snprintf(AppState.szPassword, TEXT_FIELD_SIZE, "%s", pass);
    std::snprintf(AppState.szIRCServer, TEXT_FIELD_SIZE, "%s", server);
    std::snprintf(AppState.szIRCPort, TEXT_FIELD_SIZE, "%s", port);
    AppState.bShowList = showList;
}

// Fills every settings field with something no reader would produce, so a test sees what was set.
void ScribbleSettings()
{
    // The 7 matters too: the reader is expected to give 0 or 1 for the list flag, so a value left
    // over from here can't pass for one it set.
    SetSettings("junk-n", "junk-r", "junk-p", "junk-s", "junk-o", 7);
}

// The file WriteSettings must produce for these values, with this Password value.
std::string ExpectedFile(const char* nick, const char* real, const std::string& passValue,
                         const char* server, const char* port, int showList)
{
    // Values go in unescaped, and line order, CR LF and the final line end are all part of the
    // comparison. passValue is what the file shows: a marker, a clear password or nothing.
    return std::string("[KAVOT]\r\nNickname=") + nick + "\r\nRealname=" + real + "\r\nPassword=" +
           passValue + "\r\nIRCServer=" + server + "\r\nIRCPort=" + port +
           (showList ? "\r\nShowList=TRUE" : "\r\nShowList=FALSE") + "\r\n";
}

bool HaveSessionBus()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An unset or empty address counts as no bus, and so does one starting with the nine
    // characters "disabled:", which is what tests here hand to a child that must run without a
    // store.
    return bus != nullptr && *bus != 0 && std::strncmp(bus, "disabled:", 9) != 0;
}

// This is a macro because GTEST_SKIP returns from the function it stands in; inside a helper it
// would leave the helper and the test would run on.
#define REQUIRE_SECRET_STORE()                                                                      \
    if (!HaveSessionBus())                                                                          \
    GTEST_SKIP() << "needs the private keyring session of tests/run-all.sh (or with-keyring.sh)"

// Runs this test binary again in folder dir with only the given test, and extra environment.
int RunChild(const std::string& test, const fs::path& dir, const std::string& env)
{
    // The link is resolved to the full path of the binary, since the command changes folder before
    // it runs it.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    fs::path log = dir / "child.log";
    // Paths are put in single quotes here, but env is inserted as it is: a caller must quote a
    // value with shell characters itself, and the value can't hold a single quote.
    std::string cmd = "cd '" + dir.string() + "' && env " + env + " '" + exe.string() +
                      "' --gtest_filter=" + test + " > '" + log.string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    // The log lies in the test's folder and vanishes with it, so its text is copied into the
    // failure message now.
    if (rc != 0)
        ADD_FAILURE() << "child " << test << " failed:\n" << ReadFile(log);
    return rc;
}

// The SettingsChild tests are part of the ordinary binary and get picked up in a normal run too.
// They skip themselves unless RunChild or an equal command has set this variable to their mode.
bool IsChild(const char* mode)
{
    const char* v = std::getenv("KAVOT_SETTINGS_CHILD");
    return v != nullptr && std::strcmp(v, mode) == 0;
}

// ---------------------------------------------------------------- reading

struct ReadCase {
    // Becomes part of the test's name, so it may hold letters and digits but no blanks.
    const char* name;
    std::string file;  // what KAVOT.ini holds
    std::string nick;
    std::string real;
    std::string pass;
    // A null pointer and an empty string differ: null expects the default server because the key
    // is absent, "" expects an empty server because the key was found with no value.
    const char* server;  // nullptr: the default server
    std::string port;
    int showList;
};

std::string CutAtServerFile()
{
    // In text-mode characters (CR LF counted once) the 255th character falls on the fifth letter
    // of the server name, so the name is cut there and nothing after it is seen.
    std::string head = "[KAVOT]\nNickname=n\nRealname=";
    std::string tail = "\nPassword=\nIRCServer=";
    // The head has 28 characters and the tail 21, so 255 - 28 - 21 - 5 = 201 letters R. The server
    // name then starts after 250 characters and the cut leaves "abcde". The port 7000 and
    // ShowList=FALSE lie past it, so the case expects 6667 and 1.
    size_t nReal = 255 - head.size() - tail.size() - 5;
    std::string lf = head + std::string(nReal, 'R') + tail + "abcdefghij.example\nIRCPort=7000\nShowList=FALSE\n";
    // Four line ends precede the server name, so in the CR LF file it starts after 254 bytes. A
    // reader that counted bytes instead of text-mode characters would keep just "a", and the case
    // would fail.
    std::string crlf;
    for (char c : lf)
        crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

std::string LongRealname()
{
    std::string head = "[KAVOT]\nNickname=n\nRealname=";
    // Repeats the sum of CutAtServerFile (201 letters R), so head, tail or the 5 must be changed
    // in both places together.
    return std::string(255 - head.size() - std::strlen("\nPassword=\nIRCServer=") - 5, 'R');
}

// Nickname, realname, password, port and list flag all differ from the defaults, so a key the
// reader missed shows up as a wrong value. The CR LF text below has the same contents and must
// give the same settings.
const std::string kFullLF =
    "[KAVOT]\nNickname=alice\nRealname=Alice of Wonder\nPassword=pw\nIRCServer=irc.example\n"
    "IRCPort=6668\nShowList=FALSE\n";
const std::string kFullCRLF =
    "[KAVOT]\r\nNickname=alice\r\nRealname=Alice of Wonder\r\nPassword=pw\r\nIRCServer=irc.example\r\n"
    "IRCPort=6668\r\nShowList=FALSE\r\n";

// Keys are found by searching the text, not by splitting it into lines. In KeyInsideAnEarlierValue
// the first "Password" is inside the realname, so the password read is "secret" and the real
// Password line with "other" is not reached. A key also needs no section heading and may be
// followed by blanks instead of "=".
class ReadSettingsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettingsTest, FillsTheSettingsFromTheFile)
{
    const ReadCase& c = GetParam();
    ScopedFolder folder;
    WriteFile("KAVOT.ini", c.file);
    // Done after the file is written and before the read, so a field that ReadSettings left alone
    // still holds junk and fails its check.
    ScribbleSettings();
    ReadSettings();
    EXPECT_EQ(std::string(AppState.szNickname), c.nick);
    EXPECT_EQ(std::string(AppState.szRealname), c.real);
    EXPECT_EQ(std::string(AppState.szPassword), c.pass);
    // The default server comes from the program's own constant, while the other defaults are
    // spelled out in this file and must follow a change in the program.
    EXPECT_STREQ(AppState.szIRCServer, c.server ? c.server : szDefaultServer);
    EXPECT_EQ(std::string(AppState.szIRCPort), c.port);
    EXPECT_EQ(AppState.bShowList, c.showList);
}

const char* const kDefNick = "Zorvel";
const char* const kDefReal = "Sir Zorvel of Pellmark";

// ShowList turns the list off just for a non-empty beginning of "FALSE" in capitals: F and FALS
// give 0, while an empty value, false and FALSEX give 1. Word values end at a blank, a lone CR or
// a byte above 127; a realname runs on to the line end, trailing blanks included. Blanks before a
// value are skipped but a tab is not, so "IRCServer", a tab and "x" gives an empty server.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSettingsTest,
    ::testing::Values(
        ReadCase{"LineFeeds", kFullLF, "alice", "Alice of Wonder", "pw", "irc.example", "6668", 0},
        ReadCase{"CarriageReturnLineFeeds", kFullCRLF, "alice", "Alice of Wonder", "pw", "irc.example",
                 "6668", 0},
        ReadCase{"KeyInsideAnEarlierValue", "Nickname=bob\r\nRealname=Password secret\r\nPassword=other\r\n",
                 "bob", "Password secret", "secret", nullptr, "6667", 1},
        ReadCase{"CutAt255InTheServerLine", CutAtServerFile(), "n", LongRealname(), "", "abcde",
                 "6667", 1},
        ReadCase{"ShowListF", "ShowList=F\r\n", kDefNick, kDefReal, "", nullptr, "6667", 0},
        ReadCase{"ShowListFALSPrefix", "ShowList = FALS\r\n", kDefNick, kDefReal, "", nullptr, "6667", 0},
        ReadCase{"ShowListEmpty", "ShowList=\r\nIRCPort=1\r\n", kDefNick, kDefReal, "", nullptr, "1", 1},
        ReadCase{"ShowListSmallLetters", "ShowList=false\r\n", kDefNick, kDefReal, "", nullptr, "6667", 1},
        ReadCase{"ShowListFALSEX", "ShowList=FALSEX\r\n", kDefNick, kDefReal, "", nullptr, "6667", 1},
        ReadCase{"ShowListTRUE", "ShowList=TRUE\r\n", kDefNick, kDefReal, "", nullptr, "6667", 1},
        ReadCase{"MissingKeys", "[KAVOT]\r\nIRCServer=only.example\r\n", kDefNick, kDefReal, "",
                 "only.example", "6667", 1},
        ReadCase{"EmptyValuesAreNotDefaults", "Nickname=\r\nRealname=\r\nIRCPort=\r\n", "", "", "",
                 nullptr, "", 1},
        ReadCase{"HighBytesEndANicknameButBelongToARealname",
                 "Nickname=ab\xE9zz\r\nRealname=Jos\xE9 \xFF q\r\n", "ab", "Jos\xE9 \xFF q", "", nullptr,
                 "6667", 1},
        ReadCase{"BlanksAroundTheValues",
                 "Nickname =  carol dee\r\nRealname   Sir  Lancelot  \r\nIRCServer\tx\r\n", "carol",
                 "Sir  Lancelot  ", "", "", "6667", 1},
        ReadCase{"NicknameLongerThanNineKept", "Nickname=averyveryverylongnick\r\n",
                 "averyveryverylongnick", kDefReal, "", nullptr, "6667", 1},
        ReadCase{"LoneCarriageReturnEndsAWordValue", "Nickname=ab\rcd\r\n", "ab", kDefReal, "", nullptr,
                 "6667", 1},
        ReadCase{"MarkerLookalikeIsAPlainPassword", "Password={kavot-secret:XYZ}\r\n", kDefNick, kDefReal,
                 "{kavot-secret:XYZ}", nullptr, "6667", 1}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ReadSettingsFile, NoFileGivesAllDefaults)
{
    ScopedFolder folder;
    // With no file to read, the junk proves that ReadSettings fills in the defaults itself rather
    // than leaving the fields as they were.
    ScribbleSettings();
    ReadSettings();
    EXPECT_STREQ(AppState.szNickname, "Zorvel");
    EXPECT_STREQ(AppState.szRealname, "Sir Zorvel of Pellmark");
    EXPECT_STREQ(AppState.szPassword, "");
    EXPECT_STREQ(AppState.szIRCServer, szDefaultServer);
    EXPECT_STREQ(AppState.szIRCPort, "6667");
    EXPECT_EQ(AppState.bShowList, 1);
}

// ---------------------------------------------------------------- writing

TEST(WriteSettingsFile, DefaultSettingsGiveTheSevenExactLines)
{
    ScopedFolder folder;
    ReadSettings();  // no file: the defaults
    WriteSettings();
    EXPECT_EQ(ReadFile("KAVOT.ini"),
              std::string("[KAVOT]\r\nNickname=Zorvel\r\nRealname=Sir Zorvel of Pellmark\r\nPassword=\r\n"
                          "IRCServer=") +
                  szDefaultServer + "\r\nIRCPort=6667\r\nShowList=TRUE\r\n");
    // The text is first written to KAVOT.ini.new, which then takes the old file's place, so after
    // a good write that name must be gone.
    EXPECT_FALSE(fs::exists("KAVOT.ini.new"));
}

struct RoundTripCase {
    const char* nick;
    const char* real;
    const char* server;
    const char* port;
    int showList;
};

TEST(WriteSettingsFile, WhatIsWrittenReadsBackTheSame)
{
    const RoundTripCase cases[] = {
        {"alice", "Alice of Wonder", "irc.example.net", "6697", 0},
        {"b", "  two  blanks inside \xE9\xFF ", "10.0.0.1", "1", 1},
        {"", "", "", "", 0},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.real);
        ScopedFolder folder;
        // Old contents show that the file is replaced as a whole, neither appended to nor merged.
        WriteFile("KAVOT.ini", "old contents that must go\r\n");
        // The password stays empty so that this test gives the same result with or without a
        // secret store.
        SetSettings(c.nick, c.real, "", c.server, c.port, c.showList);
        WriteSettings();
        EXPECT_EQ(ReadFile("KAVOT.ini"), ExpectedFile(c.nick, c.real, "", c.server, c.port, c.showList));
        ScribbleSettings();
        ReadSettings();
        // A realname's leading blanks are skipped by the reader; the rest comes back.
        std::string real = c.real;
        // For "  two" the first other character is at 2, so two blanks go. For an empty realname
        // the search gives npos, which min brings down to the size, 0.
        real.erase(0, std::min(real.size(), real.find_first_not_of(' ')));
        EXPECT_STREQ(AppState.szNickname, c.nick);
        EXPECT_EQ(std::string(AppState.szRealname), real);
        EXPECT_STREQ(AppState.szPassword, "");
        EXPECT_STREQ(AppState.szIRCServer, c.server);
        EXPECT_STREQ(AppState.szIRCPort, c.port);
        EXPECT_EQ(AppState.bShowList, c.showList);
    }
}

// The new file can't be made (a folder stands in its place): the old file is untouched.
TEST(WriteSettingsFile, NewFileThatCannotBeMadeLeavesTheOldOne)
{
    EnsureProgram();
    ScopedFolder folder;
    WriteFile("KAVOT.ini", "Nickname=old\r\n");
    // A folder under the new file's name makes creating that file fail before a byte is written,
    // and this works for root too, which a file mode would not stop.
    fs::create_directory("KAVOT.ini.new");
    SetSettings("newnick", "New Name", "", "s", "1", 1);
    // What earlier tests or the start-up wrote is dropped, so the exact comparison below sees the
    // output of this one write.
    kavot_test::ClearPane();
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), kWriteError);
    EXPECT_EQ(ReadFile("KAVOT.ini"), "Nickname=old\r\n");
    EXPECT_TRUE(fs::is_directory("KAVOT.ini.new"));  // not ours: left alone
    EXPECT_STREQ(AppState.szNickname, "newnick");     // what the user entered stays in effect
}

// The new file is complete but can't replace the old (a non-empty folder named KAVOT.ini):
// the error is shown and the new file is not left behind.
TEST(WriteSettingsFile, FailedReplaceRemovesTheNewFile)
{
    EnsureProgram();
    ScopedFolder folder;
    // A plain file can't be renamed over a folder. The file inside lets the test see afterwards
    // that the folder and its contents were left alone.
    fs::create_directory("KAVOT.ini");
    WriteFile("KAVOT.ini/keep", "x");
    SetSettings("n", "r", "", "s", "1", 0);
    kavot_test::ClearPane();
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), kWriteError);
    EXPECT_FALSE(fs::exists("KAVOT.ini.new"));
    EXPECT_EQ(ReadFile("KAVOT.ini/keep"), "x");
}

// ---------------------------------------------------------------- the password in the secret store

TEST(SettingsPassword, StoredBehindAMarkerAndReadBackInANewProcess)
{
    REQUIRE_SECRET_STORE();
    EnsureProgram();
    ScopedFolder folder;
    // The "&" would split the child's command line if the value were not in single quotes below.
    const char* pw = "Tr0ub4dor&3-stored";
    SetSettings("alice", "Alice", pw, "irc.example", "6667", 1);
    kavot_test::ClearPane();
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), "");
    std::string file = ReadFile("KAVOT.ini");
    std::string value = PasswordValue(file);
    EXPECT_TRUE(IsMarker(value)) << value;
    // A part of the password is searched for in the whole file, so it would also be found outside
    // the Password line.
    EXPECT_EQ(file.find("Tr0ub4dor"), std::string::npos);
    // The marker can't be known beforehand, so it is taken from the file itself, and the remaining
    // lines are still compared byte for byte.
    EXPECT_EQ(file, ExpectedFile("alice", "Alice", value, "irc.example", "6667", 1));
    EXPECT_STREQ(AppState.szPassword, pw);  // still in effect

    // A new process has nothing of this one's memory, so a correct password there can only come
    // through the marker and the store.
    RunChild("SettingsChild.ReadsThePassword", folder.Path(),
             std::string("KAVOT_SETTINGS_CHILD=read KAVOT_EXPECT_PASSWORD='") + pw + "'");
}

TEST(SettingsChild, ReadsThePassword)
{
    if (!IsChild("read"))
        GTEST_SKIP() << "runs only as the child of another test";
    // The expected values differ from the junk, so both the nickname from the file and the
    // password from the store must really have been read.
    ScribbleSettings();
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, std::getenv("KAVOT_EXPECT_PASSWORD"));
    EXPECT_STREQ(AppState.szNickname, "alice");
}

TEST(SettingsPassword, TwoFoldersKeepTwoPasswordsAndAChangedPasswordGetsAFreshSecret)
{
    REQUIRE_SECRET_STORE();
    EnsureProgram();
    ScopedFolder a;
    // Kept as a full path because the working folder changes several times below, and the settings
    // functions work on KAVOT.ini in whichever folder is current.
    fs::path pathA = a.Path();
    SetSettings("a", "A", "alpha-pw", "s", "1", 1);
    WriteSettings();
    std::string markerA = PasswordValue(ReadFile(pathA / "KAVOT.ini"));

    // Making b also makes its folder the current one. It is destroyed before a, which leads back
    // through a's folder to the original.
    ScopedFolder b;
    SetSettings("b", "B", "bravo-pw", "s", "1", 1);
    WriteSettings();
    std::string markerB = PasswordValue(ReadFile("KAVOT.ini"));
    ASSERT_TRUE(IsMarker(markerA));
    ASSERT_TRUE(IsMarker(markerB));
    EXPECT_NE(markerA, markerB);

    // Back in the first folder after the second has stored its own password: reading "alpha-pw"
    // shows that the second write did not replace the first secret.
    fs::current_path(pathA);
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "alpha-pw");
    // Only the password changes; the other settings are those just read from this folder's file.
    std::snprintf(AppState.szPassword, TEXT_FIELD_SIZE, "%s", "alpha-2");
    WriteSettings();
    std::string markerA2 = PasswordValue(ReadFile("KAVOT.ini"));
    EXPECT_TRUE(IsMarker(markerA2));
    EXPECT_NE(markerA2, markerA) << "a changed password goes under a fresh secret";
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "alpha-2");
    // The old secret is gone once the new file is in place.
    WriteFile("KAVOT.ini", "Password=" + markerA + "\r\n");
    // The old marker is still well formed but its secret no longer exists, so the password comes
    // back empty instead of as the marker's text.
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "");
    // The failed read left a notice waiting. It is shown here so that the exact pane check further
    // down sees one notice and not two.
    ShowSettingsNotices();
    WriteFile("KAVOT.ini", "Password=" + markerA2 + "\r\n");
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "alpha-2");
    // From here markerA names the secret that is still stored, so the last part tests the removal
    // of a live one.
    markerA = markerA2;

    fs::current_path(b.Path());
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "bravo-pw");

    // An emptied password writes an empty value and drops the secret: the old marker reads nothing.
    fs::current_path(pathA);
    AppState.szPassword[0] = 0;
    // The last file read was the one in b, yet the secret that has to go is the one named by the
    // file in the current folder.
    WriteSettings();
    EXPECT_EQ(PasswordValue(ReadFile("KAVOT.ini")), "");
    WriteFile("KAVOT.ini", "Password=" + markerA + "\r\n");
    // Cleared before the read, so that the empty pane shows the notice is held back until
    // ShowSettingsNotices is called.
    kavot_test::ClearPane();
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "");
    EXPECT_EQ(kavot_test::Pane(), "");  // kept until the pane is there for it
    ShowSettingsNotices();
    EXPECT_EQ(kavot_test::Pane(), kCannotRead);
    ShowSettingsNotices();  // shown once
    EXPECT_EQ(kavot_test::Pane(), kCannotRead);
    fs::current_path(b.Path());
}

// With a store available, the plain password of an older file moves into it at the next write.
TEST(SettingsPassword, APlainPasswordFromAnOlderFileIsProtectedOnRewrite)
{
    REQUIRE_SECRET_STORE();
    EnsureProgram();
    ScopedFolder folder;
    WriteFile("KAVOT.ini", "[KAVOT]\r\nNickname=old\r\nPassword=plain-old-pw\r\n");
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "plain-old-pw");
    WriteSettings();
    std::string file = ReadFile("KAVOT.ini");
    EXPECT_TRUE(IsMarker(PasswordValue(file)));
    EXPECT_EQ(file.find("plain-old-pw"), std::string::npos);
    // Junk replaces the password in memory, so the final check proves that it came back from the
    // store.
    ScribbleSettings();
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "plain-old-pw");
}

// Without a secret service (in a child process whose session bus is disabled): the user is told,
// the password stays in effect, and it is never written in clear.
TEST(SettingsPassword, WithoutASecretStoreThePasswordIsNeverWrittenInClear)
{
    // Although the subject is a missing store, this process needs one: it makes the real marker
    // that the child then can't resolve.
    REQUIRE_SECRET_STORE();
    EnsureProgram();
    ScopedFolder folder;
    SetSettings("carol", "Carol", "kept-in-store", "s", "1", 1);
    WriteSettings();
    std::string marker = PasswordValue(ReadFile("KAVOT.ini"));
    ASSERT_TRUE(IsMarker(marker));
    // The child gets the marker as well, in quotes because of its braces, to check that its own
    // rewrite keeps exactly that one.
    RunChild("SettingsChild.NoSecretStore", folder.Path(),
             "KAVOT_SETTINGS_CHILD=nostore DBUS_SESSION_BUS_ADDRESS=disabled: KAVOT_MARKER='" + marker + "'");
}

TEST(SettingsChild, NoSecretStore)
{
    if (!IsChild("nostore"))
        GTEST_SKIP() << "runs only as the child of another test";
    const std::string marker = std::getenv("KAVOT_MARKER");
    kavot_test::StartOptions options;
    // The start-up reads KAVOT.ini from its working folder, so the program is pointed at the
    // parent's folder. The folder is set again after the start because the checks below use
    // relative names.
    options.workDir = fs::current_path().string();
    ASSERT_TRUE(kavot_test::StartProgram(options));
    fs::current_path(options.workDir);
    // Read at start-up before the window existed; told once it does.
    EXPECT_NE(kavot_test::Pane().find(kNoStoreRead), std::string::npos) << kavot_test::Pane();
    EXPECT_STREQ(AppState.szPassword, "");
    EXPECT_STREQ(AppState.szNickname, "carol");

    // Rewritten without re-entering the password: the marker is kept, not lost.
    kavot_test::ClearPane();
    // The password in memory is empty because it couldn't be read, not because the user emptied
    // it. The write has to tell these apart: writing an empty value here would lose the only
    // reference to the stored password.
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), "");
    EXPECT_EQ(PasswordValue(ReadFile("KAVOT.ini")), marker);

    // A new password can't be stored: told at once, kept for the session, written as nothing.
    std::snprintf(AppState.szPassword, TEXT_FIELD_SIZE, "%s", "typed-pw");
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), kNoStoreWrite);
    std::string file = ReadFile("KAVOT.ini");
    // The old marker is given up too: it names the former password, and keeping it would bring
    // that one back at the next start.
    EXPECT_EQ(file, ExpectedFile("carol", "Carol", "", "s", "1", 1));
    EXPECT_STREQ(AppState.szPassword, "typed-pw");

    // A plain password of an older file is read as it is and, with no store to move it into,
    // kept in the file as it was; the user is told once in the session.
    WriteFile("KAVOT.ini", "Password=plain-pw\r\n");
    kavot_test::ClearPane();
    ReadSettings();
    ShowSettingsNotices();
    // Reading a clear password gives no notice; the user is told at the write, when moving it into
    // a store fails.
    EXPECT_EQ(kavot_test::Pane(), "");
    EXPECT_STREQ(AppState.szPassword, "plain-pw");
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), kKeptInClear);
    EXPECT_EQ(PasswordValue(ReadFile("KAVOT.ini")), "plain-pw");
    EXPECT_STREQ(AppState.szPassword, "plain-pw");
    snprintf(AppState.szNickname, TEXT_FIELD_SIZE, "%s", "carol2");
    WriteSettings();
    // The pane is not cleared between the two writes, so a second notice would show as doubled
    // text.
    EXPECT_EQ(kavot_test::Pane(), kKeptInClear) << "told once";
    EXPECT_EQ(PasswordValue(ReadFile("KAVOT.ini")), "plain-pw");
    // Shows that the second write really took place and that its silence isn't due to the file
    // being left alone.
    EXPECT_NE(ReadFile("KAVOT.ini").find("Nickname=carol2\r\n"), std::string::npos);
    // A password the user changes is not written in clear.
    snprintf(AppState.szPassword, TEXT_FIELD_SIZE, "%s", "new-pw");
    kavot_test::ClearPane();
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), kNoStoreWrite);
    EXPECT_EQ(PasswordValue(ReadFile("KAVOT.ini")), "");
}

// A write that fails leaves the old file and the secret its marker names as they were: the
// new password went under a fresh secret, which the failure drops again.
TEST(SettingsPassword, FailedWriteKeepsTheOldFileAndItsPassword)
{
    REQUIRE_SECRET_STORE();
    EnsureProgram();
    // The two faults strike at different moments: the first before the new file exists, the second
    // when part of it has been written. Each is tried with a changed and with a removed password,
    // as these treat the old secret differently.
    enum Fault { NEW_FILE_IS_A_FOLDER, FILE_SIZE_LIMIT };
    struct Case {
        const char* name;
        Fault fault;
        const char* newPassword;
    } cases[] = {
        {"changed, the new file can't be made", NEW_FILE_IS_A_FOLDER, "two"},
        {"removed, the new file can't be made", NEW_FILE_IS_A_FOLDER, ""},
        {"changed, the folder fills up", FILE_SIZE_LIMIT, "two"},
        {"removed, the folder fills up", FILE_SIZE_LIMIT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFolder folder;
        SetSettings("old", "R", "one", "s", "1", 1);
        // The starting point is a good write: a file whose marker names the stored password "one".
        WriteSettings();
        std::string before = ReadFile("KAVOT.ini");
        ASSERT_TRUE(IsMarker(PasswordValue(before)));

        SetSettings("newnick", "R", c.newPassword, "s", "1", 1);
        kavot_test::ClearPane();
        if (c.fault == NEW_FILE_IS_A_FOLDER) {
            fs::create_directory("KAVOT.ini.new");
            WriteSettings();
        } else {
            // Writes past 60 bytes fail as on a full disk (EFBIG instead of ENOSPC).
            struct rlimit old;
            ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
            struct rlimit small = old;
            // Even the shortest file here, the one with no password, takes 89 bytes, so 60 falls
            // inside it: within the IRCServer line, or within the marker when there is a password.
            // Only the soft limit is lowered, as an ordinary process could not raise the hard one
            // again.
            small.rlim_cur = 60;
            // By default this signal ends the process. Ignored, it lets the write return an error,
            // and it must be ignored before the limit is lowered.
            sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
            WriteSettings();
            // The limit holds for every file the process writes, a test log included, so it is
            // lifted before the checks can print anything.
            setrlimit(RLIMIT_FSIZE, &old);
            signal(SIGXFSZ, oldHandler);
            // Checked in this branch alone: in the other one the test itself has put a folder
            // under that name.
            EXPECT_FALSE(fs::exists("KAVOT.ini.new")) << "the unfinished file is not left behind";
        }
        EXPECT_EQ(kavot_test::Pane(), kWriteError);
        EXPECT_EQ(ReadFile("KAVOT.ini"), before);
        EXPECT_STREQ(AppState.szPassword, c.newPassword) << "what the user entered stays in effect";
        // Memory now holds the new values, so junk goes in first, and what is then read shows what
        // the old file and its secret still give.
        ScribbleSettings();
        ReadSettings();
        EXPECT_STREQ(AppState.szNickname, "old");
        EXPECT_STREQ(AppState.szPassword, "one") << "the old file's marker names the old password";
    }
}

// ---------------------------------------------------------------- the file's place, mode and owner

mode_t ModeOf(const fs::path& path)
{
    struct stat st;
    // The mask drops the file type and keeps the permission and set-id bits. A failed stat gives a
    // value that no masked mode can equal, so a missing file fails the comparison.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (mode_t)-1;
}

TEST(WriteSettingsFile, TheNewFileKeepsTheOldFilesMode)
{
    // Under the usual umask 022 a file created in the plain way gets 0644, which is none of these,
    // so each mode must have been carried over. 0664 also has a bit that this umask would take
    // away.
    for (mode_t mode : {0600, 0640, 0604, 0664}) {
        SCOPED_TRACE(mode);
        ScopedFolder folder;
        WriteFile("KAVOT.ini", "Nickname=old\r\n");
        // chmod is not subject to the umask, so the old file has exactly the mode of this round.
        ASSERT_EQ(0, chmod("KAVOT.ini", mode));
        SetSettings("n", "r", "", "s", "1", 1);
        WriteSettings();
        EXPECT_EQ(ReadFile("KAVOT.ini"), ExpectedFile("n", "r", "", "s", "1", 1));
        EXPECT_EQ(ModeOf("KAVOT.ini"), mode);
    }
}

// Only a privileged process may give a file away; an ordinary one keeps its own.
TEST(WriteSettingsFile, TheNewFileKeepsTheOldFilesOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    ScopedFolder folder;
    WriteFile("KAVOT.ini", "Nickname=old\r\n");
    ASSERT_EQ(0, chown("KAVOT.ini", 65534, 65534));
    ASSERT_EQ(0, chmod("KAVOT.ini", 0640));
    SetSettings("n", "r", "", "s", "1", 1);
    WriteSettings();
    // A new file made by root belongs to root, so owner and group have to be handed over
    // explicitly. The mode is checked with them because all three must hold together.
    struct stat st;
    ASSERT_EQ(0, stat("KAVOT.ini", &st));
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile("KAVOT.ini"), ExpectedFile("n", "r", "", "s", "1", 1));
}

// A symbolic link named KAVOT.ini is written through: the file it leads to gets the new settings
// (its new file made beside it), and the link stays a link.
TEST(WriteSettingsFile, ALinkIsWrittenThroughToItsTarget)
{
    struct Case {
        const char* name;
        bool absolute;
        // When false, the link leads to nothing yet, and the write has to create the file at the
        // far end instead of failing or replacing the link.
        bool targetExists;
        bool twoHops;
    } cases[] = {
        {"relative link", false, true, false},
        {"absolute link", true, true, false},
        {"link to a file not made yet", false, false, false},
        {"link to a link", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFolder folder;
        fs::create_directory("kept");
        if (c.targetExists) {
            WriteFile("kept/real.ini", "Nickname=old\r\n");
            // A mode other than the usual one for new files shows that it was taken from the
            // target, as with a plain file.
            ASSERT_EQ(0, chmod("kept/real.ini", 0600));
        }
        fs::path target = c.absolute ? folder.Path() / "kept/real.ini" : fs::path("kept/real.ini");
        if (c.twoHops) {
            // A relative link counts from the folder it lies in, so real.ini here means
            // kept/real.ini. Resolving it from the working folder would give a file beside
            // KAVOT.ini, and the check of kept/real.ini would fail.
            fs::create_symlink("real.ini", "kept/hop.ini");
            fs::create_symlink("kept/hop.ini", "KAVOT.ini");
        } else {
            fs::create_symlink(target, "KAVOT.ini");
        }
        SetSettings("linked", "r", "", "s", "1", 0);
        kavot_test::ClearPane();
        WriteSettings();
        EXPECT_TRUE(fs::is_symlink("KAVOT.ini"));
        EXPECT_EQ(ReadFile("kept/real.ini"), ExpectedFile("linked", "r", "", "s", "1", 0));
        if (c.targetExists) {
            EXPECT_EQ(ModeOf("kept/real.ini"), 0600u);
        }
        EXPECT_FALSE(fs::exists("kept/real.ini.new"));
        // symlink_status looks at the name itself, so even a link that leads nowhere would be
        // noticed here; a plain exists follows links and would miss it.
        EXPECT_FALSE(fs::exists(fs::symlink_status("KAVOT.ini.new")));
        ScribbleSettings();
        ReadSettings();
        EXPECT_STREQ(AppState.szNickname, "linked");
    }
}

TEST(WriteSettingsFile, ALinkInACircleIsAWriteError)
{
    EnsureProgram();
    ScopedFolder folder;
    // Each link names the other, so following them never reaches a file. The search for the target
    // has to give up with an error and replace neither link.
    fs::create_symlink("other.ini", "KAVOT.ini");
    fs::create_symlink("KAVOT.ini", "other.ini");
    kavot_test::ClearPane();
    WriteSettings();
    EXPECT_EQ(kavot_test::Pane(), kWriteError);
    EXPECT_TRUE(fs::is_symlink("KAVOT.ini"));
    EXPECT_TRUE(fs::is_symlink("other.ini"));
}

// A file the user may not write is not replaced: the write is an error and the file stays. Root
// may write any file, so as root the check runs in a child that has dropped to the unprivileged
// user nobody (setpriv), in a folder that user owns.
TEST(WriteSettingsFile, AFileThatCannotBeOpenedForWritingStaysAsItIs)
{
    ScopedFolder folder;
    if (geteuid() != 0) {
        RunChild("SettingsChild.ReadOnlyFile", folder.Path(), "KAVOT_SETTINGS_CHILD=readonly");
        return;
    }
    // The unprivileged user must be able to create files in the folder; otherwise the write would
    // fail because of the folder and prove nothing about the file's mode.
    ASSERT_EQ(0, chown(folder.Path().c_str(), 65534, 65534));
    fs::path exe = fs::read_symlink("/proc/self/exe");
    fs::path log = folder.Path() / "child.log";
    // The shell opens the log before setpriv drops the user. HOME points to the folder that user
    // owns, and the session bus is disabled for the child.
    std::string cmd = "cd '" + folder.Path().string() +
                      "' && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME='" +
                      folder.Path().string() + "' KAVOT_SETTINGS_CHILD=readonly DBUS_SESSION_BUS_ADDRESS=disabled: '" +
                      exe.string() + "' --gtest_filter=SettingsChild.ReadOnlyFile > '" + log.string() + "' 2>&1";
    EXPECT_EQ(0, std::system(cmd.c_str())) << ReadFile(log);
    // The exit status is also 0 when the child test skips itself, and a skipped test isn't counted
    // as passed, so this line proves that the check ran.
    EXPECT_NE(ReadFile(log).find("[  PASSED  ] 1 test"), std::string::npos) << ReadFile(log);
}

TEST(SettingsChild, ReadOnlyFile)
{
    if (!IsChild("readonly"))
        GTEST_SKIP() << "runs only as the child of another test";
    // File modes don't stop root from writing, so run as root the write would go through.
    ASSERT_NE(geteuid(), 0u) << "the check needs a user that file modes bind";
    kavot_test::StartOptions options;
    options.workDir = fs::current_path().string();
    ASSERT_TRUE(kavot_test::StartProgram(options));
    fs::current_path(options.workDir);
    // The folder stays writable, so a rename over the file would succeed whatever the file's mode
    // is. The refusal therefore has to come from a check of the file itself. With 0000 the owner
    // can't even read it.
    for (mode_t mode : {0444, 0400, 0000}) {
        SCOPED_TRACE(mode);
        WriteFile("KAVOT.ini", "Nickname=old\r\n");
        ASSERT_EQ(0, chmod("KAVOT.ini", mode));
        SetSettings("newnick", "r", "", "s", "1", 1);
        kavot_test::ClearPane();
        WriteSettings();
        EXPECT_EQ(kavot_test::Pane(), kWriteError);
        EXPECT_EQ(ModeOf("KAVOT.ini"), mode);
        // At mode 0000 the test could not read the file back, so it is opened up after the mode
        // has been checked and before the contents are.
        chmod("KAVOT.ini", 0600);
        EXPECT_EQ(ReadFile("KAVOT.ini"), "Nickname=old\r\n");
        EXPECT_FALSE(fs::exists("KAVOT.ini.new"));
        fs::remove("KAVOT.ini");
    }
}

// ---------------------------------------------------------------- the Setup dialog

// Opens Setup from the menu; the handler acts on the dialog and must close it.
void RunSetup(std::function<void(HWND)> handler)
{
    // Earlier dialogs stay in the list, so the new one is recognised by the count going up.
    size_t nSeen = kavot_test::DialogsSeen().size();
    // The handler has to be in place before the menu item is chosen, because it is what operates
    // and closes the dialog.
    kavot_test::OnNextDialog(std::move(handler));
    kavot_test::ChooseMenu(AppState.hwndMain, IDM_SETUP);
    ASSERT_TRUE(kavot_test::PumpUntil([&] { return kavot_test::DialogsSeen().size() > nSeen; }, 5000));
    const kavot_test::DialogSeen& seen = kavot_test::DialogsSeen().back();
    EXPECT_EQ(seen.caption, "Setup");
    EXPECT_FALSE(seen.unexpected);
    // The result is expected to be 1 for Cancel, Escape and the close box too, so it doesn't tell
    // them from OK; callers check the settings and the file for that.
    EXPECT_EQ(seen.result, 1);
}

std::string ItemText(HWND dlg, int id)
{
    return kavot_test::TextOf(GetDlgItem(dlg, id));
}

TEST(SetupDialog, OkNormalisesTheNicknameAndWritesTheFile)
{
    struct NickCase {
        const char* typed;
        const char* kept;
    };
    // Blanks become underscores and the nickname is cut to nine characters: "first second" turns
    // into "first_second" and then "first_sec". Blanks at either end are replaced, not trimmed,
    // and an empty entry stays empty instead of bringing back the old nickname or the default.
    const NickCase cases[] = {
        {"first second", "first_sec"}, {" ab cd ", "_ab_cd_"}, {"ninechars", "ninechars"},
        {"tencharsxx", "tencharsx"},   {"", ""},
    };
    EnsureProgram();
    for (const NickCase& c : cases) {
        SCOPED_TRACE(c.typed);
        ScopedFolder folder;
        SetSettings("before", "Real", "", "srv", "6667", 1);
        RunSetup([&](HWND dlg) {
            SetDlgItemTextA(dlg, IDC_NICKNAME, c.typed);
            kavot_test::Click(GetDlgItem(dlg, IDOK));
        });
        EXPECT_STREQ(AppState.szNickname, c.kept);
        EXPECT_EQ(ReadFile("KAVOT.ini"), ExpectedFile(c.kept, "Real", "", "srv", "6667", 1));
    }
}

TEST(SetupDialog, ShowsTheSettingsAndTakesEveryField)
{
    EnsureProgram();
    ScopedFolder folder;
    // Set directly, so the nickname is 17 letters long, more than the dialog lets through on OK. A
    // file can bring in such a name as well.
    SetSettings("averylongnickname", "Sir Real", "", "irc.example", "6667", 1);
    std::string shownNick;
    bool shownChecked = false;
    RunSetup([&](HWND dlg) {
        // The controls are read inside the handler because the dialog is closed once RunSetup
        // returns.
        shownNick = ItemText(dlg, IDC_NICKNAME);
        shownChecked = IsDlgButtonChecked(dlg, IDC_SHOWLIST) == BST_CHECKED;
        EXPECT_EQ(ItemText(dlg, IDC_REALNAME), "Sir Real");
        EXPECT_EQ(ItemText(dlg, IDC_IRCSERVER), "irc.example");
        EXPECT_EQ(ItemText(dlg, IDC_IRCPORT), "6667");
        SetDlgItemTextA(dlg, IDC_REALNAME, "  New  Real ");
        SetDlgItemTextA(dlg, IDC_IRCSERVER, "other.example");
        // The port is taken as text with no check that it is a number, and the realname keeps its
        // blanks.
        SetDlgItemTextA(dlg, IDC_IRCPORT, "not-a-number");
        kavot_test::Click(GetDlgItem(dlg, IDC_SHOWLIST));
        kavot_test::Click(GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(shownNick, "averylongnickname");  // shown whole, cut only on OK
    EXPECT_TRUE(shownChecked);
    // The nickname was not edited, yet OK cuts it to nine letters like a typed one.
    EXPECT_STREQ(AppState.szNickname, "averylong");
    EXPECT_STREQ(AppState.szRealname, "  New  Real ");
    EXPECT_STREQ(AppState.szIRCServer, "other.example");
    EXPECT_STREQ(AppState.szIRCPort, "not-a-number");
    EXPECT_EQ(AppState.bShowList, 0);
    EXPECT_EQ(ReadFile("KAVOT.ini"),
              ExpectedFile("averylong", "  New  Real ", "", "other.example", "not-a-number", 0));
}

// Every cut of what the user entered ends on a whole UTF-8 character: the nickname's at 9 bytes,
// the other fields' at 254.
TEST(SetupDialog, CutsEndOnWholeCharacters)
{
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; i++)
            out += s;
        return out;
    };
    const std::string kA = "\xC3\x84";              // A with diaeresis, two bytes
    const std::string kEuro = "\xE2\x82\xAC";      // three bytes
    const std::string kFace = "\xF0\x9F\x98\x80";  // four bytes
    // A character that would cross the limit is dropped whole. Nickname: four two-byte letters
    // make 8 bytes and a fifth would make 10, over 9. Realname: 1 + 126 * 2 = 253 and one more
    // gives 255, over 254; of the four-byte characters 63 fit, 252 bytes. Password: 2 + 84 * 3 =
    // 254 fits exactly.
    struct Case {
        const char* name;
        int id;
        std::string typed;
        std::string kept;
    } cases[] = {
        {"five two-byte letters", IDC_NICKNAME, times(kA, 5), times(kA, 4)},
        {"eight letters and a two-byte one", IDC_NICKNAME, "abcdefgh" + kA, "abcdefgh"},
        {"seven letters and a two-byte one fit", IDC_NICKNAME, "abcdefg" + kA, "abcdefg" + kA},
        {"three-byte characters", IDC_NICKNAME, times(kEuro, 4), times(kEuro, 3)},
        {"four-byte characters", IDC_NICKNAME, times(kFace, 3), times(kFace, 2)},
        {"blank made underscore before the cut", IDC_NICKNAME, "abcd " + times(kA, 3), "abcd_" + times(kA, 2)},
        {"realname", IDC_REALNAME, "a" + times(kA, 200), "a" + times(kA, 126)},
        {"realname of four-byte characters", IDC_REALNAME, times(kFace, 70), times(kFace, 63)},
        {"password", IDC_PASSWORD, "ab" + times(kEuro, 100), "ab" + times(kEuro, 84)},
        {"server", IDC_IRCSERVER, times(kA, 130), times(kA, 127)},
        {"port", IDC_IRCPORT, "1" + times(kA, 130), "1" + times(kA, 126)},
    };
    EnsureProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFolder folder;
        SetSettings("n", "r", "", "s", "1", 1);
        RunSetup([&](HWND dlg) {
            SetDlgItemTextA(dlg, c.id, c.typed.c_str());
            kavot_test::Click(GetDlgItem(dlg, IDOK));
        });
        // The control's id chooses the matching AppState field, so a case with a new id needs a
        // branch here; without one it would be compared with the port.
        const char* field = c.id == IDC_NICKNAME   ? AppState.szNickname
                            : c.id == IDC_REALNAME ? AppState.szRealname
                            : c.id == IDC_PASSWORD ? AppState.szPassword
                            : c.id == IDC_IRCSERVER ? AppState.szIRCServer
                                                    : AppState.szIRCPort;
        EXPECT_EQ(std::string(field), c.kept);
    }
}

// Typed into the input line, a long text of two-byte letters stops on a whole letter at the
// line's limit of 510 bytes.
TEST(SetupDialog, TheInputLineHoldsWholeCharactersOnly)
{
    EnsureProgram();
    std::string typed;
    for (int i = 0; i < 300; i++)
        typed += "\xC3\x84";
    SetWindowTextA(AppState.hwndInput, "");
    // The leading x makes the byte count odd, so the limit falls inside a letter: 1 + 254 * 2 =
    // 509 bytes fit, and the next letter would end at 511, past 510.
    kavot_test::TypeText(AppState.hwndInput, "x" + typed);
    std::string held = kavot_test::TextOf(AppState.hwndInput);
    EXPECT_EQ(held, "x" + typed.substr(0, 508));
    // The main window is shared by the tests of this process, so the line is emptied again for the
    // next one.
    SetWindowTextA(AppState.hwndInput, "");
}

TEST(SetupDialog, TypedTextAndEnterCloseWithOk)
{
    EnsureProgram();
    ScopedFolder folder;
    SetSettings("", "R", "", "srv", "1", 0);
    RunSetup([&](HWND dlg) {
        // Here the text arrives as keystrokes instead of being set, and the field starts empty so
        // that nothing stands beside it. Return then has to act as the OK button.
        kavot_test::TypeText(GetDlgItem(dlg, IDC_NICKNAME), "dan ny");
        kavot_test::PressKey(dlg, kavot_test::KEY_RETURN);
    });
    EXPECT_STREQ(AppState.szNickname, "dan_ny");
    EXPECT_EQ(ReadFile("KAVOT.ini"), ExpectedFile("dan_ny", "R", "", "srv", "1", 0));
}

TEST(SetupDialog, CancelEscapeAndCloseBoxChangeNothingAndWriteNothing)
{
    enum Way { CANCEL_BUTTON, ESCAPE, CLOSE_BOX };
    EnsureProgram();
    for (Way way : {CANCEL_BUTTON, ESCAPE, CLOSE_BOX}) {
        SCOPED_TRACE(way);
        ScopedFolder folder;
        SetSettings("keep", "Keep Me", "", "keep.example", "6667", 1);
        // A copy by value, taken before the dialog opens, so that it can't change along with the
        // settings.
        APPSTATE before = AppState;
        RunSetup([&](HWND dlg) {
            // Every field is edited and the box toggled, so whichever value leaked into the
            // settings would differ from the copy.
            for (int id : {IDC_NICKNAME, IDC_REALNAME, IDC_PASSWORD, IDC_IRCSERVER, IDC_IRCPORT})
                SetDlgItemTextA(dlg, id, "edited value");
            kavot_test::Click(GetDlgItem(dlg, IDC_SHOWLIST));
            if (way == CANCEL_BUTTON)
                kavot_test::Click(GetDlgItem(dlg, IDCANCEL));
            else if (way == ESCAPE)
                kavot_test::PressKey(dlg, kavot_test::KEY_ESCAPE);
            else
                kavot_test::CloseWindowBox(dlg);
        });
        EXPECT_STREQ(AppState.szNickname, before.szNickname);
        EXPECT_STREQ(AppState.szRealname, before.szRealname);
        EXPECT_STREQ(AppState.szPassword, before.szPassword);
        EXPECT_STREQ(AppState.szIRCServer, before.szIRCServer);
        EXPECT_STREQ(AppState.szIRCPort, before.szIRCPort);
        EXPECT_EQ(AppState.bShowList, before.bShowList);
        // The folder starts empty, so a file of either name could only come from a write that
        // should not have happened.
        EXPECT_FALSE(fs::exists("KAVOT.ini"));
        EXPECT_FALSE(fs::exists("KAVOT.ini.new"));
    }
}

TEST(SetupDialog, UntouchedMaskedPasswordIsWrittenAgainUnchanged)
{
    REQUIRE_SECRET_STORE();
    EnsureProgram();
    ScopedFolder folder;
    SetSettings("eve", "Eve", "m4sked!pw", "srv", "6667", 1);
    WriteSettings();
    std::string marker = PasswordValue(ReadFile("KAVOT.ini"));
    ASSERT_TRUE(IsMarker(marker));
    // Reading the file again gives the dialog a password that came from the store, as after a
    // normal start.
    ReadSettings();
    bool masked = false;
    std::string shown;
    RunSetup([&](HWND dlg) {
        HWND edit = GetDlgItem(dlg, IDC_PASSWORD);
        masked = (GetWindowLongA(edit, GWL_STYLE) & ES_PASSWORD) != 0;
        char sz[256];
        // Masking affects just what is drawn; the control still returns the real text, which is
        // why OK without an edit can hand the same password back.
        GetDlgItemTextA(dlg, IDC_PASSWORD, sz, sizeof(sz));
        shown = sz;
        kavot_test::Click(GetDlgItem(dlg, IDOK));
    });
    EXPECT_TRUE(masked);
    EXPECT_EQ(shown, "m4sked!pw");
    EXPECT_STREQ(AppState.szPassword, "m4sked!pw");
    std::string file = ReadFile("KAVOT.ini");
    // The marker must be the very same one: a fresh secret is made when the password changes, not
    // at each write.
    EXPECT_EQ(file, ExpectedFile("eve", "Eve", marker, "srv", "6667", 1));
    ScribbleSettings();
    ReadSettings();
    EXPECT_STREQ(AppState.szPassword, "m4sked!pw");
}

TEST(SetupDialog, FileThatCannotBeWrittenKeepsTheEnteredValues)
{
    EnsureProgram();
    ScopedFolder folder;
    // Makes creating the new file fail, as in the WriteSettings tests, but this time the write is
    // started by OK in the dialog.
    fs::create_directory("KAVOT.ini.new");
    SetSettings("old", "R", "", "srv", "1", 1);
    kavot_test::ClearPane();
    RunSetup([&](HWND dlg) {
        SetDlgItemTextA(dlg, IDC_NICKNAME, "newer");
        kavot_test::Click(GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(kavot_test::Pane(), kWriteError);
    EXPECT_STREQ(AppState.szNickname, "newer");
    // There was no settings file before, and a failed write must not leave a partial one in its
    // place.
    EXPECT_FALSE(fs::exists("KAVOT.ini"));
}

}  // namespace
