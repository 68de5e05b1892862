// The narrow seam between the Windows Sockets surface (winsock.cpp) and POSIX (net_posix.cpp): the
// two sets of names collide, so neither side sees the other's headers. Addresses and ports travel in
// network order as plain integers; every failure comes back as a Windows Sockets error number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavot::net {

// Windows Sockets numbers (the winsock header cannot be included on this side).
enum : int {
    kIntr = 10004, kBadf = 10009, kAccess = 10013, kFault = 10014, kInval = 10022, kMfile = 10024,
    kWouldBlock = 10035, kInProgress = 10036, kAlready = 10037, kNotSock = 10038, kDestAddrReq = 10039,
    kMsgSize = 10040, kAfNoSupport = 10047, kAddrInUse = 10048, kAddrNotAvail = 10049, kNetDown = 10050,
    kNetUnreach = 10051, kNetReset = 10052, kConnAborted = 10053, kConnReset = 10054, kNoBufs = 10055,
    kIsConn = 10056, kNotConn = 10057, kShutdown = 10058, kTimedOut = 10060, kConnRefused = 10061,
    kHostUnreach = 10065, kTlsFailed = 10150, kHostNotFound = 11001, kTryAgain = 11002,
    kNoRecovery = 11003, kNoData = 11004
};

int MapErrno(int posixErrno);  // errno to the Windows Sockets number

// Results: >= 0 success, -1 failure with *err set to the Windows Sockets number.

int OpenSocket(int* err);                                              // a TCP socket descriptor
int BindIPv4(int fd, uint32_t addrNet, uint16_t portNet, int* err);
// Connects; a blocking socket waits at most timeoutMs (then 10060), a non-blocking one reports 10035.
int ConnectIPv4(int fd, uint32_t addrNet, uint16_t portNet, bool blocking, int timeoutMs, int* err);
int SetNonBlocking(int fd, bool on, int* err);
long SendBytes(int fd, const char* buf, long len, bool oob, int* err);  // never raises SIGPIPE
long RecvBytes(int fd, char* buf, long len, bool peek, bool oob, int* err);
void CloseFd(int fd);
int HostName(char* name, int len, int* err);
// IPv4 addresses of a host (network order, first as the resolver ranks it) and its canonical name.
int LookupIPv4(const char* name, std::vector<uint32_t>* addrs, std::string* canonical, int* err);

// A connected descriptor becomes a stream (net_stream.cpp): the descriptor itself never blocks from
// then on, outgoing bytes the kernel cannot take yet wait in a queue of at most kMaxQueued bytes, and
// arriving data wakes the loop with one posted WM_NULL thread message. A blocking handle waits in
// StreamSend/StreamRecv instead.
constexpr long kMaxQueued = 65536;
int OpenStream(int fd, int* err);
// Starts a TLS handshake to host (a name or a dotted address, verified against the certificate) that
// runs while the loop waits; sends queue until it is done, receives report 10035 meanwhile.
int StartTls(int fd, const char* host, int timeoutMs, int* err);
long StreamSend(int fd, const char* buf, long len, bool blocking, int* err);
long StreamRecv(int fd, char* buf, long len, bool peek, bool oob, bool blocking, int* err);
bool IsStream(int fd);
void CloseStream(int fd);
// The words a TLS failure came with (OpenSSL's reason), empty when the last failure had none.
const std::string& LastFailureReason();
void SetLastFailureReason(const std::string& reason);

}  // namespace kavot::net
