// The partner: who the user talks to privately or plays with, and the invitation handshake that
// two copies of the program run through peer commands ("!" and a letter) in private messages.
#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "app/frame.h"
#include "gomoku/gomoku.h"
#include "irc/irc.h"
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

// Finds the partner's entry, which carries "@" or "+" while the partner is an op or voiced, and
// selects it; the whole entry must match, not just its beginning.
static void ReselectPartner(void)
{
    static const char* szMarks[] = {"", "@", "+"};
    char szEntry[TEXT_FIELD_SIZE + 1];
    LRESULT nIndex;
    int i;

    if (AppState.szPartner[0] == '\0')
        return;
    for (i = 0; i < 3; i++) {
        snprintf(szEntry, sizeof(szEntry), "%s%s", szMarks[i], AppState.szPartner);
        nIndex = SendMessageA(AppState.hwndNickList, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)szEntry);
        if (nIndex != LB_ERR) {
            SendMessageA(AppState.hwndNickList, LB_SETCURSEL, (WPARAM)nIndex, 0);
            return;
        }
    }
}

// Shows a notice with one nickname filled in.
static void ShowNotice(const char* szFormat, const char* szName)
{
    char szText[TEXT_FIELD_SIZE * 2];

    snprintf(szText, sizeof(szText), szFormat, szName);
    OutputString(szText);
}

// Sends a peer command to a user who is not the partner, keeping the partner as it was.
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
            szNick = (szEntry[0] == '@' || szEntry[0] == '+') ? szEntry + 1 : szEntry;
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

// An invitation from a user while no game is on: ask the user.
static void InvitedBy(const char* szSender)
{
    if (MyMsgBox(AppState.hwndMain, szSender, "Hey...", IDS_PLAYGAME) == IDYES) {
        AppState.nGameState = GS_PLAYING;
        CopyName(AppState.szPartner, szSender);
        ReselectPartner();
        SendToServer("!A\r\n");
        return;
    }
    CopyName(AppState.szPartner, szSender);
    SendAutomaticAnswer("!D\r\n");
    AppState.szPartner[0] = '\0';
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
