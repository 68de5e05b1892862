// The narrow seam between the Windows Sockets surface (winsock.cpp) and POSIX (net_posix.cpp): the
// two sets of names collide, so neither side sees the other's headers. Addresses and ports travel in
// network order as plain integers; every failure comes back as a Windows Sockets error number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavot::net {

// Results: >= 0 success, -1 failure with *err set to the Windows Sockets number.

int OpenStream(int* err);                                              // a TCP socket descriptor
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

// Waking the main loop: a read notifier on a connected socket (only when an application exists).
void WatchReadable(int fd);
void RearmWatch(int fd);    // nothing waiting any more: sleep until the next data
void StopWatch(int fd);     // closed or failed

}  // namespace kavot::net
