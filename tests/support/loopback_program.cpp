// The running program talking to a FakeServer (see loopback_program.h).
#include "loopback_program.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/appstate.h"
#include "irc/irc.h"
#include "irc/send_queue.h"
#include "program.h"

namespace kavot_test {

bool ConnectProgramTo(FakeServer& server, const char* nick) {
    snprintf(AppState.szIRCServer, TEXT_FIELD_SIZE, "127.0.0.1");
    snprintf(AppState.szIRCPort, TEXT_FIELD_SIZE, "%u", (unsigned)server.Port());
    snprintf(AppState.szNickname, TEXT_FIELD_SIZE, "%s", nick);
    return ConnectToServer() == 0 && server.WaitForClient(5000);
}

std::string SentSoFar(FakeServer& server) {
    // Lines waiting their turn go first; the raw marker would overtake them.
    EXPECT_TRUE(PumpUntil([] { return SendQueueLength() == 0; }, 30000));
    short nMode = AppState.nSendMode;
    AppState.nSendMode = SEND_RAW;
    SendToServer("MARK\r\n");
    AppState.nSendMode = nMode;
    EXPECT_TRUE(server.WaitFor("MARK\r\n", 3000));
    std::string all = server.Received();
    return all.substr(0, all.rfind("MARK\r\n"));
}

std::vector<std::string> SentLinesSoFar(FakeServer& server) {
    static int marks = 0;
    std::string mark = "KAVOTMARK " + std::to_string(++marks);
    // Lines waiting their turn go first; the marker then never waits (nor counts against the pace).
    EXPECT_TRUE(PumpUntil([] { return SendQueueLength() == 0; }, 30000));
    SendInClass(("/" + mark + "\r\n").c_str(), SQ_IMMEDIATE);
    EXPECT_TRUE(PumpUntil([&] { return server.Received().find(mark + "\r\n") != std::string::npos; }, 30000));
    std::vector<std::string> lines;
    for (const std::string& l : server.ReceivedLines())
        if (l.rfind("KAVOTMARK ", 0) != 0) lines.push_back(l);
    server.ClearReceived();
    return lines;
}

}  // namespace kavot_test
