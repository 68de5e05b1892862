// The program's bytes as text: UTF-8 when they are well-formed UTF-8, else Latin-1 (one byte, one
// character). The pane, the list box and copying all decode with these, so that what is copied is
// what is shown. Private to the platform.
#pragma once

#include <cstddef>

class QString;

namespace kavot {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(const char* p, size_t n);

// Decodes one character at p (n bytes left): UTF-8 when utf8, else one Latin-1 byte. Sets *len.
char32_t DecodeChar(const char* p, size_t n, bool utf8, int* len);

// The bytes as UTF-8 when they are valid UTF-8, else as Latin-1.
QString DecodeText(const char* p, size_t n);
// The bytes as UTF-8 or as Latin-1, decided by the caller (for part of a text decoded as a whole).
QString DecodeText(const char* p, size_t n, bool utf8);

}  // namespace kavot
