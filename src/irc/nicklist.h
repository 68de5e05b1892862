// The nick list box, the one record of who is in the channel and in which form: an entry is a
// nickname, or a nickname after one form character ("@" operator, "+" voice, and the rarer
// "%", "~", "&", which count like "@"). Lookups compare whole nicknames, ASCII letter case
// ignored, in every form.
#pragma once

#include "platform/win.h"

// Whether c is a form character that may stand before a nickname in an entry.
BOOL IsNickForm(char c);
// The nickname of an entry: the entry without its form character.
const char* NickOfEntry(const char* szEntry);
// Whether two nicknames are the same, ASCII letter case ignored.
BOOL SameNick(const char* szFirst, const char* szSecond);

// The index of the nickname's entry in whichever form it stands, or LB_ERR; its form character
// (0 for none) goes to *pcForm when pcForm is not NULL.
LRESULT FindNickEntry(const char* szNick, char* pcForm);
// Adds the nickname in the form (0 for none), or puts an entry it already has into that form;
// a selected entry stays selected. Returns the entry's index.
LRESULT PutNickEntry(const char* szNick, char cForm);
// Removes the nickname's entry, in whichever form it stands.
void RemoveNickEntry(const char* szNick);
// The entry of szOld now names szNew, in the same form and, if it was, selected.
void RenameNickEntry(const char* szOld, const char* szNew);
// A mode letter's form ('@' for o, '+' for v, ...) given (bGiven) or taken from the nickname's
// entry: an entry shows its highest form only, and taking a form at least as high makes it plain.
void ChangeNickForm(const char* szNick, BOOL bGiven, char cForm);
// Empties the list entry by entry.
void ClearNickList(void);
