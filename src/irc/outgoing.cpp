// The outgoing line interpreter: the one way anything leaves for the server. Typed lines are
// commands or chat; raw pieces (registration, PONG) go out untouched.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/format.h"
#include "irc/irc.h"
#include "irc/nicklist.h"
#include "irc/scan.h"
#include "irc/send_queue.h"

// Hands bytes to the pace of outgoing lines (send_queue.cpp), in the class of the moment.
static int SendBytes(const char* pBytes, int nLength)
{
    return QueueServerLine(pBytes, nLength, CurrentSendClass(), NULL);
}

// Forgets the channel and the partner here, before the server is told.
void LeaveChannelLocally(void)
{
    ClearNickList();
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

// Chat: PRIVMSG to the partner or the channel, split so that nothing is cut, each part echoed as it
// leaves unless it is a peer command in a game.
static int SendChat(const char* szText)
{
    char szEchoHead[TEXT_FIELD_SIZE + 4];
    const char* szTo = AppState.szPartner[0] != '\0' ? AppState.szPartner : AppState.szChannel;
    int bEcho = !(AppState.nGameState != GS_CHAT && szText[0] == '!');

    // With nobody to say it to, the server would only refuse a PRIVMSG without a target.
    if (szTo[0] == '\0') {
        OutputString("<KAVOT> You are not currently in a channel.\r\n");
        return 0;
    }
    snprintf(szEchoHead, sizeof(szEchoHead), "<%s> ", AppState.szNickname);
    return SendChatText(szTo, szText, ContentLength(szText), NULL, bEcho ? szEchoHead : NULL);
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

// /me text: an ACTION to the partner or the channel, echoed as "* OWN text". nCursor stands on the
// word ME.
static int MeCommand(const char* szText, short nCursor)
{
    char szEchoHead[TEXT_FIELD_SIZE + 4];
    const char* szTo = AppState.szPartner[0] != '\0' ? AppState.szPartner : AppState.szChannel;

    SkipToSpace(szText, &nCursor);
    SkipSpaces(szText, &nCursor);
    if (szTo[0] == '\0') {
        OutputString("<KAVOT> You are not currently in a channel.\r\n");
        return 0;
    }
    if (ContentLength(szText + nCursor) == 0)
        return 0;
    snprintf(szEchoHead, sizeof(szEchoHead), "* %s ", AppState.szNickname);
    return SendChatText(szTo, szText + nCursor, ContentLength(szText + nCursor), "ACTION", szEchoHead);
}

// /msg nick text: one private message, the partner left as it is, echoed as "<OWN -> nick> text".
// nCursor stands on the word MSG.
static int MsgCommand(const char* szText, short nCursor)
{
    char szNick[TEXT_FIELD_SIZE];
    char szEchoHead[TEXT_FIELD_SIZE * 2 + 8];
    short nNick;

    SkipToSpace(szText, &nCursor);
    SkipSpaces(szText, &nCursor);
    nNick = nCursor;
    SkipToSpace(szText, &nCursor);
    if (nCursor - nNick >= TEXT_FIELD_SIZE)
        nCursor = nNick;  // no nickname is that long
    snprintf(szNick, sizeof(szNick), "%.*s", (int)(nCursor - nNick), szText + nNick);
    SkipSpaces(szText, &nCursor);
    if (nCursor == nNick || ContentLength(szText + nCursor) == 0) {
        OutputString("<KAVOT> You must specify a nickname and a message.\r\n");
        return 0;
    }
    snprintf(szEchoHead, sizeof(szEchoHead), "<%s -> %s> ", AppState.szNickname, szNick);
    return SendChatText(szNick, szText + nCursor, ContentLength(szText + nCursor), NULL, szEchoHead);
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
