// The program under measure: the real KAVOT32 program, headless, connected to the fast server on the
// port given, pumped until the server has closed the connection, then checked against what the
// scenario sent. Exit code 0 when the check holds.
//   kavot_bench_client <flood|flood1m|list|names|idle> <port> [timeout seconds]
#include <cstdio>
#include <cstring>
#include <string>

#include "fast_server.h"
#include "app/appstate.h"
#include "platform/testing.h"
#include "platform/win.h"
#include "program.h"
#include "resource_ids.h"

using namespace kavot_bench;

// Looks at received bytes without taking them.
#ifndef MSG_PEEK
#define MSG_PEEK 0x2
#endif

namespace {

// The decimal digits at sz as a number; with bWhole, 0 unless the text is digits only.
int ReadDecimal(const char* sz, bool bWhole) {
    int n = 0;
    for (; *sz >= '0' && *sz <= '9'; ++sz) n = n * 10 + (*sz - '0');
    return bWhole && *sz ? 0 : n;
}

// Reports a failed check and gives the exit code for it.
int Fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "kavot_bench_client: check failed: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    return 1;
}

// The settings file that points the program at the fast server.
std::string BenchIni(int nPort) {
    char sz[256];
    std::snprintf(sz, sizeof sz,
                  "[KAVOT]\r\nNickname=bench\r\nRealname=KAVOT bench\r\nPassword=\r\n"
                  "IRCServer=127.0.0.1\r\nIRCPort=%d\r\nShowList=FALSE\r\n",
                  nPort);
    return sz;
}

// The flood lines still in the pane must be consecutive and end with the last one sent.
int CheckFlood(int nLines) {
    std::string pane = kavot_test::Pane();
    int nLast = -1, nSeen = 0;
    size_t pos = 0;
    while (pos < pane.size()) {
        size_t end = pane.find("\r\n", pos);
        if (end == std::string::npos) end = pane.size();
        std::string line = pane.substr(pos, end - pos);
        pos = end + 2;
        size_t at = line.find("> flood line ");
        if (line.empty() || line[0] != '<' || at == std::string::npos) continue;
        int n = ReadDecimal(line.c_str() + at + 13, false);
        std::string want = "<" + FloodSender(n) + "> " + FloodText(n);
        if (line != want) return Fail("flood line shown wrongly", line);
        if (nLast >= 0 && n != nLast + 1) return Fail("flood lines missing before", line);
        nLast = n;
        ++nSeen;
    }
    if (nLast != nLines - 1) return Fail("the last flood line is not in the pane", std::to_string(nLast));
    std::printf("flood: %d consecutive lines shown at the end, the last one included\n", nSeen);
    return 0;
}

// The channel list dialog holds every channel, in sorted order.
int CheckList() {
    if (!AppState.hwndListDlg) return Fail("no channel list dialog");
    HWND hwndList = GetDlgItem(AppState.hwndListDlg, IDC_CHANNELLIST);
    int nCount = kavot_test::ListCount(hwndList);
    if (nCount != LIST_CHANNELS) return Fail("channel count", std::to_string(nCount));
    for (int i = 0; i < nCount; ++i) {
        std::string got = kavot_test::ListEntry(hwndList, i);
        if (got != ListEntryText(i)) return Fail("entry out of order or wrong", std::to_string(i) + " " + got);
    }
    if (kavot_test::TextOf(AppState.hwndListDlg) != "Channel List") return Fail("dialog title");
    std::printf("list: %d entries in sorted order\n", nCount);
    return 0;
}

// The nick list holds every nickname, in case-blind sorted order, letter case kept.
int CheckNames() {
    int nCount = kavot_test::ListCount(AppState.hwndNickList);
    if (nCount != NAMES_NICKS) return Fail("nick count", std::to_string(nCount));
    for (int i = 0; i < nCount; ++i) {
        std::string got = kavot_test::ListEntry(AppState.hwndNickList, i);
        if (got != NamesNick(i)) return Fail("nick out of order or wrong", std::to_string(i) + " " + got);
    }
    std::printf("names: %d nicknames in sorted order\n", nCount);
    return 0;
}

// The program took the join that starts the silence.
int CheckIdle() {
    if (std::strcmp(AppState.szChannel, BENCH_CHANNEL) != 0) return Fail("channel", AppState.szChannel);
    std::printf("idle: joined %s\n", AppState.szChannel);
    return 0;
}

// The server has closed the connection and everything it sent has been taken (so the PONG went out).
bool ServerGone() {
    char c;
    return recv(AppState.sockServer, &c, 1, MSG_PEEK) == 0;
}

// Runs the scenario's part of the program's loop and checks what it left; returns the exit code.
// Leaving the channel on disconnect empties the nick list, so the names are checked just before; the
// join is checked as it lands, before the silence, so that the idle loop is not watched at all.
int PumpAndCheck(int nScenario, int nTimeoutMs) {
    auto connected = [] { return AppState.bConnected != 0; };
    int rc = 0;
    if (nScenario == SCENARIO_NAMES) {
        kavot_test::PumpUntil([&] {
            return !connected() || kavot_test::ListCount(AppState.hwndNickList) >= NAMES_NICKS;
        }, nTimeoutMs);
        kavot_test::PumpUntil([&] { return !connected() || ServerGone(); }, nTimeoutMs);
        rc = connected() ? CheckNames() : Fail("disconnected before the nick list was complete");
    } else if (nScenario == SCENARIO_IDLE) {
        kavot_test::PumpUntil([&] { return !connected() || AppState.szChannel[0] != 0; }, nTimeoutMs);
        rc = CheckIdle();
    }
    // The server closes the connection once the PONG has come; the program then disconnects.
    if (!kavot_test::PumpUntil([&] { return !connected(); }, nTimeoutMs))
        return Fail("the server never closed the connection");
    if (!kavot_test::PaneContains("Error: nBytesRecv = 0\r\n")) return Fail("no end of connection shown");
    if (rc != 0) return rc;
    if (IsFlood(nScenario)) return CheckFlood(ScenarioItems(nScenario));
    if (nScenario == SCENARIO_LIST) return CheckList();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int nScenario = argc > 2 ? ScenarioByName(argv[1]) : -1;
    int nPort = argc > 2 ? ReadDecimal(argv[2], true) : 0;
    int nTimeout = argc > 3 ? ReadDecimal(argv[3], true) : 300;
    if (nScenario < 0 || nPort <= 0 || nTimeout <= 0) {
        std::fprintf(stderr, "usage: kavot_bench_client <flood|flood1m|list|names|idle> <port> [timeout seconds]\n");
        return 2;
    }
    kavot_test::StartOptions options;
    options.iniContent = BenchIni(nPort);
    if (!kavot_test::StartProgram(options)) return Fail("the program did not start");
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_CONNECT, 0);
    if (!AppState.bConnected) return Fail("connect", kavot_test::Pane());
    int rc = PumpAndCheck(nScenario, nTimeout * 1000);
    kavot_test::ShutDownProgram();
    return rc;
}
