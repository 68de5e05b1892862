// A loopback IRC server of our own that feeds the client one scenario as fast as the socket takes
// it and times it. The scenario texts are made by small functions shared with the measured client,
// so that the client can check what arrived without keeping a copy of what was sent.
#pragma once

#include <cstdio>
#include <string>

namespace kavot_bench {

enum Scenario { SCENARIO_FLOOD, SCENARIO_FLOOD1M, SCENARIO_LIST, SCENARIO_NAMES, SCENARIO_IDLE, SCENARIO_COUNT };

// Sizes of the scenarios.
constexpr int FLOOD_LINES = 100000;
constexpr int FLOOD1M_LINES = 1000000;
constexpr int FLOOD_SENDERS = 50;
constexpr int LIST_CHANNELS = 50000;
constexpr int NAMES_NICKS = 10000;
constexpr int NAMES_REPLY_BYTES = 400;
constexpr int IDLE_SECONDS = 10;
constexpr int SETTLE_MS = 300;  // quiet time after the welcome, before the scenario starts
constexpr const char* BENCH_CHANNEL = "#bench";

// Scenario by name ("flood", "list", "names", "idle"); -1 if unknown.
int ScenarioByName(const char* name);
const char* ScenarioName(int scenario);
// How many items the scenario carries (lines, channels, nicknames); 0 for idle.
int ScenarioItems(int scenario);
inline bool IsFlood(int scenario) { return scenario == SCENARIO_FLOOD || scenario == SCENARIO_FLOOD1M; }

// The text of flood line i (about 60 characters, unique by i, no line end).
inline std::string FloodText(int i) {
    char sz[96];
    std::snprintf(sz, sizeof sz, "flood line %06d: the quick brown fox jumps over the lazy dog", i);
    return sz;
}
// The sender of flood line i.
inline std::string FloodSender(int i) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "sender%d", i % FLOOD_SENDERS);
    return sz;
}
// The list box entry that channel i gives (what follows the nickname in its 322 reply).
inline std::string ListEntryText(int i) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "#chan%05d 12 :topic text", i);
    return sz;
}
// Nickname i: "nick" and five digits, its letters in a case mix that depends on i, so that only a
// case-blind comparison puts them in the order of i.
inline std::string NamesNick(int i) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "nick%05d", i);
    unsigned h = static_cast<unsigned>(i) * 2654435761u;
    for (int k = 0; k < 4; ++k) {
        if ((h >> (7 + k)) & 1u) sz[k] = static_cast<char>(sz[k] - 'a' + 'A');
    }
    return sz;
}

// A process's memory from /proc/PID/smaps_rollup, in MB (-1 when it cannot be read).
struct Memory {
    double rss = -1, pss = -1, privateDirty = -1;
};
Memory ReadMemory(int pid);

// What one served run measured.
struct ServeResult {
    bool ok = false;            // the client registered, took the scenario and answered the PING
    std::string error;          // why not, when !ok
    std::string nick;           // the nickname the client registered with
    double seconds = 0;         // first byte of the scenario sent .. the whole PONG line received
    double firstPongSeconds = 0;  // .. the first bytes of the PONG received (the client sends it in pieces)
    long long bytes = 0;        // scenario bytes sent (PING included)
    double idleCpuSeconds = -1; // idle only: the client's CPU time over the silence
    double idleWallSeconds = 0; // idle only: how long the silence really lasted
    double windowCpuSeconds = -1; // the client's CPU time from the first byte to the PONG
    Memory end;                 // the client's memory when its PONG had come (before the connection closes)
};

// Opens a listening socket on 127.0.0.1 with a free port; returns the descriptor (or -1) and the port.
int OpenListener(int* pPort);

// Serves one client on the listener: accepts within timeoutSeconds, reads NICK and USER, welcomes
// it, sends the scenario and "PING :bench", waits for the PONG, then closes the connection.
// clientPid (if > 0) is the measured process, whose CPU time is sampled around the scenario.
ServeResult ServeScenario(int listenFd, int scenario, int clientPid, int timeoutSeconds);

// The client's CPU time so far (all its threads), in seconds; -1 if it cannot be read.
double ProcessCpuSeconds(int pid);

}  // namespace kavot_bench
