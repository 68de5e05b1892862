// The "UTF-8, else Latin-1" decoding of the program's bytes (see text.h).
#include "platform/text.h"

#include <QString>

namespace kavot {

// Well-formed UTF-8 check with an ASCII fast path.
bool IsValidUtf8(const char* s, size_t n) {
    const unsigned char* p = (const unsigned char*)s;
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) { i++; continue; }
        int len;
        char32_t cp;
        // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would pass U+10FFFF, so
        // neither is a lead byte.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        // A sequence cut off at the end makes the whole text invalid.
        if (i + len > n) return false;
        for (int k = 1; k < len; k++) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects values that fit a shorter form: E0 9F BF gives 0x7FF, which needs only two
        // bytes.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += len;
    }
    return true;
}

// One character from already validated UTF-8, or one Latin-1 byte.
char32_t DecodeChar(const char* s, size_t n, bool utf8, int* len) {
    const unsigned char* p = (const unsigned char*)s;
    // At least one byte must be left, as n is not tested before this read.
    unsigned char c = p[0];
    if (!utf8 || c < 0x80) { *len = 1; return c; }
    int l = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if ((size_t)l > n) { *len = 1; return c; }
    // The shift leaves the lead byte's data bits: for E2 82 AC, l is 3, the mask 0x0F, and cp goes
    // 0x2, 0x82, 0x20AC.
    char32_t cp = c & (0x7F >> l);
    for (int k = 1; k < l; k++) cp = (cp << 6) | (p[k] & 0x3F);
    *len = l;
    return cp;
}

QString DecodeText(const char* p, size_t n, bool utf8) {
    return utf8 ? QString::fromUtf8(p, (qsizetype)n) : QString::fromLatin1(p, (qsizetype)n);
}

QString DecodeText(const char* p, size_t n) { return DecodeText(p, n, IsValidUtf8(p, n)); }

}  // namespace kavot
