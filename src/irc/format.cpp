// IRC's formatting codes taken out of texts before they are shown: 0x02 bold, 0x03 colour with up
// to two digits and an optional comma and up to two digits, 0x04 colour as six hex digits (and a
// comma and six more), 0x0F reset, 0x11 monospace, 0x16 reverse, 0x1D italics, 0x1E strike-through,
// 0x1F underline.
#include "irc/format.h"

#include "app/frame.h"
#include "irc/irc.h"

static int IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

static int IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Past up to two digits from nIndex.
static int SkipDigits(const char* szText, int nIndex)
{
    if (IsDigit(szText[nIndex]))
        nIndex++;
    if (IsDigit(szText[nIndex]))
        nIndex++;
    return nIndex;
}

// Past the colour numbers after a 0x03 at nIndex - 1: "fg" or "fg,bg"; a comma that no digit
// follows is text.
static int SkipColour(const char* szText, int nIndex)
{
    int nAfter = SkipDigits(szText, nIndex);

    if (nAfter > nIndex && szText[nAfter] == ',' && IsDigit(szText[nAfter + 1]))
        nAfter = SkipDigits(szText, nAfter + 1);
    return nAfter;
}

// Whether six hex digits stand at nIndex.
static int IsHexColour(const char* szText, int nIndex)
{
    for (int i = 0; i < 6; i++)
        if (!IsHexDigit(szText[nIndex + i]))
            return 0;
    return 1;
}

// Past the colours after a 0x04 at nIndex - 1: "RRGGBB" or "RRGGBB,RRGGBB".
static int SkipHexColour(const char* szText, int nIndex)
{
    if (!IsHexColour(szText, nIndex))
        return nIndex;
    nIndex += 6;
    if (szText[nIndex] == ',' && IsHexColour(szText, nIndex + 1))
        nIndex += 7;
    return nIndex;
}

int RemoveFormatting(char* szDest, int nDestSize, const char* szSource)
{
    int nIn = 0;
    int nOut = 0;
    char c;

    if (nDestSize <= 0)
        return 0;
    while (nOut < nDestSize - 1 && (c = szSource[nIn]) != '\0') {
        nIn++;
        switch ((unsigned char)c) {
        case 0x02:
        case 0x0F:
        case 0x11:
        case 0x16:
        case 0x1D:
        case 0x1E:
        case 0x1F:
            break;
        case 0x03:
            nIn = SkipColour(szSource, nIn);
            break;
        case 0x04:
            nIn = SkipHexColour(szSource, nIn);
            break;
        default:
            szDest[nOut++] = c;
            break;
        }
    }
    szDest[nOut] = '\0';
    return nIn;
}

void OutputUnformatted(const char* szText)
{
    char szPlain[TCP_BUFFER_SIZE];

    if (szText == NULL)
        return;
    // A line fits at once; anything longer goes in pieces.
    do {
        szText += RemoveFormatting(szPlain, sizeof(szPlain), szText);
        OutputString(szPlain);
    } while (*szText != '\0');
}
