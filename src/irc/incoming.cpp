// The incoming line interpreter: answers PING, keeps the nick list and the channel, shows messages
// and numeric replies, and hands list replies and peer commands on.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/chanlist.h"
#include "irc/irc.h"
#include "irc/scan.h"
#include "irc/send_queue.h"
#include "partner/partner.h"

// The longest channel name kept, so that "KAVOT: " and the name fit in a 255-character title.
#define CHANNEL_NAME_MAX (TEXT_FIELD_SIZE - 1 - 7)

// Empties the nick list entry by entry.
static void ClearNickList(void)
{
    LRESULT lCount = SendMessageA(AppState.hwndNickList, LB_GETCOUNT, 0, 0);

    for (LRESULT i = 0; i < lCount; i++)
        SendMessageA(AppState.hwndNickList, LB_DELETESTRING, 0, 0);
}

// Steps over one ":" at the cursor, if there is one.
static void SkipColon(const char* szLine, short* pnCursor)
{
    if (szLine[*pnCursor] == ':')
        (*pnCursor)++;
}

// Shows the three pieces "<", sender and what follows it.
static void ShowFromSender(const char* szSender, const char* szRest)
{
    OutputString("<");
    OutputString(szSender);
    OutputString(szRest);
}

// Reads the prefix's nickname into szSender (cut at 255) and leaves the cursor after the prefix.
static void ReadPrefix(const char* szLine, short* pnCursor, char* szSender)
{
    int nLength = 0;
    char c;

    szSender[0] = '\0';
    if (szLine[0] != ':') {
        SkipSpaces(szLine, pnCursor);
        return;
    }
    *pnCursor = 1;
    if (szLine[1] != '!') {
        while ((c = szLine[*pnCursor]) != '!' && c != '@' && c != ' ' && c != '\0' && c != '\r' &&
               c != '\n') {
            if (nLength < TEXT_FIELD_SIZE - 1)
                szSender[nLength++] = c;
            (*pnCursor)++;
        }
        szSender[nLength] = '\0';
    }
    SkipToSpace(szLine, pnCursor);
    SkipSpaces(szLine, pnCursor);
}

// PING: answers with the user's own nickname, in raw mode, and restores the send mode.
static void AnswerPing(void)
{
    short nSavedMode = AppState.nSendMode;

    AppState.nSendMode = SEND_RAW;
    SendToServer("PONG ");
    SendToServer(AppState.szNickname);
    SendToServer("\r\n");
    AppState.nSendMode = nSavedMode;
}

// Learns the user's own "nick!user@host" from a word of the server's: only a whole mask that starts
// with the user's nickname counts.
static void LearnOwnMask(const char* pWord, int nLength)
{
    size_t uNick = strlen(AppState.szNickname);
    const char* pAt = (const char*)memchr(pWord, '@', (size_t)nLength);

    if (uNick == 0 || (size_t)nLength <= uNick + 2 || pWord[uNick] != '!' || pAt == NULL ||
        CompareNoCase(pWord, AppState.szNickname, (unsigned)uNick) != 0)
        return;
    SetOwnMask(pWord, nLength);
}

// The mask of a line's prefix ":nick!user@host ".
static void LearnMaskFromPrefix(const char* szLine)
{
    short nEnd = 0;

    if (szLine[0] != ':')
        return;
    SkipToSpace(szLine, &nEnd);
    LearnOwnMask(szLine + 1, nEnd - 1);
}

// 001 ends with the mask the server knows the user by: "... Network nick!user@host".
static void LearnMaskFromWelcome(const char* szLine)
{
    int nEnd = (int)strlen(szLine);
    int nStart;

    while (nEnd > 0 && (szLine[nEnd - 1] == '\r' || szLine[nEnd - 1] == '\n' || szLine[nEnd - 1] == ' '))
        nEnd--;
    nStart = nEnd;
    while (nStart > 0 && szLine[nStart - 1] != ' ' && szLine[nStart - 1] != ':')
        nStart--;
    LearnOwnMask(szLine + nStart, nEnd - nStart);
}

// JOIN: the user's own join names the channel; anybody else's adds them to the list.
static void HandleJoin(const char* szLine, short nCursor, const char* szSender)
{
    char szTitle[TEXT_FIELD_SIZE];
    int nLength = 0;

    if (strcmp(szSender, AppState.szNickname) != 0) {
        SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM)szSender);
        if (AppState.szPartner[0] == '\0') {
            ShowFromSender(szSender, "> Joining");
            OutputString("\r\n");
        }
        return;
    }
    LearnMaskFromPrefix(szLine);
    ClearNickList();
    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    SkipColon(szLine, &nCursor);
    while ((signed char)szLine[nCursor] > 32) {
        if (nLength < CHANNEL_NAME_MAX)
            AppState.szChannel[nLength++] = szLine[nCursor];
        nCursor++;
    }
    AppState.szChannel[nLength] = '\0';
    snprintf(szTitle, sizeof(szTitle), "KAVOT: %.248s", AppState.szChannel);
    SetWindowTextA(AppState.hwndMain, szTitle);
}

// Removes a departing user from the nick list: the plain entry, else the operator's "@" entry.
static void RemoveFromNickList(const char* szSender)
{
    char szOp[TEXT_FIELD_SIZE + 1];
    LRESULT lIndex = SendMessageA(AppState.hwndNickList, LB_FINDSTRING, (WPARAM)-1, (LPARAM)szSender);

    if (lIndex == LB_ERR) {
        snprintf(szOp, sizeof(szOp), "@%s", szSender);
        lIndex = SendMessageA(AppState.hwndNickList, LB_FINDSTRING, (WPARAM)-1, (LPARAM)szOp);
    }
    if (lIndex != LB_ERR)
        SendMessageA(AppState.hwndNickList, LB_DELETESTRING, (WPARAM)lIndex, 0);
}

// PART and QUIT: updates the list; shows others' departures, or only the partner's in a talk.
static void HandleDeparture(const char* szSender, const char* szWord)
{
    RemoveFromNickList(szSender);
    if (AppState.szPartner[0] == '\0') {
        if (strcmp(szSender, AppState.szNickname) != 0)
            ShowFromSender(szSender, szWord);
    } else if (strcmp(szSender, AppState.szPartner) == 0) {
        ShowFromSender(szSender, szWord);
        PartnerLeft();
    }
}

// Shows a PRIVMSG or NOTICE text in the form its sender, target and the partner call for.
static void ShowMessage(const char* szSender, const char* szTarget, const char* szText)
{
    int bToMe = strcmp(szTarget, AppState.szNickname) == 0;
    int bFromPartner = strcmp(szSender, AppState.szPartner) == 0;
    const char* szTag;

    if (szSender[0] == '\0') {
        // Text only, unless a conversation is on and it is not addressed to the user.
        if (AppState.szPartner[0] == '\0' || bToMe)
            OutputString(szText);
        return;
    }
    if (AppState.szPartner[0] == '\0')
        szTag = bToMe ? "-Private> " : "> ";
    else if (bToMe)
        szTag = bFromPartner ? "> " : "-Private> ";
    else if (bFromPartner)
        szTag = "-Public> ";
    else
        return;  // others' channel lines are kept out of a conversation
    ShowFromSender(szSender, szTag);
    OutputString(szText);
}

// PRIVMSG and NOTICE: peer commands go to the partner protocol while the board is shown.
static void HandleMessage(const char* szLine, short nCursor, const char* szSender)
{
    char szTarget[TEXT_FIELD_SIZE];
    short nEnd;

    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    nEnd = nCursor;
    SkipToSpace(szLine, &nEnd);
    szTarget[0] = '\0';
    if (nEnd - nCursor < TEXT_FIELD_SIZE) {
        memcpy(szTarget, szLine + nCursor, (size_t)(nEnd - nCursor));
        szTarget[nEnd - nCursor] = '\0';
    }
    nCursor = nEnd;
    SkipSpaces(szLine, &nCursor);
    SkipColon(szLine, &nCursor);

    if (AppState.nGameState != GS_CHAT && szLine[nCursor] == '!') {
        ProcessPeerCommand(szSender, szLine, (short)(nCursor + 1));
        return;
    }
    ShowMessage(szSender, szTarget, szLine + nCursor);
}

// 353: every name of the reply into the nick list as it stands, "@" or "+" included.
static void AddNames(const char* szLine, short nCursor)
{
    char szName[TEXT_FIELD_SIZE];
    short nStart;
    int nLength;

    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    // The channel's kind: "=" public, "*" private, "@" secret; a name never stands alone here.
    if (szLine[nCursor] == '=' ||
        ((szLine[nCursor] == '*' || szLine[nCursor] == '@') && szLine[nCursor + 1] == ' '))
        nCursor++;
    SkipSpaces(szLine, &nCursor);
    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    SkipColon(szLine, &nCursor);
    while (szLine[nCursor] != '\r' && szLine[nCursor] != '\n' && szLine[nCursor] != '\0') {
        nStart = nCursor;
        SkipToSpace(szLine, &nCursor);
        nLength = nCursor - nStart;
        if (nLength > TEXT_FIELD_SIZE - 1)
            nLength = TEXT_FIELD_SIZE - 1;
        memcpy(szName, szLine + nStart, (size_t)nLength);
        szName[nLength] = '\0';
        SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM)szName);
        SkipSpaces(szLine, &nCursor);
    }
}

// Shows a numeric reply's text after the user's nickname and one ":".
static void ShowReplyText(const char* szLine, short nCursor)
{
    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    SkipColon(szLine, &nCursor);
    OutputString(szLine + nCursor);
}

// A numeric reply addressed to the user; the cursor stands on the user's nickname.
static void HandleNumeric(const char* szLine, short nCursor, short nNumeric)
{
    switch (nNumeric) {
    case 1:
        LearnMaskFromWelcome(szLine);
        ShowReplyText(szLine, nCursor);
        break;
    case 321:
        BeginChannelList();
        break;
    case 322:
        AddChannelListEntry(szLine, nCursor);
        break;
    case 323:
        EndChannelList();
        break;
    case 332:
    case 366:
        break;
    case 353:
        AddNames(szLine, nCursor);
        break;
    case 376:
        if (AppState.bShowList)
            SendToServer("/LIST\r\n");
        ShowReplyText(szLine, nCursor);
        break;
    default:
        ShowReplyText(szLine, nCursor);
        break;
    }
}

// Whether the word at the cursor is the user's nickname, letter case aside.
static int IsOwnNickname(const char* szLine, short nCursor)
{
    size_t uNick = strlen(AppState.szNickname);
    short nEnd = nCursor;

    SkipToSpace(szLine, &nEnd);
    return uNick > 0 && (size_t)(nEnd - nCursor) == uNick &&
           CompareNoCase(szLine + nCursor, AppState.szNickname, (unsigned)uNick) == 0;
}

// Dispatches a named command; FALSE when it is none of those the client understands.
static BOOL HandleCommand(const char* szLine, short nCursor, const char* szSender)
{
    const char* pCommand = szLine + nCursor;

    if (CompareNoCase(pCommand, "PING", 4) == 0)
        AnswerPing();
    else if (CompareNoCase(pCommand, "JOIN", 4) == 0)
        HandleJoin(szLine, nCursor, szSender);
    else if (CompareNoCase(pCommand, "PART", 4) == 0)
        HandleDeparture(szSender, "> Parting\r\n");
    else if (CompareNoCase(pCommand, "QUIT", 4) == 0)
        HandleDeparture(szSender, "> Quiting\r\n");
    else if (CompareNoCase(pCommand, "PRIVMSG ", 8) == 0 || CompareNoCase(pCommand, "NOTICE ", 7) == 0)
        HandleMessage(szLine, nCursor, szSender);
    else
        return FALSE;
    return TRUE;
}

// Interprets one complete line from the server (with its line end).
void ProcessServerLine(const char* szLine)
{
    char szSender[TEXT_FIELD_SIZE];
    short nCursor = 0;
    short nNumberStart;
    short nNumeric;

    if (AppState.nRecvMode == SEND_RAW) {
        OutputString(szLine);
        return;
    }
    if (AppState.nRecvMode != SEND_INTERPRET)
        return;

    ReadPrefix(szLine, &nCursor, szSender);
    nNumberStart = nCursor;
    nNumeric = ReadNumber(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);

    // A numeric reply's first word is a nickname, never a command: a user called Pinger or
    // Joiner must still get the replies addressed to them.
    if (!(szLine[nNumberStart] >= '0' && szLine[nNumberStart] <= '9') &&
        HandleCommand(szLine, nCursor, szSender))
        return;
    if (IsOwnNickname(szLine, nCursor))
        HandleNumeric(szLine, nCursor, nNumeric);
    else {
        OutputString("<?> ");
        OutputString(szLine);
    }
}
