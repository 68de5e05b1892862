// The server's byte stream, cut into blocks of arbitrary sizes, through the receive path into the
// incoming interpreter, with the board shown or hidden, a partner or none, the list dialog open or not.
#include <cstddef>
#include <cstdint>

#include "app/appstate.h"
#include "fuzz_common.h"
#include "irc/irc.h"
#include "loopback_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavot_fuzz::StartOnce(true);
    if (size < 2) return 0;
    kavot_fuzz::ChooseState(data[0]);
    uint8_t cut = data[1];
    data += 2;
    size -= 2;
    // Block sizes follow from the second byte: 1 to 1024 bytes, varying block by block.
    size_t pos = 0;
    unsigned step = cut;
    while (pos < size) {
        step = step * 33 + 7;
        size_t block = 1 + step % 1024;
        if (block > size - pos) block = size - pos;
        kavot_fuzz::EnsureConnected();
        kavot_fuzz::PeerWrite(data + pos, block);
        for (size_t i = 0; i < block / 256 + 3; ++i) ReceiveFromServer();
        pos += block;
    }
    kavot_fuzz::PumpPasses(4);
    kavot_fuzz::PeerDrain();
    return 0;
}
