// The server side of the typing-while-flooded benchmark (plain POSIX, on its own thread): welcomes
// one client into the channel, floods it with FLOOD lines spread over about ten seconds, and notes
// when each line the client typed arrives.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kavot_bench {

class TypingServer {
public:
    using Clock = std::chrono::steady_clock;
    explicit TypingServer(int floodLines);
    ~TypingServer();
    int Port() const { return port_; }
    void Start();                      // serves on its own thread
    bool FloodDone() const { return done_; }
    int FloodSent() const { return sent_; }
    // When typed line n ("typed n") arrived; time_point{} while it has not.
    Clock::time_point Arrival(int n) const;
    std::string Error() const { return error_; }

private:
    void Serve();
    int listenFd_ = -1;
    int port_ = 0;
    int floodLines_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    static constexpr int kMaxTyped = 4096;
    std::vector<std::atomic<long long>> arrivals_;
    std::string error_;
};

}  // namespace kavot_bench
