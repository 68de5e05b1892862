// A plain IRC client for tests: "another user" on a real server. It answers PING by itself whenever
// it reads. It reads only when asked (Poll, WaitForLine), so while a test pumps the program for long,
// it should Poll the peer too. Exposes standard types only.
#pragma once

#include <string>
#include <vector>

namespace kavot_test {

class IrcPeer {
public:
    IrcPeer() = default;
    ~IrcPeer();
    IrcPeer(const IrcPeer&) = delete;
    IrcPeer& operator=(const IrcPeer&) = delete;

    // Connects to 127.0.0.1:port, registers as nick and waits for the welcome (001).
    bool Connect(int port, const std::string& nick, int timeoutMs = 5000);
    // Sends one line; CR LF is added when the line has no line end.
    void Send(const std::string& line);
    // Reads what has arrived, without waiting; false once the server has closed the connection.
    bool Poll();
    // Waits until a line containing substring arrives that no earlier WaitForLine matched (lines are
    // searched in order from just after the last match). The line found goes to *found.
    bool WaitForLine(const std::string& substring, int timeoutMs = 5000, std::string* found = nullptr);
    // Whether any line received so far contains substring (does not read, does not move on).
    bool HasLine(const std::string& substring) const;
    const std::vector<std::string>& Lines() const { return lines_; }  // without their line ends
    void ClearLines();
    void Close();
    bool Connected() const { return fd_ >= 0; }
    const std::string& Nick() const { return nick_; }

private:
    void TakeLine(const std::string& line);
    int fd_ = -1;
    std::string nick_;
    std::string pending_;
    std::vector<std::string> lines_;
    size_t searchFrom_ = 0;
};

}  // namespace kavot_test
