// A loopback TCP server for tests: listens on 127.0.0.1 on a free port, accepts clients on its own
// thread, records every byte it receives, and sends, closes or resets the current client on request.
// Every wait is bounded; the destructor stops the thread and closes everything.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavot_test {

class FakeServer {
public:
    enum class Mode {
        Normal,          // accept, read and record; send only what the test says
        CloseOnAccept,   // accept and close each client at once (an orderly close)
        Silent,          // accept and never read or answer (the client's data stays unread)
    };

    explicit FakeServer(Mode mode = Mode::Normal);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    bool Ok() const { return port_ != 0; }   // listening
    uint16_t Port() const { return port_; }  // host order
    void SetMode(Mode mode);                 // Silent and Normal: the current client too

    // Clients.
    int Accepted() const;                    // clients accepted so far
    bool WaitForClient(int timeoutMs);       // until a client is connected now
    bool ClientConnected() const;
    bool WaitForClientGone(int timeoutMs);   // until the current client has closed its end (or was closed)

    // What came in: all bytes from every client, in order of arrival.
    std::string Received() const;
    bool WaitFor(const std::string& substring, int timeoutMs);  // until Received() contains it
    std::vector<std::string> ReceivedLines() const;  // complete lines, without CR LF / LF
    void ClearReceived();

    // Acting on the current client. Each returns false when there is none (or it failed).
    bool Send(const std::string& bytes);     // all of it, within a few seconds
    bool Close();                            // orderly close (FIN)
    bool Reset();                            // abortive close (RST, SO_LINGER 0)

private:
    enum class Action { None, Close, Reset };
    bool RunAction(Action action);
    void Loop();
    void Wake();
    void DropClient(bool reset);             // on the server thread, with mu_ held

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::thread thread_;
    int listenFd_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    int clientFd_ = -1;
    uint16_t port_ = 0;
    Mode mode_;
    bool stop_ = false;
    int accepted_ = 0;
    Action pending_ = Action::None;
    long actionsDone_ = 0;
    std::string received_;
};

}  // namespace kavot_test
