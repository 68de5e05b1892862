// The settings file survives the program being killed while it writes: a child (this binary run
// again) rewrites KAVOT.ini with two alternating sets of settings as fast as it can, the parent
// kills it at random moments, and every time the file is one of the two complete files, byte for
// byte, and reads back as that set. A half-written KAVOT.ini.new may be left behind; it is never
// read, and the next write replaces it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "app/appstate.h"
#include "child_process.h"
#include "settings/settings.h"

using namespace kavot_test;

namespace {

struct SettingsSet {
    const char* nick;
    const char* realname;
    const char* server;
    const char* port;
    int showList;
};

// Two sets of different lengths, so that a file cut short or mixed from both is seen.
const SettingsSet kSets[2] = {
    {"alba", "Alba of the first set", "irc.first.example", "6667", 1},
    {"bruno", "Bruno, whose full name is a good deal longer than the first", "127.0.0.1", "16667", 0},
};

const char* Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

void Apply(const SettingsSet& s)
{
    snprintf(AppState.szNickname, TEXT_FIELD_SIZE, "%s", s.nick);
    snprintf(AppState.szRealname, TEXT_FIELD_SIZE, "%s", s.realname);
    AppState.szPassword[0] = '\0';
    snprintf(AppState.szIRCServer, TEXT_FIELD_SIZE, "%s", s.server);
    snprintf(AppState.szIRCPort, TEXT_FIELD_SIZE, "%s", s.port);
    AppState.bShowList = s.showList;
}

// The whole file as the settings format lays it out for a set (empty password).
std::string FileOf(const SettingsSet& s)
{
    return std::string("[KAVOT]\r\nNickname=") + s.nick + "\r\nRealname=" + s.realname +
           "\r\nPassword=\r\nIRCServer=" + s.server + "\r\nIRCPort=" + s.port +
           (s.showList ? "\r\nShowList=TRUE" : "\r\nShowList=FALSE") + "\r\n";
}

// Which set a file is, whole and exact: 0 or 1, or -1 for neither.
int SetOfFile(const std::string& content)
{
    for (int i = 0; i < 2; i++)
        if (content == FileOf(kSets[i]))
            return i;
    return -1;
}

// Whether AppState holds the set, as ReadSettings left it.
bool StateIs(const SettingsSet& s)
{
    return std::strcmp(AppState.szNickname, s.nick) == 0 &&
           std::strcmp(AppState.szRealname, s.realname) == 0 && AppState.szPassword[0] == '\0' &&
           std::strcmp(AppState.szIRCServer, s.server) == 0 &&
           std::strcmp(AppState.szIRCPort, s.port) == 0 && AppState.bShowList == s.showList;
}

// The writer: alternates the two sets for ever; marks the folder once it has written once.
[[noreturn]] void RunWriter()
{
    std::filesystem::current_path(Env("KAVOT_CRASH_DIR"));
    bool marked = false;
    for (unsigned long n = 0;; n++) {
        Apply(kSets[n & 1]);
        WriteSettings();
        if (!marked) {
            if (FILE* f = std::fopen("writing", "w"))
                std::fclose(f);
            marked = true;
        }
    }
}

bool WaitForFile(const std::filesystem::path& path, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::filesystem::exists(path);
}

}  // namespace

// The writer's side; runs only inside a child started by the test below.
TEST(SettingsWriterRole, Write)
{
    if (std::string(Env("KAVOT_CRASH_ROLE")) != "writer")
        GTEST_SKIP() << "runs as a child of the crash test";
    RunWriter();
}

TEST(SettingsCrash, KilledWhileWritingLeavesOneWholeFile)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/kavot-crash-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    fs::path dir = pattern;
    fs::path ini = dir / "KAVOT.ini";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(2, 50);
    int seen[2] = {0, 0};
    const int kRounds = 30;

    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(dir / "writing");
        Child child = SpawnSelf({"--gtest_filter=SettingsWriterRole.Write"},
                                {{"KAVOT_CRASH_ROLE", "writer"},
                                 {"KAVOT_CRASH_DIR", dir.string()},
                                 {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
                                (dir / "writer.log").string());
        ASSERT_GT(child.pid, 0);
        bool writing = WaitForFile(dir / "writing", 10000);
        if (writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child.pid, SIGKILL);
        EXPECT_EQ(-1, WaitChild(child, 5000)) << "the writer ended by itself:\n"
                                              << ReadFile((dir / "writer.log").string());
        ASSERT_TRUE(writing) << ReadFile((dir / "writer.log").string());

        std::string content = ReadFile(ini.string());
        int set = SetOfFile(content);
        ASSERT_NE(-1, set) << "KAVOT.ini is neither whole file:\n" << content;
        seen[set]++;

        // The program reads it back as exactly that set.
        fs::path here = fs::current_path();
        fs::current_path(dir);
        ReadSettings();
        fs::current_path(here);
        EXPECT_TRUE(StateIs(kSets[set]));

        // What may be left of an unfinished write is only ever a beginning of one of the files.
        if (fs::exists(dir / "KAVOT.ini.new")) {
            std::string part = ReadFile((dir / "KAVOT.ini.new").string());
            EXPECT_TRUE(FileOf(kSets[0]).compare(0, part.size(), part) == 0 ||
                        FileOf(kSets[1]).compare(0, part.size(), part) == 0)
                << part;
        }
    }
    // Both sets were caught: the kills came while the writer was busy, not before it began.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);

    // The next write puts a whole file in place and leaves no unfinished one behind.
    fs::path here = fs::current_path();
    fs::current_path(dir);
    Apply(kSets[1]);
    WriteSettings();
    fs::current_path(here);
    EXPECT_EQ(FileOf(kSets[1]), ReadFile(ini.string()));
    EXPECT_FALSE(fs::exists(dir / "KAVOT.ini.new"));
    fs::remove_all(dir);
}
