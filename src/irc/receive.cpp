// The receive path: polls the non-blocking socket, cuts the byte stream into lines at LF and hands
// each complete line to the incoming interpreter.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/irc.h"
#include "irc/scan.h"
#include "irc/send_queue.h"
#include "platform/winsock.h"
#include "resource_ids.h"

char* pTCP_Input_Buffer = NULL;
char* pLine_Buffer = NULL;

// Set while the rest of an overlong line is being thrown away, up to and including its LF.
static int bDiscardingLine = 0;

// Forgets the unfinished line and any overlong line being skipped.
void ResetLineBuffer(void)
{
    if (pLine_Buffer != NULL)
        pLine_Buffer[0] = '\0';
    bDiscardingLine = 0;
}

// Removes NUL bytes from the block: they cannot be part of an IRC line, and a NUL would end the
// scan early. Returns the new length.
static short DropNulBytes(char* pBlock, short nLength)
{
    short nKept = 0;

    for (short i = 0; i < nLength; i++)
        if (pBlock[i] != '\0')
            pBlock[nKept++] = pBlock[i];
    pBlock[nKept] = '\0';
    return nKept;
}

// Tells the user once per overlong line that it was lost.
static void LineOverflow(void)
{
    pLine_Buffer[0] = '\0';
    bDiscardingLine = 1;
    MyMsgBox(AppState.hwndMain, "pLine_Buffer overflow", "Error", IDS_ERROR);
}

// Takes the piece [nStart, nEnd) of the block; bComplete when it ends with the line's LF.
static void TakePiece(short nStart, short nEnd, int bComplete)
{
    size_t uHeld = strlen(pLine_Buffer);
    size_t uPiece = (size_t)(nEnd - nStart);

    if (bDiscardingLine) {
        // The whole overlong line is lost; the next one starts clean after its LF.
        if (bComplete)
            bDiscardingLine = 0;
        return;
    }
    if (uHeld + uPiece > IRC_LINE_MAX) {
        LineOverflow();
        if (bComplete)
            bDiscardingLine = 0;
        return;
    }
    memcpy(pLine_Buffer + uHeld, pTCP_Input_Buffer + nStart, uPiece);
    pLine_Buffer[uHeld + uPiece] = '\0';
    if (bComplete) {
        ProcessServerLine(pLine_Buffer);
        pLine_Buffer[0] = '\0';
    }
}

// Reads what has arrived and hands on every line completed by it. Non-zero: the connection failed.
short ReceiveFromServer(void)
{
    short nBytesRecv;
    short nStart;
    short nCursor;
    int nError;

    if (!AppState.bConnected || pTCP_Input_Buffer == NULL || pLine_Buffer == NULL)
        return 0;
    // Lost while sending: the main loop closes what is left.
    if (!ServerLinkUp())
        return -1;
    nBytesRecv = (short)recv(AppState.sockServer, pTCP_Input_Buffer, IRC_LINE_MAX, 0);
    if (nBytesRecv == SOCKET_ERROR) {
        nError = WSAGetLastError();
        if (nError == WSAEWOULDBLOCK)
            return 0;
        ReportTransferFailure("recv", nError);
        return nError == 0 ? -1 : (short)nError;
    }
    if (nBytesRecv <= 0) {
        ServerClosedConnection();
        return -1;
    }

    pTCP_Input_Buffer[nBytesRecv] = '\0';
    nBytesRecv = DropNulBytes(pTCP_Input_Buffer, nBytesRecv);
    nStart = 0;
    while (nStart < nBytesRecv) {
        nCursor = nStart;
        SkipToLF(pTCP_Input_Buffer, &nCursor);
        if (pTCP_Input_Buffer[nCursor] == '\n') {
            nCursor++;
            TakePiece(nStart, nCursor, 1);
        } else {
            TakePiece(nStart, nCursor, 0);
        }
        nStart = nCursor;
    }
    return 0;
}
