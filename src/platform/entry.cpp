// The programs' entry point: the settings folder when asked, the window system, the previous-instance
// rule, then WinMain.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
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

// `--config-folder` (the desktop entry's): the program starts in $XDG_CONFIG_HOME/kavot (by default
// ~/.config/kavot), made on first use, so that its KAVOT.ini is kept there. The program itself only
// knows its working folder. If the folder cannot be had, the program starts where it was.
static void EnterConfigFolder(const char* program) {
    std::string base;
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') {
            fprintf(stderr, "%s: no home folder is known: starting in the current folder\n", program);
            return;
        }
        base = std::string(home) + "/.config";
    }
    std::string folder = base + "/kavot";
    // Each missing folder on the way is made, as mkdir -p does.
    for (size_t at = 1; at != std::string::npos;) {
        at = folder.find('/', at + 1);
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) break;
    }
    if (chdir(folder.c_str()) != 0)
        fprintf(stderr, "%s: cannot use the settings folder %s (%s): starting in the current folder\n",
                program, folder.c_str(), strerror(errno));
}

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--config-folder") == 0)
            EnterConfigFolder(strrchr(argv[0], '/') ? strrchr(argv[0], '/') + 1 : argv[0]);
    HINSTANCE hPrev = PreviousInstance();
    kavot::InitWindowSystem();
    char szCmdLine[] = "";
    int rc = WinMain(kavot::ProgramInstance(), hPrev, szCmdLine, SW_SHOWNORMAL);
    fflush(nullptr);
    _exit(rc);
}
