// The scanning primitives every parser uses: cursors (signed 16-bit indexes) moved forward through
// a zero-terminated text, and a comparison that ignores the case of letters.
#pragma once

void SkipSpaces(const char* szText, short* pnCursor);
void SkipToSpace(const char* szText, short* pnCursor);
short ReadNumber(const char* szText, short* pnCursor);
void SkipToLF(const char* szText, short* pnCursor);
void SkipToCR(const char* szText, short* pnCursor);
short CompareNoCase(const char* szFirst, const char* szSecond, unsigned n);
