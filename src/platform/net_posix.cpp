// POSIX side of the sockets: descriptors, errno mapped to Windows Sockets numbers, bounded connect,
// getaddrinfo. The streams over connected descriptors are in net_stream.cpp.
#include "platform/net_posix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavot::net {
namespace {

// Fails with the current errno mapped.
int Fail(int* err) {
    *err = MapErrno(errno);
    return -1;
}

sockaddr_in MakeAddr(uint32_t addrNet, uint16_t portNet) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = portNet;
    sa.sin_addr.s_addr = addrNet;
    return sa;
}

// Waits for a non-blocking connect to finish, at most timeoutMs.
int FinishConnect(int fd, int timeoutMs, int* err) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            *err = kTimedOut;
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(err);
        if (n == 0) continue;
        int soErr = 0;
        socklen_t len = sizeof soErr;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) < 0) return Fail(err);
        if (soErr != 0) {
            *err = MapErrno(soErr);
            return -1;
        }
        return 0;
    }
}

}  // namespace

// errno to the Windows Sockets number.
int MapErrno(int e) {
    switch (e) {
    case EINTR: return kIntr;
    case EBADF: case ENOTSOCK: return kNotSock;
    case EACCES: case EPERM: return kAccess;
    case EFAULT: return kFault;
    case EINVAL: return kInval;
    case EMFILE: case ENFILE: return kMfile;
    case EAGAIN: return kWouldBlock;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK: return kWouldBlock;
#endif
    case EINPROGRESS: return kInProgress;
    case EALREADY: return kAlready;
    case EDESTADDRREQ: return kDestAddrReq;
    case EMSGSIZE: return kMsgSize;
    case EAFNOSUPPORT: return kAfNoSupport;
    case EADDRINUSE: return kAddrInUse;
    case EADDRNOTAVAIL: return kAddrNotAvail;
    case ENETDOWN: return kNetDown;
    case ENETUNREACH: return kNetUnreach;
    case ENETRESET: return kNetReset;
    case ECONNABORTED: return kConnAborted;
    case ECONNRESET: case EPIPE: return kConnReset;
    case ENOBUFS: case ENOMEM: return kNoBufs;
    case EISCONN: return kIsConn;
    case ENOTCONN: return kNotConn;
    case ESHUTDOWN: return kShutdown;
    case ETIMEDOUT: return kTimedOut;
    case ECONNREFUSED: return kConnRefused;
    case EHOSTUNREACH: case EHOSTDOWN: return kHostUnreach;
    default: return kInval;
    }
}

// A new TCP socket, close-on-exec.
int OpenSocket(int* err) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(err);
    // The program sends a line in several pieces (a PONG is three): without this, Nagle's algorithm
    // holds the later pieces back until the server's delayed acknowledgement, some 40 ms.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Binds to an IPv4 address and port.
int BindIPv4(int fd, uint32_t addrNet, uint16_t portNet, int* err) {
    sockaddr_in sa = MakeAddr(addrNet, portNet);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) return Fail(err);
    return 0;
}

// Connects; a blocking socket is made non-blocking for the wait so that it can be bounded.
int ConnectIPv4(int fd, uint32_t addrNet, uint16_t portNet, bool blocking, int timeoutMs, int* err) {
    sockaddr_in sa = MakeAddr(addrNet, portNet);
    if (!blocking) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
        *err = errno == EINPROGRESS ? kWouldBlock : MapErrno(errno);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Fail(err);
    int rc = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
        if (errno == EINPROGRESS || errno == EINTR)
            rc = FinishConnect(fd, timeoutMs, err);
        else
            rc = Fail(err);
    }
    ::fcntl(fd, F_SETFL, flags);
    return rc;
}

// Switches O_NONBLOCK.
int SetNonBlocking(int fd, bool on, int* err) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return Fail(err);
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) < 0) return Fail(err);
    return 0;
}

// Sends; a peer that has gone gives an error, never a signal.
long SendBytes(int fd, const char* buf, long len, bool oob, int* err) {
    for (;;) {
        ssize_t n = ::send(fd, buf, static_cast<size_t>(len), MSG_NOSIGNAL | (oob ? MSG_OOB : 0));
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return Fail(err);
    }
}

// Receives; 0 means the peer closed in order.
long RecvBytes(int fd, char* buf, long len, bool peek, bool oob, int* err) {
    int flags = (peek ? MSG_PEEK : 0) | (oob ? MSG_OOB : 0);
    for (;;) {
        ssize_t n = ::recv(fd, buf, static_cast<size_t>(len), flags);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return Fail(err);
    }
}

// Closes a descriptor (its stream goes first, so a reused number is never watched by mistake).
void CloseFd(int fd) {
    CloseStream(fd);
    ::close(fd);
}

// The local host name, always terminated.
int HostName(char* name, int len, int* err) {
    char buf[256] = {0};
    if (::gethostname(buf, sizeof buf - 1) < 0) return Fail(err);
    size_t n = std::strlen(buf);
    if (n + 1 > static_cast<size_t>(len)) {
        *err = kFault;
        return -1;
    }
    std::memcpy(name, buf, n + 1);
    return 0;
}

// IPv4 lookup through getaddrinfo, addresses without repeats in the resolver's order.
int LookupIPv4(const char* name, std::vector<uint32_t>* addrs, std::string* canonical, int* err) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0) {
        switch (rc) {
        case EAI_NONAME: *err = kHostNotFound; break;
#ifdef EAI_NODATA
        case EAI_NODATA: *err = kNoData; break;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY: *err = kNoData; break;
#endif
        case EAI_AGAIN: *err = kTryAgain; break;
        case EAI_MEMORY: *err = kNoBufs; break;
        default: *err = kNoRecovery; break;
        }
        return -1;
    }
    addrs->clear();
    canonical->assign(res->ai_canonname ? res->ai_canonname : name);
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
        uint32_t a = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (uint32_t b : *addrs) seen = seen || a == b;
        if (!seen) addrs->push_back(a);
    }
    ::freeaddrinfo(res);
    if (addrs->empty()) {
        *err = kNoData;
        return -1;
    }
    return 0;
}

}  // namespace kavot::net
