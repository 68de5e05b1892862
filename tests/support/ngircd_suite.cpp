/*
 * Lets the tests of a suite share one ngircd through a pointer the suite owns, which must be null
 * before the first start and is null again after the stop. Connecting goes through the program's
 * own settings and menu command, so a test still has to pump the loop to see the result.
 */
#include "ngircd_suite.h"

#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "irc/irc.h"
#include "program.h"

namespace kavot_test {

bool StartSuiteServer(Ngircd** server, const NgircdOptions& options) {
    if (!ProgramStarted() && !StartProgram()) return false;
    if (*server == nullptr) {
        *server = new Ngircd();
        return (*server)->Start(options);
    }
    return true;
}

void StopSuiteServer(Ngircd** server) {
    // Done while the server still runs, so that the program leaves by its own command instead of
    // losing the connection.
    if (AppState.bConnected) DisconnectFromServer();
    delete *server;
    *server = nullptr;
}

void ReportFailure(Ngircd* server) {
    if (server != nullptr) server->CheckAlive();
    fprintf(stderr, "the pane holds:\n%s\n", Pane().c_str());
}

void ConnectAs(const std::string& nick, const std::string& server, const std::string& port) {
    snprintf(AppState.szNickname, sizeof(AppState.szNickname), "%s", nick.c_str());
    snprintf(AppState.szIRCServer, sizeof(AppState.szIRCServer), "%s", server.c_str());
    snprintf(AppState.szIRCPort, sizeof(AppState.szIRCPort), "%s", port.c_str());
    AppState.szPassword[0] = '\0';
    AppState.bShowList = 0;
    ChooseMenu(AppState.hwndMain, IDM_CONNECT);
}

bool PumpWith(IrcPeer& peer, const std::function<bool()>& cond, int timeoutMs) {
    return PumpUntil([&] { peer.Poll(); return cond(); }, timeoutMs);
}

}  // namespace kavot_test
