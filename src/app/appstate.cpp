// The program-wide record, with its values at load, and the two build constants.
#include "app/appstate.h"

// Everything empty or 0, except that both interpreters start raw until a connection has been
// registered and the Welcome dialog is still due.
APPSTATE AppState = {
    .szNickname = "",
    .szRealname = "",
    .szPassword = "",
    .szIRCServer = "",
    .szIRCPort = "",
    .bShowList = 0,
    .szHostName = "",
    .sockServer = 0,
    .bConnected = 0,
    .szChannel = "",
    .szPartner = "",
    .nGameState = GS_CHAT,
    .bNamesEnded = 1,
    .szPrefixModes = COMMON_PREFIX_MODES,
    .szPrefixForms = COMMON_PREFIX_FORMS,
    .szParameterModes = COMMON_PARAMETER_MODES,
    .szSetParameterModes = COMMON_SET_PARAMETER_MODES,
    .CtcpAnswers = {},
    .nSendMode = SEND_RAW,
    .nRecvMode = SEND_RAW,
    .hInstance = 0,
    .hwndMain = 0,
    .hwndOutput = 0,
    .hwndInput = 0,
    .hwndNickList = 0,
    .hwndConnectButton = 0,
    .hwndGame = 0,
    .hwndListDlg = 0,
    .bClassesRegistered = 0,
    .bShowWelcome = 1,
    .pfnOldInputProc = 0,
    .nClientWidth = 0,
    .nClientHeight = 0,
    .nOutputLines = 0,
    .lpfnListDlgProc = 0,
};

const char szDefaultServer[] = KAVOT_DEFAULT_SERVER;
const char szGameChannelKey[] = KAVOT_GAME_CHANNEL_KEY;
