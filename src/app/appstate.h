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

// The most characters (bytes, as the program gets them back) the input line accepts: room for a long
// paragraph typed or pasted. Chat longer than one IRC line leaves as several messages; any other
// command is cut to IRC's 512 bytes.
#define INPUT_LINE_MAX 8190

#define TEXT_FIELD_SIZE 256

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
#define KAVOT_VERSION_LINE "KAVOT 1.31 16\r\n"
#else
#define KAVOT_PROGRAM_NAME "KAVOT32"
#define KAVOT_VERSION_LINE "KAVOT 1.31 32\r\n"
#endif
