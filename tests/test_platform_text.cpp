// The one decoding of the program's bytes: UTF-8 when the bytes are well-formed UTF-8, else Latin-1.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "platform/text.h"

namespace {

TEST(Text, Utf8ElseLatin1) {
    // Both texts are string objects with their own length, so the last case can hold a NUL that a
    // plain literal would end at.
    struct Case { const char* name; std::string bytes; std::u16string shown; };
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "plain text", u"plain text"},
        {"valid UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", u"caf\u00e9 \u20ac \U0001F642"},
        {"Latin-1", "caf\xe9 na\xefve", u"caf\u00e9 na\u00efve"},
        {"a cut multi-byte sequence", "ab\xe2\x82", u"ab\u00e2\u0082"},
        {"an overlong form", "\xc0\xaf", u"\u00c0\u00af"},
        {"a surrogate", "\xed\xa0\x80", u"\u00ed\u00a0\u0080"},
        {"a NUL among the bytes", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One bad sequence turns the whole text to Latin-1: ab E2 82 gives four characters, a, b,
        // U+00E2 and U+0082, with no replacement character.
        QString s = kavot::DecodeText(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s.toStdU16String(), c.shown);
    }
}

}  // namespace
