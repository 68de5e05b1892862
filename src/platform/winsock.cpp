// Windows Sockets 1.1 over POSIX: a handle table of our own (numbers never reused, never descriptors),
// the last error, name lookup into platform-owned storage, and byte order helpers.
#include "platform/winsock.h"

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/net_posix.h"

namespace {

// What a SOCKET handle stands for.
struct SocketEntry {
    int fd = -1;
    bool nonBlocking = false;
    bool connected = false;
    std::string tlsHost;  // set: the connect speaks TLS to this host
};

constexpr int kConnectTimeoutMs = 30000;

std::map<SOCKET, SocketEntry> g_sockets;
SOCKET g_nextSocket = 1;
int g_startups = 0;
int g_lastError = 0;

// gethostbyname's result, valid until the next call.
struct HostStorage {
    hostent entry{};
    std::string name;
    std::vector<uint32_t> addrs;
    std::vector<char*> addrList;
    char* aliases[1] = {nullptr};
} g_host;

// Records an error and returns SOCKET_ERROR.
int Error(int code) {
    g_lastError = code;
    if (code != WSAETLSFAILED && code != WSAETIMEDOUT) kavot::net::SetLastFailureReason("");
    return SOCKET_ERROR;
}

// The entry behind a handle after the layer has started; sets the error otherwise.
SocketEntry* Lookup(SOCKET s) {
    if (g_startups <= 0) {
        g_lastError = WSANOTINITIALISED;
        return nullptr;
    }
    auto it = g_sockets.find(s);
    if (it == g_sockets.end()) {
        g_lastError = WSAENOTSOCK;
        return nullptr;
    }
    return &it->second;
}

// An IPv4 address and port from a caller's sockaddr; false with the error set if it is not one.
bool ReadAddr(const struct sockaddr* name, int namelen, uint32_t* addr, uint16_t* port) {
    if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        g_lastError = WSAEFAULT;
        return false;
    }
    sockaddr_in sin;
    std::memcpy(&sin, name, sizeof sin);
    if (sin.sin_family != AF_INET) {
        g_lastError = WSAEAFNOSUPPORT;
        return false;
    }
    *addr = sin.sin_addr.s_addr;
    *port = sin.sin_port;
    return true;
}

// Closes what a handle holds.
void Release(SocketEntry& e) {
    kavot::net::CloseFd(e.fd);
    e.fd = -1;
}

// Byte swaps for a little-endian host; identity otherwise.
uint16_t Swap16(uint16_t v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t Swap32(uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// Copies a text into a fixed field, always terminated.
void CopyField(char* dst, size_t size, const char* src) {
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

}  // namespace

// Starts the socket layer for versions 1.x and up (we give 1.1).
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    BYTE major = static_cast<BYTE>(wVersionRequested & 0xff);
    BYTE minor = static_cast<BYTE>(wVersionRequested >> 8);
    if (!lpWSAData) return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = 0x0101;
    lpWSAData->wHighVersion = 0x0101;
    CopyField(lpWSAData->szDescription, sizeof lpWSAData->szDescription, "KAVOT sockets over POSIX");
    CopyField(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = 256;
    lpWSAData->iMaxUdpDg = 0;
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    ++g_startups;
    return 0;
}

// Ends one start; the last one closes every socket still open.
int WSACleanup(void) {
    if (g_startups <= 0) return Error(WSANOTINITIALISED);
    if (--g_startups == 0) {
        for (auto& [handle, entry] : g_sockets) Release(entry);
        g_sockets.clear();
    }
    return 0;
}

int WSAGetLastError(void) { return g_lastError; }

const char* WSAGetLastErrorReason(void) { return kavot::net::LastFailureReason().c_str(); }

// A TCP socket (the only kind the program uses).
SOCKET socket(int af, int type, int protocol) {
    if (g_startups <= 0) {
        g_lastError = WSANOTINITIALISED;
        return INVALID_SOCKET;
    }
    if (af != AF_INET) {
        g_lastError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    if (type != SOCK_STREAM || (protocol != 0 && protocol != 6)) {
        g_lastError = WSAEINVAL;
        return INVALID_SOCKET;
    }
    int err = 0;
    int fd = kavot::net::OpenSocket(&err);
    if (fd < 0) {
        g_lastError = err;
        return INVALID_SOCKET;
    }
    SOCKET s = g_nextSocket++;
    g_sockets[s].fd = fd;
    return s;
}

// Binds to a local address and port.
int bind(SOCKET s, const struct sockaddr* name, int namelen) {
    SocketEntry* e = Lookup(s);
    if (!e) return SOCKET_ERROR;
    uint32_t addr;
    uint16_t port;
    if (!ReadAddr(name, namelen, &addr, &port)) return SOCKET_ERROR;
    int err = 0;
    if (kavot::net::BindIPv4(e->fd, addr, port, &err) < 0) return Error(err);
    return 0;
}

// Connects; a blocking socket waits (at most half a minute), then its data wakes the main loop.
int connect(SOCKET s, const struct sockaddr* name, int namelen) {
    SocketEntry* e = Lookup(s);
    if (!e) return SOCKET_ERROR;
    uint32_t addr;
    uint16_t port;
    if (!ReadAddr(name, namelen, &addr, &port)) return SOCKET_ERROR;
    kavot::net::SetLastFailureReason("");
    if (e->connected) return Error(WSAEISCONN);
    int err = 0;
    if (kavot::net::ConnectIPv4(e->fd, addr, port, !e->nonBlocking, kConnectTimeoutMs, &err) < 0) {
        // A non-blocking connect goes on in the background; sends queue until it is done.
        if (err == WSAEWOULDBLOCK) {
            e->connected = true;
            int openErr = 0;
            kavot::net::OpenStream(e->fd, &openErr);
        }
        return Error(err);
    }
    e->connected = true;
    if (kavot::net::OpenStream(e->fd, &err) < 0) return Error(err);
    if (!e->tlsHost.empty() && kavot::net::StartTls(e->fd, e->tlsHost.c_str(), kConnectTimeoutMs, &err) < 0)
        return Error(err);
    return 0;
}

// SO_KAVOT_TLS: the next connect speaks TLS and verifies the certificate against optval's host name.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    SocketEntry* e = Lookup(s);
    if (!e) return SOCKET_ERROR;
    if (level != SOL_SOCKET || optname != SO_KAVOT_TLS) return Error(WSAENOPROTOOPT);
    if (optlen < 0 || (!optval && optlen > 0)) return Error(WSAEFAULT);
    if (e->connected) return Error(WSAEISCONN);
    e->tlsHost.assign(optval ? optval : "", static_cast<size_t>(optlen));
    e->tlsHost.resize(std::strlen(e->tlsHost.c_str()));
    return 0;
}

// Closes a socket; its handle is never valid again.
int closesocket(SOCKET s) {
    SocketEntry* e = Lookup(s);
    if (!e) return SOCKET_ERROR;
    Release(*e);
    g_sockets.erase(s);
    return 0;
}

// Sends bytes: what the kernel cannot take yet is queued in order and counted as sent; a queue
// that would pass 64 KB refuses with WSAEWOULDBLOCK. A gone peer is an error, never a signal.
int send(SOCKET s, const char* buf, int len, int flags) {
    SocketEntry* e = Lookup(s);
    if (!e) return SOCKET_ERROR;
    if (len < 0) return Error(WSAEINVAL);
    if (!buf && len > 0) return Error(WSAEFAULT);
    if (!e->connected) return Error(WSAENOTCONN);
    int err = 0;
    long n = kavot::net::IsStream(e->fd)
                 ? kavot::net::StreamSend(e->fd, buf ? buf : "", len, !e->nonBlocking, &err)
                 : kavot::net::SendBytes(e->fd, buf ? buf : "", len, (flags & 1) != 0, &err);
    if (n < 0) return Error(err);
    return static_cast<int>(n);
}

// Receives bytes; 0 when the peer has closed. Data that may be left wakes the loop again.
int recv(SOCKET s, char* buf, int len, int flags) {
    SocketEntry* e = Lookup(s);
    if (!e) return SOCKET_ERROR;
    if (len < 0) return Error(WSAEINVAL);
    if (!buf && len > 0) return Error(WSAEFAULT);
    if (!e->connected) return Error(WSAENOTCONN);
    char dummy;
    int err = 0;
    bool peek = (flags & 2) != 0, oob = (flags & 1) != 0;
    long n = kavot::net::IsStream(e->fd)
                 ? kavot::net::StreamRecv(e->fd, buf ? buf : &dummy, len, peek, oob, !e->nonBlocking, &err)
                 : kavot::net::RecvBytes(e->fd, buf ? buf : &dummy, len, peek, oob, &err);
    if (n < 0) return Error(err);
    return static_cast<int>(n);
}

// FIONBIO switches blocking; nothing else is supported.
int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    SocketEntry* e = Lookup(s);
    if (!e) return SOCKET_ERROR;
    if (static_cast<uint32_t>(cmd) != static_cast<uint32_t>(FIONBIO)) return Error(WSAEINVAL);
    if (!argp) return Error(WSAEFAULT);
    int err = 0;
    if (kavot::net::SetNonBlocking(e->fd, *argp != 0, &err) < 0) return Error(err);
    e->nonBlocking = *argp != 0;
    return 0;
}

// The local host name.
int gethostname(char* name, int namelen) {
    if (g_startups <= 0) return Error(WSANOTINITIALISED);
    if (!name || namelen <= 0) return Error(WSAEFAULT);
    int err = 0;
    if (kavot::net::HostName(name, namelen, &err) < 0) return Error(err);
    return 0;
}

// Looks a host up (IPv4); the result lives in our storage until the next call.
struct hostent* gethostbyname(const char* name) {
    if (g_startups <= 0) {
        g_lastError = WSANOTINITIALISED;
        return nullptr;
    }
    if (!name) {
        g_lastError = WSAEFAULT;
        return nullptr;
    }
    std::string query = name;
    char local[256];
    if (query.empty() && gethostname(local, sizeof local) == 0) query = local;
    // Names under .invalid never exist; answering at once spares a resolver round trip.
    std::string lower;
    for (char c : query) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    while (!lower.empty() && lower.back() == '.') lower.pop_back();
    if (lower.empty() || lower == "invalid" ||
        (lower.size() > 8 && lower.compare(lower.size() - 8, 8, ".invalid") == 0)) {
        g_lastError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    int err = 0;
    HostStorage fresh;
    if (kavot::net::LookupIPv4(query.c_str(), &fresh.addrs, &fresh.name, &err) < 0) {
        g_lastError = err;
        return nullptr;
    }
    g_host.name = fresh.name;
    g_host.addrs = fresh.addrs;
    g_host.addrList.clear();
    for (uint32_t& a : g_host.addrs) g_host.addrList.push_back(reinterpret_cast<char*>(&a));
    g_host.addrList.push_back(nullptr);
    g_host.aliases[0] = nullptr;
    g_host.entry.h_name = g_host.name.data();
    g_host.entry.h_aliases = g_host.aliases;
    g_host.entry.h_addrtype = AF_INET;
    g_host.entry.h_length = 4;
    g_host.entry.h_addr_list = g_host.addrList.data();
    return &g_host.entry;
}

// A dotted quad (four decimal parts 0..255) to a network-order address; INADDR_NONE otherwise.
u_long inet_addr(const char* cp) {
    if (!cp) return INADDR_NONE;
    uint32_t parts[4];
    int count = 0;
    const char* p = cp;
    while (count < 4) {
        int digits = 0;
        uint32_t v = 0;
        while (*p >= '0' && *p <= '9' && digits < 4) {
            v = v * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255) return INADDR_NONE;
        parts[count++] = v;
        if (count < 4) {
            if (*p != '.') return INADDR_NONE;
            ++p;
        }
    }
    if (*p != 0) return INADDR_NONE;
    uint32_t host = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return Swap32(host);
}

u_short htons(u_short hostshort) { return Swap16(hostshort); }
u_long htonl(u_long hostlong) { return Swap32(hostlong); }
u_short ntohs(u_short netshort) { return Swap16(netshort); }
