// Suites of the real program against a real ngircd of their own: the server's lifetime around the
// suite, the user's Connect, and the loop pumped while test peers are kept read.
#pragma once

#include <functional>
#include <string>

#include "irc_peer.h"
#include "ngircd.h"

namespace kavot_test {

// Starts the program (once per process) and, unless *server already runs, a new server for the
// suite; false if either failed.
bool StartSuiteServer(Ngircd** server, const NgircdOptions& options = NgircdOptions());
// Disconnects the program if it is connected, then stops and frees the suite's server.
void StopSuiteServer(Ngircd** server);
// After a failed test: whether the server still runs (told on stderr, with its log) and the pane.
void ReportFailure(Ngircd* server);

// The user's settings for a connection, the port as written ("+6697" asks for TLS), no password and
// no channel list on connect; then Connect, as the user chooses it.
void ConnectAs(const std::string& nick, const std::string& server, const std::string& port);

// Runs the program's loop, keeping the peer read (and its pings answered), until cond holds.
bool PumpWith(IrcPeer& peer, const std::function<bool()>& cond, int timeoutMs = 5000);

}  // namespace kavot_test
