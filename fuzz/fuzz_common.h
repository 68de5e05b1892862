// What every fuzz target shares: the real program started once, headless, in a folder of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavot_fuzz {

// Starts the program (once per process); with connect, also connects it to the loopback peer.
void StartOnce(bool connect);
// Makes sure the program is connected to the peer (reconnects after a disconnect).
void EnsureConnected();
// Puts the program in a state chosen by one byte: board shown or not and the game state, a partner
// set or not, the channel list dialog open or not. Also empties what the previous input left behind.
void ChooseState(uint8_t selector);
// Lets the program take in what is pending (its own loop, a bounded number of passes).
void PumpPasses(int passes);

}  // namespace kavot_fuzz
