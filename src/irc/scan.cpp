// The scanning primitives: cursors moved forward through a zero-terminated text, and a comparison
// that ignores letter case.
#include "irc/scan.h"

#define CURSOR_MAX 32767

// The character under a cursor, as an unsigned byte.
static unsigned char CharAt(const char* szText, short nCursor)
{
    return (unsigned char)szText[nCursor];
}

// A cursor that may still step: never negative and never wrapping past the 16-bit range.
static int CanStep(short nCursor)
{
    return nCursor >= 0 && nCursor < CURSOR_MAX;
}

// Skips blanks (the space character only).
void SkipSpaces(const char* szText, short* pnCursor)
{
    while (CanStep(*pnCursor) && CharAt(szText, *pnCursor) == ' ')
        (*pnCursor)++;
}

// Moves to the first blank, CR, LF or the end of the text.
void SkipToSpace(const char* szText, short* pnCursor)
{
    unsigned char c;

    while (CanStep(*pnCursor) && (c = CharAt(szText, *pnCursor)) != ' ' && c != '\r' && c != '\n' &&
           c != '\0')
        (*pnCursor)++;
}

// Reads decimal digits into a 16-bit value that wraps; no sign, no blanks skipped.
short ReadNumber(const char* szText, short* pnCursor)
{
    unsigned short uValue = 0;
    unsigned char c;

    while (CanStep(*pnCursor) && (c = CharAt(szText, *pnCursor)) >= '0' && c <= '9') {
        uValue = (unsigned short)(uValue * 10u + (unsigned)(c - '0'));
        (*pnCursor)++;
    }
    return (short)uValue;
}

// Moves to the first LF or the end of the text.
void SkipToLF(const char* szText, short* pnCursor)
{
    unsigned char c;

    while (CanStep(*pnCursor) && (c = CharAt(szText, *pnCursor)) != '\n' && c != '\0')
        (*pnCursor)++;
}

// Moves to the first CR, LF or the end of the text.
void SkipToCR(const char* szText, short* pnCursor)
{
    unsigned char c;

    while (CanStep(*pnCursor) && (c = CharAt(szText, *pnCursor)) != '\r' && c != '\n' && c != '\0')
        (*pnCursor)++;
}

// Upper-case A to Z become a to z; every other byte stays.
static int Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Zero when the first n characters agree, case aside (a text ending early ends in NUL); otherwise
// fold(second) - fold(first) at the first difference. n = 0 compares nothing and matches.
short CompareNoCase(const char* szFirst, const char* szSecond, unsigned n)
{
    unsigned i = 0;

    if (n == 0)
        return 0;
    while (i < n) {
        unsigned char a = (unsigned char)szFirst[i];
        unsigned char b = (unsigned char)szSecond[i];
        if (a == '\0' || b == '\0' || Fold(a) != Fold(b))
            break;
        i++;
    }
    if (i == n)
        i = n - 1;
    return (short)(Fold((unsigned char)szSecond[i]) - Fold((unsigned char)szFirst[i]));
}
