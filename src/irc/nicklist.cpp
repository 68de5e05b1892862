// The nick list box: every change of an entry, found by its whole nickname in any form.
#include "irc/nicklist.h"

#include <cstdio>
#include <cstring>

#include "app/appstate.h"
#include "irc/scan.h"

// The forms, lowest first; a form's place in the text is its rank.
static const char szFormsByRank[] = "+%@&~";

BOOL IsNickForm(char c)
{
    return c != '\0' && strchr(szFormsByRank, c) != NULL;
}

// 0 for a plain entry, else 1 + the form's place among the forms.
static int FormRank(char cForm)
{
    return IsNickForm(cForm) ? (int)(strchr(szFormsByRank, cForm) - szFormsByRank) + 1 : 0;
}

const char* NickOfEntry(const char* szEntry)
{
    return IsNickForm(szEntry[0]) ? szEntry + 1 : szEntry;
}

BOOL SameNick(const char* szFirst, const char* szSecond)
{
    // Comparing the terminator too makes it a comparison of whole texts.
    return CompareNoCase(szFirst, szSecond, (unsigned)strlen(szFirst) + 1) == 0;
}

LRESULT FindNickEntry(const char* szNick, char* pcForm)
{
    // The plain form first, then each form character before the nickname: the entry is built once
    // with room for a form in front, since a names reply asks this for every nickname it brings.
    static const char szTried[] = "\0@+%~&";
    char szEntry[TEXT_FIELD_SIZE + 1];
    size_t uLength = strlen(szNick);
    LRESULT lIndex;

    if (uLength >= TEXT_FIELD_SIZE)
        uLength = TEXT_FIELD_SIZE - 1;
    memcpy(szEntry + 1, szNick, uLength);
    szEntry[uLength + 1] = '\0';
    for (size_t i = 0; i < sizeof(szTried) - 1; i++) {
        szEntry[0] = szTried[i];
        lIndex = SendMessageA(AppState.hwndNickList, LB_FINDSTRINGEXACT, (WPARAM)-1,
                              (LPARAM)(szTried[i] == '\0' ? szEntry + 1 : szEntry));
        if (lIndex != LB_ERR) {
            if (pcForm != NULL)
                *pcForm = szTried[i];
            return lIndex;
        }
    }
    return LB_ERR;
}

// Puts "form + nickname" in place of the entry at lIndex (LB_ERR: none), keeping its selection.
static LRESULT ReplaceEntry(LRESULT lIndex, const char* szNick, char cForm)
{
    char szEntry[TEXT_FIELD_SIZE];
    BOOL bSelected = FALSE;
    LRESULT lNew;

    if (IsNickForm(cForm))
        snprintf(szEntry, sizeof(szEntry), "%c%s", cForm, szNick);
    else
        snprintf(szEntry, sizeof(szEntry), "%s", szNick);
    if (lIndex != LB_ERR) {
        bSelected = SendMessageA(AppState.hwndNickList, LB_GETCURSEL, 0, 0) == lIndex;
        SendMessageA(AppState.hwndNickList, LB_DELETESTRING, (WPARAM)lIndex, 0);
    }
    lNew = SendMessageA(AppState.hwndNickList, LB_ADDSTRING, 0, (LPARAM)szEntry);
    if (bSelected && lNew != LB_ERR)
        SendMessageA(AppState.hwndNickList, LB_SETCURSEL, (WPARAM)lNew, 0);
    return lNew;
}

LRESULT PutNickEntry(const char* szNick, char cForm)
{
    return ReplaceEntry(FindNickEntry(szNick, NULL), szNick, cForm);
}

void RemoveNickEntry(const char* szNick)
{
    LRESULT lIndex = FindNickEntry(szNick, NULL);

    if (lIndex != LB_ERR)
        SendMessageA(AppState.hwndNickList, LB_DELETESTRING, (WPARAM)lIndex, 0);
}

void RenameNickEntry(const char* szOld, const char* szNew)
{
    char cForm = 0;
    LRESULT lIndex = FindNickEntry(szOld, &cForm);
    LRESULT lOther;

    if (lIndex == LB_ERR)
        return;
    // An entry the new nickname already has (a stale one) goes first, so that none is doubled.
    lOther = SameNick(szOld, szNew) ? LB_ERR : FindNickEntry(szNew, NULL);
    if (lOther != LB_ERR) {
        if (SendMessageA(AppState.hwndNickList, LB_GETCURSEL, 0, 0) == lOther)
            SendMessageA(AppState.hwndNickList, LB_SETCURSEL, (WPARAM)lIndex, 0);
        SendMessageA(AppState.hwndNickList, LB_DELETESTRING, (WPARAM)lOther, 0);
        lIndex = FindNickEntry(szOld, NULL);
    }
    ReplaceEntry(lIndex, szNew, cForm);
}

void ChangeNickForm(const char* szNick, BOOL bGiven, char cForm)
{
    char szEntry[TEXT_FIELD_SIZE];
    char cNow = 0;
    LRESULT lIndex = FindNickEntry(szNick, &cNow);
    LRESULT lLength;

    if (lIndex == LB_ERR)
        return;
    lLength = SendMessageA(AppState.hwndNickList, LB_GETTEXTLEN, (WPARAM)lIndex, 0);
    if (lLength < 0 || lLength >= TEXT_FIELD_SIZE ||
        SendMessageA(AppState.hwndNickList, LB_GETTEXT, (WPARAM)lIndex, (LPARAM)szEntry) == LB_ERR)
        return;
    // The entry keeps its own spelling of the nickname.
    if (bGiven && FormRank(cForm) > FormRank(cNow))
        ReplaceEntry(lIndex, NickOfEntry(szEntry), cForm);
    else if (!bGiven && cNow != 0 && FormRank(cForm) >= FormRank(cNow))
        ReplaceEntry(lIndex, NickOfEntry(szEntry), 0);
}

void ClearNickList(void)
{
    LRESULT lCount = SendMessageA(AppState.hwndNickList, LB_GETCOUNT, 0, 0);

    for (LRESULT i = 0; i < lCount; i++)
        SendMessageA(AppState.hwndNickList, LB_DELETESTRING, 0, 0);
}
