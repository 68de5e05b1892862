// Typing while flooded: the real program (headless) in a channel that receives 100,000 flood lines
// over about ten seconds while the user types a line every 100 ms, as far as the server's pace lets a
// line leave at once (5 at once, then one every 2 s: a line beyond that waits its turn by design, which
// is not the delay measured here). Reports the time from Enter to the line arriving at the server:
// median and worst. Target: median under 20 ms, worst under 100 ms.
//   kavot_bench_typing [flood lines]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "irc/send_queue.h"
#include "platform/testing.h"
#include "platform/win.h"
#include "program.h"
#include "resource_ids.h"
#include "typing_server.h"

using kavot_bench::TypingServer;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    int floodLines = argc > 1 ? std::atoi(argv[1]) : 100000;
    TypingServer server(floodLines);
    if (server.Port() == 0) return 1;
    server.Start();
    kavot_test::StartOptions options;
    char ini[256];
    std::snprintf(ini, sizeof ini,
                  "[KAVOT]\r\nNickname=typist\r\nRealname=KAVOT bench\r\nPassword=\r\n"
                  "IRCServer=127.0.0.1\r\nIRCPort=%d\r\nShowList=FALSE\r\n", server.Port());
    options.iniContent = ini;
    if (!kavot_test::StartProgram(options)) return 1;
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_CONNECT, 0);
    if (!AppState.bConnected ||
        !kavot_test::PumpUntil([] { return AppState.szChannel[0] != '\0'; }, 10000)) {
        std::fprintf(stderr, "typing: no channel: %s\n", kavot_test::Pane().c_str());
        return 1;
    }
    std::vector<Clock::time_point> enter;
    auto next = Clock::now();
    while (!server.FloodDone() && enter.size() < 4000) {
        kavot_test::PumpUntil([&] { return Clock::now() >= next || server.FloodDone(); }, 1000);
        if (server.FloodDone()) break;
        next += std::chrono::milliseconds(100);
        if (SendQueueDelay() > 0) continue;  // the user's next line would wait its turn
        std::string line = "typed " + std::to_string(enter.size());
        kavot_test::TypeText(AppState.hwndInput, line);
        enter.push_back(Clock::now());
        kavot_test::PressKey(AppState.hwndInput, kavot_test::KEY_RETURN);
    }
    int sentLines = server.FloodSent();
    kavot_test::PumpUntil([&] {
        for (size_t i = 0; i < enter.size(); ++i)
            if (server.Arrival(int(i)) == Clock::time_point{}) return false;
        return true;
    }, 20000);
    std::vector<double> ms;
    for (size_t i = 0; i < enter.size(); ++i) {
        Clock::time_point a = server.Arrival(int(i));
        if (a == Clock::time_point{}) {
            std::fprintf(stderr, "typing: line %zu never arrived\n", i);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(a - enter[i]).count());
    }
    if (ms.empty()) return 1;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted[sorted.size() / 2];
    double worst = sorted.back();
    std::printf("typing    %d flood lines, %zu typed lines: Enter to leaving median %.1f ms, worst %.1f ms"
                "   target median < 20 ms, worst < 100 ms: %s\n",
                sentLines, ms.size(), median, worst, median < 20 && worst < 100 ? "met" : "MISSED");
    kavot_test::ShutDownProgram();
    return 0;
}
