// Start-up pages handed back once the window system is up (memory.cpp).
#pragma once

namespace kavot {

// Releases the resident pages of read-only private file mappings that hold no page of their own;
// does nothing unless the process has a single thread.
void ReleaseStartUpPages();

}  // namespace kavot
