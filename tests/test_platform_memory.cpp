// What the platform does for the program's memory: the start-up pages it hands back lose nothing, and
// the main window's menu bar reads no image file (which would load every image format plug-in).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/memory.h"
#include "program.h"

namespace {

// Checks memory behaviour from outside, through the kernel's figures in /proc/self. The page tests
// map files, touch their pages so that they become resident, call ReleaseStartUpPages, and then
// compare what is still resident and whether the contents survived. Their order matters: the first
// needs a process with a single thread, and the second needs a mapping made after that first call.
// The last test starts the program and looks through its mappings for image format plug-ins.
const size_t kPage = 4096;
const size_t kPages = 32;

// A /proc/self/smaps figure (in kB) of the mapping that starts at addr.
long SmapsFigure(const void* addr, const char* key) {
    FILE* f = std::fopen("/proc/self/smaps", "r");
    // -1 stands for no file, no such mapping or no such key, so it fails the comparisons with zero
    // as well.
    if (!f) return -1;
    char line[1024];
    bool inside = false;
    long value = -1;
    size_t keyLen = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long start = 0, end = 0;
        char perms[5];
        // Only a mapping's header line begins with two hex addresses joined by a dash; a figure
        // line such as "Rss: 128 kB" fails the scan.
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) == 3 && std::strchr(line, '/') != nullptr) {
            inside = start == reinterpret_cast<unsigned long>(addr);
            continue;
        }
        // The colon makes the whole key match, so "Pss" would not be taken for "Pss_Dirty".
        if (inside && std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
            value = std::atol(line + keyLen + 1);
            break;
        }
    }
    std::fclose(f);
    return value;
}

int Threads() {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    // Stays 0 when the file cannot be opened, which fails the callers' checks instead of passing
    // for one thread.
    int n = 0;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "Threads:", 8) == 0) n = std::atoi(line + 8);
    if (f) std::fclose(f);
    return n;
}

// Neighbouring pages get different letters, so a page brought back from the wrong offset shows.
// The letters repeat after 26: pages 0 and 26 are both 'A'.
char Expected(size_t page) { return char('A' + page % 26); }

// Runs first, before the window system exists, while the test process has one thread.
TEST(StartUpPages, ReleasedPagesComeBackWhileCopiedOnesAreKept) {
    ASSERT_EQ(Threads(), 1) << "the release only runs in a single-threaded process";
    char path[] = "/tmp/kavot-pages-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    for (size_t i = 0; i < kPages; ++i) {
        std::string page(kPage, Expected(i));
        ASSERT_EQ(write(fd, page.data(), page.size()), ssize_t(page.size()));
    }
    size_t size = kPage * kPages;
    // Read-only and only read: released. Written, then made read-only: holds its own copies, kept.
    // Still writable: kept whatever it holds.
    auto* clean = static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    auto* copied = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    auto* writable = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    close(fd);
    // The mappings keep the file's contents alive, so it can lose its name now and nothing stays
    // behind if an ASSERT ends the test early.
    unlink(path);
    ASSERT_NE(clean, MAP_FAILED);
    ASSERT_NE(copied, MAP_FAILED);
    ASSERT_NE(writable, MAP_FAILED);
    // Volatile, so the compiler has to keep the reads that make the pages resident.
    volatile char sink = 0;
    for (size_t i = 0; i < kPages; ++i) sink = sink + clean[i * kPage];
    // Writing to a private mapping gives this page its own copy, while the file still holds 'D'.
    // If the page were dropped, 'D' would come back in place of '!'.
    copied[3 * kPage] = '!';
    ASSERT_EQ(mprotect(copied, size, PROT_READ), 0);
    writable[5 * kPage] = '?';
    for (size_t i = 0; i < kPages; ++i) sink = sink + writable[i * kPage];
    // 32 pages of 4096 bytes are 128 kB, the unit smaps uses.
    ASSERT_GE(SmapsFigure(clean, "Rss"), long(size / 1024));
    ASSERT_GT(SmapsFigure(copied, "Anonymous"), 0);

    kavot::ReleaseStartUpPages();

    // Has to be read before the loop below, whose reads bring the pages back in.
    EXPECT_EQ(SmapsFigure(clean, "Rss"), 0);
    EXPECT_GT(SmapsFigure(writable, "Rss"), 0);
    for (size_t i = 0; i < kPages; ++i) {
        ASSERT_EQ(clean[i * kPage], Expected(i)) << "page " << i;
        ASSERT_EQ(clean[i * kPage + kPage - 1], Expected(i)) << "page " << i;
    }
    EXPECT_EQ(copied[3 * kPage], '!');
    EXPECT_EQ(copied[4 * kPage], Expected(4));
    EXPECT_EQ(writable[5 * kPage], '?');
    munmap(const_cast<char*>(clean), size);
    munmap(copied, size);
    munmap(writable, size);
}

// The largest read-only mapping of a library loaded with the program whose path holds `name`.
const char* LibraryMapping(const char* name, size_t* size) {
    FILE* f = std::fopen("/proc/self/maps", "r");
    // Room for a path of 4096 characters plus the columns in front of it.
    char line[4096 + 128];
    const char* found = nullptr;
    *size = 0;
    while (f && std::fgets(line, sizeof line, f)) {
        unsigned long start = 0, end = 0;
        char perms[5];
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        if (std::strstr(line, name) && perms[1] != 'w' && end - start > *size) {
            found = reinterpret_cast<const char*>(start);
            *size = end - start;
        }
    }
    if (f) std::fclose(f);
    return found;
}

TEST(StartUpPages, WithASecondThreadOnlyTheProgramsLibrariesGo) {
    // ICU's data comes with Qt and is read by nothing here, so no code brings its pages back meanwhile.
    size_t librarySize = 0;
    const char* library = LibraryMapping("libicudata", &librarySize);
    ASSERT_NE(library, nullptr);
    // More than 64 pages, so that the 32 pages read from the middle onwards stay inside the
    // mapping.
    ASSERT_GT(librarySize, 64 * kPage);
    char path[] = "/tmp/kavot-pages-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string page(kPage, 'x');
    ASSERT_EQ(write(fd, page.data(), page.size()), ssize_t(page.size()));
    auto* other = static_cast<const char*>(mmap(nullptr, kPage, PROT_READ, MAP_PRIVATE, fd, 0));
    close(fd);
    unlink(path);
    ASSERT_NE(other, MAP_FAILED);
    volatile char sink = other[0];
    for (size_t i = librarySize / 2; i < librarySize / 2 + 32 * kPage; i += kPage) sink = sink + library[i];
    long libraryBefore = SmapsFigure(library, "Rss");
    ASSERT_GE(libraryBefore, long(32 * kPage / 1024));
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Does nothing but wait, so that the process has a second thread for the whole of the release.
    std::thread waiting([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
    });
    ASSERT_GT(Threads(), 1);
    kavot::ReleaseStartUpPages();
    EXPECT_GT(SmapsFigure(other, "Rss"), 0) << "a mapping made after the first call is kept";
    EXPECT_EQ(SmapsFigure(library, "Rss"), 0) << "a library loaded with the program gives its pages back";
    {
        // Set under the lock, so the waiting thread cannot miss the change between its check and
        // its wait.
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    waiting.join();
    EXPECT_EQ(other[0], 'x');
    munmap(const_cast<char*>(other), kPage);
}

TEST(MenuBar, TheMainWindowLoadsNoImagePlugin) {
    kavot_test::StartOptions options;
    options.iniContent = "[KAVOT]\r\nNickname=Pages\r\n";
    ASSERT_TRUE(kavot_test::StartProgram(options));
    FILE* f = std::fopen("/proc/self/maps", "r");
    ASSERT_NE(f, nullptr);
    char line[1024];
    // Gathers the matching lines instead of a flag, so a failure prints which plug-ins were
    // loaded.
    std::string plugins;
    while (std::fgets(line, sizeof line, f))
        if (std::strstr(line, "/imageformats/")) plugins += line;
    std::fclose(f);
    EXPECT_EQ(plugins, "");
}

}  // namespace
