// The incoming line interpreter: answers PING and CTCP requests, keeps the nick list, the channel
// and the user's own nickname in step with the server, shows messages and numeric replies without
// their formatting codes, and hands list replies and peer commands on.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/chanlist.h"
#include "irc/ctcp.h"
#include "irc/format.h"
#include "irc/irc.h"
#include "irc/nicklist.h"
#include "irc/scan.h"
#include "partner/partner.h"

// The longest channel name kept, so that "KAVOT: " and the name fit in a 255-character title.
#define CHANNEL_NAME_MAX (TEXT_FIELD_SIZE - 1 - 7)

// Steps over one ":" at the cursor, if there is one.
static void SkipColon(const char* szLine, short* pnCursor)
{
    if (szLine[*pnCursor] == ':')
        (*pnCursor)++;
}

// Whether c ends a line's content: CR, LF or the end of the text.
static int IsLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// Moves past the word at the cursor and the blanks after it.
static void SkipWord(const char* szLine, short* pnCursor)
{
    SkipToSpace(szLine, pnCursor);
    SkipSpaces(szLine, pnCursor);
}

// Copies the parameter at the cursor (without a ":" before it) into szWord, cut at 255
// characters, and moves past it and the blanks after it.
static void ReadWord(const char* szLine, short* pnCursor, char* szWord)
{
    short nStart;
    int nLength;

    SkipColon(szLine, pnCursor);
    nStart = *pnCursor;
    SkipToSpace(szLine, pnCursor);
    nLength = *pnCursor - nStart;
    if (nLength > TEXT_FIELD_SIZE - 1)
        nLength = TEXT_FIELD_SIZE - 1;
    memcpy(szWord, szLine + nStart, (size_t)nLength);
    szWord[nLength] = '\0';
    SkipSpaces(szLine, pnCursor);
}

// Shows the three pieces "<", sender and what follows it.
static void ShowFromSender(const char* szSender, const char* szRest)
{
    OutputUnformatted("<");
    OutputUnformatted(szSender);
    OutputUnformatted(szRest);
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

// JOIN: the user's own join names the channel; anybody else's adds them to the list.
static void HandleJoin(const char* szLine, short nCursor, const char* szSender)
{
    char szTitle[TEXT_FIELD_SIZE];
    int nLength = 0;

    if (strcmp(szSender, AppState.szNickname) != 0) {
        PutNickEntry(szSender, 0);
        if (AppState.szPartner[0] == '\0') {
            ShowFromSender(szSender, "> Joining");
            OutputString("\r\n");
        }
        return;
    }
    ClearNickList();
    AppState.bNamesEnded = 0;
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

// PART and QUIT: updates the list; shows others' departures, or only the partner's in a talk.
static void HandleDeparture(const char* szSender, const char* szWord)
{
    RemoveNickEntry(szSender);
    if (AppState.szPartner[0] == '\0') {
        if (strcmp(szSender, AppState.szNickname) != 0)
            ShowFromSender(szSender, szWord);
    } else if (strcmp(szSender, AppState.szPartner) == 0) {
        ShowFromSender(szSender, szWord);
        PartnerLeft();
    }
}

// The tag a message from szSender to szTarget is shown with after "<" and the sender: "> ",
// "-Private> " or "-Public> "; "" when only the text is shown (no sender), NULL when nothing is.
static const char* MessageTag(const char* szSender, const char* szTarget)
{
    int bToMe = strcmp(szTarget, AppState.szNickname) == 0;
    int bFromPartner = strcmp(szSender, AppState.szPartner) == 0;

    if (szSender[0] == '\0')
        // Text only, unless a conversation is on and it is not addressed to the user.
        return (AppState.szPartner[0] == '\0' || bToMe) ? "" : NULL;
    if (AppState.szPartner[0] == '\0')
        return bToMe ? "-Private> " : "> ";
    if (bToMe)
        return bFromPartner ? "> " : "-Private> ";
    // Others' channel lines are kept out of a conversation.
    return bFromPartner ? "-Public> " : NULL;
}

// Shows a PRIVMSG or NOTICE text in the form its sender, target and the partner call for.
static void ShowMessage(const char* szSender, const char* szTarget, const char* szText)
{
    const char* szTag = MessageTag(szSender, szTarget);

    if (szTag == NULL)
        return;
    if (szSender[0] != '\0')
        ShowFromSender(szSender, szTag);
    OutputUnformatted(szText);
}

// A CTCP (the text after its first 0x01): an ACTION is shown as "* NICK text"; a request is named
// and perhaps answered; an answer (a NOTICE) is not shown.
static void HandleCtcp(const char* szSender, const char* szTarget, BOOL bNotice, const char* szText)
{
    char szWord[TEXT_FIELD_SIZE];
    char szArgument[TCP_BUFFER_SIZE];
    char szShown[TEXT_FIELD_SIZE * 2 + 32];
    const char* szTag = MessageTag(szSender, szTarget);
    int i = 0;
    int nLength = 0;

    while (szText[i] != ' ' && szText[i] != '\x01' && !IsLineEnd(szText[i])) {
        if (nLength < TEXT_FIELD_SIZE - 1)
            szWord[nLength++] = szText[i];
        i++;
    }
    szWord[nLength] = '\0';
    if (szText[i] == ' ')
        i++;
    nLength = 0;
    while (szText[i] != '\x01' && !IsLineEnd(szText[i]) && nLength < TCP_BUFFER_SIZE - 1)
        szArgument[nLength++] = szText[i++];
    szArgument[nLength] = '\0';

    if (CompareNoCase(szWord, "ACTION", 7) == 0) {
        if (szTag != NULL) {
            OutputUnformatted("* ");
            OutputUnformatted(szSender);
            OutputUnformatted(" ");
            OutputUnformatted(szArgument);
            OutputUnformatted("\r\n");
        }
        return;
    }
    if (bNotice)
        return;
    if (szTag != NULL && szSender[0] != '\0') {
        snprintf(szShown, sizeof(szShown), "<KAVOT> %s asked for CTCP %s\r\n", szSender, szWord);
        OutputUnformatted(szShown);
    }
    AnswerCtcpRequest(szSender, szWord, szArgument);
}

// PRIVMSG and NOTICE: CTCPs apart, peer commands go to the partner protocol while the board is
// shown.
static void HandleMessage(const char* szLine, short nCursor, const char* szSender)
{
    char szTarget[TEXT_FIELD_SIZE];
    BOOL bNotice = CompareNoCase(szLine + nCursor, "NOTICE ", 7) == 0;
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

    if (szLine[nCursor] == '\x01') {
        HandleCtcp(szSender, szTarget, bNotice, szLine + nCursor + 1);
        return;
    }
    if (AppState.nGameState != GS_CHAT && szLine[nCursor] == '!') {
        ProcessPeerCommand(szSender, szLine, (short)(nCursor + 1));
        return;
    }
    ShowMessage(szSender, szTarget, szLine + nCursor);
}

// NICK: the user's own new nickname, or another user's, in the list and, for the partner, in
// szPartner.
static void HandleNick(const char* szLine, short nCursor, const char* szSender)
{
    char szNew[TEXT_FIELD_SIZE];
    BOOL bPartner = AppState.szPartner[0] != '\0' && strcmp(szSender, AppState.szPartner) == 0;

    SkipWord(szLine, &nCursor);
    ReadWord(szLine, &nCursor, szNew);
    if (szNew[0] == '\0' || szSender[0] == '\0')
        return;
    RenameNickEntry(szSender, szNew);
    if (strcmp(szSender, AppState.szNickname) == 0) {
        snprintf(AppState.szNickname, sizeof(AppState.szNickname), "%s", szNew);
        OutputUnformatted("<KAVOT> You are now known as ");
        OutputUnformatted(szNew);
        OutputUnformatted("\r\n");
        return;
    }
    if (AppState.szPartner[0] == '\0' || bPartner) {
        ShowFromSender(szSender, "> Now known as ");
        OutputUnformatted(szNew);
        OutputUnformatted("\r\n");
    }
    if (bPartner)
        PartnerRenamed(szNew);
}

// The form a channel mode letter gives a nickname, or 0 when it gives none.
static char FormOfMode(char cMode)
{
    const char* pMode = cMode != '\0' ? strchr(AppState.szPrefixModes, cMode) : NULL;
    char cForm;

    if (pMode == NULL || (size_t)(pMode - AppState.szPrefixModes) >= strlen(AppState.szPrefixForms))
        return 0;
    cForm = AppState.szPrefixForms[pMode - AppState.szPrefixModes];
    return IsNickForm(cForm) ? cForm : 0;
}

// Whether a channel mode letter takes a parameter: the nickname modes, the lists, the key, and
// the limit when it is set, as the server names them.
static BOOL ModeTakesParameter(char cMode, BOOL bGiven)
{
    return cMode != '\0' && (strchr(AppState.szPrefixModes, cMode) != NULL ||
                             strchr(AppState.szParameterModes, cMode) != NULL ||
                             (bGiven && strchr(AppState.szSetParameterModes, cMode) != NULL));
}

// Back to the common channel modes, for a server that has not told its own yet.
static void UseCommonModes(void)
{
    snprintf(AppState.szPrefixModes, sizeof(AppState.szPrefixModes), "%s", COMMON_PREFIX_MODES);
    snprintf(AppState.szPrefixForms, sizeof(AppState.szPrefixForms), "%s", COMMON_PREFIX_FORMS);
    snprintf(AppState.szParameterModes, sizeof(AppState.szParameterModes), "%s", COMMON_PARAMETER_MODES);
    snprintf(AppState.szSetParameterModes, sizeof(AppState.szSetParameterModes), "%s",
             COMMON_SET_PARAMETER_MODES);
}

// 005: the server's PREFIX=(modes)forms and CHANMODES=lists,always,whenset,never, if it tells them.
static void TakeServerModes(const char* szLine, short nCursor)
{
    char szToken[TEXT_FIELD_SIZE];
    char* pClose;
    char* pComma;

    SkipWord(szLine, &nCursor);
    while (!IsLineEnd(szLine[nCursor]) && szLine[nCursor] != ':') {
        ReadWord(szLine, &nCursor, szToken);
        if (CompareNoCase(szToken, "PREFIX=(", 8) == 0 && (pClose = strchr(szToken, ')')) != NULL) {
            *pClose = '\0';
            snprintf(AppState.szPrefixModes, sizeof(AppState.szPrefixModes), "%s", szToken + 8);
            snprintf(AppState.szPrefixForms, sizeof(AppState.szPrefixForms), "%s", pClose + 1);
        } else if (CompareNoCase(szToken, "CHANMODES=", 10) == 0) {
            // The list modes and the always-parameter modes together, then the when-set ones.
            char* pLists = szToken + 10;
            if ((pComma = strchr(pLists, ',')) == NULL)
                continue;
            memmove(pComma, pComma + 1, strlen(pComma + 1) + 1);
            if ((pComma = strchr(pComma, ',')) == NULL)
                continue;
            *pComma = '\0';
            snprintf(AppState.szParameterModes, sizeof(AppState.szParameterModes), "%s", pLists);
            pLists = pComma + 1;
            if ((pComma = strchr(pLists, ',')) != NULL)
                *pComma = '\0';
            snprintf(AppState.szSetParameterModes, sizeof(AppState.szSetParameterModes), "%s", pLists);
        }
    }
}

// The mode letters of the current channel, with their parameters from the cursor on, applied to
// the nicknames' entries.
static void ApplyChannelModes(const char* szModes, const char* szLine, short nCursor)
{
    char szParameter[TEXT_FIELD_SIZE];
    BOOL bGiven = TRUE;

    for (const char* p = szModes; *p != '\0'; p++) {
        if (*p == '+' || *p == '-') {
            bGiven = *p == '+';
            continue;
        }
        if (!ModeTakesParameter(*p, bGiven))
            continue;
        if (IsLineEnd(szLine[nCursor]))
            return;
        ReadWord(szLine, &nCursor, szParameter);
        if (FormOfMode(*p) != 0)
            ChangeNickForm(szParameter, bGiven, FormOfMode(*p));
    }
}

// MODE: shown as "<SETTER> Mode MODES ARGS"; on the current channel the nicknames' forms follow.
static void HandleMode(const char* szLine, short nCursor, const char* szSender)
{
    char szTarget[TEXT_FIELD_SIZE];
    char szModes[TEXT_FIELD_SIZE];
    char szShown[TCP_BUFFER_SIZE];
    short nParameters;
    int nLength = 0;

    SkipWord(szLine, &nCursor);
    ReadWord(szLine, &nCursor, szTarget);
    nParameters = nCursor;
    // The rest as it stands, but for the ":" that may begin the last parameter.
    for (short i = nCursor; !IsLineEnd(szLine[i]) && nLength < (int)sizeof(szShown) - 3; i++)
        if (!(szLine[i] == ':' && (i == nCursor || szLine[i - 1] == ' ')))
            szShown[nLength++] = szLine[i];
    szShown[nLength] = '\0';
    ShowFromSender(szSender, "> Mode ");
    OutputUnformatted(szShown);
    OutputUnformatted("\r\n");

    ReadWord(szLine, &nParameters, szModes);
    if (AppState.szChannel[0] != '\0' && SameNick(szTarget, AppState.szChannel))
        ApplyChannelModes(szModes, szLine, nParameters);
}

// KICK: the user's own ends the channel as the user's PART does; another user's entry goes, and
// the partner's kick ends the partnership.
static void HandleKick(const char* szLine, short nCursor, const char* szSender)
{
    char szKickChannel[TEXT_FIELD_SIZE];
    char szNick[TEXT_FIELD_SIZE];
    char szReason[TCP_BUFFER_SIZE];
    char szShown[TCP_BUFFER_SIZE + TEXT_FIELD_SIZE * 3];
    BOOL bPartner;
    int nLength = 0;

    SkipWord(szLine, &nCursor);
    ReadWord(szLine, &nCursor, szKickChannel);
    ReadWord(szLine, &nCursor, szNick);
    SkipColon(szLine, &nCursor);
    szReason[0] = '\0';
    if (!IsLineEnd(szLine[nCursor])) {
        szReason[nLength++] = ' ';
        szReason[nLength++] = '(';
        while (!IsLineEnd(szLine[nCursor]) && nLength < (int)sizeof(szReason) - 2)
            szReason[nLength++] = szLine[nCursor++];
        szReason[nLength++] = ')';
        szReason[nLength] = '\0';
    }

    if (SameNick(szNick, AppState.szNickname)) {
        snprintf(szShown, sizeof(szShown), "<KAVOT> You were kicked from %s by %s%s\r\n", szKickChannel,
                 szSender, szReason);
        OutputUnformatted(szShown);
        if (AppState.szChannel[0] != '\0' && SameNick(szKickChannel, AppState.szChannel)) {
            if (AppState.szPartner[0] != '\0')
                PartnerLeft();
            LeaveChannelLocally();
        }
        return;
    }
    RemoveNickEntry(szNick);
    bPartner = AppState.szPartner[0] != '\0' && SameNick(szNick, AppState.szPartner);
    if (AppState.szPartner[0] == '\0' || bPartner) {
        snprintf(szShown, sizeof(szShown), "> Kicked %s%s\r\n", szNick, szReason);
        ShowFromSender(szSender, szShown);
    }
    if (bPartner)
        PartnerLeft();
}

// TOPIC: shown as "<NICK> Topic: text".
static void HandleTopic(const char* szLine, short nCursor, const char* szSender)
{
    SkipWord(szLine, &nCursor);
    SkipWord(szLine, &nCursor);
    SkipColon(szLine, &nCursor);
    ShowFromSender(szSender, "> Topic: ");
    OutputUnformatted(szLine + nCursor);
}

// Shows a numeric reply's text after the user's nickname and one ":".
static void ShowReplyText(const char* szLine, short nCursor)
{
    SkipToSpace(szLine, &nCursor);
    SkipSpaces(szLine, &nCursor);
    SkipColon(szLine, &nCursor);
    OutputUnformatted(szLine + nCursor);
}

// 353: the names of the current channel into the nick list, each in its one form (the first of
// its form characters); a reply after a 366 begins a fresh list. Another channel's names are
// shown.
static void AddNames(const char* szLine, short nCursor)
{
    char szName[TEXT_FIELD_SIZE];
    char szNamesChannel[TEXT_FIELD_SIZE];
    short nReply = nCursor;
    const char* szNick;
    LRESULT lIndex;

    SkipWord(szLine, &nCursor);
    // The channel's kind: "=" public, "*" private, "@" secret; a name never stands alone here.
    if (szLine[nCursor] == '=' ||
        ((szLine[nCursor] == '*' || szLine[nCursor] == '@') && szLine[nCursor + 1] == ' '))
        nCursor++;
    SkipSpaces(szLine, &nCursor);
    ReadWord(szLine, &nCursor, szNamesChannel);
    if (AppState.szChannel[0] == '\0' || !SameNick(szNamesChannel, AppState.szChannel)) {
        ShowReplyText(szLine, nReply);
        return;
    }
    if (AppState.bNamesEnded) {
        ClearNickList();
        AppState.bNamesEnded = 0;
    }
    SkipColon(szLine, &nCursor);
    while (!IsLineEnd(szLine[nCursor])) {
        ReadWord(szLine, &nCursor, szName);
        for (szNick = szName; IsNickForm(*szNick); szNick++)
            ;
        if (*szNick == '\0')
            continue;
        lIndex = PutNickEntry(szNick, szNick != szName ? szName[0] : 0);
        // The partner's entry stays selected through a fresh list.
        if (lIndex != LB_ERR && AppState.szPartner[0] != '\0' && SameNick(szNick, AppState.szPartner))
            SendMessageA(AppState.hwndNickList, LB_SETCURSEL, (WPARAM)lIndex, 0);
    }
}

// A numeric reply addressed to the user; the cursor stands on the user's nickname.
static void HandleNumeric(const char* szLine, short nCursor, short nNumeric)
{
    switch (nNumeric) {
    case 5:
        TakeServerModes(szLine, nCursor);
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
        break;
    case 366:
        AppState.bNamesEnded = 1;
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

// 001: the nickname the welcome is addressed to is the user's, whatever was asked for before; a
// new server's modes are the common ones until it tells its own.
static void TakeOwnNickname(const char* szLine, short nCursor)
{
    char szNick[TEXT_FIELD_SIZE];

    UseCommonModes();

    ReadWord(szLine, &nCursor, szNick);
    if (szNick[0] != '\0' && strcmp(szNick, "*") != 0)
        snprintf(AppState.szNickname, sizeof(AppState.szNickname), "%s", szNick);
}

// 432, 433, 436, 437: a nickname refused, said in words with the way out; FALSE when the reply is
// another one (437 also tells of a channel).
static BOOL ShowNicknameRefused(const char* szLine, short nCursor, short nNumeric)
{
    char szNick[TEXT_FIELD_SIZE];
    char szShown[TEXT_FIELD_SIZE * 2];

    if (nNumeric != 432 && nNumeric != 433 && nNumeric != 436 && nNumeric != 437)
        return FALSE;
    SkipWord(szLine, &nCursor);
    szNick[0] = '\0';
    // Without the nickname parameter the trailing text comes at once.
    if (szLine[nCursor] != ':')
        ReadWord(szLine, &nCursor, szNick);
    if (nNumeric == 437 && szNick[0] != '\0' && strchr("#&!+", szNick[0]) != NULL)
        return FALSE;
    snprintf(szShown, sizeof(szShown),
             "<KAVOT> %s%s is %s. Type /nick followed by another nickname to pick another.\r\n",
             szNick[0] != '\0' ? "The nickname " : "That nickname", szNick,
             nNumeric == 432 ? "not allowed" : "already taken");
    OutputUnformatted(szShown);
    return TRUE;
}

// Whether the command word at the cursor is exactly the keyword, letter case aside.
static int IsCommandWord(const char* pCommand, const char* szKeyword)
{
    unsigned uLength = (unsigned)strlen(szKeyword);

    return CompareNoCase(pCommand, szKeyword, uLength) == 0 &&
           (pCommand[uLength] == ' ' || IsLineEnd(pCommand[uLength]));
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
    else if (IsCommandWord(pCommand, "NICK"))
        HandleNick(szLine, nCursor, szSender);
    else if (IsCommandWord(pCommand, "MODE"))
        HandleMode(szLine, nCursor, szSender);
    else if (IsCommandWord(pCommand, "KICK"))
        HandleKick(szLine, nCursor, szSender);
    else if (IsCommandWord(pCommand, "TOPIC"))
        HandleTopic(szLine, nCursor, szSender);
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
    BOOL bNumeric;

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
    bNumeric = szLine[nNumberStart] >= '0' && szLine[nNumberStart] <= '9';
    if (!bNumeric && HandleCommand(szLine, nCursor, szSender))
        return;
    if (bNumeric && nNumeric == 1)
        TakeOwnNickname(szLine, nCursor);
    if (bNumeric && ShowNicknameRefused(szLine, nCursor, nNumeric))
        return;
    if (IsOwnNickname(szLine, nCursor))
        HandleNumeric(szLine, nCursor, nNumeric);
    else {
        OutputString("<?> ");
        OutputUnformatted(szLine);
    }
}
