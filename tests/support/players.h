// The side of one player in the end-to-end tests: a copy of the program started as a child of the
// test (this binary again), told its role, server port and a shared folder through KAVOT_E2E_*
// variables. Players keep in step through what their own program shows, and through marker files
// in the shared folder where one must wait for the other's action.
#pragma once

#include <string>
#include <vector>

namespace kavot_test {

std::string PlayerVar(const char* name);  // KAVOT_E2E_<name>, empty when unset
std::string Role();                       // "A" (alba) or "B" (bruno); empty in the parent test
std::string Scenario();
std::string MyNick();
std::string OtherNick();

void Signal(const std::string& name);
bool WaitSignal(const std::string& name, int timeoutMs = 20000);  // pumps the program meanwhile

// The index of a user's nick list entry, with or without the operator or voice mark; -1 if none.
int EntryOf(const std::string& nick);

// Starts the program, connects to the local server as the default server, types /join #go and
// waits until the board is shown and the other player (and everyone in alsoPresent) is listed.
// Reports failures through gtest; check HasFatalFailure() afterwards.
void StartAndJoin(const std::vector<std::string>& alsoPresent = {});

// The parent's side: a fresh shared folder for a scenario's players.
std::string NewPlayersFolder(const std::string& prefix, const std::string& scenario);
// Starts players A and B (this binary again, filtered to the given test) on the server's port, waits
// for both (90 s at most) and expects both to pass, showing a failing player's output. True when both
// passed.
bool RunBothPlayers(const std::string& gtestFilter, int port, const std::string& dir,
                    const std::string& scenario);

}  // namespace kavot_test
