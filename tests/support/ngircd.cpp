// Runs server/start-server.sh as a child process for the tests.
#include "ngircd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <system_error>
#include <thread>

// The program's game channel key (linked in with the program's objects).
extern const char szGameChannelKey[];

namespace kavot_test {

// Binding to port 0 lets the kernel choose a free port, and getsockname tells which. The socket is
// closed before returning, so nothing reserves the port for the caller.
int FreeLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port = ntohs(sa.sin_port);
    ::close(fd);
    return port;
}

namespace {

// Whether something accepts connections on 127.0.0.1:port.
bool Accepts(int port)
{
    // A bare TCP connect, closed at once: it shows that the port is listening, not that an IRC
    // registration would succeed.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
    ::close(fd);
    return ok;
}

// The environment variable wins over the path compiled in, and the current folder is the last
// resort. An empty variable counts as unset.
std::string SourceDir()
{
    const char* env = getenv("KAVOT_SOURCE_DIR");
    if (env != nullptr && env[0] != '\0')
        return env;
#ifdef KAVOT_SOURCE_DIR
    return KAVOT_SOURCE_DIR;
#else
    return ".";
#endif
}

}  // namespace

Ngircd::~Ngircd()
{
    Stop();
}

bool Ngircd::Start(const NgircdOptions& options)
{
    Stop();
    // A port found free can be taken by someone else before ngircd binds it: try a few.
    for (int attempt = 0; attempt < 4; attempt++) {
        if (StartOnce(options))
            return true;
        // The log must be shown before Stop, which removes the folder it lies in. Each attempt
        // then begins with a new folder and new ports.
        ReportLog();
        Stop();
    }
    return false;
}

bool Ngircd::StartOnce(const NgircdOptions& options)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/kavot-ngircd.XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr)
        return false;
    // Kept before anything else can fail, so that Stop finds the folder and removes it whichever
    // step below returns false.
    dir_ = dirTemplate;
    port_ = FreeLoopbackPort();
    if (port_ == 0)
        return false;
    tlsPort_ = 0;
    if (options.tls) {
        // The first port is no longer held, so the kernel may hand out the same one again. A
        // failed call gives 0, which differs from port_, ends the loop and is caught below.
        do tlsPort_ = FreeLoopbackPort();
        while (tlsPort_ == port_);
        if (tlsPort_ == 0)
            return false;
    }
    // Made before the fork, so that key and certificate are already in the folder when the script
    // starts.
    if (options.selfSigned) {
        std::string tls = dir_ + "/tls";
        std::string cmd = "mkdir -p '" + tls + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + tls +
                          "/server.key' -out '" + tls + "/server.pem' -days 30 -subj /CN=localhost -addext " +
                          "subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return false;
    }

    std::string script = SourceDir() + "/server/start-server.sh";
    std::string portText = std::to_string(port_);
    std::string key = options.key.empty() ? std::string(szGameChannelKey) : options.key;
    std::string logPath = dir_ + "/log";

    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            // The child's output goes to the file that ReportLog reads. Without a log file it
            // keeps the test's own stdout and stderr.
            dup2(log, 1);
            dup2(log, 2);
        }
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        // The child inherits the test's environment. A password or TLS port set there would reach
        // the server uninvited, so an option left out is removed from it.
        if (options.password.empty())
            unsetenv("KAVOT_SERVER_PASSWORD");
        else
            setenv("KAVOT_SERVER_PASSWORD", options.password.c_str(), 1);
        if (tlsPort_ != 0)
            setenv("KAVOT_SERVER_TLS_PORT", std::to_string(tlsPort_).c_str(), 1);
        else
            unsetenv("KAVOT_SERVER_TLS_PORT");
        if (!options.tlsNames.empty())
            setenv("KAVOT_SERVER_TLS_NAMES", options.tlsNames.c_str(), 1);
        setenv("KAVOT_SERVER_PING_TIMEOUT", std::to_string(options.pingTimeout).c_str(), 1);
        setenv("KAVOT_SERVER_PONG_TIMEOUT", std::to_string(options.pongTimeout).c_str(), 1);
        setenv("KAVOT_SERVER_MAX_PENALTY_TIME", std::to_string(options.maxPenaltyTime).c_str(), 1);
        execl("/bin/bash", "bash", script.c_str(), portText.c_str(), dir_.c_str(), key.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process, which must not run or be written twice.
        _exit(127);
    }
    pid_ = pid;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each round first looks whether the child has ended, then tries the ports. With TLS both
    // listeners must accept before the server counts as started. After a timeout pid_ stays set,
    // so that the Stop in Start ends the process.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;  // it ended: most likely the port was taken
            return false;
        }
        if (Accepts(port_) && (tlsPort_ == 0 || Accepts(tlsPort_)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// waitpid with WNOHANG gives 0 while the child runs and its pid once it has ended. That also reaps
// it, so the exit status can be told only once; later calls just return false.
bool Ngircd::CheckAlive()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_)
        return true;
    fprintf(stderr, "ngircd on port %d ended: %s %d\n", port_,
            WIFSIGNALED(status) ? "signal" : "exit code",
            WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    // The process is reaped and its number may be given to another, so Stop must not send signals
    // to it.
    pid_ = -1;
    ReportLog();
    return false;
}

// Shows the server's own output on stderr, so that a failed start can be understood.
void Ngircd::ReportLog() const
{
    std::ifstream log(dir_ + "/log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    fprintf(stderr, "ngircd on port %d, its output:\n%s\n", port_, text.c_str());
}

void Ngircd::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        bool reaped = false;
        // Up to 200 rounds of 10 ms give the server about two seconds to end on SIGTERM. After
        // that SIGKILL, which cannot be ignored, makes the blocking waitpid sure to return.
        for (int i = 0; i < 200 && !reaped; i++) {
            reaped = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!reaped)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);  // leftovers under /tmp would do no harm
        dir_.clear();
    }
    port_ = 0;
}

}  // namespace kavot_test
