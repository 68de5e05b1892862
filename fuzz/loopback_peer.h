// A loopback peer for the fuzz targets: listens on 127.0.0.1, lets the program connect to it, writes
// the bytes a target wants the program to receive and throws away what the program sends.
// Only standard types here: the program's socket names must not meet POSIX's in one file.
#pragma once

#include <cstddef>

namespace kavot_fuzz {

// Starts listening on a free port and returns it (0 on failure).
int PeerListen();
// Accepts the program's connection once it has connected (after ConnectToServer returned).
bool PeerAccept();
// Writes the bytes to the program; everything the program sent meanwhile is read and dropped.
void PeerWrite(const unsigned char* data, size_t size);
// Drops what the program has sent.
void PeerDrain();
// Closes the accepted connection (the listener stays).
void PeerHangUp();

}  // namespace kavot_fuzz
