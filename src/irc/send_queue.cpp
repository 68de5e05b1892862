// The pace of outgoing lines. The budget is a clock: each line sent moves it 2 seconds on (from now,
// if it lies behind), and a line may leave while the clock is at most 8 seconds ahead of now: so 5
// lines go at once, then one every 2 seconds, and the server's own penalty clock (which counts the
// same way) never runs 10 seconds ahead of it.
#include "irc/send_queue.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/format.h"
#include "irc/irc.h"
#include "platform/winsock.h"

#define OWN_PREFIX_UNKNOWN 100

struct QUEUEDLINE {
    std::string strLine;
    std::string strEcho;
    int nClass;
};

static std::deque<QUEUEDLINE> g_Waiting;
static DWORD dwBudgetClock;    // when the server's penalty clock is whole again
static int bBudgetStarted;
#define LINK_NONE 0  // never connected, or closed by the user
#define LINK_UP 1
#define LINK_LOST 2
static int nLinkState = LINK_NONE;
static int nSendClass = SQ_USER;
static int bDropTold;          // the dropped-answers line has been shown in this burst
static char szOwnMask[TEXT_FIELD_SIZE * 3];

// How far the budget clock is ahead of now, in ms (0 when it is behind).
static long BudgetAhead(void)
{
    DWORD dwNow = GetTickCount();
    long lAhead;

    if (!bBudgetStarted) {
        dwBudgetClock = dwNow;
        bBudgetStarted = 1;
    }
    lAhead = (long)(int)(dwBudgetClock - dwNow);
    if (lAhead < 0) {
        dwBudgetClock = dwNow;
        lAhead = 0;
    }
    return lAhead;
}

// Counts one line against the budget.
static void SpendBudget(void)
{
    BudgetAhead();
    dwBudgetClock += SQ_INTERVAL_MS;
}

// How long until the next line may leave, in ms (0: now).
static long WaitForTurn(void)
{
    long lAhead = BudgetAhead();
    long lLimit = (long)(SQ_BURST - 1) * SQ_INTERVAL_MS;

    return lAhead > lLimit ? lAhead - lLimit : 0;
}

// One send of bytes to the socket; a failure is reported (and ends the connection when it is lost).
static int SocketSend(const char* pBytes, int nLength)
{
    int nSent = send(AppState.sockServer, pBytes, nLength, 0);

    if (nSent == SOCKET_ERROR)
        ReportTransferFailure("send", WSAGetLastError());
    return nSent;
}

// Sends one waiting or new line now and shows its echo. PONG and the registration are not counted:
// they are few, and a server takes them as part of the conversation it asked for.
static int SendLineNow(const char* pLine, int nLength, int nClass, const char* szEcho)
{
    int nSent;

    if (nClass != SQ_IMMEDIATE)
        SpendBudget();
    nSent = SocketSend(pLine, nLength);
    if (nSent != SOCKET_ERROR && szEcho != NULL && szEcho[0] != '\0')
        OutputUnformatted(szEcho);
    return nSent;
}

// Arms the main window's timer for the next turn, or stops it when nothing waits.
static void ArmTimer(void)
{
    if (AppState.hwndMain == 0)
        return;
    if (g_Waiting.empty()) {
        KillTimer(AppState.hwndMain, IDT_SENDQUEUE);
        return;
    }
    SetTimer(AppState.hwndMain, IDT_SENDQUEUE, (UINT)(WaitForTurn() + 1), NULL);
}

int QueueServerLine(const char* pLine, int nLength, int nClass, const char* szEcho)
{
    long lWait;

    if (nLength <= 0)
        return 0;
    if (nLinkState == LINK_LOST) {
        if (nClass == SQ_USER)
            OutputString("<KAVOT> Not connected: nothing was sent.\r\n");
        return 0;
    }
    // A piece of a line goes at once, as the piece before it did.
    if (pLine[nLength - 1] != '\n')
        nClass = SQ_IMMEDIATE;
    if (nClass == SQ_IMMEDIATE || (g_Waiting.empty() && WaitForTurn() == 0))
        return SendLineNow(pLine, nLength, nClass, szEcho);
    if (nClass == SQ_AUTOMATIC) {
        lWait = WaitForTurn() + (long)g_Waiting.size() * SQ_INTERVAL_MS;
        if (lWait > SQ_AUTOMATIC_WAIT_MS) {
            if (!bDropTold)
                OutputString("<KAVOT> Too many automatic answers: some were not sent.\r\n");
            bDropTold = 1;
            return 0;
        }
    }
    g_Waiting.push_back(QUEUEDLINE{std::string(pLine, (size_t)nLength), szEcho ? szEcho : "", nClass});
    ArmTimer();
    return nLength;
}

void FlushSendQueue(void)
{
    while (nLinkState != LINK_LOST && !g_Waiting.empty() && WaitForTurn() == 0) {
        QUEUEDLINE line = std::move(g_Waiting.front());
        g_Waiting.pop_front();
        SendLineNow(line.strLine.data(), (int)line.strLine.size(), line.nClass, line.strEcho.c_str());
    }
    if (nLinkState == LINK_LOST)
        g_Waiting.clear();
    // The burst is over once the budget is whole again: the next drop is told anew.
    if (g_Waiting.empty() && BudgetAhead() == 0)
        bDropTold = 0;
    ArmTimer();
}

void SendQueueNow(void)
{
    while (nLinkState != LINK_LOST && !g_Waiting.empty()) {
        QUEUEDLINE line = std::move(g_Waiting.front());
        g_Waiting.pop_front();
        if (line.nClass != SQ_AUTOMATIC)
            SendLineNow(line.strLine.data(), (int)line.strLine.size(), line.nClass, line.strEcho.c_str());
    }
    g_Waiting.clear();
    ArmTimer();
}

void ResetSendQueue(void)
{
    g_Waiting.clear();
    bBudgetStarted = 0;
    bDropTold = 0;
    nLinkState = LINK_UP;
    szOwnMask[0] = '\0';
    ArmTimer();
}

void CloseSendQueue(void)
{
    g_Waiting.clear();
    if (nLinkState == LINK_UP)
        nLinkState = LINK_NONE;
    ArmTimer();
}

int SendQueueLinkLost(void)
{
    if (nLinkState != LINK_UP)
        return 0;
    g_Waiting.clear();
    nLinkState = LINK_LOST;
    ArmTimer();
    return 1;
}

int SendQueueLength(void)
{
    return (int)g_Waiting.size();
}

long SendQueueDelay(void)
{
    if (g_Waiting.empty())
        return WaitForTurn();
    return WaitForTurn() + (long)g_Waiting.size() * SQ_INTERVAL_MS;
}

int CurrentSendClass(void)
{
    return AppState.nSendMode == SEND_RAW ? SQ_IMMEDIATE : nSendClass;
}

int SendInClass(const char* text, int nClass)
{
    int nSaved = nSendClass;
    int nResult;

    nSendClass = nClass;
    nResult = SendToServer(text);
    nSendClass = nSaved;
    return nResult;
}

int SendAutomaticAnswer(const char* text)
{
    return SendInClass(text, SQ_AUTOMATIC);
}

int ServerLinkUp(void)
{
    return nLinkState != LINK_LOST;
}

void SetOwnMask(const char* pMask, int nLength)
{
    if (pMask == NULL || nLength <= 0 || nLength >= (int)sizeof(szOwnMask)) {
        szOwnMask[0] = '\0';
        return;
    }
    memcpy(szOwnMask, pMask, (size_t)nLength);
    szOwnMask[nLength] = '\0';
}

int OwnPrefixLength(void)
{
    if (szOwnMask[0] == '\0')
        return OWN_PREFIX_UNKNOWN;
    return 1 + (int)strlen(szOwnMask) + 1;
}

// The length of the longest part of pText (at most nRoom bytes) that ends at a blank or, without
// one, between UTF-8 characters; *pnSkip is 1 when the part ends at a blank that is left out.
static int PartLength(const char* pText, int nLength, int nRoom, int* pnSkip)
{
    int n;

    *pnSkip = 0;
    if (nLength <= nRoom)
        return nLength;
    for (n = nRoom; n > 0; n--)
        if (pText[n] == ' ') {
            *pnSkip = 1;
            return n;
        }
    n = nRoom;
    while (n > 0 && ((unsigned char)pText[n] & 0xC0) == 0x80)
        n--;
    return n > 0 ? n : nRoom;
}

int SendChatText(const char* szTarget, const char* szText, int nLength, const char* szCtcp,
                 const char* szEchoHead)
{
    char szHead[TEXT_FIELD_SIZE * 2 + 16];
    char szLine[TCP_BUFFER_SIZE];
    std::string strEcho;
    int nHead;
    int nTail;
    int nRoom;
    int nPart;
    int nSkip;
    int nFirst = SOCKET_ERROR;
    int nResult;
    int nClass = CurrentSendClass();

    if (szCtcp != NULL)
        snprintf(szHead, sizeof(szHead), "PRIVMSG %s :\001%s ", szTarget, szCtcp);
    else
        snprintf(szHead, sizeof(szHead), "PRIVMSG %s :", szTarget);
    nHead = (int)strlen(szHead);
    nTail = (szCtcp != NULL ? 1 : 0) + 2;
    nRoom = IRC_LINE_MAX - OwnPrefixLength() - nHead - nTail;
    if (nRoom < 1)
        nRoom = 1;
    do {
        nPart = PartLength(szText, nLength, nRoom, &nSkip);
        snprintf(szLine, sizeof(szLine), "%.*s%.*s%s\r\n", nHead, szHead, nPart, szText,
                 szCtcp != NULL ? "\001" : "");
        if (szEchoHead != NULL) {
            strEcho.assign(szEchoHead);
            strEcho.append(szText, (size_t)nPart);
            strEcho.append("\r\n");
        }
        nResult = QueueServerLine(szLine, (int)strlen(szLine), nClass,
                                  szEchoHead != NULL ? strEcho.c_str() : NULL);
        if (nFirst == SOCKET_ERROR)
            nFirst = nResult;
        if (nResult <= 0)
            break;
        szText += nPart + nSkip;
        nLength -= nPart + nSkip;
    } while (nLength > 0);
    return nFirst;
}
