// A real ngircd for tests: started from the server kit on a free 127.0.0.1 port, stopped (killed
// and reaped) by Stop() or the destructor. Exposes standard types only.
#pragma once

#include <string>

namespace kavot_test {

struct NgircdOptions {
    std::string password;  // empty: the server asks for none
    std::string key;       // the game channel's key; empty: the program's own key
    bool tls = false;      // a TLS listener too (TlsPort()), its CA in Dir() + "/tls/ca.pem"
    std::string tlsNames;  // what the kit's certificate is for; empty: localhost and 127.0.0.1
    bool selfSigned = false;  // a self-signed certificate instead, signed by no authority
    int pingTimeout = 10;  // short ping rounds, so that tests see them within seconds
    int pongTimeout = 10;
    int maxPenaltyTime = 0;  // test clients send fast; -1 is ngircd's own flood penalty
};

// A port on 127.0.0.1 that nobody listens on right now (0 if none could be had).
int FreeLoopbackPort();

class Ngircd {
public:
    Ngircd() = default;
    ~Ngircd();
    Ngircd(const Ngircd&) = delete;
    Ngircd& operator=(const Ngircd&) = delete;

    // Starts the server and waits (at most about 10 s) until it accepts connections.
    bool Start(const NgircdOptions& options = NgircdOptions());
    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; }
    bool Running() const { return pid_ > 0; }
    void Stop();
    // Whether the server process still runs; when it has ended, says how on stderr (with its log).
    bool CheckAlive();
    const std::string& Dir() const { return dir_; }  // the server's configuration folder

private:
    bool StartOnce(const NgircdOptions& options);
    void ReportLog() const;
    int pid_ = -1;
    int port_ = 0;
    int tlsPort_ = 0;
    std::string dir_;
};

}  // namespace kavot_test
