// Start-up pages. Loading Qt and the libraries under it reads their symbol and relocation tables in
// whole (they are bound at load), and start-up runs code that never runs again. Those pages stay mapped,
// and so counted in the process's resident memory, until the kernel needs the memory: about a quarter
// of what the program holds. Once the window system is up they are handed back. Only read-only private
// file mappings with no page of their own are touched, so nothing is lost: a page used again is mapped
// again from the file's cache, without reading the disk.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace kavot {
namespace {

struct Mapping {
    unsigned long start = 0, end = 0;
    char perms[5] = "";
    bool file = false;
    long anonymousKb = -1;  // unknown until its line is read
};

bool OneThread() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    int threads = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atoi(line + 8);
    std::fclose(f);
    return threads == 1;
}

// Clean by construction: private, never writable, and not one page copied on write.
bool MayRelease(const Mapping& m) {
    return m.file && m.end > m.start && m.perms[1] != 'w' && m.perms[3] == 'p' && m.anonymousKb == 0;
}

}  // namespace

void ReleaseStartUpPages() {
    // With a second thread a mapping could be made writable and written between the reading and the
    // release; the window system starts none, so this is only a guard.
    if (!OneThread()) return;
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return;
    char line[1024];
    Mapping m;
    auto release = [&m] {
        if (MayRelease(m)) madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED);
    };
    while (std::fgets(line, sizeof line, f)) {
        Mapping next;
        unsigned long offset = 0, inode = 0;
        unsigned major = 0, minor = 0;
        int nameAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %lx %x:%x %lu %n", &next.start, &next.end, next.perms, &offset,
                        &major, &minor, &inode, &nameAt) == 7) {
            release();
            next.file = inode != 0 && line[nameAt] == '/';
            m = next;
            continue;
        }
        long kb = 0;
        if (std::sscanf(line, "Anonymous: %ld", &kb) == 1) m.anonymousKb = kb;
    }
    release();
    std::fclose(f);
}

}  // namespace kavot
