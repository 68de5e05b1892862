// A connected descriptor as the program's socket: never blocking underneath, an outgoing queue that
// keeps every byte in order, readiness told to the loop by one posted thread message, and TLS through
// OpenSSL behind the same descriptor.
#include "platform/net_posix.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win.h"

namespace kavot::net {
namespace {

struct Stream {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    std::string out;        // queued bytes; out[outHead..] still to go
    size_t outHead = 0;
    int failed = 0;         // an error met while no call was running, reported by the next one
    bool wakePosted = false;
    SSL* ssl = nullptr;
    bool handshaking = false;
    std::unique_ptr<QTimer> deadline;
    std::string reason;     // the words of a TLS failure
    ~Stream() {
        if (ssl) SSL_free(ssl);
        // Without an application the notifiers' dispatcher is gone; leaving them is safer.
        if (!QCoreApplication::instance()) {
            (void)reader.release();
            (void)writer.release();
            (void)deadline.release();
        }
    }
};

std::map<int, std::unique_ptr<Stream>>& Streams() {
    static std::map<int, std::unique_ptr<Stream>> streams;
    return streams;
}

std::string& Reason() {
    static std::string reason;
    return reason;
}

Stream* Find(int fd) {
    auto it = Streams().find(fd);
    return it == Streams().end() ? nullptr : it->second.get();
}

size_t Queued(const Stream& s) { return s.out.size() - s.outHead; }

// One wake-up message per read of the program: it finds the data on its next pass.
void PostWake(Stream& s) {
    if (s.wakePosted || !QCoreApplication::instance()) return;
    s.wakePosted = true;
    PostMessageA(nullptr, WM_NULL, 0, 0);
}

void SetReading(Stream& s, bool on) {
    if (s.reader) s.reader->setEnabled(on);
}
void SetWriting(Stream& s, bool on) {
    if (s.writer) s.writer->setEnabled(on);
}

// OpenSSL's reason for the failure just seen, in its own words.
std::string TlsReason(Stream& s, int sslError) {
    long verify = SSL_get_verify_result(s.ssl);
    if (verify != X509_V_OK) return X509_verify_cert_error_string(verify);
    unsigned long e = ERR_peek_last_error();
    if (e != 0) {
        const char* r = ERR_reason_error_string(e);
        if (r) return r;
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        return buf;
    }
    if (sslError == SSL_ERROR_SYSCALL || sslError == SSL_ERROR_ZERO_RETURN)
        return "the server closed the connection";
    return "handshake failed";
}

void Fail(Stream& s, int err, const std::string& reason) {
    if (s.failed) return;
    s.failed = err;
    s.reason = reason;
    s.handshaking = false;
    if (s.deadline) s.deadline->stop();
    SetReading(s, false);
    SetWriting(s, false);
    PostWake(s);
}

// Writes what the kernel (or TLS) takes now; >= 0 bytes taken, -1 on would-block, -2 failed.
long WriteSome(Stream& s, const char* buf, size_t len) {
    if (len == 0) return 0;
    if (s.ssl) {
        size_t n = 0;
        ERR_clear_error();
        if (SSL_write_ex(s.ssl, buf, len, &n) == 1) return static_cast<long>(n);
        int e = SSL_get_error(s.ssl, 0);
        if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return -1;
        Fail(s, e == SSL_ERROR_SYSCALL && errno ? MapErrno(errno) : kTlsFailed, TlsReason(s, e));
        return -2;
    }
    for (;;) {
        ssize_t n = ::send(s.fd, buf, len, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        Fail(s, MapErrno(errno), "");
        return -2;
    }
}

// Sends what the queue holds while the kernel takes it; the write notifier runs while some is left.
void Drain(Stream& s) {
    if (s.failed || s.handshaking) return;
    while (Queued(s) > 0) {
        // TLS wants a write retried with the same bytes; a record's worth at a time keeps that simple.
        size_t piece = s.ssl ? std::min<size_t>(Queued(s), 16384) : Queued(s);
        long n = WriteSome(s, s.out.data() + s.outHead, piece);
        if (n == -2) return;
        if (n < 0) break;
        s.outHead += static_cast<size_t>(n);
    }
    if (Queued(s) == 0) {
        s.out.clear();
        s.outHead = 0;
    } else if (s.outHead > 65536) {
        s.out.erase(0, s.outHead);
        s.outHead = 0;
    }
    SetWriting(s, Queued(s) > 0);
}

void StepHandshake(Stream& s) {
    if (!s.handshaking) return;
    ERR_clear_error();
    int rc = SSL_do_handshake(s.ssl);
    if (rc == 1) {
        s.handshaking = false;
        if (s.deadline) s.deadline->stop();
        SetWriting(s, false);
        Drain(s);
        PostWake(s);  // the server may have sent data with its last handshake flight
        return;
    }
    int e = SSL_get_error(s.ssl, rc);
    if (e == SSL_ERROR_WANT_READ) {
        SetWriting(s, false);
        SetReading(s, true);
    } else if (e == SSL_ERROR_WANT_WRITE) {
        SetWriting(s, true);
    } else {
        Fail(s, kTlsFailed, TlsReason(s, e));
    }
}

void OnReadable(Stream& s) {
    if (s.handshaking) {
        StepHandshake(s);
        return;
    }
    SetReading(s, false);  // rests until the program has read and found nothing more
    PostWake(s);
}

void OnWritable(Stream& s) {
    if (s.handshaking) {
        StepHandshake(s);
        return;
    }
    Drain(s);
    // A TLS read that wanted to write waits for this too.
    if (s.ssl && !s.failed) PostWake(s);
}

// A context per connection, so that the trust store is read as it is now (SSL_CERT_FILE included).
SSL_CTX* NewClientContext() {
    SSL_CTX* c = SSL_CTX_new(TLS_client_method());
    if (!c) return c;
    SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
    SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(c);  // the system's store; SSL_CERT_FILE and SSL_CERT_DIR
    SSL_CTX_set_mode(c, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A server that just closes (as most do) ends the stream like a plain socket's end.
    SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return c;
}

// Waits for the descriptor (blocking handles only).
void Await(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

int OpenStream(int fd, int* err) {
    if (Find(fd)) return 0;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        *err = MapErrno(errno);
        return -1;
    }
    auto s = std::make_unique<Stream>();
    s->fd = fd;
    Stream* raw = s.get();
    if (QCoreApplication::instance()) {
        s->reader = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
        s->writer = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Write);
        s->writer->setEnabled(false);
        QObject::connect(s->reader.get(), &QSocketNotifier::activated, s->reader.get(),
                         [raw]() { OnReadable(*raw); });
        QObject::connect(s->writer.get(), &QSocketNotifier::activated, s->writer.get(),
                         [raw]() { OnWritable(*raw); });
    }
    Streams()[fd] = std::move(s);
    return 0;
}

int StartTls(int fd, const char* host, int timeoutMs, int* err) {
    Stream* s = Find(fd);
    SSL_CTX* ctx = s ? NewClientContext() : nullptr;
    if (ctx) s->ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session holds its own reference
    if (!s || !s->ssl) {
        Reason() = "OpenSSL could not start";
        *err = kTlsFailed;
        return -1;
    }
    SSL_set_fd(s->ssl, fd);
    in_addr a4{};
    in6_addr a6{};
    if (::inet_pton(AF_INET, host, &a4) == 1 || ::inet_pton(AF_INET6, host, &a6) == 1) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s->ssl), host);
    } else {
        SSL_set_tlsext_host_name(s->ssl, host);
        SSL_set1_host(s->ssl, host);
    }
    SSL_set_connect_state(s->ssl);
    s->handshaking = true;
    if (QCoreApplication::instance()) {
        s->deadline = std::make_unique<QTimer>();
        s->deadline->setSingleShot(true);
        QObject::connect(s->deadline.get(), &QTimer::timeout, s->deadline.get(), [s]() {
            if (s->handshaking) Fail(*s, kTimedOut, "the server did not finish the TLS handshake in time");
        });
        s->deadline->start(timeoutMs);
    }
    StepHandshake(*s);
    return 0;
}

long StreamSend(int fd, const char* buf, long len, bool blocking, int* err) {
    Stream* s = Find(fd);
    if (!s) {
        *err = kConnReset;
        return -1;
    }
    Reason().clear();
    if (s->failed) {
        *err = s->failed;
        Reason() = s->reason;
        return -1;
    }
    if (Queued(*s) + static_cast<size_t>(len) > static_cast<size_t>(kMaxQueued)) {
        Drain(*s);
        if (Queued(*s) + static_cast<size_t>(len) > static_cast<size_t>(kMaxQueued) && !blocking) {
            *err = kWouldBlock;
            return -1;
        }
    }
    long taken = 0;
    // Nothing waiting: the bytes go straight from the caller's buffer, no copy.
    if (Queued(*s) == 0 && !s->handshaking) {
        taken = WriteSome(*s, buf, static_cast<size_t>(len));
        if (taken == -2) {
            *err = s->failed;
            Reason() = s->reason;
            return -1;
        }
        if (taken < 0) taken = 0;
    }
    if (taken < len) {
        s->out.append(buf + taken, static_cast<size_t>(len - taken));
        if (!s->handshaking) SetWriting(*s, true);
    }
    while (blocking && (Queued(*s) > 0 || s->handshaking) && !s->failed) {
        Await(fd, s->handshaking && !SSL_want_write(s->ssl) ? POLLIN : POLLOUT);
        if (s->handshaking)
            StepHandshake(*s);
        else
            Drain(*s);
    }
    return len;
}

long StreamRecv(int fd, char* buf, long len, bool peek, bool oob, bool blocking, int* err) {
    Stream* s = Find(fd);
    if (!s) {
        *err = kConnReset;
        return -1;
    }
    s->wakePosted = false;
    Reason().clear();
    for (;;) {
        if (s->handshaking) StepHandshake(*s);
        if (s->failed) {
            *err = s->failed;
            Reason() = s->reason;
            return -1;
        }
        Drain(*s);
        long n = -1;
        int e = 0;
        if (s->handshaking) {
            e = kWouldBlock;
        } else if (s->ssl) {
            size_t got = 0;
            ERR_clear_error();
            int rc = peek ? SSL_peek_ex(s->ssl, buf, static_cast<size_t>(len), &got)
                          : SSL_read_ex(s->ssl, buf, static_cast<size_t>(len), &got);
            if (rc == 1) {
                n = static_cast<long>(got);
            } else {
                int se = SSL_get_error(s->ssl, 0);
                if (se == SSL_ERROR_ZERO_RETURN) {
                    n = 0;
                } else if (se == SSL_ERROR_WANT_READ || se == SSL_ERROR_WANT_WRITE) {
                    e = kWouldBlock;
                    if (se == SSL_ERROR_WANT_WRITE) SetWriting(*s, true);
                } else if (se == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
                    // The peer closed without a TLS close: an end like a plain socket's.
                    n = errno ? -1 : 0;
                    e = errno ? MapErrno(errno) : 0;
                } else {
                    Fail(*s, kTlsFailed, TlsReason(*s, se));
                    continue;
                }
            }
        } else {
            int flags = (peek ? MSG_PEEK : 0) | (oob ? MSG_OOB : 0);
            ssize_t r;
            do r = ::recv(fd, buf, static_cast<size_t>(len), flags);
            while (r < 0 && errno == EINTR);
            if (r >= 0)
                n = static_cast<long>(r);
            else
                e = MapErrno(errno);
        }
        if (n > 0) {
            // A full read may have left more behind; so may TLS's own buffer.
            if (n == len || (s->ssl && SSL_pending(s->ssl) > 0))
                PostWake(*s);
            else
                SetReading(*s, true);
            return n;
        }
        if (n == 0 && len > 0) {
            SetReading(*s, false);
            return 0;
        }
        if (n == 0) return 0;
        if (e == kWouldBlock) {
            if (blocking) {
                Await(fd, POLLIN);
                continue;
            }
            SetReading(*s, true);
        } else {
            SetReading(*s, false);
        }
        *err = e;
        return -1;
    }
}

bool IsStream(int fd) { return Find(fd) != nullptr; }

void CloseStream(int fd) {
    auto it = Streams().find(fd);
    if (it == Streams().end()) return;
    Stream& s = *it->second;
    // What is still queued gets one last chance to leave before the close.
    if (!s.handshaking && !s.failed) Drain(s);
    if (s.ssl && !s.handshaking && !s.failed) SSL_shutdown(s.ssl);
    Streams().erase(it);
}

const std::string& LastFailureReason() { return Reason(); }
void SetLastFailureReason(const std::string& reason) { Reason() = reason; }

}  // namespace kavot::net
