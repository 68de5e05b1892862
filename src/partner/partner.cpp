// The partner: who the user talks to privately or plays with, and the invitation handshake that
// two copies of the program run through peer commands ("!" and a letter) in private messages.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
#include "irc/nicklist.h"
#include "irc/send_queue.h"
#include "partner/partner.h"
#include "resource_ids.h"

// Copies a nickname into a text field, cut to fit.
static void CopyName(char* szField, const char* szName)
{
    snprintf(szField, TEXT_FIELD_SIZE, "%s", szName);
}

// Clears the nick list's selection.
static void ClearSelection(void)
{
    SendMessageA(AppState.hwndNickList, LB_SETCURSEL, (WPARAM)-1, 0);
}

// Finds the partner's entry, in whichever form it stands, and selects it.
static void ReselectPartner(void)
{
    LRESULT nIndex;

    if (AppState.szPartner[0] == '\0')
        return;
    nIndex = FindNickEntry(AppState.szPartner, NULL);
    if (nIndex != LB_ERR)
        SendMessageA(AppState.hwndNickList, LB_SETCURSEL, (WPARAM)nIndex, 0);
}

// Shows a notice with one nickname filled in.
static void ShowNotice(const char* szFormat, const char* szName)
{
    char szText[TEXT_FIELD_SIZE * 2];

    snprintf(szText, sizeof(szText), szFormat, szName);
    OutputString(szText);
}

// Sends a peer command to a user who is not the partner, as an automatic answer, keeping the partner
// as it was.
static void SendPeerCommandTo(const char* szNick, const char* szCommand)
{
    char szSaved[TEXT_FIELD_SIZE];

    memcpy(szSaved, AppState.szPartner, sizeof(szSaved));
    CopyName(AppState.szPartner, szNick);
    SendAutomaticAnswer(szCommand);
    memcpy(AppState.szPartner, szSaved, sizeof(szSaved));
}

// Asks whether to leave the game with the partner: 6 Yes, 7 No, 2 closed.
static int AskLeave(void)
{
    return MyMsgBox(AppState.hwndMain, AppState.szPartner, "But wait...", IDS_LEAVEGAME);
}

// The user has selected the partner again: the conversation or the game ends.
static void DeselectPartner(void)
{
    if (AppState.nGameState == GS_CHAT) {
        AppState.szPartner[0] = '\0';
        ClearSelection();
        OutputString("<KAVOT> Private conversation off.");
        OutputString("\r\n");
        return;
    }
    if (AskLeave() != IDYES)
        return;
    SendToServer("!L\r\n");
    AppState.szPartner[0] = '\0';
    ClearSelection();
    AppState.nGameState = GS_IDLE;
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
}

// The user has selected their own entry.
static void SelectedSelf(void)
{
    ClearSelection();
    if (AppState.nGameState == GS_CHAT)
        OutputString("<KAVOT> Please select someone other than yourself with which to have a "
                     "private conversation.\r\n");
    else
        OutputString("<KAVOT> Please select someone other than yourself with which to play a game.\r\n");
    ReselectPartner();
}

// The user has selected another user: a conversation, or an invitation. Returns FALSE when the
// user chose to stay with the current partner (the focus is then left alone).
static BOOL SelectedOther(const char* szNick)
{
    if (AppState.nGameState == GS_CHAT) {
        CopyName(AppState.szPartner, szNick);
        OutputString("<KAVOT> Private conversation with ");
        OutputString(AppState.szPartner);
        OutputString(" on.\r\n");
        return TRUE;
    }
    if (AppState.szPartner[0] != '\0') {
        if (AskLeave() == IDNO) {
            ReselectPartner();
            return FALSE;
        }
        SendToServer("!L\r\n");
        SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
    }
    CopyName(AppState.szPartner, szNick);
    AppState.nGameState = GS_INVITING;
    SendToServer("!I\r\n");
    ShowNotice("<KAVOT> Please wait while inviting %s...\r\n", AppState.szPartner);
    return TRUE;
}

// The user's selection in the nick list.
void SelectPartner(void)
{
    char szEntry[TEXT_FIELD_SIZE];
    const char* szNick;
    LRESULT nIndex = SendMessageA(AppState.hwndNickList, LB_GETCURSEL, 0, 0);
    LRESULT nLength;

    if (nIndex != LB_ERR) {
        nLength = SendMessageA(AppState.hwndNickList, LB_GETTEXTLEN, (WPARAM)nIndex, 0);
        if (nLength >= 0 && nLength < TEXT_FIELD_SIZE &&
            SendMessageA(AppState.hwndNickList, LB_GETTEXT, (WPARAM)nIndex, (LPARAM)szEntry) != LB_ERR) {
            // An op's or voiced user's entry carries its mark before the nickname.
            szNick = NickOfEntry(szEntry);
            if (strcmp(szNick, AppState.szPartner) == 0)
                DeselectPartner();
            else if (strcmp(szNick, AppState.szNickname) == 0)
                SelectedSelf();
            else if (!SelectedOther(szNick))
                return;
        }
    }
    SetFocus(AppState.hwndInput);
}

// The partner has left the game (or turned busy): back to no game.
static void OpponentLeft(void)
{
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
    ClearSelection();
    AppState.szPartner[0] = '\0';
    AppState.nGameState = GS_IDLE;
    OutputString("<KAVOT> Your opponent has left.\r\n");
}

// An invitation is off because the invited user answered no or is busy.
static void InvitationOff(const char* szNotice)
{
    ClearSelection();
    AppState.nGameState = GS_IDLE;
    AppState.szPartner[0] = '\0';
    OutputString(szNotice);
}

// A peer command from the partner while inviting.
static void InvitingPartnerCommand(char c, const char* szLine, short nCursor)
{
    switch (c) {
    case 'I':
        // Invited by the very user being invited: accept at once.
        SendToServer("!A\r\n");
        break;
    case 'A':
        AppState.nGameState = GS_PLAYING;
        ShowNotice("<KAVOT> %s has accepted.\r\n", AppState.szPartner);
        SendMessageA(AppState.hwndGame, WM_GAMECOMMAND, (WPARAM)nCursor, (LPARAM)szLine);
        break;
    case 'D':
        ShowNotice("<KAVOT> %s has declined to play.\r\n", AppState.szPartner);
        AppState.szPartner[0] = '\0';
        ClearSelection();
        AppState.nGameState = GS_IDLE;
        break;
    case 'W':
        InvitationOff("<KAVOT> The person you invited has just invited someone else.\r\n");
        break;
    case 'P':
        InvitationOff("<KAVOT> The person you invited is currently playing someone else.\r\n");
        break;
    }
}

// Senders whose invitation the user declined lately: their next ones are declined without asking.
#define DECLINED_MAX 8
#define DECLINED_MS 60000u

typedef struct tagDECLINED {
    char szNick[TEXT_FIELD_SIZE];
    DWORD dwTick;  // when the user declined
} DECLINED;

static DECLINED aDeclined[DECLINED_MAX];
static int nDeclinedNext;

// The sender whose invitation the play question is asking about; empty while none is open.
static char szAsking[TEXT_FIELD_SIZE];

// Notes that the user has declined the sender's invitation; the oldest note makes room.
static void RememberDecline(const char* szSender)
{
    CopyName(aDeclined[nDeclinedNext].szNick, szSender);
    aDeclined[nDeclinedNext].dwTick = GetTickCount();
    nDeclinedNext = (nDeclinedNext + 1) % DECLINED_MAX;
}

// Whether the user declined the sender's invitation within the last minute.
static BOOL DeclinedLately(const char* szSender)
{
    DWORD dwNow = GetTickCount();
    int i;

    for (i = 0; i < DECLINED_MAX; i++)
        if (aDeclined[i].szNick[0] != '\0' && strcmp(aDeclined[i].szNick, szSender) == 0 &&
            dwNow - aDeclined[i].dwTick < DECLINED_MS)
            return TRUE;
    return FALSE;
}

// An invitation from a user while no game is on: ask the user, one question at a time.
static void InvitedBy(const char* szSender)
{
    int nAnswer;

    if (szAsking[0] != '\0') {
        // The same invitation again is already being asked about; another sender's is declined.
        if (strcmp(szAsking, szSender) != 0)
            SendPeerCommandTo(szSender, "!D\r\n");
        return;
    }
    if (DeclinedLately(szSender)) {
        SendPeerCommandTo(szSender, "!D\r\n");
        return;
    }
    CopyName(szAsking, szSender);
    nAnswer = MyMsgBox(AppState.hwndMain, szSender, "Hey...", IDS_PLAYGAME);
    szAsking[0] = '\0';
    if (nAnswer == IDYES) {
        AppState.nGameState = GS_PLAYING;
        CopyName(AppState.szPartner, szSender);
        ReselectPartner();
        SendToServer("!A\r\n");
        return;
    }
    RememberDecline(szSender);
    SendPeerCommandTo(szSender, "!D\r\n");
}

// A peer command from a user other than the partner.
static void StrangerCommand(const char* szSender, char c)
{
    if (AppState.nGameState == GS_IDLE) {
        if (c == 'I')
            InvitedBy(szSender);
        return;
    }
    // Busy letters and leaves are never answered, or two busy clients would answer each other
    // for ever.
    if (c == 'W' || c == 'P' || c == 'L')
        return;
    if (AppState.nGameState == GS_INVITING)
        SendPeerCommandTo(szSender, "!W\r\n");
    else if (AppState.nGameState == GS_PLAYING)
        SendPeerCommandTo(szSender, "!P\r\n");
}

// A peer command received while the board is shown; nCursor stands on its letter.
void ProcessPeerCommand(const char* szSender, const char* szLine, short nCursor)
{
    char c = szLine[nCursor];

    // Without a sender there is nobody to answer: a reply would go to the channel instead.
    if (szSender == NULL || szSender[0] == '\0')
        return;
    if (strcmp(szSender, AppState.szPartner) != 0) {
        StrangerCommand(szSender, c);
        return;
    }
    if (AppState.nGameState == GS_PLAYING) {
        if (c == 'L' || c == 'W' || c == 'P')
            OpponentLeft();
        else
            SendMessageA(AppState.hwndGame, WM_GAMECOMMAND, (WPARAM)nCursor, (LPARAM)szLine);
    } else if (AppState.nGameState == GS_INVITING) {
        InvitingPartnerCommand(c, szLine, nCursor);
    }
}

// The partner has parted or quit.
void PartnerLeft(void)
{
    AppState.szPartner[0] = '\0';
    ClearSelection();
    if (AppState.nGameState == GS_CHAT) {
        OutputString("<KAVOT> Private conversation off.\r\n");
        return;
    }
    OutputString("<KAVOT> Your opponent has left.\r\n");
    AppState.nGameState = GS_IDLE;
    SendMessageA(AppState.hwndGame, WM_GAMERESET, 0, 0);
}

void PartnerRenamed(const char* szNewNick)
{
    CopyName(AppState.szPartner, szNewNick);
}
