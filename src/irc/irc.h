// The IRC client: the one connection, the receive path and the two line interpreters.
#pragma once

#include "platform/win.h"

#define TCP_BUFFER_SIZE 514
#define IRC_LINE_MAX 512  // the longest line IRC allows, CR LF included

extern char* pTCP_Input_Buffer;
extern char* pLine_Buffer;

int InitNetwork(void);
short ConnectToServer(void);
int DisconnectFromServer(void);
int CleanupNetwork(void);

// A socket error in words: "connection refused" for 10061, and so on for every number.
const char* SocketErrorWords(int nError);
// A failed send or recv: shows "Error: call() = N (words)" (with the TLS reason when the layer gave
// one); unless the queue was only full, the connection is lost: one line says so and nothing more is
// sent.
void ReportTransferFailure(const char* szCall, int nError);
// The server closed the connection in order.
void ServerClosedConnection(void);

short ReceiveFromServer(void);
// Forgets any unfinished server line (at start-up and at every connect).
void ResetLineBuffer(void);
int SendToServer(const char* text);
// Forgets the channel, the nick list and the partner here and hides the board (the title is
// "KAVOT" again), as when the user leaves the channel.
void LeaveChannelLocally(void);
void ProcessServerLine(const char* szLine);
