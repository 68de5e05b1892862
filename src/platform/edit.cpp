// The built-in "EDIT" class: the read-only output pane (a widget painting from its own text model),
// the multi-line input line (over QPlainTextEdit) and single-line dialog fields (over QLineEdit).
// Typed characters travel as WM_CHAR through the window's procedure chain before Qt sees them.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/internal.h"
#include "platform/pane_model.h"

namespace kavot {

namespace {

constexpr int kPaneMargin = 2;
constexpr int kNoLimit = 0x7FFFFFFE;
constexpr long kEndPos = 0x7FFF;  // EM_SETSEL's "the end", when both positions are it

// UTF-8 length of one code point.
int Utf8Len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Bytes of a string in UTF-8, a line break counting as CR LF when crlf.
long Utf8Bytes(const QString& s, bool crlf) {
    long n = 0;
    for (char32_t c : s.toUcs4()) n += (crlf && c == '\n') ? 2 : Utf8Len(c);
    return n;
}

// The longest prefix of s whose UTF-8 (CR LF for line breaks when crlf) fits in maxBytes.
QString FitBytes(const QString& s, long maxBytes, bool crlf) {
    QString out;
    long n = 0;
    for (char32_t c : s.toUcs4()) {
        int l = (crlf && c == '\n') ? 2 : Utf8Len(c);
        if (n + l > maxBytes) break;
        n += l;
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

// Character index in s of a byte position of its UTF-8 form; past the end is the end.
int CharPosOfByte(const QString& s, long bytes, bool crlf) {
    if (bytes < 0) return (int)s.size();
    long n = 0;
    int i = 0;
    while (i < s.size() && n < bytes) {
        char32_t c = s[i].unicode();
        int units = 1;
        if (s[i].isHighSurrogate() && i + 1 < s.size()) { c = QChar::surrogateToUcs4(s[i], s[i + 1]); units = 2; }
        n += (crlf && c == '\n') ? 2 : Utf8Len(c);
        i += units;
    }
    return i;
}

// Byte position of a character index.
long BytePosOfChar(const QString& s, int pos, bool crlf) {
    return Utf8Bytes(s.left(std::clamp(pos, 0, (int)s.size())), crlf);
}

// A position the 16-bit build passes in a word: 0 to 65534, the whole word standing for -1.
long Pos16(WORD w) { return w == 0xFFFF ? -1L : (long)w; }

// EM_SETSEL's two positions as the build passes them.
void SelArgs(WPARAM wParam, LPARAM lParam, long* start, long* end) {
    if (k16Bit) {
        *start = Pos16(LOWORD(lParam));
        *end = Pos16(HIWORD(lParam));
    } else {
        *start = (long)(LONG)(DWORD)wParam;
        *end = (long)(LONG)lParam;
    }
}

// Copies bytes into a WM_GETTEXT buffer of `size` bytes; returns the bytes copied.
LRESULT CopyOut(const std::string& s, WPARAM size, LPARAM buf) {
    if (!buf || size == 0) return 0;
    size_t n = std::min(s.size(), (size_t)size - 1);
    memcpy((char*)buf, s.data(), n);
    ((char*)buf)[n] = 0;
    return (LRESULT)n;
}

}  // namespace

// What every flavour of edit answers; the class procedure dispatches to it.
class EditBase {
public:
    virtual ~EditBase() = default;
    virtual void SetSel(long start, long end) = 0;
    virtual LRESULT GetSel(DWORD* pStart, DWORD* pEnd) = 0;
    virtual void ReplaceSel(const char* text) = 0;
    virtual std::string Bytes() = 0;
    virtual void SetBytes(const char* text) = 0;
    virtual void Char(char32_t c) = 0;
    virtual LRESULT LineCount() { return 1; }
    virtual LRESULT LineIndex(long) { return 0; }
    virtual LRESULT LineLength(long) { return (LRESULT)Bytes().size(); }
    virtual LRESULT FirstVisibleLine() { return 0; }
    virtual void LineScroll(long) {}
    virtual void ScrollCaret() {}
    void SetLimit(long n) { m_limit = (n <= 0 || n > kNoLimit) ? kNoLimit : n; }

protected:
    long m_limit = kNoLimit;
    QKeyEvent* m_pendingKey = nullptr;  // the key press whose WM_CHAR is travelling the chain
};

// Sends a key press's character through the procedure chain; false if the key is not a character.
static bool RouteKeyAsChar(QWidget* widget, QKeyEvent* e, QKeyEvent** pending) {
    int key = e->key();
    bool ctrl = e->modifiers() & Qt::ControlModifier;
    char32_t c;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) c = ctrl ? 10 : 13;
    else if (key == Qt::Key_Backspace) c = 8;
    else if (ctrl || (e->modifiers() & Qt::AltModifier) || e->text().isEmpty()) return false;
    else {
        QList<uint> cps = e->text().toUcs4();
        if (cps.size() != 1 || (cps[0] < 32 && cps[0] != 9) || cps[0] == 127) return false;
        c = cps[0];
    }
    Window* w = FromWidget(widget);
    if (!w || !w->proc) return false;
    *pending = e;
    SendMessageA(w->hwnd, WM_CHAR, (WPARAM)c, 1);
    *pending = nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The output pane.

class PaneWidget : public ForwardsFocus<QAbstractScrollArea>, public EditBase {
public:
    PaneWidget(Window* w, QWidget* parent) : ForwardsFocus<QAbstractScrollArea>(parent) {
        setFrameShape((w->style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
        setLineWidth(1);
        setVerticalScrollBarPolicy((w->style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_vbar = (w->style & WS_VSCROLL) != 0;
        m_barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        viewport()->setCursor(Qt::IBeamCursor);
        setFocusPolicy(Qt::ClickFocus);
        m_flushTimer.setSingleShot(true);
        m_flushTimer.setInterval(16);
        QObject::connect(&m_flushTimer, &QTimer::timeout, this, [this] { Flush(); });
        // The user's scrolling: away from the end the view stays put, back at the end it follows again.
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
            if (m_syncing) return;
            m_top = v;
            m_follow = v >= verticalScrollBar()->maximum();
            viewport()->update();
        });
        TakeMetrics();
        if (!w->text.empty()) m_model.SetText(w->text.data(), w->text.size());
    }

    // Caret and selection as byte positions; the pair (0x7FFF, 0x7FFF), a negative end and a position
    // past the end mean the true end. Either alone is a position like any other.
    void SetSel(long start, long end) override {
        long len = (long)m_model.Length();
        auto fix = [len](long p) { return (p < 0 || p > len) ? len : p; };
        if (start == -1) { m_selStart = m_selEnd = m_caret; return; }
        if (start == kEndPos && end == kEndPos) start = end = len;
        start = fix(start);
        end = fix(end);
        m_selStart = std::min(start, end);
        m_selEnd = std::max(start, end);
        m_caret = end;
        Schedule();
    }
    LRESULT GetSel(DWORD* pStart, DWORD* pEnd) override {
        if (pStart) *pStart = (DWORD)m_selStart;
        if (pEnd) *pEnd = (DWORD)m_selEnd;
        return MAKELONG(std::min(m_selStart, 0xFFFFL), std::min(m_selEnd, 0xFFFFL));
    }
    // Replaces the selection and leaves the caret after it. A view at the end stays at the end; a
    // view the user scrolled back stays on the same text.
    void ReplaceSel(const char* text) override {
        SyncWidth();
        size_t n = text ? strlen(text) : 0;
        int oldTotal = m_model.LineCount();
        int before = m_model.Replace((size_t)m_selStart, (size_t)m_selEnd, text ? text : "", n);
        if (!m_follow && before < m_top) m_top = std::max(0, m_top + m_model.LineCount() - oldTotal);
        m_selStart = m_selEnd = m_caret = m_selStart + (long)n;
        m_mouseSel = false;
        Schedule();
    }
    std::string Bytes() override { return m_model.Text(); }
    void SetBytes(const char* text) override {
        SyncWidth();
        m_model.SetText(text ? text : "", text ? strlen(text) : 0);
        m_selStart = m_selEnd = m_caret = 0;
        SetTop(0);
    }
    void Char(char32_t) override {}  // read-only
    LRESULT LineCount() override { SyncWidth(); return m_model.LineCount(); }
    LRESULT LineIndex(long line) override {
        SyncWidth();
        if (line < 0) line = m_model.LineFromPos((size_t)m_caret);
        return (LRESULT)m_model.LineIndex((int)line);
    }
    LRESULT LineLength(long pos) override {
        SyncWidth();
        return m_model.LineLengthAt(pos < 0 ? (size_t)m_caret : (size_t)pos);
    }
    LRESULT FirstVisibleLine() override { SyncWidth(); return Top(); }
    void LineScroll(long lines) override {
        SyncWidth();
        SetTop(Top() + (int)lines);
    }
    // Brings the caret's line into view.
    void ScrollCaret() override {
        SyncWidth();
        int line = m_caret >= (long)m_model.Length() ? m_model.LineCount() - 1
                                                     : m_model.LineFromPos((size_t)m_caret);
        int vis = VisibleLines(), top = Top();
        if (line < top) top = line;
        else if (line >= top + vis) top = line - vis + 1;
        SetTop(top);
    }

protected:
    // Paints the visible lines from the model.
    void paintEvent(QPaintEvent*) override {
        SyncWidth();
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().base());
        painter.setPen(palette().text().color());
        painter.setFont(font());
        const QFontMetrics fm(font());
        int lh = LineHeight();
        int n = viewport()->height() / lh + 2;
        std::vector<PaneModel::Segment> segs = m_model.Segments(Top(), n);
        const std::string& t = m_model.Text();
        for (size_t k = 0; k < segs.size(); k++) {
            const PaneModel::Segment& s = segs[k];
            QString line = DecodeText(t.data() + s.start, s.end - s.start, s.utf8);
            line.replace(QChar('\t'), QChar(' '));
            int y = (int)k * lh;
            long a = std::max<long>(m_selStart, (long)s.start), b = std::min<long>(m_selEnd, (long)s.end);
            if (m_selEnd > m_selStart && a < b) {
                QString pre = DecodeText(t.data() + s.start, (size_t)(a - (long)s.start), s.utf8);
                QString mid = DecodeText(t.data() + a, (size_t)(b - a), s.utf8);
                int x0 = kPaneMargin + fm.horizontalAdvance(pre);
                painter.fillRect(QRect(x0, y, fm.horizontalAdvance(mid), lh), palette().highlight());
            }
            painter.drawText(kPaneMargin, y + fm.ascent(), line);
        }
    }
    // A view at the end stays at the end whatever the new size; another keeps its first line.
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        SyncWidth();
        Schedule();
    }
    void changeEvent(QEvent* e) override {
        QAbstractScrollArea::changeEvent(e);
        if (e->type() == QEvent::FontChange) {
            TakeMetrics();
            m_model.RecountAll();
            Schedule();
        }
    }
    // The wheel scrolls the range the user sees now, not the one of the last frame.
    void wheelEvent(QWheelEvent* e) override {
        if (m_pending) Flush();
        QAbstractScrollArea::wheelEvent(e);
    }
    // Mouse selection, for copying.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        m_anchor = PosAt(e->pos());
        m_selStart = m_selEnd = m_caret = m_anchor;
        m_mouseSel = true;
        viewport()->update();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_mouseSel || !(e->buttons() & Qt::LeftButton)) return;
        long p = PosAt(e->pos());
        m_selStart = std::min(p, m_anchor);
        m_selEnd = std::max(p, m_anchor);
        m_caret = p;
        viewport()->update();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy)) {
            if (m_selEnd > m_selStart) {
                // Each paragraph decoded as it is shown.
                const std::string& t = m_model.Text();
                QString s;
                for (const PaneModel::Segment& p : m_model.Pieces((size_t)m_selStart, (size_t)m_selEnd))
                    s += DecodeText(t.data() + p.start, p.end - p.start, p.utf8);
                s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                QApplication::clipboard()->setText(s);
            }
            return;
        }
        if (e->matches(QKeySequence::SelectAll)) {
            m_selStart = 0;
            m_selEnd = (long)m_model.Length();
            viewport()->update();
            return;
        }
        QAbstractScrollArea::keyPressEvent(e);
    }

private:
    // Advances of ASCII characters once per font; others on first use.
    void TakeMetrics() {
        QFontMetricsF fm(font());
        float ascii[128];
        for (int c = 0; c < 128; c++) ascii[c] = (float)fm.horizontalAdvance(QChar(c));
        m_otherCache.clear();
        m_model.SetMetrics(ascii, [this](char32_t c) {
            auto it = m_otherCache.find(c);
            if (it != m_otherCache.end()) return it->second;
            float a = (float)QFontMetricsF(font()).horizontalAdvance(QString::fromUcs4(&c, 1));
            m_otherCache.emplace(c, a);
            return a;
        });
        m_lineHeight = std::max(1, QFontMetrics(font()).height());
    }
    int LineHeight() const { return m_lineHeight; }
    // The wrap width follows the widget's geometry (known at once, even while hidden).
    void SyncWidth() {
        int w = width() - 2 * frameWidth() - (m_vbar ? m_barWidth : 0) - 2 * kPaneMargin;
        m_model.SetWrapWidth(std::max(1, w));
    }
    int VisibleLines() const { return std::max(1, (height() - 2 * frameWidth()) / LineHeight()); }
    int MaxTop() const { return std::max(0, m_model.LineCount() - VisibleLines()); }
    int ClampTop(int top) const { return std::clamp(top, 0, MaxTop()); }
    // The first line shown: the last page while the view follows the end.
    int Top() const { return m_follow ? MaxTop() : ClampTop(m_top); }
    // A scroll the program asked for; reaching the end follows it again, as the user's scrolling does.
    void SetTop(int top) {
        m_top = ClampTop(top);
        m_follow = m_top >= MaxTop();
        Schedule();
    }
    // The byte position under a viewport point.
    long PosAt(const QPoint& pt) {
        int line = Top() + std::max(0, pt.y()) / LineHeight();
        std::vector<PaneModel::Segment> segs = m_model.Segments(line, 1);
        if (segs.empty()) return (long)m_model.Length();
        const std::string& t = m_model.Text();
        const PaneModel::Segment& s = segs[0];
        QFontMetricsF fm(font());
        float x = kPaneMargin;
        size_t i = s.start;
        while (i < s.end) {
            int len = 1;
            char32_t c = DecodeChar(t.data() + i, s.end - i, s.utf8, &len);
            float a = (float)fm.horizontalAdvance(QString::fromUcs4(&c, 1));
            if (x + a / 2 > pt.x()) break;
            x += a;
            i += len;
        }
        return (long)i;
    }
    // Changes reach Qt at most once per frame.
    void Schedule() {
        if (m_pending) return;
        m_pending = true;
        m_flushTimer.start();
    }
    void Flush() {
        m_pending = false;
        SyncWidth();
        m_top = Top();
        m_syncing = true;
        QScrollBar* bar = verticalScrollBar();
        bar->setPageStep(VisibleLines());
        bar->setSingleStep(1);
        bar->setRange(0, std::max(0, m_model.LineCount() - VisibleLines()));
        bar->setValue(m_top);
        m_syncing = false;
        viewport()->update();
    }

    PaneModel m_model;
    std::unordered_map<char32_t, float> m_otherCache;
    QTimer m_flushTimer;
    bool m_pending = false;
    bool m_syncing = false;
    bool m_vbar = true;
    bool m_mouseSel = false;
    bool m_follow = true;  // the view shows the end and keeps showing it as text arrives
    int m_barWidth = 0;
    int m_lineHeight = 1;
    int m_top = 0;
    long m_selStart = 0, m_selEnd = 0, m_caret = 0, m_anchor = 0;
};

// ---------------------------------------------------------------------------------------------
// The multi-line input line.

class InputWidget : public ForwardsFocus<QPlainTextEdit>, public EditBase {
public:
    InputWidget(Window* w, QWidget* parent) : ForwardsFocus<QPlainTextEdit>(parent) {
        setFrameShape((w->style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
        setLineWidth(1);
        setVerticalScrollBarPolicy((w->style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setTabChangesFocus(false);
        setReadOnly(w->style & ES_READONLY);
        m_keepBreaks = (w->style & ES_WANTRETURN) != 0;
        if (!w->text.empty()) SetBytes(w->text.c_str());
    }
    void SetSel(long start, long end) override {
        QString s = toPlainText();
        QTextCursor c = textCursor();
        if (start == -1) { c.clearSelection(); setTextCursor(c); return; }
        c.setPosition(CharPosOfByte(s, start, true));
        c.setPosition(CharPosOfByte(s, end, true), QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    LRESULT GetSel(DWORD* pStart, DWORD* pEnd) override {
        QString s = toPlainText();
        QTextCursor c = textCursor();
        DWORD a = (DWORD)BytePosOfChar(s, c.selectionStart(), true);
        DWORD b = (DWORD)BytePosOfChar(s, c.selectionEnd(), true);
        if (pStart) *pStart = a;
        if (pEnd) *pEnd = b;
        return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    void ReplaceSel(const char* text) override {
        QString ins = FitBytes(DecodeText(text, strlen(text)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                               Room(), true);
        textCursor().insertText(ins);
        ensureCursorVisible();
    }
    std::string Bytes() override {
        return toPlainText().replace(QChar('\n'), QStringLiteral("\r\n")).toUtf8().toStdString();
    }
    void SetBytes(const char* text) override {
        QString s = DecodeText(text, strlen(text));
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        setPlainText(s);
    }
    // The chain's end: the key goes to Qt's editor, or the character is inserted.
    void Char(char32_t c) override {
        if (isReadOnly()) return;
        QKeyEvent* e = m_pendingKey;
        m_pendingKey = nullptr;
        if (c == 8) {
            if (e) QPlainTextEdit::keyPressEvent(e);
            else textCursor().deletePreviousChar();
            return;
        }
        QString ins = (c == 13 || c == 10) ? QStringLiteral("\n") : QString::fromUcs4(&c, 1);
        if (Utf8Bytes(ins, true) > Room()) return;  // the limit refuses the character
        if (e) QPlainTextEdit::keyPressEvent(e);
        else textCursor().insertText(ins);
    }
    LRESULT LineCount() override { return std::max(1, document()->blockCount()); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!RouteKeyAsChar(this, e, &m_pendingKey)) QPlainTextEdit::keyPressEvent(e);
    }
    // Pastes and drops are cut to what the limit leaves; without ES_WANTRETURN every line break
    // becomes one blank, so that a pasted block stays one line.
    void insertFromMimeData(const QMimeData* source) override {
        if (!source->hasText()) return;
        QString t = source->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (!m_keepBreaks) {
            t.replace(QChar('\r'), QChar(' '));
            t.replace(QChar('\n'), QChar(' '));
            t.replace(QChar(0x2029), QChar(' '));
            t.replace(QChar(0x2028), QChar(' '));
        }
        textCursor().insertText(FitBytes(t, Room(), true));
    }

private:
    bool m_keepBreaks = false;
    // Bytes the limit still allows once the selection is replaced.
    long Room() {
        QTextCursor c = textCursor();
        long used = Utf8Bytes(toPlainText(), true) - Utf8Bytes(c.selectedText().replace(QChar(0x2029), QChar('\n')), true);
        return std::max(0L, m_limit - used);
    }
};

// ---------------------------------------------------------------------------------------------
// Single-line edits in dialogs.

class LineWidget : public ForwardsFocus<QLineEdit>, public EditBase {
public:
    LineWidget(Window* w, QWidget* parent) : ForwardsFocus<QLineEdit>(parent) {
        setFrame((w->style & WS_BORDER) != 0);
        if (w->style & ES_PASSWORD) setEchoMode(QLineEdit::Password);
        setReadOnly(w->style & ES_READONLY);
        if (!w->text.empty()) SetBytes(w->text.c_str());
        // A safety net for edits that bypass the key path (context menu paste, drops).
        QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString& s) {
            if (Utf8Bytes(s, false) > m_limit) setText(FitBytes(s, m_limit, false));
        });
    }
    void SetSel(long start, long end) override {
        QString s = text();
        if (start == -1) { deselect(); return; }
        int a = CharPosOfByte(s, start, false), b = CharPosOfByte(s, end, false);
        setSelection(a, b - a);
    }
    LRESULT GetSel(DWORD* pStart, DWORD* pEnd) override {
        QString s = text();
        int a = hasSelectedText() ? selectionStart() : cursorPosition();
        int b = hasSelectedText() ? selectionEnd() : cursorPosition();
        DWORD ba = (DWORD)BytePosOfChar(s, a, false), bb = (DWORD)BytePosOfChar(s, b, false);
        if (pStart) *pStart = ba;
        if (pEnd) *pEnd = bb;
        return MAKELONG(std::min<DWORD>(ba, 0xFFFF), std::min<DWORD>(bb, 0xFFFF));
    }
    void ReplaceSel(const char* t) override { insert(FitBytes(DecodeText(t, strlen(t)), Room(), false)); }
    std::string Bytes() override { return text().toUtf8().toStdString(); }
    void SetBytes(const char* t) override { setText(DecodeText(t, strlen(t))); }
    void Char(char32_t c) override {
        if (isReadOnly()) return;
        QKeyEvent* e = m_pendingKey;
        m_pendingKey = nullptr;
        if (c == 13 || c == 10) return;  // a single line holds no break
        if (c == 8) {
            if (e) QLineEdit::keyPressEvent(e);
            else backspace();
            return;
        }
        QString ins = QString::fromUcs4(&c, 1);
        if (Utf8Bytes(ins, false) > Room()) return;
        if (e) QLineEdit::keyPressEvent(e);
        else insert(ins);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        int k = e->key();
        // Return, Enter and Escape belong to the dialog.
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) { e->ignore(); return; }
        if (e->matches(QKeySequence::Paste)) {
            insert(FitBytes(QApplication::clipboard()->text().split(QChar('\n')).value(0).remove(QChar('\r')),
                            Room(), false));
            return;
        }
        if (!RouteKeyAsChar(this, e, &m_pendingKey)) QLineEdit::keyPressEvent(e);
    }

private:
    long Room() {
        long used = Utf8Bytes(text(), false) - Utf8Bytes(selectedText(), false);
        return std::max(0L, m_limit - used);
    }
};

// The read-only multi-line edit is the output pane; other multi-line edits are input lines.
QWidget* CreateEditWidget(Window* w, QWidget* parentWidget) {
    if ((w->style & ES_MULTILINE) && (w->style & ES_READONLY)) {
        auto* pane = new PaneWidget(w, parentWidget);
        w->control = static_cast<EditBase*>(pane);
        return pane;
    }
    if (w->style & ES_MULTILINE) {
        auto* input = new InputWidget(w, parentWidget);
        w->control = static_cast<EditBase*>(input);
        return input;
    }
    auto* line = new LineWidget(w, parentWidget);
    w->control = static_cast<EditBase*>(line);
    return line;
}

// The edit behind a window, if its widget still exists.
static EditBase* EditOf(HWND hwnd) {
    Window* w = FromHandle(hwnd);
    if (!w || !w->widget || !w->cls || w->cls->createWidget != CreateEditWidget) return nullptr;
    // Kept when the widget was made: no dynamic_cast on this hot path.
    return static_cast<EditBase*>(w->control);
}

// The class procedure of "EDIT".
LRESULT EditClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    EditBase* e = EditOf(hwnd);
    if (!e) return DefWindowProcA(hwnd, msg, wParam, lParam);
    long a, b;
    switch (msg) {
    case WM_CHAR:
        e->Char((char32_t)wParam);
        return 0;
    case WM_SETTEXT:
        e->SetBytes(lParam ? (const char*)lParam : "");
        return TRUE;
    case WM_GETTEXT:
        return CopyOut(e->Bytes(), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return (LRESULT)e->Bytes().size();
    case EM_SETSEL:
        SelArgs(wParam, lParam, &a, &b);
        e->SetSel(a, b);
        return 0;
    case EM_GETSEL:
        return e->GetSel((DWORD*)wParam, (DWORD*)lParam);
    case EM_REPLACESEL:
        e->ReplaceSel(lParam ? (const char*)lParam : "");
        return 0;
    case EM_LIMITTEXT:
        e->SetLimit((long)(k16Bit ? (WORD)wParam : (DWORD)wParam));
        return 0;
    case EM_GETLINECOUNT:
        return e->LineCount();
    case EM_LINEINDEX:
        return e->LineIndex(k16Bit ? (short)LOWORD(wParam) : (long)(LONG)(DWORD)wParam);
    case EM_LINELENGTH:
        return e->LineLength(k16Bit ? Pos16(LOWORD(wParam)) : (long)(LONG)(DWORD)wParam);
    case EM_GETFIRSTVISIBLELINE:
        return e->FirstVisibleLine();
    case EM_LINESCROLL:
        e->LineScroll(k16Bit ? (short)LOWORD(lParam) : (long)(LONG)lParam);
        return TRUE;
    case EM_SCROLLCARET:
        e->ScrollCaret();
        return TRUE;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

}  // namespace kavot
