// The running program (program.h) talking to a FakeServer of the test's own.
#pragma once

#include <string>
#include <vector>

#include "fake_server.h"

namespace kavot_test {

// Points the program at the server on 127.0.0.1 under the nickname and connects it; true once the
// server has the connection.
bool ConnectProgramTo(FakeServer& server, const char* nick);

// What the program has sent since the server last cleared its record, made certain by a marker line
// the program sends last, raw.
std::string SentSoFar(FakeServer& server);

// The lines (without line ends) the program has sent since the last call, made certain by a marker
// command sent after them; the server's record is cleared.
std::vector<std::string> SentLinesSoFar(FakeServer& server);

}  // namespace kavot_test
