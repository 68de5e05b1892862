// The outgoing line interpreter: the one way anything leaves for the server. Typed lines are
// commands or chat; raw pieces (registration, PONG) go out untouched.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/format.h"
#include "irc/irc.h"
#include "irc/scan.h"
#include "platform/winsock.h"

// Sends bytes with one send and reports a failure; the result is what send returned.
static int SendBytes(const char* pBytes, int nLength)
{
    char szText[64];
    int nSent = send(AppState.sockServer, pBytes, nLength, 0);

    if (nSent == SOCKET_ERROR) {
        snprintf(szText, sizeof(szText), "Error: send() = %d\r\n", (short)WSAGetLastError());
        OutputString(szText);
    }
    return nSent;
}

// Empties the nick list entry by entry.
static void EmptyNickList(void)
{
    LRESULT lCount = SendMessageA(AppState.hwndNickList, LB_GETCOUNT, 0, 0);

    for (LRESULT i = 0; i < lCount; i++)
        SendMessageA(AppState.hwndNickList, LB_DELETESTRING, 0, 0);
}

// Forgets the channel and the partner here, before the server is told.
void LeaveChannelLocally(void)
{
    EmptyNickList();
    SetWindowTextA(AppState.hwndMain, "KAVOT");
    AppState.szChannel[0] = '\0';
    if (AppState.nGameState != GS_CHAT)
        SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
    AppState.szPartner[0] = '\0';
}

// Length of a text's content: up to its first CR or LF.
static short ContentLength(const char* szText)
{
    short nCursor = 0;

    SkipToCR(szText, &nCursor);
    return nCursor;
}

// The line end a text carries after its content: its own CR LF or LF when that is all that
// follows, CR LF when more follows (the rest is never sent: it would be a second line).
static const char* LineEndOf(const char* szText, short nContent)
{
    const char* pEnd = szText + nContent;

    if (pEnd[0] == '\0')
        return "";
    if (strcmp(pEnd, "\r\n") == 0 || strcmp(pEnd, "\n") == 0 || strcmp(pEnd, "\r") == 0)
        return pEnd;
    return "\r\n";
}

// Builds head + content of text + its line end into szLine (514 bytes), cutting the content so
// that the line with its line end is at most 512 bytes; a cut never splits a UTF-8 character.
// Returns how many bytes of the content went in.
static short ComposeLine(char* szLine, const char* szHead, const char* szText)
{
    short nContent = ContentLength(szText);
    const char* szEnd = LineEndOf(szText, nContent);
    int nHead = (int)strlen(szHead);
    int nRoom = IRC_LINE_MAX - (int)strlen(szEnd) - nHead;

    if (nRoom < 0) {
        nHead += nRoom;
        nRoom = 0;
    }
    if (nContent > nRoom) {
        nContent = (short)nRoom;
        while (nContent > 0 && ((unsigned char)szText[nContent] & 0xC0) == 0x80)
            nContent--;
    }
    snprintf(szLine, TCP_BUFFER_SIZE, "%.*s%.*s%s", nHead, szHead, (int)nContent, szText, szEnd);
    return nContent;
}

// Echoes a line the user sent: szBefore, the user's nickname, szAfter, then the content as it
// went out with its line end.
static void EchoSent(const char* szBefore, const char* szAfter, const char* szText, short nSentContent)
{
    char szEcho[TCP_BUFFER_SIZE];

    snprintf(szEcho, sizeof(szEcho), "%.*s%s", (int)nSentContent, szText,
             LineEndOf(szText, ContentLength(szText)));
    OutputString(szBefore);
    OutputString(AppState.szNickname);
    OutputString(szAfter);
    OutputUnformatted(szEcho);
}

// Echoes the user's own chat line as it went out.
static void EchoChat(const char* szText, short nSentContent)
{
    EchoSent("<", "> ", szText, nSentContent);
}

// Chat: PRIVMSG to the partner or the channel, echoed unless it is a peer command in a game.
static int SendChat(const char* szText)
{
    char szHead[TEXT_FIELD_SIZE + 16];
    char szLine[TCP_BUFFER_SIZE];
    short nSent;

    snprintf(szHead, sizeof(szHead), "PRIVMSG %s :",
             AppState.szPartner[0] != '\0' ? AppState.szPartner : AppState.szChannel);
    nSent = ComposeLine(szLine, szHead, szText);
    if (!(AppState.nGameState != GS_CHAT && szText[0] == '!'))
        EchoChat(szText, nSent);
    return SendBytes(szLine, (int)strlen(szLine));
}

// /JOIN: leaves the current channel first; the game channel on the default server shows the board
// and goes out with its key. nCursor stands on the word JOIN.
static int JoinCommand(const char* szText, short nCursor)
{
    char szLine[TCP_BUFFER_SIZE];
    char szPart[TEXT_FIELD_SIZE + 16];
    short nEnd;

    SkipToSpace(szText, &nCursor);
    SkipSpaces(szText, &nCursor);
    nEnd = nCursor;
    SkipToSpace(szText, &nEnd);
    if (nEnd == nCursor) {
        OutputString("<KAVOT> You must specify a channel name.\r\n");
        return 0;
    }
    if (CompareNoCase(AppState.szChannel, szText + nCursor, (unsigned)(nEnd - nCursor)) == 0) {
        OutputString("<KAVOT> You are already in that channel.\r\n");
        return 0;
    }
    if (AppState.szChannel[0] != '\0') {
        snprintf(szPart, sizeof(szPart), "/PART %s\r\n", AppState.szChannel);
        SendToServer(szPart);
    }
    if (CompareNoCase("#Go-Moku", szText + nCursor, (unsigned)(nEnd - nCursor)) == 0 &&
        strcmp(AppState.szIRCServer, szDefaultServer) == 0) {
        // With the board already shown there is nothing to join: no channel was current.
        if (AppState.nGameState != GS_CHAT)
            return 0;
        SendMessageA(AppState.hwndMain, WM_COMMAND, IDC_TOGGLEGAME, 0);
        OutputString("<KAVOT> To invite someone to play, click on their name above.\r\n");
        snprintf(szLine, sizeof(szLine), "JOIN #Go-Moku %s\r\n", szGameChannelKey);
    } else {
        ComposeLine(szLine, "JOIN ", szText + nCursor);
    }
    return SendBytes(szLine, (int)strlen(szLine));
}

// /PART: always leaves the current channel, whatever was typed after the word.
static int PartCommand(void)
{
    char szLine[TCP_BUFFER_SIZE];

    if (AppState.szChannel[0] == '\0') {
        OutputString("<KAVOT> You are not currently in a channel.\r\n");
        return 0;
    }
    snprintf(szLine, sizeof(szLine), "PART %s\r\n", AppState.szChannel);
    LeaveChannelLocally();
    return SendBytes(szLine, (int)strlen(szLine));
}

// /me: an ACTION to the partner, else to the channel, echoed as "* OWN text". nCursor stands on
// the word ME.
static int MeCommand(const char* szText, short nCursor)
{
    char szHead[TEXT_FIELD_SIZE + 32];
    char szLine[TCP_BUFFER_SIZE];
    char szEnd[4];
    const char* szTo = AppState.szPartner[0] != '\0' ? AppState.szPartner : AppState.szChannel;
    short nContent;
    int nAt;

    SkipToSpace(szText, &nCursor);
    SkipSpaces(szText, &nCursor);
    if (szTo[0] == '\0') {
        OutputString("<KAVOT> You are not currently in a channel.\r\n");
        return 0;
    }
    if (ContentLength(szText + nCursor) == 0)
        return 0;
    snprintf(szHead, sizeof(szHead), "PRIVMSG %s :\x01" "ACTION ", szTo);
    nContent = ComposeLine(szLine, szHead, szText + nCursor);
    // The closing 0x01 goes before the line end; a line already full gives it one character.
    nAt = (int)strlen(szHead) + nContent;
    snprintf(szEnd, sizeof(szEnd), "%s", szLine + nAt);
    if (nAt + 1 + (int)strlen(szEnd) > IRC_LINE_MAX) {
        do
            nContent--;
        while (nContent > 0 && ((unsigned char)szText[nCursor + nContent] & 0xC0) == 0x80);
        nAt = (int)strlen(szHead) + nContent;
    }
    snprintf(szLine + nAt, sizeof(szLine) - (size_t)nAt, "\x01%s", szEnd);
    EchoSent("* ", " ", szText + nCursor, nContent);
    return SendBytes(szLine, (int)strlen(szLine));
}

// /msg nick text: one private message, the partner left as it is, echoed as "<OWN -> nick> text".
// nCursor stands on the word MSG.
static int MsgCommand(const char* szText, short nCursor)
{
    char szHead[TEXT_FIELD_SIZE + 16];
    char szLead[TEXT_FIELD_SIZE + 8];
    char szLine[TCP_BUFFER_SIZE];
    short nNick;
    short nContent;

    SkipToSpace(szText, &nCursor);
    SkipSpaces(szText, &nCursor);
    nNick = nCursor;
    SkipToSpace(szText, &nCursor);
    if (nCursor - nNick >= TEXT_FIELD_SIZE)
        nCursor = nNick;  // no nickname is that long
    snprintf(szHead, sizeof(szHead), "PRIVMSG %.*s :", (int)(nCursor - nNick), szText + nNick);
    snprintf(szLead, sizeof(szLead), " -> %.*s> ", (int)(nCursor - nNick), szText + nNick);
    SkipSpaces(szText, &nCursor);
    if (nCursor == nNick || ContentLength(szText + nCursor) == 0) {
        OutputString("<KAVOT> You must specify a nickname and a message.\r\n");
        return 0;
    }
    nContent = ComposeLine(szLine, szHead, szText + nCursor);
    EchoSent("<", szLead, szText + nCursor, nContent);
    return SendBytes(szLine, (int)strlen(szLine));
}

// Interprets one typed line (with its line end).
static int InterpretLine(const char* szText)
{
    char szLine[TCP_BUFFER_SIZE];
    short a = 0;
    short b;

    SkipSpaces(szText, &a);
    b = a;
    SkipToSpace(szText, &b);
    if (szText[a] != '/')
        return SendChat(szText);

    a++;
    SkipSpaces(szText, &a);
    if (CompareNoCase(szText + a, "JOIN ", 5) == 0)
        return JoinCommand(szText, a);
    if (CompareNoCase(szText + a, "PART", 4) == 0 && b - a == 4)
        return PartCommand();
    if (CompareNoCase(szText + a, "ME", 2) == 0 && b - a == 2)
        return MeCommand(szText, a);
    if (CompareNoCase(szText + a, "MSG", 3) == 0 && b - a == 3)
        return MsgCommand(szText, a);
    if (CompareNoCase(szText + a, "QUIT", 4) == 0 && b - a == 4 && AppState.szChannel[0] != '\0')
        LeaveChannelLocally();
    ComposeLine(szLine, "", szText + a);
    return SendBytes(szLine, (int)strlen(szLine));
}

// Sends text to the server, interpreted or raw as the send mode says.
int SendToServer(const char* text)
{
    if (AppState.nSendMode == SEND_RAW)
        return SendBytes(text, (int)strlen(text));
    if (AppState.nSendMode == SEND_INTERPRET)
        return InterpretLine(text);
    return 0;
}
