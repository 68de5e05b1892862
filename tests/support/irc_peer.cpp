// The tests' IRC client over POSIX sockets.
#include "irc_peer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kavot_test {

IrcPeer::~IrcPeer()
{
    Close();
}

bool IrcPeer::Connect(int port, const std::string& nick, int timeoutMs)
{
    // Starting over lets one object connect again and again. Without ClearLines a 001 left from an
    // earlier connection would satisfy the wait at the end at once.
    Close();
    ClearLines();
    nick_ = nick;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        Close();
        return false;
    }
    Send("NICK " + nick);
    Send("USER " + nick + " peer peer :Test peer " + nick);
    // The spaces around the number make it match as a word of its own, as in ":host 001 alba
    // :Welcome", and not as part of a longer number.
    return WaitForLine(" 001 ", timeoutMs);
}

void IrcPeer::Send(const std::string& line)
{
    if (fd_ < 0)
        return;
    std::string out = line;
    if (out.empty() || out.back() != '\n')
        out += "\r\n";
    size_t done = 0;
    while (done < out.size()) {
        // send may take only part of the bytes, so done moves on by what was taken. MSG_NOSIGNAL
        // turns a write to a closed connection into an error; otherwise SIGPIPE would end the test
        // process.
        ssize_t n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void IrcPeer::TakeLine(const std::string& line)
{
    // Everything after the four letters goes back unchanged: "PING :abc" is answered with "PONG
    // :abc". The PING is still recorded below like other lines.
    if (line.compare(0, 4, "PING") == 0)
        Send("PONG" + line.substr(4));
    lines_.push_back(line);
}

bool IrcPeer::Poll()
{
    if (fd_ < 0)
        return false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
        if (n == 0) {
            Close();
            return false;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Nothing more to read for now. This is the way out while the connection is open, so a
            // true result means the socket was drained.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            Close();
            return false;
        }
        // A line may be split over several reads. With "ab\r" and then "\ncd", nothing is taken at
        // first; then "ab" is, and "cd" waits for its own line end.
        pending_.append(buf, static_cast<size_t>(n));
        size_t lf;
        while ((lf = pending_.find('\n')) != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            pending_.erase(0, lf + 1);
            TakeLine(line);
        }
    }
}

bool IrcPeer::WaitForLine(const std::string& substring, int timeoutMs, std::string* found)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Lines passed over without a match are consumed too: after waiting for a later line, a
        // wait for an earlier one will not find it. HasLine still does.
        for (; searchFrom_ < lines_.size(); searchFrom_++) {
            if (lines_[searchFrom_].find(substring) != std::string::npos) {
                if (found != nullptr)
                    *found = lines_[searchFrom_];
                searchFrom_++;
                return true;
            }
        }
        // Tested only after the search, so that lines which came just before the server closed can
        // still match.
        if (fd_ < 0)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left < 50 ? left : 50));
        Poll();
    }
}

bool IrcPeer::HasLine(const std::string& substring) const
{
    for (const std::string& line : lines_)
        if (line.find(substring) != std::string::npos)
            return true;
    return false;
}

void IrcPeer::ClearLines()
{
    lines_.clear();
    searchFrom_ = 0;
}

void IrcPeer::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Half a line from this connection must not be joined to the first line of the next. The
    // complete lines stay, to be read after the close.
    pending_.clear();
}

}  // namespace kavot_test
