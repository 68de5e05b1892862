// Automatic answers to CTCP requests: NOTICEs whose text stands between two 0x01 bytes. A sender
// gets at most one answer every 2 s, and while every slot of the record holds a sender answered
// in the last 2 s nobody new gets one, so a flood of requests cannot make a flood of answers.
#include "irc/ctcp.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/appstate.h"
#include "irc/irc.h"
#include "irc/nicklist.h"
#include "irc/scan.h"

#define CTCP_ANSWER_INTERVAL 2000

void SendAutomaticAnswer(const char* szLine)
{
    short nSavedMode = AppState.nSendMode;

    AppState.nSendMode = SEND_RAW;
    SendToServer(szLine);
    AppState.nSendMode = nSavedMode;
}

// Whether the sender may have an answer now; if so, the answer is recorded.
static BOOL MayAnswer(const char* szSender)
{
    DWORD dwNow = GetTickCount();
    CTCPANSWER* pFree = NULL;

    for (int i = 0; i < CTCP_ANSWER_SLOTS; i++) {
        CTCPANSWER* pSlot = &AppState.CtcpAnswers[i];
        BOOL bRecent = pSlot->szNick[0] != '\0' && dwNow - pSlot->dwTick < CTCP_ANSWER_INTERVAL;
        if (bRecent && SameNick(pSlot->szNick, szSender))
            return FALSE;
        if (!bRecent && pFree == NULL)
            pFree = pSlot;
    }
    if (pFree == NULL)
        return FALSE;
    snprintf(pFree->szNick, sizeof(pFree->szNick), "%s", szSender);
    pFree->dwTick = dwNow;
    return TRUE;
}

// The local time as the TIME answer gives it.
static void LocalTimeText(char* szText, size_t uSize)
{
    time_t tNow = time(NULL);
    struct tm* pNow = localtime(&tNow);

    if (pNow == NULL || strftime(szText, uSize, "%a %b %d %H:%M:%S %Y", pNow) == 0)
        snprintf(szText, uSize, "unknown");
}

void AnswerCtcpRequest(const char* szSender, const char* szWord, const char* szArgument)
{
    char szLine[TCP_BUFFER_SIZE];
    char szTime[64];
    // "NOTICE ", the nickname, " :", 0x01, the word, " ", the argument, 0x01, CR LF.
    int nRoom = IRC_LINE_MAX - 7 - (int)strlen(szSender) - 2 - 1 - 4 - 1 - 1 - 2;

    // Nobody to answer, or the user's own request coming back.
    if (szSender[0] == '\0' || strcmp(szSender, AppState.szNickname) == 0 || nRoom < 0)
        return;
    if (CompareNoCase(szWord, "VERSION", 8) == 0) {
        if (!MayAnswer(szSender))
            return;
        snprintf(szLine, sizeof(szLine), "NOTICE %s :\x01" "VERSION " KAVOT_VERSION "\x01\r\n", szSender);
    } else if (CompareNoCase(szWord, "PING", 5) == 0) {
        if (!MayAnswer(szSender))
            return;
        snprintf(szLine, sizeof(szLine), "NOTICE %s :\x01" "PING%s%.*s\x01\r\n", szSender,
                 szArgument[0] != '\0' ? " " : "", nRoom, szArgument);
    } else if (CompareNoCase(szWord, "TIME", 5) == 0) {
        if (!MayAnswer(szSender))
            return;
        LocalTimeText(szTime, sizeof(szTime));
        snprintf(szLine, sizeof(szLine), "NOTICE %s :\x01" "TIME %s\x01\r\n", szSender, szTime);
    } else {
        return;
    }
    SendAutomaticAnswer(szLine);
}
