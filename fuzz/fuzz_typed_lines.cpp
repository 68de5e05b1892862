// Lines as a user types them (with the CR LF the input line adds), through the outgoing interpreter
// in both modes, connected to a peer that takes whatever is sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/appstate.h"
#include "fuzz_common.h"
#include "irc/irc.h"
#include "loopback_peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavot_fuzz::StartOnce(true);
    if (size < 1) return 0;
    kavot_fuzz::ChooseState(data[0]);
    // The input line holds at most 510 bytes and never a line break or NUL.
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == 0) c = ' ';
    if (line.size() > INPUT_LINE_MAX) line.resize(INPUT_LINE_MAX);
    line += "\r\n";
    short nSaved = AppState.nSendMode;
    AppState.nSendMode = (data[0] & 32) ? SEND_RAW : SEND_INTERPRET;
    kavot_fuzz::EnsureConnected();
    SendToServer(line.c_str());
    if (AppState.nSendMode == SEND_RAW) AppState.nSendMode = nSaved;
    AppState.nSendMode = SEND_INTERPRET;
    kavot_fuzz::PumpPasses(2);
    kavot_fuzz::PeerDrain();
    return 0;
}
