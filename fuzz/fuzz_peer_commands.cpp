// Peer command lines, as the partner protocol hands them to the board, at every board state: a
// fresh board, a game under way (either side's turn), a won and a stalemated board.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/appstate.h"
#include "fuzz_common.h"
#include "gomoku/gomoku.h"
#include "loopback_peer.h"

// Brings the board into one of a few states by playing moves through the real commands.
static void SetUpBoard(uint8_t selector) {
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
    static const char* const scripts[] = {
        "",                                         // fresh
        "A|C 65535|M 1 1",                          // under way, our turn
        "A|C 65535|M 1 1|M 1 2|M 1 3|M 1 4|M 1 5",  // opponent has five: won board
    };
    const char* script = scripts[selector % 3];
    std::string s(script);
    size_t pos = 0;
    while (!s.empty() && pos <= s.size()) {
        size_t bar = s.find('|', pos);
        std::string cmd = s.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        std::string line = ":peer!u@h PRIVMSG fuzzer :!" + cmd + "\r\n";
        // The opponent's moves come in turn: as if the local side had moved in between.
        if (cmd[0] == 'M') GoMokuGame.bMyTurn = 0;
        size_t letter = line.find('!', 1) + 1;
        SendMessageA(AppState.hwndGame, WM_GAMECOMMAND, letter, reinterpret_cast<LPARAM>(line.c_str()));
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    GoMokuGame.bMyTurn = (selector >> 2) & 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavot_fuzz::StartOnce(true);
    if (size < 1) return 0;
    kavot_fuzz::ChooseState(1 | 8 | (2 << 1));  // board shown, playing with "peer"
    SetUpBoard(data[0]);
    std::string line = ":peer!u@h PRIVMSG fuzzer :!";
    line.append(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    if (line.size() > 510) line.resize(510);
    line += "\r\n";
    WPARAM letter = std::strlen(":peer!u@h PRIVMSG fuzzer :!");
    SendMessageA(AppState.hwndGame, WM_GAMECOMMAND, letter, reinterpret_cast<LPARAM>(line.c_str()));
    kavot_fuzz::PeerDrain();
    return 0;
}
