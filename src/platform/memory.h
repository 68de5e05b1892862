// Start-up pages handed back once the window system is up (memory.cpp).
#pragma once

namespace kavot {

// Releases the resident pages of read-only private file mappings that hold no page of their own: all
// of them while the process has a single thread, otherwise only those in the read-only segments of the
// libraries loaded at the first call.
void ReleaseStartUpPages();

}  // namespace kavot
