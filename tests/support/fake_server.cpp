// The tests' loopback server. Only the server thread closes the client descriptor, so a number that
// the kernel hands out again can never be read from or written to by mistake.
#include "fake_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavot_test {

namespace {

// One thread polls a wake pipe, the listening socket and the current client, and gathers what
// clients send in one buffer that tests search or wait on. The mutex guards the client descriptor,
// mode, buffer, counters and pending request; the condition variable tells waiting tests that one
// of these changed. Sending runs on the caller's thread, while a close or reset is left as a
// request that the server thread carries out at the top of its next pass.
constexpr int kPollMs = 50;
constexpr int kActionTimeoutMs = 3000;
constexpr int kSendTimeoutMs = 5000;

// Non-blocking mode lets the loop drain the pipe and lets Send come back when the socket is full.
// Close-on-exec keeps a program started by exec from holding a connection open after the server
// has closed it.
void SetCloexecNonblock(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

// Listens on 127.0.0.1, on a port the kernel picks, and starts the server thread.
FakeServer::FakeServer(Mode mode) : mode_(mode) {
    int fds[2];
    if (::pipe(fds) < 0) return;
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    SetCloexecNonblock(wakeRead_);
    SetCloexecNonblock(wakeWrite_);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = 0;
    socklen_t len = sizeof sa;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 ||
        ::listen(listenFd_, 8) < 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len) < 0)
        return;
    SetCloexecNonblock(listenFd_);
    port_ = ntohs(sa.sin_port);
    // The thread starts last, when the descriptors and port are set. After an early return above
    // there is no thread, which is why the destructor tests joinable.
    thread_ = std::thread([this] { Loop(); });
}

// Stops the thread and closes every descriptor.
FakeServer::~FakeServer() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    // The wake ends a poll in progress, so the join need not wait out its timeout. The descriptors
    // are closed after the join because Loop uses them until it returns.
    Wake();
    if (thread_.joinable()) thread_.join();
    if (clientFd_ >= 0) ::close(clientFd_);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

// No wake is sent, so a poll already under way keeps the old choice of descriptors for up to 50
// ms.
void FakeServer::SetMode(Mode mode) {
    std::lock_guard<std::mutex> lock(mu_);
    mode_ = mode;
}

// Interrupts the thread's poll.
void FakeServer::Wake() {
    if (wakeWrite_ >= 0) {
        char c = 1;
        (void)!::write(wakeWrite_, &c, 1);
    }
}

// Closes the current client; an abortive close sends RST instead of FIN.
void FakeServer::DropClient(bool reset) {
    if (clientFd_ < 0) return;
    if (reset) {
        // Lingering switched on with a time of zero makes close discard unsent data and reset the
        // connection.
        linger lg{1, 0};
        ::setsockopt(clientFd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    ::close(clientFd_);
    clientFd_ = -1;
    cv_.notify_all();
}

// The server thread: accepts, reads, and carries out the test's close and reset requests.
void FakeServer::Loop() {
    for (;;) {
        pollfd p[3];
        int n = 0;
        int client;
        Mode mode;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (stop_) return;
            // The request is counted even if the client has gone by now, so RunAction does not
            // wait in vain.
            if (pending_ != Action::None) {
                DropClient(pending_ == Action::Reset);
                pending_ = Action::None;
                ++actionsDone_;
                cv_.notify_all();
            }
            client = clientFd_;
            mode = mode_;
        }
        p[n++] = {wakeRead_, POLLIN, 0};
        p[n++] = {listenFd_, POLLIN, 0};
        // A silent server leaves the client out of the poll: its bytes stay in the kernel and its
        // hang-up goes unnoticed until the mode changes. The slot is filled only when n reaches 3,
        // so p[2] may be read only then.
        if (client >= 0 && mode != Mode::Silent) p[n++] = {client, POLLIN, 0};
        if (::poll(p, n, kPollMs) < 0 && errno != EINTR) return;
        char buf[4096];
        while (::read(wakeRead_, buf, sizeof buf) > 0) {
        }
        if (p[1].revents & POLLIN) {
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd >= 0) {
                SetCloexecNonblock(fd);
                std::lock_guard<std::mutex> lock(mu_);
                DropClient(false);  // one client at a time: the newest wins
                ++accepted_;
                if (mode_ == Mode::CloseOnAccept) {
                    ::close(fd);
                } else {
                    clientFd_ = fd;
                }
                cv_.notify_all();
            }
        }
        if (n == 3 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t got = ::recv(client, buf, sizeof buf, 0);
            std::lock_guard<std::mutex> lock(mu_);
            if (got > 0) {
                received_.append(buf, static_cast<size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // An accept earlier in this pass may have replaced the client. The comparison
                // keeps a failed read on the old descriptor from dropping the new one.
                if (clientFd_ == client) DropClient(false);
            }
            cv_.notify_all();
        }
    }
}

int FakeServer::Accepted() const {
    std::lock_guard<std::mutex> lock(mu_);
    return accepted_;
}

bool FakeServer::ClientConnected() const {
    std::lock_guard<std::mutex> lock(mu_);
    return clientFd_ >= 0;
}

// A connection taken in CloseOnAccept mode never becomes the current client, so it shows in
// Accepted but does not end this wait.
bool FakeServer::WaitForClient(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return clientFd_ >= 0; });
}

bool FakeServer::WaitForClientGone(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return clientFd_ < 0; });
}

std::string FakeServer::Received() const {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
}

// The search covers everything since the last ClearReceived, earlier clients included, so old text
// can satisfy it at once.
bool FakeServer::WaitFor(const std::string& substring, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return received_.find(substring) != std::string::npos; });
}

// An unfinished last line is left out: "A\r\nB\nC" gives "A" and "B".
std::vector<std::string> FakeServer::ReceivedLines() const {
    std::string all = Received();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf; (lf = all.find('\n', start)) != std::string::npos; start = lf + 1) {
        size_t end = lf;
        if (end > start && all[end - 1] == '\r') --end;
        lines.push_back(all.substr(start, end - start));
    }
    return lines;
}

void FakeServer::ClearReceived() {
    std::lock_guard<std::mutex> lock(mu_);
    received_.clear();
}

// Writes all bytes to the current client, waiting for room at most a few seconds.
bool FakeServer::Send(const std::string& bytes) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    size_t done = 0;
    std::unique_lock<std::mutex> lock(mu_);
    while (done < bytes.size()) {
        // The client is checked again on each round because the lock is given up while waiting for
        // room. On false, part of the bytes may already have gone out.
        if (clientFd_ < 0 || std::chrono::steady_clock::now() > deadline) return false;
        ssize_t n = ::send(clientFd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            int fd = clientFd_;
            lock.unlock();  // the descriptor stays open: only the server thread closes it
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
            lock.lock();
            if (clientFd_ != fd) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Hands a close or reset to the server thread and waits until it is done.
bool FakeServer::Close() { return RunAction(Action::Close); }
bool FakeServer::Reset() { return RunAction(Action::Reset); }

bool FakeServer::RunAction(Action action) {
    std::unique_lock<std::mutex> lock(mu_);
    if (clientFd_ < 0) return false;
    pending_ = action;
    // The target is fixed under the lock, before the thread can act: with 2 actions done it is 3,
    // so a finish before the wait begins is still seen.
    long target = actionsDone_ + 1;
    lock.unlock();
    Wake();
    lock.lock();
    return cv_.wait_for(lock, std::chrono::milliseconds(kActionTimeoutMs),
                        [&] { return actionsDone_ >= target; });
}

}  // namespace kavot_test
