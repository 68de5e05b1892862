// The program-wide state: one record, AppState, that every part of the program reads and writes
// directly. It has fixed values at load; nothing fills it before start-up runs.
#pragma once

#include "platform/win.h"
#include "platform/winsock.h"

// Command values of the main window: menu, buttons and the private commands.
#define IDM_EXIT 40001
#define IDM_ABOUT 40009
#define IDM_HELP 40012
#define IDM_SETUP 40016
#define IDM_CONNECT 40017
#define IDM_LIST 40018
#define IDC_SENDLINE 1001
#define IDC_LISTCLOSED 1002
#define IDC_TOGGLEGAME 1026

// The nick list's control id.
#define IDC_NICKLIST 1

// Modes of the two interpreters.
#define SEND_INTERPRET 1
#define SEND_RAW 2

// Game states.
#define GS_CHAT 0
#define GS_IDLE 1
#define GS_INVITING 2
#define GS_PLAYING 3

// The most characters (bytes, as the program gets them back) the input line accepts: with CR LF a
// typed line is at most 512 bytes, the longest line IRC allows.
#define INPUT_LINE_MAX 510

#define TEXT_FIELD_SIZE 256

// The channel modes most servers have, until a server's 005 reply tells its own.
#define COMMON_PREFIX_MODES "qaohv"
#define COMMON_PREFIX_FORMS "~&@%+"
#define COMMON_PARAMETER_MODES "beIk"
#define COMMON_SET_PARAMETER_MODES "l"

// Senders remembered at once for the pacing of automatic CTCP answers.
#define CTCP_ANSWER_SLOTS 8

// One sender of a CTCP request and when it was last answered.
typedef struct tagCTCPANSWER {
    char szNick[TEXT_FIELD_SIZE];
    DWORD dwTick;
} CTCPANSWER;

typedef struct tagAPPSTATE {
    // Settings.
    char szNickname[TEXT_FIELD_SIZE];
    char szRealname[TEXT_FIELD_SIZE];
    char szPassword[TEXT_FIELD_SIZE];
    char szIRCServer[TEXT_FIELD_SIZE];
    char szIRCPort[TEXT_FIELD_SIZE];
    int bShowList;

    // Connection and conversation.
    char szHostName[TEXT_FIELD_SIZE];
    SOCKET sockServer;
    int bConnected;
    char szChannel[TEXT_FIELD_SIZE];
    char szPartner[TEXT_FIELD_SIZE];
    short nGameState;
    int bNamesEnded;  // a 366 has ended the last names reply: the next one begins a fresh list
    // The server's channel modes (from its 005 reply, or the common ones): the mode letters that
    // give a nickname a form and those forms, in the same order; the other letters that always
    // take a parameter, and those that take one only when set.
    char szPrefixModes[TEXT_FIELD_SIZE];
    char szPrefixForms[TEXT_FIELD_SIZE];
    char szParameterModes[TEXT_FIELD_SIZE];
    char szSetParameterModes[TEXT_FIELD_SIZE];
    CTCPANSWER CtcpAnswers[CTCP_ANSWER_SLOTS];  // empty nicknames are free slots

    // Interpreter modes.
    short nSendMode;
    short nRecvMode;

    // Windows and instance.
    HINSTANCE hInstance;
    HWND hwndMain;
    HWND hwndOutput;
    HWND hwndInput;
    HWND hwndNickList;
    HWND hwndConnectButton;
    HWND hwndGame;
    HWND hwndListDlg;

    // Start-up bookkeeping.
    int bClassesRegistered;
    int bShowWelcome;

    // Main window (private to it).
    WNDPROC pfnOldInputProc;
    short nClientWidth;
    short nClientHeight;
    short nOutputLines;  // 16-bit build: whole text lines that fit in the chat-layout pane

    // Channel list dialog.
    DLGPROC lpfnListDlgProc;
} APPSTATE;

extern APPSTATE AppState;

// Build constants: the default server's host name and the game channel's key.
extern const char szDefaultServer[];
extern const char szGameChannelKey[];

// The version as the program names itself.
#ifdef KAVOT16
#define KAVOT_PROGRAM_NAME "KAVOT16"
#define KAVOT_VERSION "KAVOT 1.31 16"
#else
#define KAVOT_PROGRAM_NAME "KAVOT32"
#define KAVOT_VERSION "KAVOT 1.31 32"
#endif
#define KAVOT_VERSION_LINE KAVOT_VERSION "\r\n"
