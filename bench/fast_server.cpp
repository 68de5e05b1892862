// The fake fast IRC server: one client, one scenario, written with large sends so that the client
// (and not the server) sets the pace.
#include "fast_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace kavot_bench {

namespace {

using Clock = std::chrono::steady_clock;

const char* const kNames[SCENARIO_COUNT] = {"flood", "flood1m", "list", "names", "idle"};

// Seconds since t0.
double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Milliseconds left until the deadline (at least 0).
int MsLeft(Clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1000));
}

// The indices 0..n-1 in a fixed shuffled order, the same on every run.
std::vector<int> Shuffled(int n, unsigned seed) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// The client's own join of the bench channel.
std::string OwnJoin(const std::string& nick) {
    return ":" + nick + "!u@h JOIN :" + BENCH_CHANNEL + "\r\n";
}

// JOIN and the flood's channel messages from 50 senders.
std::string FloodBody(const std::string& nick, int lines) {
    std::string s = OwnJoin(nick);
    s.reserve(static_cast<size_t>(lines) * 110);
    for (int i = 0; i < lines; ++i) {
        s += ":" + FloodSender(i) + "!u@h PRIVMSG " + BENCH_CHANNEL + " :" + FloodText(i) + "\r\n";
    }
    return s;
}

// The start, 50,000 channels in shuffled order, and the end of a channel list.
std::string ListBody(const std::string& nick) {
    std::string s = ":srv 321 " + nick + " Channel :Users  Name\r\n";
    s.reserve(static_cast<size_t>(LIST_CHANNELS) * 48);
    for (int i : Shuffled(LIST_CHANNELS, 322u)) s += ":srv 322 " + nick + " " + ListEntryText(i) + "\r\n";
    s += ":srv 323 " + nick + " :End of /LIST\r\n";
    return s;
}

// JOIN, 10,000 shuffled nicknames in names replies of about 400 bytes, and the end of names.
std::string NamesBody(const std::string& nick) {
    std::string s = OwnJoin(nick);
    const std::string head = ":srv 353 " + nick + " = " + BENCH_CHANNEL + " :";
    std::string line = head;
    for (int i : Shuffled(NAMES_NICKS, 353u)) {
        std::string n = NamesNick(i);
        if (line.size() > head.size() && line.size() + 1 + n.size() + 2 > NAMES_REPLY_BYTES) {
            s += line + "\r\n";
            line = head;
        }
        if (line.size() > head.size()) line += ' ';
        line += n;
    }
    s += line + "\r\n";
    s += ":srv 366 " + nick + " " + BENCH_CHANNEL + " :End of /NAMES list.\r\n";
    return s;
}

// Sends all of data on the blocking socket, or fails.
bool SendAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Collects the client's lines; remembers the nickname and whether NICK, USER and PONG came.
struct LineReader {
    std::string partial;
    std::string nick;
    bool bNick = false, bUser = false, bPong = false, bClosed = false;
    bool bPongStarted = false;  // the first bytes of a PONG line came (the rest may still be on the way)

    // Reads what is there (the socket is non-blocking) and takes the complete lines.
    void Take(int fd) {
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) { bClosed = true; return; }
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) bClosed = true;
                return;
            }
            partial.append(buf, static_cast<size_t>(n));
        }
    }
    // Looks at each complete line received so far.
    void Scan() {
        size_t pos;
        while ((pos = partial.find('\n')) != std::string::npos) {
            std::string line = partial.substr(0, pos);
            partial.erase(0, pos + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("NICK ", 0) == 0) {
                nick = line.substr(5);
                if (!nick.empty() && nick[0] == ':') nick.erase(0, 1);
                bNick = !nick.empty();
            } else if (line.rfind("USER ", 0) == 0) {
                bUser = true;
            } else if (line.rfind("PONG", 0) == 0) {
                bPong = bPongStarted = true;
            }
        }
        if (partial.rfind("PONG", 0) == 0) bPongStarted = true;
    }
};

// Waits up to the deadline until the reader has seen what done() asks for.
template <typename Done>
bool ReadUntil(int fd, LineReader& r, Clock::time_point deadline, Done done) {
    while (!done()) {
        if (r.bClosed || Clock::now() >= deadline) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, MsLeft(deadline)) > 0) {
            r.Take(fd);
            r.Scan();
        }
    }
    return true;
}

// Writes data as fast as the socket takes it while reading what the client says; stops when all is
// sent and the PONG came, or at the deadline.
// *pFirstPong is when the first bytes of the PONG came.
bool PumpOut(int fd, const std::string& data, LineReader& r, Clock::time_point deadline,
             Clock::time_point* pFirstPong) {
    size_t off = 0;
    while (off < data.size() || !r.bPong) {
        if (r.bClosed || Clock::now() >= deadline) return false;
        pollfd p{fd, static_cast<short>(POLLIN | (off < data.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, MsLeft(deadline)) <= 0) continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            bool bBefore = r.bPongStarted;
            r.Take(fd);
            r.Scan();
            if (!bBefore && r.bPongStarted) *pFirstPong = Clock::now();
        }
        if (off < data.size() && (p.revents & POLLOUT)) {
            ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) off += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        }
    }
    return true;
}

// Sum of the first field (ns on the CPU) of every thread's schedstat.
double SchedstatSeconds(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR* dir = ::opendir(path);
    if (!dir) return -1;
    double total = 0;
    bool any = false;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        char file[320];
        std::snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", pid, e->d_name);
        FILE* f = std::fopen(file, "r");
        if (!f) continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1) { total += ns / 1e9; any = true; }
        std::fclose(f);
    }
    ::closedir(dir);
    return any ? total : -1;
}

// utime + stime from /proc/<pid>/stat, in clock ticks turned to seconds.
double StatSeconds(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return -1;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long ut = 0, st = 0;
    // Fields after the command: state, then 10 numbers, then utime and stime.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &ut, &st) != 2) return -1;
    return static_cast<double>(ut + st) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The scenario's text, before the final PING.
std::string Body(int scenario, const std::string& nick) {
    switch (scenario) {
    case SCENARIO_FLOOD:
    case SCENARIO_FLOOD1M: return FloodBody(nick, ScenarioItems(scenario));
    case SCENARIO_LIST: return ListBody(nick);
    case SCENARIO_NAMES: return NamesBody(nick);
    default: return OwnJoin(nick);
    }
}

// Accepts one connection before the deadline; -1 if none came.
int AcceptOne(int listenFd, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, MsLeft(deadline)) > 0) {
            int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd >= 0) return fd;
        }
    }
    return -1;
}

}  // namespace

int ScenarioByName(const char* name) {
    for (int i = 0; i < SCENARIO_COUNT; ++i)
        if (name && std::strcmp(name, kNames[i]) == 0) return i;
    return -1;
}

const char* ScenarioName(int scenario) {
    return scenario >= 0 && scenario < SCENARIO_COUNT ? kNames[scenario] : "?";
}

int ScenarioItems(int scenario) {
    switch (scenario) {
    case SCENARIO_FLOOD: return FLOOD_LINES;
    case SCENARIO_FLOOD1M: return FLOOD1M_LINES;
    case SCENARIO_LIST: return LIST_CHANNELS;
    case SCENARIO_NAMES: return NAMES_NICKS;
    default: return 0;
    }
}

Memory ReadMemory(int pid) {
    Memory m;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return m;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "Rss: %llu kB", &kb) == 1) m.rss = kb / 1024.0;
        else if (std::sscanf(line, "Pss: %llu kB", &kb) == 1) m.pss = kb / 1024.0;
        else if (std::sscanf(line, "Private_Dirty: %llu kB", &kb) == 1) m.privateDirty = kb / 1024.0;
    }
    std::fclose(f);
    return m;
}

double ProcessCpuSeconds(int pid) {
    double s = SchedstatSeconds(pid);
    return s >= 0 ? s : StatSeconds(pid);
}

int OpenListener(int* pPort) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *pPort = ntohs(a.sin_port);
    return fd;
}

ServeResult ServeScenario(int listenFd, int scenario, int clientPid, int timeoutSeconds) {
    ServeResult res;
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int fd = AcceptOne(listenFd, deadline);
    if (fd < 0) { res.error = "no client connected"; return res; }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    LineReader r;
    if (!ReadUntil(fd, r, deadline, [&] { return r.bNick && r.bUser; })) {
        res.error = "no registration";
        ::close(fd);
        return res;
    }
    res.nick = r.nick;
    // The scenario is made before the clock starts, so that only the client's pace is timed.
    std::string body = Body(scenario, r.nick);
    std::string ping = "PING :bench\r\n";
    bool ok = SendAll(fd, ":srv 001 " + r.nick + " :Welcome\r\n");
    // Let the client finish what connecting started (its first repaint) before the clock runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(SETTLE_MS));
    auto t0 = Clock::now();
    double cpu0 = clientPid > 0 ? ProcessCpuSeconds(clientPid) : -1;
    if (ok && scenario == SCENARIO_IDLE) {
        ok = SendAll(fd, body);
        double idle0 = clientPid > 0 ? ProcessCpuSeconds(clientPid) : -1;
        auto s0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
        double idle1 = clientPid > 0 ? ProcessCpuSeconds(clientPid) : -1;
        res.idleWallSeconds = Since(s0);
        if (idle0 >= 0 && idle1 >= 0) res.idleCpuSeconds = idle1 - idle0;
        body.clear();
    }
    Clock::time_point tFirstPong = Clock::now();
    ok = ok && PumpOut(fd, body + ping, r, deadline, &tFirstPong);
    res.seconds = Since(t0);
    res.firstPongSeconds = std::chrono::duration<double>(tFirstPong - t0).count();
    double cpu1 = clientPid > 0 ? ProcessCpuSeconds(clientPid) : -1;
    if (cpu0 >= 0 && cpu1 >= 0) res.windowCpuSeconds = cpu1 - cpu0;
    if (clientPid > 0) res.end = ReadMemory(clientPid);
    res.bytes = static_cast<long long>(body.size() + ping.size());
    res.ok = ok && r.bPong;
    if (!res.ok) res.error = r.bClosed ? "client closed the connection early" : "no PONG before the deadline";
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return res;
}

}  // namespace kavot_bench
