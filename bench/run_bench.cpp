// The bench driver: for each scenario a few runs of the fast server against the measured client,
// started as a child process; prints one comparable line per scenario.
//   kavot_bench_driver --client PATH [--runs N] [--only flood,list,...] [--timeout S] [--logdir DIR]
//   kavot_bench_driver --serve <scenario>     serve one client by hand (prints the port first)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "fast_server.h"

using namespace kavot_bench;

namespace {

struct Options {
    std::string client;
    std::string logDir = "/tmp";
    std::vector<int> scenarios;
    int runs = 3;
    int timeout = 300;
};

// One run's figures.
struct Run {
    ServeResult serve;
    bool clientOk = false;
    double cpuTotal = 0;  // user + system of the whole child, start-up included
    double rssMb = 0;     // peak resident set of the child
    std::string log;
};

// The targets printed beside the figures.
const char* Target(int scenario) {
    switch (scenario) {
    case SCENARIO_FLOOD: return "< 0.65 s, peak RSS <= 28 MB";
    case SCENARIO_LIST: return "< 0.5 s";
    case SCENARIO_NAMES: return "< 0.02 s";
    default: return "<= 0.1 % CPU";
    }
}

// Whether a scenario's median figures meet its target.
bool Met(int scenario, double seconds, double rssMb, double idlePercent) {
    switch (scenario) {
    case SCENARIO_FLOOD: return seconds < 0.65 && rssMb <= 28.0;
    case SCENARIO_LIST: return seconds < 0.5;
    case SCENARIO_NAMES: return seconds < 0.02;
    default: return idlePercent >= 0 && idlePercent <= 0.1;
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Starts the client for one scenario; its output goes to logPath. Returns the child's pid.
pid_t StartClient(const Options& o, int scenario, int port, const std::string& logPath) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Headless unless BENCH_PLATFORM names another Qt platform (xcb, with DISPLAY, for a real X server).
    const char* platform = ::getenv("BENCH_PLATFORM");
    ::setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
    // No session bus: nothing of the desktop is started behind the measured process.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    std::string sPort = std::to_string(port), sTimeout = std::to_string(o.timeout);
    const char* argv[] = {o.client.c_str(), ScenarioName(scenario), sPort.c_str(), sTimeout.c_str(), nullptr};
    ::execv(o.client.c_str(), const_cast<char* const*>(argv));
    std::perror("execv");
    ::_exit(127);
}

// Waits for the child within graceSeconds (then kills it); fills the run's resource figures.
void Reap(pid_t pid, int graceSeconds, Run& run) {
    int status = 0;
    rusage ru{};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(graceSeconds);
    pid_t got;
    while ((got = ::wait4(pid, &status, WNOHANG, &ru)) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            got = ::wait4(pid, &status, 0, &ru);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.clientOk = got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpuTotal = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    run.rssMb = ru.ru_maxrss / 1024.0;  // Linux reports kilobytes
}

// One run of one scenario.
Run RunOnce(const Options& o, int scenario, int index) {
    Run run;
    int port = 0;
    int lfd = OpenListener(&port);
    if (lfd < 0) {
        run.serve.error = "no listening socket";
        return run;
    }
    run.log = o.logDir + "/kavot_bench_" + ScenarioName(scenario) + "_" + std::to_string(index) + ".log";
    pid_t pid = StartClient(o, scenario, port, run.log);
    if (pid < 0) {
        ::close(lfd);
        run.serve.error = "fork failed";
        return run;
    }
    run.serve = ServeScenario(lfd, scenario, pid, o.timeout);
    ::close(lfd);
    Reap(pid, run.serve.ok ? 60 : 10, run);
    return run;
}

// Prints a scenario's line from its runs; returns whether every run's check held.
bool Report(int scenario, const std::vector<Run>& runs) {
    std::vector<double> secs, firstPong, cpuWin, cpuTot, rss, idle;
    int nOk = 0;
    for (const Run& r : runs) {
        if (!(r.serve.ok && r.clientOk)) continue;
        ++nOk;
        secs.push_back(r.serve.seconds);
        firstPong.push_back(r.serve.firstPongSeconds);
        cpuWin.push_back(r.serve.windowCpuSeconds);
        cpuTot.push_back(r.cpuTotal);
        rss.push_back(r.rssMb);
        if (r.serve.idleCpuSeconds >= 0 && r.serve.idleWallSeconds > 0)
            idle.push_back(100.0 * r.serve.idleCpuSeconds / r.serve.idleWallSeconds);
    }
    double s = Median(secs), rssMed = Median(rss), idlePct = Median(idle);
    int items = ScenarioItems(scenario);
    if (nOk == 0) {
        std::printf("%-6s  no successful run                                                    target %s\n",
                    ScenarioName(scenario), Target(scenario));
    } else if (scenario == SCENARIO_IDLE) {
        std::printf("%-6s  CPU %6.3f %% of one core over %d s  (total CPU %.3f s, peak RSS %.1f MB)  "
                    "%d/%zu ok  target %s  %s\n",
                    ScenarioName(scenario), idlePct, IDLE_SECONDS, Median(cpuTot), rssMed, nOk, runs.size(),
                    Target(scenario), Met(scenario, s, rssMed, idlePct) ? "met" : "MISSED");
    } else {
        std::printf("%-6s  %8.4f s  %8.3f us/item  CPU %7.3f s (total %7.3f s)  peak RSS %6.1f MB  "
                    "%d/%zu ok  target %s  %s\n",
                    ScenarioName(scenario), s, 1e6 * s / items, Median(cpuWin), Median(cpuTot), rssMed, nOk,
                    runs.size(), Target(scenario), Met(scenario, s, rssMed, idlePct) ? "met" : "MISSED");
    }
    std::printf("        runs (s):");
    for (const Run& r : runs) {
        if (r.serve.ok && r.clientOk) std::printf(" %.4f", r.serve.seconds);
        else std::printf(" FAILED(%s; log %s)", r.serve.ok ? "client check" : r.serve.error.c_str(), r.log.c_str());
    }
    if (nOk > 0 && scenario != SCENARIO_IDLE)
        std::printf("   first bytes of the PONG after %.4f s (median)", Median(firstPong));
    std::printf("\n");
    std::fflush(stdout);
    return nOk == static_cast<int>(runs.size());
}

// Serves one scenario to whatever client connects, for running the client by hand or under a profiler.
int ServeByHand(int scenario) {
    int port = 0;
    int lfd = OpenListener(&port);
    if (lfd < 0) return 1;
    std::printf("port %d\n", port);
    std::fflush(stdout);
    ServeResult r = ServeScenario(lfd, scenario, 0, 600);
    ::close(lfd);
    if (!r.ok) std::printf("failed: %s\n", r.error.c_str());
    else std::printf("%s: %.4f s for %lld bytes (first bytes of the PONG after %.4f s)\n", ScenarioName(scenario),
                     r.seconds, r.bytes, r.firstPongSeconds);
    return r.ok ? 0 : 1;
}

// Reads the command line; false on a bad one.
bool ParseArgs(int argc, char** argv, Options& o, int& serveScenario) {
    serveScenario = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v) return false;
        ++i;
        if (a == "--client") o.client = v;
        else if (a == "--runs") o.runs = std::max(1, std::atoi(v));
        else if (a == "--timeout") o.timeout = std::max(10, std::atoi(v));
        else if (a == "--logdir") o.logDir = v;
        else if (a == "--serve") serveScenario = ScenarioByName(v);
        else if (a == "--only") {
            std::string list = v;
            size_t pos = 0;
            while (pos <= list.size()) {
                size_t end = list.find(',', pos);
                if (end == std::string::npos) end = list.size();
                int sc = ScenarioByName(list.substr(pos, end - pos).c_str());
                if (sc < 0) return false;
                o.scenarios.push_back(sc);
                pos = end + 1;
            }
        } else return false;
    }
    if (o.scenarios.empty())
        for (int sc = 0; sc < SCENARIO_COUNT; ++sc) o.scenarios.push_back(sc);
    return serveScenario >= 0 || !o.client.empty();
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    Options o;
    int serveScenario;
    if (!ParseArgs(argc, argv, o, serveScenario)) {
        std::fprintf(stderr, "usage: kavot_bench_driver --client PATH [--runs N] [--only flood,list,names,idle]"
                             " [--timeout S] [--logdir DIR]\n       kavot_bench_driver --serve SCENARIO\n");
        return 2;
    }
    if (serveScenario >= 0) return ServeByHand(serveScenario);
    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    std::printf("KAVOT bench %s, nproc %ld, %d run(s) per scenario, median figures; time = first byte sent to "
                "PONG received\n",
                date, ::sysconf(_SC_NPROCESSORS_ONLN), o.runs);
    bool allOk = true;
    for (int sc : o.scenarios) {
        std::vector<Run> runs;
        for (int i = 0; i < o.runs; ++i) runs.push_back(RunOnce(o, sc, i));
        allOk = Report(sc, runs) && allOk;
    }
    return allOk ? 0 : 1;
}
