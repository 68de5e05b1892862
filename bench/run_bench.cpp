// The bench driver: for each scenario a few runs of the fast server against the measured client,
// started as a child process; prints one comparable line per scenario. With --hexchat, HexChat takes
// the same flood afterwards (on the X display of DISPLAY) and its memory is put beside the program's.
//   kavot_bench_driver --client PATH [--runs N] [--only flood,list,...] [--timeout S] [--logdir DIR]
//                      [--hexchat PATH]
//   kavot_bench_driver --serve <scenario>     serve one client by hand (prints the port first)
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fast_server.h"

using namespace kavot_bench;

namespace {

struct Options {
    std::string client;
    std::string hexchat;  // when set, HexChat's flood is measured too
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

// How far the private dirty memory after 1,000,000 flood lines may lie above that after 100,000 and
// still count as flat.
constexpr double kFlatMb = 0.5;

// The targets printed beside the figures (the flood's memory target is printed with the comparison).
const char* Target(int scenario) {
    switch (scenario) {
    case SCENARIO_FLOOD: return "< 0.65 s";
    case SCENARIO_FLOOD1M: return "private dirty within 0.5 MB of the flood's";
    case SCENARIO_LIST: return "< 0.5 s";
    case SCENARIO_NAMES: return "< 0.02 s";
    default: return "<= 0.1 % CPU";
    }
}

// Whether a scenario's median figures meet its target; floodDirty is the 100,000-line flood's private
// dirty memory (negative when it did not run).
bool Met(int scenario, double seconds, double dirtyMb, double floodDirty, double idlePercent) {
    switch (scenario) {
    case SCENARIO_FLOOD: return seconds < 0.65;
    case SCENARIO_FLOOD1M: return floodDirty >= 0 && dirtyMb <= floodDirty + kFlatMb;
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

// In a new child: its output goes to logPath.
void OutputTo(const std::string& logPath) {
    int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
}

// Starts the client for one scenario; its output goes to logPath. Returns the child's pid.
pid_t StartClient(const Options& o, int scenario, int port, const std::string& logPath) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    OutputTo(logPath);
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

// Starts HexChat with a configuration of its own in cfgDir, connecting to the port at once. HexChat
// will not talk to a server as root (it shows a box instead), so as root it runs as "nobody".
pid_t StartHexChat(const Options& o, int port, const std::string& cfgDir, const std::string& logPath) {
    ::mkdir(cfgDir.c_str(), 0700);
    const passwd* nobody = ::getuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (nobody && ::chown(cfgDir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) nobody = nullptr;
    if (FILE* f = std::fopen((cfgDir + "/hexchat.conf").c_str(), "w")) {
        std::fputs("irc_nick1 = bench\nirc_nick2 = bench_\nirc_nick3 = bench__\nirc_user_name = bench\n"
                   "irc_real_name = bench\ngui_slist_skip = 1\ngui_join_dialog = 0\ngui_tray = 0\n"
                   "irc_conf_mode = 1\n", f);
        std::fclose(f);
    }
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    OutputTo(logPath);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (nobody && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) ::_exit(126);
    if (nobody) ::setenv("HOME", cfgDir.c_str(), 1);
    std::string cfg = "--cfgdir=" + cfgDir, url = "irc://127.0.0.1:" + std::to_string(port) + "/";
    const char* argv[] = {o.hexchat.c_str(), cfg.c_str(), "--no-plugins", url.c_str(), nullptr};
    ::execv(o.hexchat.c_str(), const_cast<char* const*>(argv));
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

// One served run on a fresh port: start(port) starts the measured process, which is then served the
// scenario; with endIt it is ended afterwards (it would stay, connected to nothing).
Run ServeOne(const Options& o, int scenario, const std::string& log, const std::function<pid_t(int)>& start,
             bool endIt) {
    Run run;
    run.log = log;
    int port = 0;
    int lfd = OpenListener(&port);
    if (lfd < 0) {
        run.serve.error = "no listening socket";
        return run;
    }
    pid_t pid = start(port);
    if (pid < 0) {
        ::close(lfd);
        run.serve.error = "fork failed";
        return run;
    }
    run.serve = ServeScenario(lfd, scenario, pid, o.timeout);
    ::close(lfd);
    if (endIt) ::kill(pid, SIGTERM);
    Reap(pid, run.serve.ok && !endIt ? 60 : 10, run);
    return run;
}

// One run of one scenario.
Run RunOnce(const Options& o, int scenario, int index) {
    std::string log = o.logDir + "/kavot_bench_" + ScenarioName(scenario) + "_" + std::to_string(index) + ".log";
    return ServeOne(o, scenario, log, [&](int port) { return StartClient(o, scenario, port, log); }, false);
}

// One run of HexChat against the flood.
Run RunHexChat(const Options& o, int index) {
    std::string log = o.logDir + "/hexchat_" + std::to_string(index) + ".log";
    // A folder of its own that "nobody" can reach, whatever the log folder's mode.
    char cfg[] = "/tmp/kavot-bench-hexchat.XXXXXX";
    if (!::mkdtemp(cfg) || ::chmod(cfg, 0755) != 0) {
        Run run;
        run.serve.error = "no configuration folder";
        return run;
    }
    Run run = ServeOne(o, SCENARIO_FLOOD, log,
                       [&](int port) { return StartHexChat(o, port, std::string(cfg) + "/config", log); }, true);
    std::filesystem::remove_all(cfg);
    run.clientOk = true;  // HexChat's pane is not checked; its PONG came after every line
    return run;
}

// The medians of a scenario's memory figures at the end of the runs.
struct MemoryMedians {
    double pss = -1, privateDirty = -1;
};

MemoryMedians EndMemory(const std::vector<Run>& runs) {
    std::vector<double> pss, dirty;
    for (const Run& r : runs) {
        if (!(r.serve.ok && r.clientOk) || r.serve.end.privateDirty < 0) continue;
        pss.push_back(r.serve.end.pss);
        dirty.push_back(r.serve.end.privateDirty);
    }
    return MemoryMedians{Median(pss), Median(dirty)};
}

// Prints a scenario's line from its runs; returns whether every run's check held.
bool Report(const char* name, int scenario, const std::vector<Run>& runs, double floodDirty) {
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
    MemoryMedians end = EndMemory(runs);
    // Another program's run is measured, not judged.
    std::string met = std::string("target ") + Target(scenario) + "  " +
                      (Met(scenario, s, end.privateDirty, floodDirty, idlePct) ? "met" : "MISSED");
    if (std::strcmp(name, ScenarioName(scenario)) != 0) met = "(for comparison)";
    int items = ScenarioItems(scenario);
    if (nOk == 0) {
        std::printf("%-7s  no successful run                                                    %s\n",
                    name, met.c_str());
    } else if (scenario == SCENARIO_IDLE) {
        std::printf("%-7s  CPU %6.3f %% of one core over %d s  (total CPU %.3f s, peak RSS %.1f MB)  "
                    "%d/%zu ok  %s\n",
                    name, idlePct, IDLE_SECONDS, Median(cpuTot), rssMed, nOk, runs.size(), met.c_str());
    } else {
        std::printf("%-7s  %8.4f s  %8.3f us/item  CPU %7.3f s (total %7.3f s)  peak RSS %6.1f MB  "
                    "%d/%zu ok  %s\n",
                    name, s, 1e6 * s / items, Median(cpuWin), Median(cpuTot), rssMed, nOk, runs.size(),
                    met.c_str());
    }
    if (end.privateDirty >= 0)
        std::printf("         at the end of the run: PSS %.1f MB, private dirty %.2f MB\n", end.pss,
                    end.privateDirty);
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
        else if (a == "--hexchat") o.hexchat = v;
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
        std::fprintf(stderr, "usage: kavot_bench_driver --client PATH [--runs N]"
                             " [--only flood,flood1m,list,names,idle] [--timeout S] [--logdir DIR] [--hexchat PATH]\n"
                             "       kavot_bench_driver --serve SCENARIO\n");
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
    double floodDirty = -1;
    for (int sc : o.scenarios) {
        std::vector<Run> runs;
        for (int i = 0; i < o.runs; ++i) runs.push_back(RunOnce(o, sc, i));
        allOk = Report(ScenarioName(sc), sc, runs, floodDirty) && allOk;
        if (sc == SCENARIO_FLOOD) floodDirty = EndMemory(runs).privateDirty;
    }
    if (!o.hexchat.empty()) {
        std::vector<Run> runs;
        for (int i = 0; i < o.runs; ++i) runs.push_back(RunHexChat(o, i));
        allOk = Report("hexchat", SCENARIO_FLOOD, runs, -1) && allOk;
        double theirs = EndMemory(runs).privateDirty;
        if (floodDirty >= 0 && theirs > 0)
            std::printf("private dirty after the flood: KAVOT %.2f MB, HexChat %.2f MB: %.0f %% of HexChat's  "
                        "target <= 50 %%  %s\n",
                        floodDirty, theirs, 100 * floodDirty / theirs, floodDirty <= theirs / 2 ? "met" : "MISSED");
    }
    return allOk ? 0 : 1;
}
