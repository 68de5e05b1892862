// One player's side of the end-to-end tests (see players.h).
#include "players.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/appstate.h"
#include "child_process.h"
#include "platform/testing.h"
#include "program.h"

namespace kavot_test {

std::string PlayerVar(const char* name) {
    const char* v = std::getenv((std::string("KAVOT_E2E_") + name).c_str());
    return v ? v : "";
}

std::string Role() { return PlayerVar("ROLE"); }
std::string Scenario() { return PlayerVar("SCENARIO"); }
// Any role other than "A" gives bruno, the empty one of the parent test included.
std::string MyNick() { return Role() == "A" ? "alba" : "bruno"; }
std::string OtherNick() { return Role() == "A" ? "bruno" : "alba"; }

static std::string MarkerPath(const std::string& name) { return PlayerVar("DIR") + "/" + name; }

// The file's existence is the whole message; it stays empty. Nothing takes it away again, so a
// name serves for one signal per folder, and a signal given before the other player waits is not
// lost.
void Signal(const std::string& name) {
    if (FILE* f = std::fopen(MarkerPath(name).c_str(), "w")) std::fclose(f);
}

bool WaitSignal(const std::string& name, int timeoutMs) {
    std::string path = MarkerPath(name);
    return PumpUntil([&] { return std::filesystem::exists(path); }, timeoutMs);
}

// Whole entries are compared, so "alb" does not find "alba", while "@alba" and "+alba" both count
// as alba.
int EntryOf(const std::string& nick) {
    std::vector<std::string> entries = NickList();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == nick || entries[i] == "@" + nick || entries[i] == "+" + nick) return (int)i;
    return -1;
}

// A failed ASSERT returns from this function only, and the calling test would run on.
void StartAndJoin(const std::vector<std::string>& alsoPresent) {
    StartOptions options;
    options.writeIni = true;
    options.iniContent = "[KAVOT]\r\nNickname=" + MyNick() + "\r\nRealname=" + MyNick() +
                         " plays\r\nPassword=\r\nIRCServer=" + szDefaultServer + "\r\nIRCPort=" +
                         PlayerVar("PORT") + "\r\nShowList=FALSE\r\n";
    ASSERT_TRUE(StartProgram(options));
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_CONNECT, 0);
    ASSERT_TRUE(WaitForPane("Welcome", 10000)) << Pane();
    TypeLine("/join #go");
    // The typed #go is not the name waited for: the join is complete once the program holds
    // "#Go-Moku" as its channel.
    ASSERT_TRUE(PumpUntil([] { return std::strcmp(AppState.szChannel, "#Go-Moku") == 0; }, 10000))
        << Pane();
    ASSERT_EQ(AppState.nGameState, GS_IDLE);
    ASSERT_TRUE(IsWindowVisible(AppState.hwndGame));
    // The players start independently, so the other may join well after this one. The list is
    // searched anew on each pass until everybody is there.
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (EntryOf(OtherNick()) < 0) return false;
            for (const std::string& n : alsoPresent)
                if (EntryOf(n) < 0) return false;
            return true;
        },
        15000))
        << Pane();
}

std::string NewPlayersFolder(const std::string& prefix, const std::string& scenario) {
    // The clock count in the name keeps the marker files of one run away from the next; a signal
    // left over would release a waiting player too early.
    std::string dir = std::filesystem::temp_directory_path() /
                      (prefix + "-" + scenario + "-" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

bool RunBothPlayers(const std::string& gtestFilter, int port, const std::string& dir,
                    const std::string& scenario) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"KAVOT_E2E_PORT", std::to_string(port)},
        {"KAVOT_E2E_DIR", dir},
        {"KAVOT_E2E_SCENARIO", scenario},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    // Each player gets its own copy of the common variables, so the role added for A does not
    // reach B.
    auto envFor = [&](const char* role) {
        auto e = env;
        e.push_back({"KAVOT_E2E_ROLE", role});
        return e;
    };
    // Both must be running before either is waited for: in StartAndJoin each player waits until
    // the other is listed. Separate logs keep their output apart.
    Child a = SpawnSelf({"--gtest_filter=" + gtestFilter}, envFor("A"), dir + "/A.log");
    Child b = SpawnSelf({"--gtest_filter=" + gtestFilter}, envFor("B"), dir + "/B.log");
    int ra = WaitChild(a, 90000);
    // B is waited for even when A has failed, so that both results and both logs can be reported.
    int rb = WaitChild(b, 90000);
    EXPECT_EQ(ra, 0) << "player A:\n" << ReadFile(dir + "/A.log");
    EXPECT_EQ(rb, 0) << "player B:\n" << ReadFile(dir + "/B.log");
    return ra == 0 && rb == 0;
}

}  // namespace kavot_test
