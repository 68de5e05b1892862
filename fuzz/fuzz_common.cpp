// Shared set-up of the fuzz targets (see fuzz_common.h).
#include "fuzz_common.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "gomoku/gomoku.h"
#include "irc/chanlist.h"
#include "irc/irc.h"
#include "loopback_peer.h"
#include "platform/testing.h"
#include "program.h"

namespace kavot_fuzz {

static bool g_started = false;
static int g_port = 0;

// The port in the ini text is not the peer's: EnsureConnected() puts g_port in its place before
// connecting. The listener is opened once and serves every reconnect.
void StartOnce(bool connect) {
    if (!g_started) {
        kavot_test::StartOptions options;
        options.writeIni = true;
        options.iniContent = "[KAVOT]\r\nNickname=fuzzer\r\nRealname=Fuzz\r\nPassword=\r\n"
                             "IRCServer=127.0.0.1\r\nIRCPort=6667\r\nShowList=FALSE\r\n";
        kavot_test::StartProgram(options);
        g_started = true;
        g_port = PeerListen();
    }
    if (connect) EnsureConnected();
}

// The old connection is closed first, because PeerAccept() overwrites its descriptor. Connecting
// before accepting works on one thread, as the connection waits in the listener's queue.
void EnsureConnected() {
    if (AppState.bConnected) return;
    PeerHangUp();
    std::snprintf(AppState.szIRCServer, sizeof AppState.szIRCServer, "127.0.0.1");
    std::snprintf(AppState.szIRCPort, sizeof AppState.szIRCPort, "%d", g_port);
    ConnectToServer();
    PeerAccept();
}

// Empties a list box the way the program does.
static void EmptyList(HWND hwndList) {
    // The count is taken once; each deletion moves the rest up, so index 0 is always the next
    // entry.
    LRESULT n = SendMessageA(hwndList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) SendMessageA(hwndList, LB_DELETESTRING, 0, 0);
}

// Bit 0 shows the board, bits 1 and 2 pick the game state, bit 3 sets a partner and bit 4 opens
// the list. For example 13 (binary 01101) means board shown, GS_IDLE + 2, partner set, no list.
void ChooseState(uint8_t selector) {
    kavot_test::ClearDialogsSeen();
    EmptyList(AppState.hwndNickList);
    SetWindowTextA(AppState.hwndOutput, "");
    std::snprintf(AppState.szNickname, sizeof AppState.szNickname, "fuzzer");
    std::snprintf(AppState.szChannel, sizeof AppState.szChannel, "#fuzz");

    bool bBoard = selector & 1;
    // The command toggles, so it is sent only when the board's present state differs from the
    // wanted one.
    if (bBoard != (AppState.nGameState != GS_CHAT))
        SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
    // The two bits give 0 to 3, and 3 wraps to 0, so the state stays within GS_IDLE to GS_IDLE +
    // 2.
    if (bBoard) AppState.nGameState = static_cast<short>(GS_IDLE + ((selector >> 1) & 3) % 3);

    if (selector & 8) {
        std::snprintf(AppState.szPartner, sizeof AppState.szPartner, "peer");
        SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("peer"));
        SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("@fuzzer"));
    } else {
        AppState.szPartner[0] = 0;
    }

    bool bList = selector & 16;
    // The dialog's handle tells whether it is open, so an input that wants the present state
    // changes nothing.
    if (bList && AppState.hwndListDlg == 0) BeginChannelList();
    if (!bList && AppState.hwndListDlg != 0)
        SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_LISTCLOSED, 0);
}

void PumpPasses(int passes) {
    // Posted messages and pending Qt events, without the loop's idle wait.
    for (int i = 0; i < passes; ++i) kavot_test::ProcessPending();
}

}  // namespace kavot_fuzz
