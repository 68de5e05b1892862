// The scanning primitives: where each scanner stops, ReadNumber's 16-bit wrap, and CompareNoCase's
// zero test with its prefix and case rules.
#include <gtest/gtest.h>

#include <string>

#include "irc/scan.h"

namespace {

typedef void (*Scanner)(const char*, short*);

struct ScanCase {
    const char* name;
    Scanner scan;
    std::string text;
    short from;
    short expected;
};

// Each scanner stops on its own characters, the NUL included, and never moves when already there.
TEST(Scanners, StopWhereTheyShould) {
    const ScanCase cases[] = {
        {"SkipSpaces over three blanks", SkipSpaces, "   a", 0, 3},
        {"SkipSpaces on a letter", SkipSpaces, "a  ", 0, 0},
        {"SkipSpaces on a tab (not a blank)", SkipSpaces, "\t a", 0, 0},
        {"SkipSpaces to the end", SkipSpaces, "  ", 0, 2},
        {"SkipSpaces from the middle", SkipSpaces, "ab  c", 2, 4},
        {"SkipToSpace JOIN and a blank", SkipToSpace, "JOIN #a", 0, 4},
        {"SkipToSpace stops at CR", SkipToSpace, "QUIT\r\n", 0, 4},
        {"SkipToSpace stops at LF", SkipToSpace, "QUIT\nx", 0, 4},
        {"SkipToSpace to the NUL", SkipToSpace, "abc", 0, 3},
        {"SkipToSpace on a blank", SkipToSpace, " abc", 0, 0},
        {"SkipToSpace passes a tab", SkipToSpace, "a\tb c", 0, 3},
        {"SkipToLF passes CR", SkipToLF, "a\rb\nc", 0, 3},
        {"SkipToLF to the NUL", SkipToLF, "abc", 0, 3},
        {"SkipToLF on the LF", SkipToLF, "\nabc", 0, 0},
        {"SkipToCR stops at CR", SkipToCR, "a\rb\nc", 0, 1},
        {"SkipToCR stops at LF", SkipToCR, "ab\nc", 0, 2},
        {"SkipToCR to the NUL", SkipToCR, "a b", 0, 3},
        {"empty text", SkipToSpace, "", 0, 0},
    };
    for (const ScanCase& c : cases) {
        short cursor = c.from;
        c.scan(c.text.c_str(), &cursor);
        EXPECT_EQ(cursor, c.expected) << c.name;
    }
}

struct NumberCase {
    const char* text;
    short from;
    short value;
    short cursorAfter;
};

// Digits only, no sign and no blanks; values past 32767 wrap modulo 65536.
TEST(ReadNumber, DigitsWrapIn16Bits) {
    const NumberCase cases[] = {
        {"376 rest", 0, 376, 3},
        {"-5", 0, 0, 0},
        {" 5", 0, 0, 0},
        {"", 0, 0, 0},
        {"007x", 0, 7, 3},
        {"ab12", 2, 12, 4},
        {"32767", 0, 32767, 5},
        {"32768", 0, -32768, 5},
        {"65535", 0, -1, 5},
        {"65536", 0, 0, 5},
        {"65537", 0, 1, 5},
        {"1000000", 0, 16960, 7},
    };
    for (const NumberCase& c : cases) {
        short cursor = c.from;
        EXPECT_EQ(ReadNumber(c.text, &cursor), c.value) << c.text;
        EXPECT_EQ(cursor, c.cursorAfter) << c.text;
    }
}

// A cursor never wraps into negative values, even over a text longer than its range.
TEST(Scanners, CursorNeverWrapsPastItsRange) {
    std::string blanks(40000, ' ');
    short cursor = 32760;
    SkipSpaces(blanks.c_str(), &cursor);
    EXPECT_EQ(cursor, 32767);

    std::string digits(40000, '1');
    cursor = 32765;
    ReadNumber(digits.c_str(), &cursor);
    EXPECT_EQ(cursor, 32767);
}

struct CompareCase {
    const char* first;
    const char* second;
    unsigned n;
    bool match;
};

// Zero exactly when the first n characters agree, letter case aside; a text ending early ends in NUL.
TEST(CompareNoCase, ZeroTest) {
    const CompareCase cases[] = {
        {"join #a", "JOIN ", 5, true},
        {"JOINED", "JOIN ", 5, false},
        {"JOIN", "JOIN ", 5, false},
        {"PING :irc", "PING", 4, true},
        {"ab", "ab", 10, true},
        {"ab", "abc", 10, false},
        {"abc", "ab", 10, false},
        {"#Go-Moku", "#GO", 3, true},
        {"#Go-Moku", "#go-moku", 8, true},
        {"#Go-Moku", "#Go-Moku2", 9, false},
        {"", "", 5, true},
        {"", "a", 1, false},
        {"x", "y", 0, true},
        // Only A to Z fold: neighbouring punctuation and bytes above 127 stay as they are.
        {"[", "{", 1, false},
        {"@", "`", 1, false},
        {"\xC4", "\xE4", 1, false},
        {"\xC4", "\xC4", 1, true},
    };
    for (const CompareCase& c : cases) {
        short r = CompareNoCase(c.first, c.second, c.n);
        EXPECT_EQ(r == 0, c.match) << '"' << c.first << "\" vs \"" << c.second << "\" n=" << c.n;
    }
}

// The sign is that of the second text's character minus the first's, after folding.
TEST(CompareNoCase, SignFollowsTheSecondText) {
    EXPECT_GT(CompareNoCase("a", "b", 1), 0);
    EXPECT_LT(CompareNoCase("b", "a", 1), 0);
    EXPECT_GT(CompareNoCase("A", "b", 1), 0);
    EXPECT_EQ(CompareNoCase("ab", "abc", 10), 'c');
    EXPECT_EQ(CompareNoCase("abc", "ab", 10), -'c');
    EXPECT_EQ(CompareNoCase("\xFF", "", 1), -255);
}

}  // namespace
