// The output pane's text model: bytes, paragraphs and wrapped-line counts (see pane_model.h).
#include "platform/pane_model.h"

#include <algorithm>

namespace kavot {

// Takes the font's advances; the caller recounts.
void PaneModel::SetMetrics(const float* asciiAdvances, std::function<float(char32_t)> otherAdvance) {
    std::copy(asciiAdvances, asciiAdvances + 128, m_ascii);
    m_other = std::move(otherAdvance);
}

// A new width invalidates every count.
void PaneModel::SetWrapWidth(int width) {
    if (width == m_wrapWidth) return;
    m_wrapWidth = width;
    RecountAll();
}

// Recounts every paragraph at the current width and metrics.
void PaneModel::RecountAll() {
    m_totalLines = 0;
    for (size_t i = 0; i < m_paras.size(); i++) {
        size_t s = ParaStart(i);
        m_paras[i].lines = CountLines(m_text.data() + s, ContentEnd(i) - s);
        m_totalLines += m_paras[i].lines;
    }
}

// Width of one character; tabs are shown as blanks.
float PaneModel::Advance(char32_t c) const {
    if (c < 128) return m_ascii[c == '\t' ? ' ' : c];
    return m_other ? m_other(c) : m_ascii[(int)'M'];
}

// Greedy wrapping at blanks as a Windows edit does; a word wider than the line breaks by characters.
template <class F>
int PaneModel::WrapImpl(const char* p, size_t n, bool utf8, F&& onLine) const {
    const float width = (float)m_wrapWidth;
    int lines = 0;
    size_t lineStart = 0, brk = 0, i = 0;
    bool haveBrk = false;
    float x = 0, xAtBrk = 0;
    while (i < n) {
        int len = 1;
        unsigned char b = (unsigned char)p[i];
        char32_t c = b < 0x80 ? b : DecodeChar(p + i, n - i, utf8, &len);
        float a = b < 0x80 ? m_ascii[b == '\t' ? ' ' : b] : Advance(c);
        bool blank = c == ' ' || c == '\t';
        if (width > 0 && !blank && x + a > width && i > lineStart) {
            if (haveBrk && brk > lineStart) {
                onLine(lineStart, brk);
                lines++;
                lineStart = brk;
                x -= xAtBrk;
            }
            haveBrk = false;
            if (x + a > width && i > lineStart) {
                onLine(lineStart, i);
                lines++;
                lineStart = i;
                x = 0;
            }
        }
        x += a;
        i += len;
        if (blank) { brk = i; xAtBrk = x; haveBrk = true; }
    }
    onLine(lineStart, n);
    return lines + 1;
}

// Displayed lines of one paragraph's content.
int PaneModel::CountLines(const char* p, size_t n) const {
    if (m_wrapWidth <= 0 || n == 0) return 1;
    return WrapImpl(p, n, IsValidUtf8(p, n), [](size_t, size_t) {});
}

// Start of the next paragraph, or the end of the text for the last.
size_t PaneModel::ParaEnd(size_t i) const {
    return i + 1 < m_paras.size() ? ParaStart(i + 1) : m_text.size();
}

// Content end: a paragraph other than the last ends in LF, with the CR before it if there is one.
size_t PaneModel::ContentEnd(size_t i) const {
    size_t e = ParaEnd(i);
    if (i + 1 < m_paras.size()) {
        size_t s = ParaStart(i);
        e--;  // the LF
        if (e > s && m_text[e - 1] == '\r') e--;
    }
    return e;
}

// The last paragraph starting at or before pos.
size_t PaneModel::ParaOf(size_t pos) const {
    size_t lo = 0, hi = m_paras.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (ParaStart(mid) <= pos) lo = mid; else hi = mid;
    }
    return lo;
}

// Fills a paragraph record for the content [start, contentEnd).
void PaneModel::MakePara(size_t start, size_t contentEnd, Para* out) const {
    const char* p = m_text.data() + start;
    size_t n = contentEnd - start;
    out->key = (long)start - m_offset;
    out->utf8 = IsValidUtf8(p, n);
    out->lines = (m_wrapWidth <= 0 || n == 0) ? 1 : WrapImpl(p, n, out->utf8, [](size_t, size_t) {});
}

// Splices the bytes and re-splits only the paragraphs the change touches.
int PaneModel::Replace(size_t from, size_t to, const char* repl, size_t replLen) {
    size_t len = m_text.size();
    from = std::min(from, len);
    to = std::min(std::max(to, from), len);
    size_t a = ParaOf(from), b = ParaOf(to);
    size_t regionStart = ParaStart(a);
    size_t regionEnd = ParaEnd(b);  // just after an LF, or the end of the text
    size_t nAfter = m_paras.size() - (b + 1);
    // Lines before the region, counted from the nearer end (appends touch the last paragraph).
    int linesBefore = 0;
    if (a > m_paras.size() / 2) {
        linesBefore = m_totalLines;
        for (size_t i = a; i < m_paras.size(); i++) linesBefore -= m_paras[i].lines;
    } else {
        for (size_t i = 0; i < a; i++) linesBefore += m_paras[i].lines;
    }

    m_text.replace(from, to - from, repl, replLen);
    long delta = (long)replLen - (long)(to - from);
    size_t newRegionEnd = regionEnd + delta;
    // A deleted LF joins the region with the paragraph after it.
    while (nAfter > 0 && (newRegionEnd == regionStart || m_text[newRegionEnd - 1] != '\n')) {
        b++;
        nAfter--;
        newRegionEnd = nAfter > 0 ? ParaStart(b + 1) + delta : m_text.size();
    }

    for (size_t i = a; i <= b; i++) m_totalLines -= m_paras[i].lines;
    // Later paragraphs move by delta: shift the common offset when nothing precedes the region.
    if (a == 0) {
        m_offset += delta;
    } else {
        for (size_t i = b + 1; i < m_paras.size(); i++) m_paras[i].key += delta;
    }

    std::vector<Para>& fresh = m_fresh;  // kept between calls: no allocation per append
    fresh.clear();
    size_t s = regionStart;
    while (true) {
        size_t lf = m_text.find('\n', s);
        bool last = lf == std::string::npos || lf >= newRegionEnd;
        size_t ce = last ? newRegionEnd : lf;
        if (!last && ce > s && m_text[ce - 1] == '\r') ce--;
        Para p;
        MakePara(s, ce, &p);
        fresh.push_back(p);
        m_totalLines += p.lines;
        if (last) break;
        s = lf + 1;
        if (s == newRegionEnd && nAfter > 0) break;  // the region ended in LF; the next paragraph follows
    }
    m_paras.erase(m_paras.begin() + a, m_paras.begin() + b + 1);
    m_paras.insert(m_paras.begin() + a, fresh.begin(), fresh.end());
    return linesBefore;
}

// Walks paragraph counts to the displayed line, then wraps within its paragraph.
long PaneModel::LineIndex(int line) const {
    if (line < 0 || line >= m_totalLines) return -1;
    size_t i = 0;
    int first = 0;
    if (line >= m_totalLines / 2) {
        // Nearer the end: walk back from the last paragraph.
        i = m_paras.size() - 1;
        first = m_totalLines - m_paras[i].lines;
        while (first > line) { i--; first -= m_paras[i].lines; }
    } else {
        while (first + m_paras[i].lines <= line) { first += m_paras[i].lines; i++; }
    }
    size_t s = ParaStart(i);
    int want = line - first;
    if (want == 0) return (long)s;
    long result = (long)s;
    int k = 0;
    WrapImpl(m_text.data() + s, ContentEnd(i) - s, m_paras[i].utf8, [&](size_t st, size_t) {
        if (k++ == want) result = (long)(s + st);
    });
    return result;
}

// Finds the paragraph by position, then the wrapped line within it.
int PaneModel::LineFromPos(size_t pos) const {
    pos = std::min(pos, m_text.size());
    size_t pi = ParaOf(pos);
    int line = 0;
    if (pi >= m_paras.size() / 2) {
        line = m_totalLines;
        for (size_t i = m_paras.size(); i-- > pi;) line -= m_paras[i].lines;
    } else {
        for (size_t i = 0; i < pi; i++) line += m_paras[i].lines;
    }
    size_t s = ParaStart(pi);
    size_t off = std::min(pos, ContentEnd(pi)) - s;
    if (m_paras[pi].lines == 1) return line;
    int k = 0, found = 0;
    WrapImpl(m_text.data() + s, ContentEnd(pi) - s, m_paras[pi].utf8, [&](size_t st, size_t) {
        if (st <= off) found = k;
        k++;
    });
    return line + found;
}

// Length of the displayed line holding pos.
int PaneModel::LineLengthAt(size_t pos) const {
    int line = LineFromPos(pos);
    std::vector<Segment> seg = Segments(line, 1);
    return seg.empty() ? 0 : (int)(seg[0].end - seg[0].start);
}

// The displayed lines [firstLine, firstLine + count) as byte ranges.
std::vector<PaneModel::Segment> PaneModel::Segments(int firstLine, int count) const {
    std::vector<Segment> out;
    if (firstLine < 0) firstLine = 0;
    if (count <= 0 || firstLine >= m_totalLines) return out;
    size_t i = 0;
    int first = 0;
    while (i < m_paras.size() && first + m_paras[i].lines <= firstLine) { first += m_paras[i].lines; i++; }
    for (; i < m_paras.size() && (int)out.size() < count; i++) {
        size_t s = ParaStart(i);
        size_t ce = ContentEnd(i);
        bool utf8 = m_paras[i].utf8;
        int k = first;
        WrapImpl(m_text.data() + s, ce - s, utf8, [&](size_t st, size_t en) {
            if (k >= firstLine && (int)out.size() < count) out.push_back(Segment{s + st, s + en, utf8});
            k++;
        });
        first += m_paras[i].lines;
    }
    return out;
}

// One piece per paragraph the range touches.
std::vector<PaneModel::Segment> PaneModel::Pieces(size_t from, size_t to) const {
    std::vector<Segment> out;
    to = std::min(to, m_text.size());
    if (from >= to) return out;
    for (size_t i = ParaOf(from); i < m_paras.size() && ParaStart(i) < to; i++)
        out.push_back(Segment{std::max(from, ParaStart(i)), std::min(to, ParaEnd(i)), m_paras[i].utf8});
    return out;
}

}  // namespace kavot
