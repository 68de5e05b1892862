// The typing benchmark's server: see typing_server.h.
#include "typing_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavot_bench {

// Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads back. If
// a step fails, port_ stays 0. The socket listens before Start() is called, so a client may
// connect before the thread runs.
TypingServer::TypingServer(int floodLines) : floodLines_(floodLines), arrivals_(kMaxTyped) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
        ::listen(listenFd_, 1) < 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) < 0)
        return;
    port_ = ntohs(a.sin_port);
}

// stop_ is set before the join because Serve() runs until it sees it or the client leaves. The
// listening socket is closed last, since the thread polls and accepts on it.
TypingServer::~TypingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void TypingServer::Start() { thread_ = std::thread([this] { Serve(); }); }

// A slot holds the steady clock's tick count, with 0 for "not yet arrived". The slots are atomic,
// so another thread may ask while Serve() fills them.
TypingServer::Clock::time_point TypingServer::Arrival(int n) const {
    if (n < 0 || n >= kMaxTyped) return {};
    long long t = arrivals_[static_cast<size_t>(n)].load();
    return t == 0 ? Clock::time_point{} : Clock::time_point(Clock::duration(t));
}

void TypingServer::Serve() {
    pollfd lp{listenFd_, POLLIN, 0};
    if (::poll(&lp, 1, 30000) <= 0) {
        error_ = "no client";
        done_ = true;
        return;
    }
    int fd = ::accept(listenFd_, nullptr, nullptr);
    std::string in, out;
    bool welcomed = false;
    auto start = Clock::now();
    // 100,000 lines give 100 per tick; 500 lines would give 0, so they go out one per tick and
    // take 5 s.
    const int perTick = floodLines_ / 1000 > 0 ? floodLines_ / 1000 : 1;  // 1,000 ticks of 10 ms
    auto nextTick = start;
    // Each pass waits at most 2 ms, so ticks are noticed while the client is silent. POLLOUT is
    // asked for only with output pending, or a writable socket would end every wait at once.
    while (!stop_) {
        // Read what the client sent: registration first, then the typed lines.
        pollfd p{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
        ::poll(&p, 1, 2);
        if (p.revents & POLLIN) {
            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
            size_t eol;
            // A block may end in mid-line; the rest stays in the buffer until its line feed comes.
            while ((eol = in.find('\n')) != std::string::npos) {
                std::string line = in.substr(0, eol);
                in.erase(0, eol + 1);
                size_t at = line.find(" :typed ");
                if (at != std::string::npos) {
                    int k = std::atoi(line.c_str() + at + 8);
                    // Only the first arrival of a number counts, and numbers outside the table are
                    // ignored.
                    if (k >= 0 && k < kMaxTyped && arrivals_[static_cast<size_t>(k)].load() == 0)
                        arrivals_[static_cast<size_t>(k)] = Clock::now().time_since_epoch().count();
                }
                if (!welcomed && line.rfind("USER ", 0) == 0) {
                    out += ":bench 001 typist :Welcome to the bench typist!u@h\r\n"
                           ":bench 376 typist :End of MOTD command\r\n"
                           ":typist!u@h JOIN :#bench\r\n";
                    welcomed = true;
                    // The flood's clock starts at the welcome; otherwise the time spent
                    // registering would be made up in a burst.
                    nextTick = Clock::now();
                }
            }
        }
        if (welcomed && sent_ < floodLines_ && Clock::now() >= nextTick) {
            char sz[160];
            for (int i = 0; i < perTick && sent_ < floodLines_; ++i, ++sent_) {
                std::snprintf(sz, sizeof sz,
                              ":sender%d!u@h PRIVMSG #bench :flood line %06d: the quick brown fox jumps over the lazy dog\r\n",
                              sent_ % 50, sent_.load());
                out += sz;
            }
            // Stepping from the planned time, not from now, lets late ticks catch up and keeps the
            // average rate.
            nextTick += std::chrono::milliseconds(10);
        }
        if (!out.empty()) {
            // A send may take only part of the text, and the rest waits for a later pass. Blocking
            // here would delay the time stamps of typed lines.
            ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) out.erase(0, static_cast<size_t>(n));
        }
        // The loop goes on after the flood, so lines typed later are still stamped.
        if (welcomed && sent_ >= floodLines_ && out.empty()) done_ = true;
    }
    ::close(fd);
    done_ = true;
}

}  // namespace kavot_bench
