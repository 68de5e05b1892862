// The built-in "LISTBOX" class: byte-string entries kept in a chunked store (a sorted insert moves at
// most one chunk), shown by a QListView that hears about changes at most once per frame.
#include <QAbstractListModel>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/text.h"

namespace kavot {

namespace {

constexpr size_t kChunkMax = 256;

// ASCII letters folded to lower case, other bytes as they are.
inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

// The list's order: case-insensitive for ASCII letters, bytes otherwise.
int CompareFold(const std::string& a, const char* b, size_t bn) {
    size_t n = std::min(a.size(), bn);
    for (size_t i = 0; i < n; i++) {
        unsigned char x = Fold((unsigned char)a[i]), y = Fold((unsigned char)b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < bn ? -1 : a.size() > bn ? 1 : 0;
}

// Whether s begins with the prefix, letter case ignored.
bool StartsWithFold(const std::string& s, const char* p, size_t pn) {
    if (s.size() < pn) return false;
    for (size_t i = 0; i < pn; i++)
        if (Fold((unsigned char)s[i]) != Fold((unsigned char)p[i])) return false;
    return true;
}

// Entries in chunks of at most kChunkMax, in list order.
class EntryStore {
public:
    int Count() const { return m_count; }
    void Clear() { m_chunks.clear(); m_count = 0; }

    // The entry at a valid index.
    const std::string& At(int index) const {
        size_t c = 0, off = 0;
        Locate(index, &c, &off);
        return m_chunks[c][off];
    }
    // Inserts before index (index == Count() appends); returns the index.
    int InsertAt(int index, std::string s) {
        if (m_count == 0) { m_chunks.clear(); m_chunks.emplace_back(); }
        size_t c = 0, off = 0;
        if (index >= m_count) { c = m_chunks.size() - 1; off = m_chunks[c].size(); }
        else Locate(index, &c, &off);
        Put(c, off, std::move(s));
        return index >= m_count - 1 ? m_count - 1 : index;
    }
    // Inserts in order after any equal entries; returns the index.
    int InsertSorted(std::string s) {
        if (m_count == 0) return InsertAt(0, std::move(s));
        // The first chunk whose last entry sorts after s.
        size_t lo = 0, hi = m_chunks.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (CompareFold(m_chunks[mid].back(), s.data(), s.size()) <= 0) lo = mid + 1; else hi = mid;
        }
        size_t c = lo < m_chunks.size() ? lo : m_chunks.size() - 1;
        std::vector<std::string>& ch = m_chunks[c];
        size_t off = std::upper_bound(ch.begin(), ch.end(), s, [](const std::string& key, const std::string& e) {
                         return CompareFold(key, e.data(), e.size()) < 0;
                     }) - ch.begin();
        int index = (int)off;
        for (size_t k = 0; k < c; k++) index += (int)m_chunks[k].size();
        Put(c, off, std::move(s));
        return index;
    }
    void Erase(int index) {
        size_t c = 0, off = 0;
        Locate(index, &c, &off);
        m_chunks[c].erase(m_chunks[c].begin() + (long)off);
        if (m_chunks[c].empty()) m_chunks.erase(m_chunks.begin() + (long)c);
        m_count--;
    }
    // Index of the first entry not sorting before key (an ordered list only).
    int LowerBound(const char* key, size_t n) const {
        size_t lo = 0, hi = m_chunks.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (CompareFold(m_chunks[mid].back(), key, n) < 0) lo = mid + 1; else hi = mid;
        }
        if (lo == m_chunks.size()) return m_count;
        const std::vector<std::string>& ch = m_chunks[lo];
        size_t off = std::lower_bound(ch.begin(), ch.end(), 0, [key, n](const std::string& e, int) {
                         return CompareFold(e, key, n) < 0;
                     }) - ch.begin();
        int index = (int)off;
        for (size_t k = 0; k < lo; k++) index += (int)m_chunks[k].size();
        return index;
    }

    // Index of the first entry equal to key, letter case aside (an ordered list only), or -1. A miss
    // costs only the binary searches: the index is counted only for a hit.
    int FindEqual(const char* key, size_t n) const {
        size_t lo = 0, hi = m_chunks.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (CompareFold(m_chunks[mid].back(), key, n) < 0) lo = mid + 1; else hi = mid;
        }
        if (lo == m_chunks.size()) return -1;
        const std::vector<std::string>& ch = m_chunks[lo];
        auto it = std::lower_bound(ch.begin(), ch.end(), 0, [key, n](const std::string& e, int) {
            return CompareFold(e, key, n) < 0;
        });
        if (it == ch.end() || CompareFold(*it, key, n) != 0) return -1;
        int index = (int)(it - ch.begin());
        for (size_t k = 0; k < lo; k++) index += (int)m_chunks[k].size();
        return index;
    }

private:
    // Chunk and offset of a valid index, by walking the chunk sizes.
    void Locate(int index, size_t* c, size_t* off) const {
        size_t i = 0, rest = (size_t)index;
        while (rest >= m_chunks[i].size()) { rest -= m_chunks[i].size(); i++; }
        *c = i;
        *off = rest;
    }
    // Puts s into chunk c at off, splitting the chunk when it grows too big.
    void Put(size_t c, size_t off, std::string s) {
        std::vector<std::string>& ch = m_chunks[c];
        ch.insert(ch.begin() + (long)off, std::move(s));
        m_count++;
        if (ch.size() > kChunkMax) {
            std::vector<std::string> tail(std::make_move_iterator(ch.begin() + (long)(ch.size() / 2)),
                                          std::make_move_iterator(ch.end()));
            ch.resize(ch.size() / 2);
            m_chunks.insert(m_chunks.begin() + (long)c + 1, std::move(tail));
        }
    }

    std::vector<std::vector<std::string>> m_chunks;
    int m_count = 0;
};

// Reads the store for the view; its row count is what the view was last told.
class EntryModel : public QAbstractListModel {
public:
    EntryModel(const EntryStore* store, QObject* parent) : QAbstractListModel(parent), m_store(store) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_shown; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_store->Count()) return QVariant();
        const std::string& s = m_store->At(index.row());
        return DecodeText(s.data(), s.size());
    }
    // One reset tells the view about everything since the last.
    void Refresh() {
        beginResetModel();
        m_shown = m_store->Count();
        endResetModel();
    }

private:
    const EntryStore* m_store;
    int m_shown = 0;
};

}  // namespace

class ListBoxWidget : public ForwardsFocus<QListView> {
public:
    ListBoxWidget(Window* w, QWidget* parent) : ForwardsFocus<QListView>(parent), m_model(&m_store, this) {
        m_sorted = (w->style & LBS_SORT) != 0;
        setFrameShape((w->style & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
        setLineWidth(1);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy((w->style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setModel(&m_model);
        m_timer.setSingleShot(true);
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Flush(); });
        // The selection changes only by the user's clicks and keys (UserPick) and by the program's
        // messages: Qt's current index moves on its own too (focus makes the first row current).
        QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
            if (!m_programmatic) m_top = v;
        });
        QObject::connect(this, &QListView::clicked, this, [this](const QModelIndex& i) {
            if (!m_afterDouble) UserPick(i.row(), false);
        });
        QObject::connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
            m_afterDouble = true;  // the release that ends a double click is no new choice
            if (i.isValid() && i.row() < m_store.Count()) Notify(LBN_DBLCLK);
        });
    }

    // The class procedure's work.
    LRESULT Message(UINT msg, WPARAM wParam, LPARAM lParam) {
        const char* s = lParam ? (const char*)lParam : "";
        int count = m_store.Count();
        int index = k16Bit ? (short)LOWORD(wParam) : (int)(INT_PTR)wParam;
        switch (msg) {
        case LB_ADDSTRING:
            return Inserted(m_sorted && m_ordered ? m_store.InsertSorted(s) : m_store.InsertAt(count, s));
        case LB_INSERTSTRING:
            if (index < -1 || index > count) return LB_ERR;
            if (index == -1) index = count;
            KeepsOrder(index, s);
            return Inserted(m_store.InsertAt(index, s));
        case LB_DELETESTRING:
            if (index < 0 || index >= count) return LB_ERR;
            m_store.Erase(index);
            if (m_sel == index) m_sel = -1;
            else if (m_sel > index) m_sel--;
            if (m_store.Count() == 0) m_ordered = true;
            Schedule();
            return m_store.Count();
        case LB_RESETCONTENT:
            m_store.Clear();
            m_sel = -1;
            m_top = 0;
            m_ordered = true;
            Schedule();
            return 0;
        case LB_GETCOUNT:
            return count;
        case LB_GETTEXT:
            if (index < 0 || index >= count) return LB_ERR;
            if (lParam) memcpy((char*)lParam, m_store.At(index).c_str(), m_store.At(index).size() + 1);
            return (LRESULT)m_store.At(index).size();
        case LB_GETTEXTLEN:
            if (index < 0 || index >= count) return LB_ERR;
            return (LRESULT)m_store.At(index).size();
        case LB_SETCURSEL:
            if (index < 0 || index >= count) {
                if (index == -1) { m_sel = -1; Schedule(); }
                return LB_ERR;
            }
            m_sel = index;
            ShowIndex(index);
            Schedule();
            return index;
        case LB_GETCURSEL:
            return m_sel >= 0 ? m_sel : LB_ERR;
        case LB_FINDSTRING:
            return Find(index, s, false);
        case LB_FINDSTRINGEXACT:
            return Find(index, s, true);
        case LB_GETTOPINDEX:
            return std::clamp(m_top, 0, std::max(0, count - 1));
        case LB_SETTOPINDEX:
            if (index < 0 || (index >= count && count > 0)) return LB_ERR;
            m_top = index;
            Schedule();
            return 0;
        default:
            return LB_ERR;
        }
    }

    // A user's choice of an entry: select it and tell the parent.
    void UserPick(int row, bool doubleClick) {
        if (row < 0 || row >= m_store.Count()) return;
        m_sel = row;
        Schedule();
        Notify(LBN_SELCHANGE);
        if (doubleClick) Notify(LBN_DBLCLK);
    }
    void FlushIfPending() {
        if (m_pending) Flush();
    }

protected:
    // Rows under the mouse must be the store's rows: bring the view up to date first.
    void mousePressEvent(QMouseEvent* e) override {
        m_afterDouble = false;
        FlushIfPending();
        QListView::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        FlushIfPending();
        QListView::mouseDoubleClickEvent(e);
    }
    // A keyboard move is a user's selection too.
    void keyPressEvent(QKeyEvent* e) override {
        FlushIfPending();
        int before = currentIndex().isValid() ? currentIndex().row() : -1;
        QListView::keyPressEvent(e);
        int after = currentIndex().isValid() ? currentIndex().row() : -1;
        if (after != before && after >= 0) UserPick(after, false);
    }

private:
    // Keeps the selection on its entry and schedules the view.
    LRESULT Inserted(int index) {
        if (m_sel >= index) m_sel++;
        Schedule();
        return index;
    }
    // Whether an insert at index leaves a sorted list in order (binary search stays valid).
    void KeepsOrder(int index, const char* s) {
        if (!m_ordered) return;
        size_t n = strlen(s);
        if (index > 0 && CompareFold(m_store.At(index - 1), s, n) > 0) m_ordered = false;
        if (index < m_store.Count() && CompareFold(m_store.At(index), s, n) < 0) m_ordered = false;
    }
    // LB_FINDSTRING(EXACT): from the entry after start, wrapping; -1 searches from the first.
    LRESULT Find(int start, const char* s, bool exact) {
        int count = m_store.Count();
        if (count == 0) return LB_ERR;
        size_t n = strlen(s);
        auto hit = [&](int i) {
            const std::string& e = m_store.At(i);
            return exact ? CompareFold(e, s, n) == 0 : StartsWithFold(e, s, n);
        };
        if (start < 0 || start >= count) {
            if (m_sorted && m_ordered && exact) {
                int i = m_store.FindEqual(s, n);
                return i >= 0 ? i : LB_ERR;
            }
            if (m_sorted && m_ordered) {
                int i = m_store.LowerBound(s, n);
                return (i < count && hit(i)) ? i : LB_ERR;
            }
            start = count - 1;
        }
        for (int k = 1; k <= count; k++) {
            int i = (start + k) % count;
            if (hit(i)) return i;
        }
        return LB_ERR;
    }
    int VisibleRows() {
        int rh = m_model.rowCount(QModelIndex()) > 0 ? sizeHintForRow(0) : fontMetrics().height();
        return std::max(1, viewport()->height() / std::max(1, rh));
    }
    // Scrolls so that an entry the program selected can be seen.
    void ShowIndex(int index) {
        int vis = VisibleRows();
        if (index < m_top) m_top = index;
        else if (index >= m_top + vis) m_top = index - vis + 1;
    }
    void Notify(int code) {
        Window* w = FromWidget(this);
        if (w && (w->style & LBS_NOTIFY)) NotifyParent(w, code);
    }
    void Schedule() {
        if (m_pending) return;
        m_pending = true;
        m_timer.start();
    }
    // Tells the view everything at once, then restores the selection and the scroll position.
    void Flush() {
        m_pending = false;
        m_timer.stop();
        m_programmatic = true;
        m_model.Refresh();
        if (m_sel >= 0 && m_sel < m_store.Count())
            selectionModel()->setCurrentIndex(m_model.index(m_sel), QItemSelectionModel::ClearAndSelect);
        else
            selectionModel()->clearSelection();
        executeDelayedItemsLayout();
        m_top = std::clamp(m_top, 0, std::max(0, m_store.Count() - 1));
        verticalScrollBar()->setValue(m_top);
        m_programmatic = false;
    }

    EntryStore m_store;
    EntryModel m_model;
    QTimer m_timer;
    bool m_pending = false;
    bool m_programmatic = false;
    bool m_sorted = false;
    bool m_afterDouble = false;
    bool m_ordered = true;  // every entry is in order, so searches may bisect
    int m_sel = -1;
    int m_top = 0;
};

// The Qt side of a new list box.
QWidget* CreateListBoxWidget(Window* w, QWidget* parentWidget) { return new ListBoxWidget(w, parentWidget); }

// The list box behind a window, if its widget still exists.
static ListBoxWidget* ListOf(Window* w) {
    if (!w || !w->widget || !w->cls || w->cls->createWidget != CreateListBoxWidget) return nullptr;
    return static_cast<ListBoxWidget*>(w->widget.data());
}

// The class procedure of "LISTBOX".
LRESULT ListBoxClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListBoxWidget* lb = ListOf(FromHandle(hwnd));
    if (!lb || msg < LB_ADDSTRING || msg > LB_FINDSTRINGEXACT) return DefWindowProcA(hwnd, msg, wParam, lParam);
    return lb->Message(msg, wParam, lParam);
}

// As a user's click (and double click) on an entry.
void ListBoxUserSelect(Window* w, int index, bool doubleClick) {
    if (ListBoxWidget* lb = ListOf(w)) {
        lb->FlushIfPending();
        lb->UserPick(index, doubleClick);
    }
}

}  // namespace kavot
