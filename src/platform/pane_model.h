// The read-only output pane's text model: the program's bytes, where each paragraph starts, and how
// many displayed lines each paragraph wraps to. Every EM_ query is answered from here, never from Qt,
// so that appending costs what changed and not what the pane holds. Private to the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"

namespace kavot {

class PaneModel {
public:
    // Advance widths: ASCII from a table, other characters from the callback (which may cache).
    void SetMetrics(const float* asciiAdvances, std::function<float(char32_t)> otherAdvance);
    // The width lines wrap at (pixels); 0 or less means no wrapping. A change recounts everything.
    void SetWrapWidth(int width);
    void RecountAll();

    const std::string& Text() const { return m_text; }
    size_t Length() const { return m_text.size(); }
    int LineCount() const { return m_totalLines; }

    // Replaces the bytes [from, to) with repl (positions clamped to the text). Returns the number
    // of displayed lines before the change's first paragraph (for keeping the view in place).
    int Replace(size_t from, size_t to, const char* repl, size_t replLen);
    void SetText(const char* p, size_t n) { Replace(0, m_text.size(), p, n); }

    // Byte position of the first character of displayed line `line`; -1 if there is no such line.
    long LineIndex(int line) const;
    // The displayed line that holds byte position pos (the end counts as the last line).
    int LineFromPos(size_t pos) const;
    // Length in bytes of the displayed line holding pos, without its line end.
    int LineLengthAt(size_t pos) const;

    // One displayed line: byte range [start, end) in the text and whether it is shown as UTF-8.
    struct Segment { size_t start, end; bool utf8; };
    // Up to `count` displayed lines from `firstLine` on, for painting.
    std::vector<Segment> Segments(int firstLine, int count) const;
    // The bytes [from, to) cut at paragraph starts, each piece with its paragraph's decoding (line
    // ends included), for copying.
    std::vector<Segment> Pieces(size_t from, size_t to) const;

private:
    struct Para {
        long key;    // start position minus m_offset
        int lines;   // displayed lines of its content
        bool utf8;   // content is valid UTF-8
    };
    size_t ParaStart(size_t i) const { return (size_t)(m_paras[i].key + m_offset); }
    size_t ParaEnd(size_t i) const;          // where the next paragraph starts (or the text end)
    size_t ContentEnd(size_t i) const;       // ParaEnd less the line end (CR LF or LF)
    size_t ParaOf(size_t pos) const;         // the paragraph holding pos
    void MakePara(size_t start, size_t contentEnd, Para* out) const;
    int CountLines(const char* p, size_t n) const;
    template <class F> int WrapImpl(const char* p, size_t n, bool utf8, F&& onLine) const;
    float Advance(char32_t c) const;

    std::string m_text;
    std::vector<Para> m_fresh;  // scratch for Replace
    std::deque<Para> m_paras{Para{0, 1, true}};
    long m_offset = 0;
    int m_totalLines = 1;
    int m_wrapWidth = 0;
    float m_ascii[128] = {};
    std::function<float(char32_t)> m_other;
};

}  // namespace kavot
