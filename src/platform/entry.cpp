// The programs' entry point: the window system, the previous-instance rule, then WinMain.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/core_private.h"

#ifdef KAVOT16
#include <fcntl.h>
#include <sys/file.h>

// The 16-bit build runs once per user: a lock held for the life of the process tells later copies.
static HINSTANCE PreviousInstance() {
    std::string path;
    if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run)
        path = std::string(run) + "/kavot16.lock";
    else
        path = "/tmp/kavot16-" + std::to_string(getuid()) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return nullptr;  // kept open: the lock lives with us
    close(fd);
    return kavot::ProgramInstance();
}
#else
static HINSTANCE PreviousInstance() { return nullptr; }
#endif

int main(int, char**) {
    signal(SIGPIPE, SIG_IGN);
    HINSTANCE hPrev = PreviousInstance();
    kavot::InitWindowSystem();
    char szCmdLine[] = "";
    int rc = WinMain(kavot::ProgramInstance(), hPrev, szCmdLine, SW_SHOWNORMAL);
    fflush(nullptr);
    _exit(rc);
}
