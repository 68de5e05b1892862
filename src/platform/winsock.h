// Windows Sockets 1.1 as the program uses it: one TCP stream, name lookup, non-blocking receive, a send
// that queues what the network cannot take yet, and TLS on request (SO_KAVOT_TLS).
// Handles are numbers from the platform's own table, never descriptors; a stale or unknown handle
// fails with WSAENOTSOCK and touches nothing else. send never raises a signal.
// Platform files that include POSIX socket headers must not include this one (the names collide).
#pragma once

#include "platform/win.h"

typedef UINT_PTR SOCKET;
typedef unsigned short u_short;
// The C library's <sys/types.h> (pulled in by <cstdlib> and most standard headers) has its own u_long,
// 64 bits wide here; ours must stay 32 bits for the address layouts. Let the library's come first and
// give ours a name of its own that the program still writes as u_long.
#include <cstdlib>
#define u_long kavot_u_long
typedef uint32_t u_long;

#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define AF_INET 2
#define SOCK_STREAM 1
#define INADDR_ANY ((u_long)0x00000000)
#define INADDR_NONE 0xffffffff
#define FIONBIO 0x8004667EUL
#define SOL_SOCKET 0xffff
// The platform's own option: optval is the server's host name (or dotted address); the connect that
// follows speaks TLS (1.2 at least) and verifies the server's certificate for that name against the
// system's trust store (SSL_CERT_FILE and SSL_CERT_DIR honoured). The handshake runs while the loop
// waits: sends queue until it is done, and a failure comes back from the next send or recv.
#define SO_KAVOT_TLS 0x7001

#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAENOPROTOOPT 10042
// The platform's own number: a TLS handshake or session failed; WSAGetLastErrorReason says why.
#define WSAETLSFAILED 10150
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

struct in_addr {
    union {
        struct { BYTE s_b1, s_b2, s_b3, s_b4; } S_un_b;
        u_long S_addr;
    } S_un;
};
#define s_addr S_un.S_addr

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
#define h_addr h_addr_list[0]

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup(void);
int WSAGetLastError(void);
// The platform's own: the words the last failure came with (OpenSSL's reason for a TLS failure or
// its time-out), "" when it had none.
const char* WSAGetLastErrorReason(void);

SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const struct sockaddr* name, int namelen);
int connect(SOCKET s, const struct sockaddr* name, int namelen);
int closesocket(SOCKET s);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);

int gethostname(char* name, int namelen);
struct hostent* gethostbyname(const char* name);
u_long inet_addr(const char* cp);
u_short htons(u_short hostshort);
u_long htonl(u_long hostlong);
u_short ntohs(u_short netshort);
