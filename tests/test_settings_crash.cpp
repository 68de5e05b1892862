// The settings file survives the program being killed while it writes: a child (this binary run
// again) rewrites KAVOT.ini with two alternating sets of settings as fast as it can, the parent
// kills it at chosen moments, and every time the file is one of the two complete files, byte for
// byte, and reads back as that set. A half-written KAVOT.ini.new may be left behind; it is never
// read, and the next write replaces it. With a password in each set, every write changes it (a
// new secret, the marker moved, the old secret deleted), and the file's marker always names its
// own set's password: the old pair or the new, never the new password behind the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "app/appstate.h"
#include "child_process.h"
#include "settings/settings.h"

using namespace kavot_test;
namespace fs = std::filesystem;

namespace {

struct SettingsSet {
    const char* nick;
    const char* realname;
    const char* password;
    const char* server;
    const char* port;
    int showList;
};

// Two sets of different lengths, so that a file cut short or mixed from both is seen.
const SettingsSet kSets[2] = {
    {"alba", "Alba of the first set", "alba-pw-1", "irc.first.example", "6667", 1},
    {"bruno", "Bruno, whose full name is a good deal longer than the first", "bruno-password-2",
     "127.0.0.1", "16667", 0},
};

const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool WithPassword() { return std::strcmp(Env("KAVOT_CRASH_PASSWORD"), "1") == 0; }

void Apply(const SettingsSet& s, bool withPassword)
{
    snprintf(AppState.szNickname, TEXT_FIELD_SIZE, "%s", s.nick);
    snprintf(AppState.szRealname, TEXT_FIELD_SIZE, "%s", s.realname);
    snprintf(AppState.szPassword, TEXT_FIELD_SIZE, "%s", withPassword ? s.password : "");
    snprintf(AppState.szIRCServer, TEXT_FIELD_SIZE, "%s", s.server);
    snprintf(AppState.szIRCPort, TEXT_FIELD_SIZE, "%s", s.port);
    AppState.bShowList = s.showList;
}

// The whole file as the settings format lays it out for a set, with this Password value.
std::string FileOf(const SettingsSet& s, const std::string& passwordValue)
{
    return std::string("[KAVOT]\r\nNickname=") + s.nick + "\r\nRealname=" + s.realname +
           "\r\nPassword=" + passwordValue + "\r\nIRCServer=" + s.server + "\r\nIRCPort=" + s.port +
           (s.showList ? "\r\nShowList=TRUE" : "\r\nShowList=FALSE") + "\r\n";
}

// The Password value of a file, or "" when it has no Password line.
std::string PasswordValueOf(const std::string& content)
{
    size_t at = content.find("\r\nPassword=");
    if (at == std::string::npos)
        return "";
    at += std::strlen("\r\nPassword=");
    return content.substr(at, content.find("\r\n", at) - at);
}

// Which set a file is, whole and exact: 0 or 1, or -1 for neither. With a password the value must
// be a marker (which one is checked by reading it back).
int SetOfFile(const std::string& content, bool withPassword)
{
    std::string value = PasswordValueOf(content);
    if (withPassword && value.rfind("{kavot-secret:", 0) != 0)
        return -1;
    for (int i = 0; i < 2; i++)
        if (content == FileOf(kSets[i], withPassword ? value : ""))
            return i;
    return -1;
}

// Whether AppState holds the set, as ReadSettings left it.
bool StateIs(const SettingsSet& s, bool withPassword)
{
    return std::strcmp(AppState.szNickname, s.nick) == 0 &&
           std::strcmp(AppState.szRealname, s.realname) == 0 &&
           std::strcmp(AppState.szPassword, withPassword ? s.password : "") == 0 &&
           std::strcmp(AppState.szIRCServer, s.server) == 0 &&
           std::strcmp(AppState.szIRCPort, s.port) == 0 && AppState.bShowList == s.showList;
}

// The writer: alternates the two sets for ever, reporting each finished write as one byte added
// to the file "writes" (unbuffered, so the parent can count them).
[[noreturn]] void RunWriter()
{
    fs::current_path(Env("KAVOT_CRASH_DIR"));
    int fdWrites = ::open("writes", O_WRONLY | O_CREAT | O_APPEND, 0644);
    bool withPassword = WithPassword();
    for (unsigned long n = 0;; n++) {
        Apply(kSets[n & 1], withPassword);
        WriteSettings();
        (void)!::write(fdWrites, ".", 1);
    }
}

// Waits, without a fixed sleep, until the condition holds or timeoutMs have passed.
bool WaitFor(const std::function<bool()>& cond, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

size_t WritesDone(const fs::path& log)
{
    std::error_code ec;
    uintmax_t n = fs::file_size(log, ec);
    return ec ? 0 : (size_t)n;
}

// The moments a kill is aimed at, each a condition the parent sees.
enum KillPoint {
    AFTER_SOME_WRITES,    // a number of whole writes done: the next one is under way
    NEW_FILE_APPEARS,     // the new secret is stored and the new file is being written
    FILE_CHANGES,         // the new file has just been renamed into place; the old secret still there
    KILL_POINTS
};

void RunCrashRounds(bool withPassword)
{
    char pattern[] = "/tmp/kavot-crash-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    fs::path dir = pattern;
    fs::path ini = dir / "KAVOT.ini";
    fs::path log = dir / "writer.log";
    fs::path writesFile = dir / "writes";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> writes(1, 40);
    int seen[2] = {0, 0};
    const int kRounds = 30;
    std::vector<std::pair<std::string, std::string>> env = {{"KAVOT_CRASH_ROLE", "writer"},
                                                            {"KAVOT_CRASH_DIR", dir.string()},
                                                            {"KAVOT_CRASH_PASSWORD", withPassword ? "1" : "0"}};
    if (!withPassword)
        env.push_back({"DBUS_SESSION_BUS_ADDRESS", "disabled:"});

    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        KillPoint point = (KillPoint)(round % KILL_POINTS);
        fs::remove(writesFile);
        Child child = SpawnSelf({"--gtest_filter=SettingsWriterRole.Write"}, env, log.string());
        ASSERT_GT(child.pid, 0);
        // One whole write first, so that every kill comes while the writer is busy.
        bool writing = WaitFor([&] { return WritesDone(writesFile) >= 1; }, 20000);
        bool aimed = writing;
        if (writing && point == AFTER_SOME_WRITES) {
            size_t target = WritesDone(writesFile) + (size_t)writes(random);
            aimed = WaitFor([&] { return WritesDone(writesFile) >= target; }, 20000);
        } else if (writing && point == NEW_FILE_APPEARS) {
            aimed = WaitFor([&] { return fs::exists(fs::symlink_status(dir / "KAVOT.ini.new")); }, 20000);
        } else if (writing && point == FILE_CHANGES) {
            std::string before = ReadFile(ini.string());
            aimed = WaitFor([&] { return ReadFile(ini.string()) != before; }, 20000);
        }
        ::kill(child.pid, SIGKILL);
        EXPECT_EQ(-1, WaitChild(child, 5000)) << "the writer ended by itself:\n" << ReadFile(log.string());
        ASSERT_TRUE(writing && aimed) << ReadFile(log.string());

        std::string content = ReadFile(ini.string());
        int set = SetOfFile(content, withPassword);
        ASSERT_NE(-1, set) << "KAVOT.ini is neither whole file:\n" << content;
        seen[set]++;

        // The program reads it back as exactly that set, its password included.
        fs::path here = fs::current_path();
        fs::current_path(dir);
        ReadSettings();
        fs::current_path(here);
        EXPECT_TRUE(StateIs(kSets[set], withPassword))
            << "read back: " << AppState.szNickname << " / " << AppState.szPassword;

        // What may be left of an unfinished write is only ever a beginning of one of the files.
        if (fs::exists(dir / "KAVOT.ini.new")) {
            std::string part = ReadFile((dir / "KAVOT.ini.new").string());
            std::string value = PasswordValueOf(part);
            EXPECT_TRUE(FileOf(kSets[0], value).compare(0, part.size(), part) == 0 ||
                        FileOf(kSets[1], value).compare(0, part.size(), part) == 0)
                << part;
        }
    }
    // Both sets were caught: the kills came while the writer was busy, not before it began.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);

    // The next write puts a whole file in place and leaves no unfinished one behind.
    fs::path here = fs::current_path();
    fs::current_path(dir);
    Apply(kSets[1], withPassword);
    WriteSettings();
    std::string content = ReadFile(ini.string());
    EXPECT_EQ(1, SetOfFile(content, withPassword)) << content;
    ReadSettings();
    EXPECT_TRUE(StateIs(kSets[1], withPassword));
    fs::current_path(here);
    EXPECT_FALSE(fs::exists(dir / "KAVOT.ini.new"));
    fs::remove_all(dir);
}

bool HaveSessionBus()
{
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus != nullptr && *bus != 0 && std::strncmp(bus, "disabled:", 9) != 0;
}

}  // namespace

// The writer's side; runs only inside a child started by the tests below.
TEST(SettingsWriterRole, Write)
{
    if (std::string(Env("KAVOT_CRASH_ROLE")) != "writer")
        GTEST_SKIP() << "runs as a child of the crash test";
    RunWriter();
}

TEST(SettingsCrash, KilledWhileWritingLeavesOneWholeFile)
{
    RunCrashRounds(false);
}

// Each kill may leave a stale secret (a new one whose file never came, or an old one not yet
// deleted) in the test's private keyring; never a marker naming the wrong password.
TEST(SettingsCrash, KilledWhileWritingANewPasswordLeavesTheFileAndItsSecretAgreeing)
{
    if (!HaveSessionBus())
        GTEST_SKIP() << "needs the private keyring session of tests/run-all.sh (or with-keyring.sh)";
    RunCrashRounds(true);
}
