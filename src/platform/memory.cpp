// Start-up pages. Loading Qt and the libraries under it reads their symbol and relocation tables in
// whole (they are bound at load), and start-up runs code that never runs again. Those pages stay mapped,
// and so counted in the process's resident memory, until the kernel needs the memory: about a quarter
// of what the program holds. Once the window system is up they are handed back. Only read-only private
// file mappings with no page of their own are touched, so nothing is lost: a page used again is mapped
// again from the file's cache, without reading the disk.
//
// While the process has one thread every such mapping may go. Once other threads run (Qt's X11
// platform starts its own), a mapping could be unmapped and its addresses reused by another thread
// between the reading of the mapping list and the release, so only the read-only segments of the
// libraries that were loaded when this was first called (the program's own, never unloaded) may go.
#include "platform/memory.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kavot {
namespace {

struct Mapping {
    unsigned long start = 0, end = 0;
    char perms[5] = "";
    bool file = false;
    long anonymousKb = -1;  // unknown until its line is read
};

struct Range {
    unsigned long start, end;
};

// The read-only load segments of the objects loaded at the first call, in page bounds.
std::vector<Range>& LibrarySegments() {
    static std::vector<Range>* s = new std::vector<Range>;
    return *s;
}

int AddSegments(dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::vector<Range>*>(data);
    unsigned long page = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_memsz == 0) continue;
        unsigned long start = info->dlpi_addr + ph.p_vaddr;
        unsigned long end = start + ph.p_memsz;
        out->push_back({start & ~(page - 1), (end + page - 1) & ~(page - 1)});
    }
    return 0;
}

int Threads() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int threads = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "Threads:", 8) == 0) threads = std::atoi(line + 8);
    std::fclose(f);
    return threads;
}

// Clean by construction: private, never writable, and not one page copied on write.
bool Clean(const Mapping& m) {
    return m.file && m.end > m.start && m.perms[1] != 'w' && m.perms[3] == 'p' && m.anonymousKb == 0;
}

bool InLibrarySegment(const Mapping& m) {
    for (const Range& r : LibrarySegments())
        if (m.start >= r.start && m.end <= r.end) return true;
    return false;
}

void ReleaseMappings(bool anyFile) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return;
    char line[1024];
    Mapping m;
    auto release = [&m, anyFile] {
        if (Clean(m) && (anyFile || InLibrarySegment(m)))
            madvise(reinterpret_cast<void*>(m.start), m.end - m.start, MADV_DONTNEED);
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

}  // namespace

void ReleaseStartUpPages() {
    // The program's own file is always among them, so an empty list means not yet recorded.
    if (LibrarySegments().empty()) dl_iterate_phdr(AddSegments, &LibrarySegments());
    ReleaseMappings(Threads() == 1);
}

}  // namespace kavot
