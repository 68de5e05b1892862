// The window table: classes, handles and the records behind them, creation and destruction, the window
// procedure calls, and the window's own data (long values, text, parent).
//
// A record lives in the table while its window does. Destroyed, it leaves the table at once (its handle
// finds nothing from then on) and waits until Qt has deleted its widgets and no window procedure is
// running, since a procedure up the stack may still hold it; only then is it freed.
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/core_private.h"

namespace kavot {
namespace {

// Program-wide tables (heap-held so that nothing is torn down after main returns).
struct WindowTable {
    // Handles count up and are not handed out again: the first window gets 0x101, the next 0x102.
    // A stale handle therefore finds nothing, not some newer window.
    uintptr_t nextHandle = 0x101;
    // Each record sits behind a unique_ptr, so moving it to the destroyed list leaves its address
    // unchanged and pointers held by running procedures stay usable.
    std::map<uintptr_t, std::unique_ptr<Window>> live;
    std::vector<std::unique_ptr<Window>> destroyed;  // freed once their widgets are gone
    // Holds plain pointers that own nothing; DestroyTree erases a window's entries before its
    // record can be freed.
    std::unordered_map<const QWidget*, Window*> byWidget;
    // Windows keep raw pointers to their class, so classes are held by unique_ptr and do not move
    // when the vector grows.
    std::vector<std::unique_ptr<WindowClass>> classes;
    int procedureDepth = 0;  // window procedures running now
};

WindowTable& T() {
    static WindowTable* t = new WindowTable;
    return *t;
}

// A window procedure called now, counted while it runs.
LRESULT CallCounted(WNDPROC proc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Calls nest: a procedure that sends a message while handling one brings the depth to 2. It is
    // back at 0 only when the outermost procedure has returned.
    WindowTable& t = T();
    ++t.procedureDepth;
    LRESULT r = proc(hWnd, Msg, wParam, lParam);
    --t.procedureDepth;
    return r;
}

}  // namespace

Window::Window() = default;
Window::~Window() = default;

size_t WindowRecordsHeld() { return T().live.size() + T().destroyed.size(); }

const std::map<uintptr_t, std::unique_ptr<Window>>& LiveWindows() { return T().live; }

// Any message sent may destroy the window, so callers keep the handle and look it up again
// afterwards instead of reusing the pointer.
Window* FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& live = T().live;
    auto it = live.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == live.end() ? nullptr : it->second.get();
}

Window* ParentOf(const Window* w) { return w ? FromHandle(w->parent) : nullptr; }
Window* OwnerOf(const Window* w) { return w ? FromHandle(w->owner) : nullptr; }

// Climbs parents only, not owners, so an owned dialog is its own top level. Null gives null.
Window* TopLevelOf(Window* w) {
    while (Window* p = ParentOf(w)) w = p;
    return w;
}

// Climbs from the widget to the nearest ancestor registered with RememberWidget, so an inner
// widget of a control resolves to that control's window.
Window* FromWidget(const QWidget* widget) {
    auto& m = T().byWidget;
    for (const QWidget* p = widget; p; p = p->parentWidget()) {
        auto it = m.find(p);
        // DestroyTree sets the flag before it erases the widget entries; a lookup made in between
        // passes over the dying window.
        if (it != m.end() && !it->second->destroyed) return it->second;
        // A dialog's frame has its owner's frame as parent: a widget is never its owner's.
        if (p->isWindow()) break;
    }
    return nullptr;
}

void RememberWidget(QWidget* widget, Window* w) {
    if (widget) T().byWidget[widget] = w;
}

// The class procedure is copied into the record, so replacing it through SetWindowLongA affects
// this one window and not its class.
Window* NewWindow(WindowClass* cls) {
    WindowTable& t = T();
    auto w = std::make_unique<Window>();
    uintptr_t h = t.nextHandle++;
    w->hwnd = reinterpret_cast<HWND>(h);
    w->cls = cls;
    w->proc = cls ? cls->proc : nullptr;
    Window* raw = w.get();
    t.live[h] = std::move(w);
    return raw;
}

// Order matters: owned windows go first, then this window hears WM_DESTROY while its children
// still exist, then the children go, and last the record is unlinked. Each stage can run window
// procedures, which may destroy this window too, hence the repeated lookups by handle.
void DestroyTree(Window* w) {
    HWND h = w->hwnd;
    // Collected before anything is destroyed, because the recursion erases from the live map and
    // would break a loop running over it.
    std::vector<HWND> owned;
    for (auto& [k, o] : T().live)
        if (o->owner == h) owned.push_back(o->hwnd);
    for (HWND o : owned)
        if (Window* ow = FromHandle(o)) DestroyTree(ow);
    if (!FromHandle(h)) return;
    SendMessageA(h, WM_DESTROY, 0, 0);
    if (!(w = FromHandle(h))) return;
    // A copy, since each child removes itself from the parent's own list as it goes.
    std::vector<HWND> kids = w->children;
    for (HWND k : kids)
        if (Window* kw = FromHandle(k)) DestroyTree(kw);
    if (!(w = FromHandle(h))) return;
    WindowTable& t = T();
    w->destroyed = true;
    FocusGone(h);
    if (Window* p = ParentOf(w)) {
        auto& sib = p->children;
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    }
    for (auto it = t.byWidget.begin(); it != t.byWidget.end();)
        it = it->second == w ? t.byWidget.erase(it) : std::next(it);
    DropMenu(w);
    if (w->widget) {
        // Deletion is deferred, so the widget is hidden now or it would stay on screen until then.
        w->widget->hide();
        w->widget->deleteLater();
    }
    auto it = t.live.find(reinterpret_cast<uintptr_t>(h));
    if (it != t.live.end()) {
        // Ownership moves out before the erase; erasing first would free the record while callers
        // up the stack may still use it.
        t.destroyed.push_back(std::move(it->second));
        t.live.erase(it);
    }
}

void FreeDestroyedRecords() {
    WindowTable& t = T();
    if (t.procedureDepth > 0) return;
    // The program's loop never enters a Qt event loop, and processEvents() leaves deleteLater()
    // alone: deliver the deferred deletions here, where no window procedure is running.
    if (!t.destroyed.empty() && QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto& d = t.destroyed;
    // A record goes only when both widget pointers read null; the others wait for a later call.
    d.erase(std::remove_if(d.begin(), d.end(),
                           [](const std::unique_ptr<Window>& w) { return !w->widget && !w->client; }),
            d.end());
}

void RegisterBuiltinClass(const char* name, WNDPROC proc, QWidget* (*createWidget)(Window*, QWidget*)) {
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->proc = proc;
    c->builtin = true;
    c->createWidget = createWidget;
    T().classes.push_back(std::move(c));
}

// The class is registered on the first call and the same pointer returned from then on; until that
// call FindClass does not find it.
WindowClass* DialogClass() {
    static WindowClass* c = [] {
        auto k = std::make_unique<WindowClass>();
        k->name = "#32770";
        k->builtin = true;
        WindowClass* raw = k.get();
        T().classes.push_back(std::move(k));
        return raw;
    }();
    return c;
}

WindowClass* FindClass(const char* name) {
    for (auto& c : T().classes)
        if (EqualNoCase(c->name.c_str(), name)) return c.get();
    return nullptr;
}

// A child reports to its parent, any other window to its owner. With id 5, code 2 and handle
// 0x103, the 16-bit layout sends wParam 5 and lParam 0x00020103; the other sends wParam 0x00020005
// and lParam 0x103.
void NotifyParent(Window* control, int code) {
    if (!control) return;
    Window* p = control->parent ? ParentOf(control) : OwnerOf(control);
    if (!p) return;
    HWND h = control->hwnd;
    if (k16Bit)
        SendMessageA(p->hwnd, WM_COMMAND, WPARAM(WORD(control->id)),
                     MAKELPARAM(reinterpret_cast<uintptr_t>(h) & 0xffff, code));
    else
        SendMessageA(p->hwnd, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(h));
}

}  // namespace kavot

using namespace kavot;

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || FindClass(wc->lpszClassName)) return 0;
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->proc = wc->lpfnWndProc;
    c->style = wc->style;
    c->background = wc->hbrBackground;
    // A value below 0x10000 is a resource number in pointer form, not a text, and must not be read
    // as one.
    if (wc->lpszMenuName && reinterpret_cast<uintptr_t>(wc->lpszMenuName) >= 0x10000)
        c->menuName = wc->lpszMenuName;
    T().classes.push_back(std::move(c));
    // Derived from the table's size after adding, built-in classes included: the third class gets
    // 0xC003.
    return ATOM(0xC000 + T().classes.size());
}

HWND CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE, LPVOID) {
    InitWindowSystem();
    WindowClass* cls = FindClass(lpClassName);
    Window* parent = FromHandle(hWndParent);
    if (!cls || ((dwStyle & WS_CHILD) && !parent)) return nullptr;
    Window* w = NewWindow(cls);
    HWND h = w->hwnd;
    w->style = dwStyle;
    w->text = lpWindowName ? lpWindowName : "";
    w->rect = RECT{x, y, x + nWidth, y + nHeight};
    if (dwStyle & WS_CHILD) {
        w->parent = parent->hwnd;
        // For a child window the menu argument carries the control id.
        w->id = int(reinterpret_cast<intptr_t>(hMenu));
        parent->children.push_back(h);
    } else if (parent) {
        w->owner = parent->hwnd;
    }
    // The record is already in the table and linked to its parent, so failure is undone through
    // DestroyWindow.
    if (!MakeWidgets(w, (dwStyle & WS_CHILD) ? parent : nullptr)) {
        DestroyWindow(h);
        return nullptr;
    }
    w->widget->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
    if (IsTopLevel(w)) LayoutFrame(w, w->widget->size());
    if (dwStyle & WS_DISABLED) EnableWindow(h, FALSE);
    SyncClientSize(w);
    if (IsTopLevel(w)) ApplyMinMax(w);
    if (!FromHandle(h)) return nullptr;
    w->created = true;  // moves made while handling WM_CREATE already report their size
    // No real size is -1, so these values match none until the true size is stored after
    // WM_CREATE.
    w->sentW = w->sentH = -1;
    if (SendMessageA(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    w = FromHandle(h);
    if (!w) return nullptr;
    QSize cs = ClientSize(w);
    w->sentW = cs.width();
    w->sentH = cs.height();
    // A 200 by 100 client area travels as lParam 0x006400C8, width in the low word.
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.width(), cs.height()));
    if (FromHandle(h) && (dwStyle & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
    // The WM_SIZE or show handling may have destroyed the window; the caller then gets null, not a
    // dead handle.
    return FromHandle(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    if (!w) return FALSE;
    DestroyTree(w);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return FromHandle(hWnd) != nullptr; }

HWND GetParent(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    if (!w) return nullptr;
    Window* p = w->parent ? ParentOf(w) : OwnerOf(w);
    return p ? p->hwnd : nullptr;
}

LONG_PTR GetWindowLongA(HWND hWnd, int nIndex) {
    Window* w = FromHandle(hWnd);
    if (!w) return 0;
    switch (nIndex) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_ID: return w->id;
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_USERDATA: return w->userData;
    default: return 0;
    }
}

// Returns the previous value, which a subclassing caller keeps for CallWindowProcA. A result of 0
// can mean failure or simply an old value of 0.
LONG_PTR SetWindowLongA(HWND hWnd, int nIndex, LONG_PTR v) {
    Window* w = FromHandle(hWnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongA(hWnd, nIndex);
    switch (nIndex) {
    case GWL_WNDPROC:
        if (v) w->proc = reinterpret_cast<WNDPROC>(v);
        else return 0;
        break;
    case GWL_ID: w->id = int(v); break;
    case GWL_STYLE: w->style = DWORD(v); break;
    case GWL_USERDATA: w->userData = v; break;
    default: return 0;
    }
    return old;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!FromHandle(hWnd)) return FALSE;
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")) != 0;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!FromHandle(hWnd) || !lpString || nMaxCount <= 0) return 0;
    // Terminated beforehand, so a procedure that ignores WM_GETTEXT leaves an empty text.
    lpString[0] = '\0';
    return int(SendMessageA(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthA(HWND hWnd) {
    if (!FromHandle(hWnd)) return 0;
    return int(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!lpPrevWndFunc || !FromHandle(hWnd)) return 0;
    return CallCounted(lpPrevWndFunc, hWnd, Msg, wParam, lParam);
}

LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FromHandle(hWnd);
    if (!w) return 0;
    switch (Msg) {
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (IsTopLevel(w) && w->widget) w->widget->setWindowTitle(BytesToQString(w->text));
        return TRUE;
    case WM_GETTEXT: {
        char* buf = reinterpret_cast<char*>(lParam);
        if (!buf || wParam == 0) return 0;
        // One byte is kept for the NUL: "Hello" into a buffer of 4 copies "Hel" and returns 3.
        size_t n = std::min(w->text.size(), size_t(wParam) - 1);
        memcpy(buf, w->text.data(), n);
        buf[n] = '\0';
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        if ((w = FromHandle(hWnd))) w->invalid = QRegion();
        return 0;
    }
    default: return 0;
    }
}

// Calls the procedure directly and returns its result. The procedure is read at each call, so a
// replaced one takes effect from the next message.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FromHandle(hWnd);
    if (!w || !w->proc) return 0;
    return CallCounted(w->proc, hWnd, Msg, wParam, lParam);
}
