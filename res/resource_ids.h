// Ids shared by the resources and the code that uses them.
#pragma once

// String table.
#define IDS_PLAYGAME 1
#define IDS_DISCONNECT 2
#define IDS_LEAVEGAME 3
#define IDS_WAITSETUP 4
#define IDS_NOTCONNECTED 5
#define IDS_ERROR 6

// Message boxes.
#define IDC_MSGTEXT 1006

// Setup dialog.
#define IDC_NICKNAME 1000
#define IDC_REALNAME 1001
#define IDC_PASSWORD 1002
#define IDC_IRCSERVER 1003
#define IDC_IRCPORT 1004
#define IDC_SHOWLIST 1007

// Channel list dialog.
#define IDC_CHANNELLIST 1005
