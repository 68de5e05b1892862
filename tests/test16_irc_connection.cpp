// The 16-bit build names itself in the version line it sends to the default server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/appstate.h"
#include "fake_server.h"
#include "irc/irc.h"
#include "program.h"

using namespace kavot_test;

namespace {

// Registration on the default server starts with the 16-bit version line, then NICK and USER.
TEST(Connection16Test, DefaultServerGetsThe16BitVersionLine)
{
    ASSERT_TRUE(StartProgram());
    FakeServer server;
    ASSERT_TRUE(server.Ok());
    strcpy(AppState.szNickname, "Zorvel");
    strcpy(AppState.szRealname, "Sir Zorvel");
    strcpy(AppState.szIRCServer, szDefaultServer);
    snprintf(AppState.szIRCPort, sizeof(AppState.szIRCPort), "%d", server.Port());
    AppState.szPassword[0] = '\0';
    ASSERT_EQ(0, ConnectToServer());
    ASSERT_TRUE(server.WaitFor(":Sir Zorvel\r\n", 3000));
    EXPECT_EQ(std::string("KAVOT 1.31 16\r\nNICK Zorvel\r\nUSER Zorvel ") + AppState.szHostName + " " +
                  AppState.szHostName + " :Sir Zorvel\r\n",
              server.Received());
    EXPECT_EQ(0, DisconnectFromServer());
    EXPECT_TRUE(server.WaitFor("QUIT\r\n", 3000));
}

}  // namespace
