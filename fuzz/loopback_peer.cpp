// The fuzz targets' loopback peer (see loopback_peer.h).
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavot_fuzz {

static int g_listen = -1;
// One connection is held at a time; -1 means none, and PeerDrain() and PeerWrite() then do
// nothing.
static int g_conn = -1;

// Returns the port the kernel chose, or 0 when the socket, bind or listen call fails.
int PeerListen() {
    g_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (g_listen < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(g_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    if (::listen(g_listen, 4) != 0) return 0;
    socklen_t len = sizeof a;
    ::getsockname(g_listen, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Waits up to two seconds for a connection; without one, g_conn is left as it was.
bool PeerAccept() {
    pollfd p{g_listen, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    g_conn = ::accept(g_listen, nullptr, nullptr);
    if (g_conn < 0) return false;
    ::fcntl(g_conn, F_SETFL, ::fcntl(g_conn, F_GETFL) | O_NONBLOCK);
    int big = 1 << 20;
    ::setsockopt(g_conn, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(g_conn, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    return true;
}

// Throws away what the program sent, so that its output does not pile up in the socket. Ends when
// nothing is waiting or the connection is closed.
void PeerDrain() {
    char buf[4096];
    while (g_conn >= 0 && ::recv(g_conn, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

// The fuzz target reads on this same thread after the call returns, so waiting for room could last
// forever. After 1,000 tries the unsent rest is dropped.
void PeerWrite(const unsigned char* data, size_t size) {
    size_t done = 0;
    for (int tries = 0; g_conn >= 0 && done < size && tries < 1000; ++tries) {
        ssize_t n = ::send(g_conn, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) done += static_cast<size_t>(n);
        PeerDrain();
    }
}

void PeerHangUp() {
    if (g_conn >= 0) ::close(g_conn);
    // Clearing the descriptor makes a second hang-up harmless.
    g_conn = -1;
}

}  // namespace kavot_fuzz
