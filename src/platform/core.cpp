// The window core: handles, classes, windows and their Qt widgets, the message queue, focus, menus.
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <strings.h>
#include <unordered_map>

#include "platform/core_private.h"

namespace kavot {
namespace {

// Program-wide tables of the core (heap-held so that nothing is torn down after main returns).
struct CoreState {
    // Handles only count up and are not reused, so one kept after its window is gone finds nothing
    // in live instead of reaching a newer window.
    uintptr_t nextHandle = 0x101;
    // Owns each window from NewWindow until DestroyTree. A handle is just the key here, so it is
    // valid exactly as long as its entry exists.
    std::map<uintptr_t, std::unique_ptr<WindowEx>> live;
    // A procedure further up the call stack may still hold a raw pointer to a window destroyed
    // beneath it, so DestroyTree parks the record here and leaves the freeing to SweepGraveyard.
    std::vector<std::unique_ptr<WindowEx>> graveyard;  // freed once their widgets are gone
    // Holds raw pointers, and one window can appear under several widgets. DestroyTree removes all
    // of its entries before the record leaves live.
    std::unordered_map<const QWidget*, Window*> byWidget;
    // Windows keep raw WindowClass pointers. The unique_ptr elements keep those addresses fixed
    // when the vector grows, and entries are not removed.
    std::vector<std::unique_ptr<WindowClass>> classes;
    // The menus whose handles are still good. A menu handle is a MenuData address, so it has to be
    // found here before it may be dereferenced.
    std::set<MenuData*> menus;
    std::deque<MSG> queue;
    HWND focus = nullptr;
    int focusDepth = 0;
    // How many window procedures are running now, nested ones included. While it is above zero no
    // window record may be freed.
    int sendDepth = 0;
    // While true, the waits in ProcessQtEvents and PeekMessageA are skipped, so the program gets
    // back to its socket at once.
    bool socketMaybe = false;
    QTimer* idleTimer = nullptr;
};

CoreState& S() {
    static CoreState* s = new CoreState;
    return *s;
}

}  // namespace

bool PostedMessagesWaiting() { return !S().queue.empty(); }

size_t WindowRecordsHeld() { return S().live.size() + S().graveyard.size(); }

namespace {

// A window with WS_CHILD but no parent counts as top-level too.
bool IsTopLevel(Window* w) { return !(w->style & WS_CHILD) || !w->parent; }

// Frame of a top-level window or dialog: turns Qt's window events into messages.
class FrameWidget : public QWidget {
public:
    explicit FrameWidget(HWND h) : QWidget(nullptr), hwnd(h) {}
    HWND hwnd;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The client widget of a registered class: shows the window's image, reports paint and clicks.
class HostWidget : public QWidget {
public:
    HostWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h) {
        // Qt then does not clear the background before a paint, so paintEvent itself has to cover
        // the area, with either the image or the fill colour.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        WidgetFocusChanged(FromHandle(hwnd), true);
    }
};

void FrameChanged(HWND hwnd);

// The window system's border is left out: the frame widget's own geometry is the outer rectangle
// (offscreen reports a border that no one sees, and the program's layout must match its client).
QSize FrameMargins(QWidget*) { return QSize(0, 0); }

// Places the menu bar and the client widget inside a frame of the given inner size.
void LayoutFrame(WindowEx* w, QSize inner) {
    if (!w->widget) return;
    if (w->menuData && w->menuData->bar)
        w->menuData->bar->setGeometry(0, 0, std::max(0, inner.width()), w->menuBarH);
    if (w->client && w->client != w->widget)
        w->client->setGeometry(0, w->menuBarH, std::max(0, inner.width()),
                               std::max(0, inner.height() - w->menuBarH));
}

void FrameWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FrameChanged(hwnd);
}

void FrameWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    FrameChanged(hwnd);
}

// The close box asks the program; the program decides whether anything closes.
void FrameWidget::closeEvent(QCloseEvent* e) {
    // An accepted close would let Qt hide the frame before the program has answered. If the
    // procedure passes WM_CLOSE on to DefWindowProcA, the window is destroyed there, and the frame
    // outlives this handler because DestroyTree deletes it with deleteLater.
    e->ignore();
    if (FromHandle(hwnd)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
}

void FrameWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    Window* w = FromHandle(hwnd);
    if (!w) return;
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !w->isDialog) {
        // Coming back to a window gives the focus back to the control that had it; a window
        // without one is told it has the focus (the main window hands it to its input line).
        Window* f = FromHandle(S().focus);
        // The remembered control already has the logical focus, so when its widget reports the
        // focus, ChangeLogicalFocus sees the same handle and sends nothing. If the focus belongs
        // to the window itself, to nobody or to another top-level window, the other branch sends
        // WM_SETFOCUS.
        if (f && TopLevelOf(f) == w && f != w) {
            if (f->widget) f->widget->setFocus(Qt::ActiveWindowFocusReason);
        } else {
            SendMessageA(hwnd, WM_SETFOCUS, 0, 0);
        }
    } else if (e->type() == QEvent::WindowStateChange) {
        WindowEx* x = Ex(w);
        bool minimized = isMinimized();
        if (minimized && !x->minimized) {
            x->minimized = true;
            // No real size equals -1, so the restore reports WM_SIZE even when the window comes
            // back exactly as large as it was.
            x->sentW = x->sentH = -1;
            SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        } else if (!minimized && x->minimized) {
            // Cleared before the call, because SyncClientSize reports nothing for a window marked
            // minimized.
            x->minimized = false;
            SyncClientSize(w);
        }
    }
}

// For a dialog, keys go to DialogKeyPress first and stop here when it takes them. Other keys, and
// those of ordinary windows, get Qt's default handling.
void FrameWidget::keyPressEvent(QKeyEvent* e) {
    Window* w = FromHandle(hwnd);
    if (w && w->isDialog && DialogKeyPress(w, e->key())) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Paints while anything is invalid (bounded: a procedure that never validates is not looped on).
void HostWidget::paintEvent(QPaintEvent*) {
    for (int i = 0; i < 3; ++i) {
        // Looked up again on each pass, since the WM_PAINT just sent may have destroyed the
        // window. The loop ends early once the procedure, or DefWindowProcA for it, has emptied
        // the invalid region.
        Window* w = FromHandle(hwnd);
        if (!w || w->invalid.isEmpty()) break;
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    }
    Window* w = FromHandle(hwnd);
    QPainter p(this);
    // The image exists only after the first drawing call. Until then the window is one plain
    // colour, which can be filled without allocating an image.
    if (w && !w->image.isNull())
        p.drawImage(0, 0, w->image);
    else if (w && !ImageRect(w).isEmpty())
        p.fillRect(ImageRect(w), QColor::fromRgb(w->fill));
}

void HostWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FromHandle(hwnd)) return;
    QPoint pos = e->position().toPoint();
    SendMessageA(hwnd, WM_LBUTTONDOWN, 1, MAKELPARAM(pos.x(), pos.y()));
}

// The frame moved or was resized by the window system or the user.
void FrameChanged(HWND hwnd) {
    Window* w = FromHandle(hwnd);
    if (!w || !w->widget) return;
    QWidget* f = w->widget;
    // Negative sizes are clamped because MoveWindow and CreateWindowExA clamp them for Qt too. A
    // rect that is -5 wide has a frame 0 wide, the two compare equal, and the program's own
    // numbers stay in rect.
    QRect given(w->rect.left, w->rect.top, std::max(0, int(w->rect.right - w->rect.left)),
                std::max(0, int(w->rect.bottom - w->rect.top)));
    QRect now = f->geometry();
    if (now != given) w->rect = RECT{now.left(), now.top(), now.left() + now.width(), now.top() + now.height()};
    LayoutFrame(Ex(w), f->size());
    SyncClientSize(w);
}

// The current procedure of a handle, or null.
WNDPROC ProcOf(HWND hwnd) {
    Window* w = FromHandle(hwnd);
    return w ? w->proc : nullptr;
}

// Measures a throwaway bar with one title the first time and keeps the result, so menu bars all
// get the same height whatever they hold. It creates a widget, so the QApplication must exist by
// then.
int MenuBarHeightProbe() {
    static int h = -1;
    if (h < 0) {
        QMenuBar probe;
        probe.setNativeMenuBar(false);
        probe.addMenu(QStringLiteral("&File"));
        h = probe.sizeHint().height();
    }
    return h;
}

// Builds a top-level window's menu bar from the named menu resource.
void BuildMenu(WindowEx* w, const char* name) {
    const MENUDEF* def = nullptr;
    for (int i = 0; i < g_ResourceModule.nMenus; ++i)
        if (EqualNoCase(g_ResourceModule.menus[i]->name, name)) def = g_ResourceModule.menus[i];
    if (!def) return;
    auto md = std::make_unique<MenuData>();
    md->owner = w->hwnd;
    QMenuBar* bar = new QMenuBar(w->widget);
    bar->setNativeMenuBar(false);
    md->bar = bar;
    QMenu* popup = nullptr;
    HWND hwnd = w->hwnd;
    for (int i = 0; i < def->nItems; ++i) {
        const MENUITEMDEF& it = def->items[i];
        QString text = BytesToQString(it.text ? it.text : "");
        if (it.flags & MF_POPUP) {
            popup = bar->addMenu(text);
            if (it.flags & MF_END) popup = nullptr;
            continue;
        }
        if (it.flags & MF_SEPARATOR) {
            if (popup) popup->addSeparator();
        } else {
            QAction* a = popup ? popup->addAction(text) : bar->addAction(text);
            UINT id = it.id;
            // Captures the handle and id by value, not the window record, so an action triggered
            // after the window is gone finds no handle and does nothing.
            QObject::connect(a, &QAction::triggered, [hwnd, id]() {
                if (FromHandle(hwnd)) SendMessageA(hwnd, WM_COMMAND, id, 0);
            });
            md->actions[id] = a;
        }
        if (it.flags & MF_END) popup = nullptr;
    }
    w->menuBarH = MenuBarHeightProbe();
    // The handle is the MenuData address. Moving the unique_ptr into the window below does not
    // move the object, so the handle and the entry in menus stay correct.
    w->menu = reinterpret_cast<HMENU>(md.get());
    S().menus.insert(md.get());
    w->menuData = std::move(md);
}

// Asks the procedure for its size limits and applies the minimum as the frame's minimum size.
void ApplyMinMax(Window* w) {
    MINMAXINFO mmi{};
    QScreen* scr = QGuiApplication::primaryScreen();
    QRect sg = scr ? scr->geometry() : QRect(0, 0, 800, 600);
    // The limits are filled in before the send, so a procedure that changes only one field leaves
    // sensible values in the rest. Without a screen, 800 by 600 stands in.
    mmi.ptMaxSize = POINT{sg.width(), sg.height()};
    mmi.ptMaxPosition = POINT{0, 0};
    mmi.ptMinTrackSize = POINT{0, 0};
    mmi.ptMaxTrackSize = POINT{sg.width(), sg.height()};
    SendMessageA(w->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (w->widget && (mmi.ptMinTrackSize.x > 0 || mmi.ptMinTrackSize.y > 0))
        w->widget->setMinimumSize(std::max<LONG>(0, mmi.ptMinTrackSize.x),
                                  std::max<LONG>(0, mmi.ptMinTrackSize.y));
}

// Makes the Qt side of a new window: a frame for top-levels, the class widget for children.
bool MakeWidgets(WindowEx* w, Window* parent) {
    WindowClass* cls = w->cls;
    if (parent) {
        // Children sit inside the parent's client widget, not its frame, so their coordinates
        // start below the menu bar.
        QWidget* pw = parent->client ? parent->client.data() : parent->widget.data();
        QWidget* wd = cls->createWidget ? cls->createWidget(w, pw) : new HostWidget(w->hwnd, pw);
        if (!wd) return false;
        w->widget = wd;
        // For a child, the widget and the client are the same object. A top-level window has two:
        // the frame, already remembered by MakeFrame, and the client inside it.
        w->client = wd;
        RememberWidget(wd, w);
        return true;
    }
    QWidget* frame = MakeFrame(w);
    if (!cls->menuName.empty()) BuildMenu(w, cls->menuName.c_str());
    if (cls->createWidget) {
        QWidget* inner = cls->createWidget(w, frame);
        if (!inner) return false;
        w->client = inner;
    } else {
        w->client = new HostWidget(w->hwnd, frame);
    }
    RememberWidget(w->client, w);
    frame->setWindowTitle(BytesToQString(w->text));
    return true;
}

// Drops a destroyed window's widgets and handle; the windows it owns go first, its children after it.
void DestroyTree(Window* w) {
    HWND h = w->hwnd;
    // Handles are gathered first because each nested destruction erases from live, which would
    // break the loop over it. Handles can also be checked again later, where pointers could not,
    // since one procedure may destroy several of these windows.
    std::vector<HWND> owned;
    for (auto& [k, o] : S().live)
        if (o->owner == h) owned.push_back(o->hwnd);
    for (HWND o : owned)
        if (Window* ow = FromHandle(o)) DestroyTree(ow);
    if (!FromHandle(h)) return;
    SendMessageA(h, WM_DESTROY, 0, 0);
    // WM_DESTROY runs program code that may itself have finished this window off, so the handle
    // decides whether there is anything left to do. The children still exist while their parent
    // handles WM_DESTROY.
    w = FromHandle(h);
    if (!w) return;
    // A copy, because each child removes itself from its parent's list while it is being
    // destroyed.
    std::vector<HWND> kids = w->children;
    for (HWND k : kids)
        if (Window* kw = FromHandle(k)) DestroyTree(kw);
    if (!(w = FromHandle(h))) return;
    CoreState& s = S();
    w->destroyed = true;
    if (s.focus == h) s.focus = nullptr;
    if (Window* p = ParentOf(w)) {
        auto& sib = p->children;
        sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    }
    // Compares the window, not the widget, since frame and client are separate keys and both have
    // to go. A leftover entry would point at a freed record after the sweep.
    for (auto it = s.byWidget.begin(); it != s.byWidget.end();)
        it = it->second == w ? s.byWidget.erase(it) : std::next(it);
    WindowEx* x = Ex(w);
    // From here on the menu handle is refused, although the MenuData itself lives until the record
    // is freed.
    if (x->menuData) s.menus.erase(x->menuData.get());
    w->menu = nullptr;
    if (w->widget) {
        w->widget->hide();
        // Deletion is deferred because this may run inside an event handler of that very widget,
        // for example after a click or the close box.
        w->widget->deleteLater();
    }
    auto it = s.live.find(reinterpret_cast<uintptr_t>(h));
    if (it != s.live.end()) {
        s.graveyard.push_back(std::move(it->second));
        s.live.erase(it);
    }
}

// Frees window records whose widgets Qt has deleted (never while a procedure may hold one).
void SweepGraveyard() {
    CoreState& s = S();
    if (s.sendDepth > 0) return;
    // The program's loop never enters a Qt event loop, and processEvents() leaves deleteLater()
    // alone: deliver the deferred deletions here, where no window procedure is running.
    if (!s.graveyard.empty() && QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto& g = s.graveyard;
    // The widget pointers turn null when Qt deletes the widgets. A record with either one left
    // stays for a later sweep.
    g.erase(std::remove_if(g.begin(), g.end(),
                           [](const std::unique_ptr<WindowEx>& w) { return !w->widget && !w->client; }),
            g.end());
}

// Waits for the next Qt event, at most ms milliseconds, with the one idle timer as the bound.
void WaitForQtEvent(int ms) {
    CoreState& s = S();
    if (!QCoreApplication::instance() || ms <= 0) return;
    if (!s.idleTimer) {
        s.idleTimer = new QTimer;
        s.idleTimer->setSingleShot(true);
    }
    s.idleTimer->start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    s.idleTimer->stop();
}

// What a peek's filter lets through: messages for the window or one of its descendants (any window
// when null; a message for no window, like WM_QUIT, passes every window filter), numbered from first
// to last (both 0: every number).
struct PeekFilter {
    HWND hwnd;
    UINT first, last;

    bool Passes(const MSG& m) const {
        // The number range also applies to messages for no window: WM_QUIT (0x12) passes a range
        // of 0 to 0, but not one of 0x200 to 0x209.
        if (first || last)
            if (m.message < first || m.message > last) return false;
        if (!hwnd || !m.hwnd) return true;
        // A message whose window has been destroyed finds no record and fails any window filter.
        // With no window filter it is still taken, and DispatchMessageA then drops it.
        for (Window* w = FromHandle(m.hwnd); w; w = ParentOf(w))
            if (w->hwnd == hwnd) return true;
        return false;
    }
};

// The first queued message the filter lets through; the others stay queued in their order.
bool TakeQueued(LPMSG msg, const PeekFilter& filter, UINT remove) {
    auto& q = S().queue;
    auto it = std::find_if(q.begin(), q.end(), [&filter](const MSG& m) { return filter.Passes(m); });
    if (it == q.end()) return false;
    *msg = *it;
    // Without PM_REMOVE the message stays in place, so the next peek with the same filter returns
    // it again unless an earlier match has been taken or it is removed.
    if (remove & PM_REMOVE) q.erase(it);
    return true;
}

// Moves the logical focus and tells both windows, as the original does.
void ChangeLogicalFocus(HWND h) {
    CoreState& s = S();
    // Procedures may move the focus again while being told about a move. Depths 0 to 8 are let in,
    // so at most nine changes nest before further ones are ignored. Setting the focus to its
    // present holder sends nothing.
    if (h == s.focus || s.focusDepth > 8) return;
    ++s.focusDepth;
    HWND old = s.focus;
    // Set before either message goes out, so GetFocus called in the WM_KILLFOCUS handler already
    // gives the new window.
    s.focus = h;
    if (old && FromHandle(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed the new window. In
    // that case the nested change has sent its own messages, and this one would be out of date.
    if (h && s.focus == h && FromHandle(h))
        SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    --s.focusDepth;
}

}  // namespace

// The downcast holds because NewWindow makes its records as WindowEx.
WindowEx* Ex(Window* w) { return static_cast<WindowEx*>(w); }

// This is the table itself, not a copy. Sending a message during a loop over it may create or
// destroy windows, and erasing the current entry would break the loop.
const std::map<uintptr_t, std::unique_ptr<WindowEx>>& LiveWindows() { return S().live; }
HWND CurrentFocus() { return S().focus; }

// Tries UTF-8 first and falls back to Latin-1 if decoding had to insert a replacement character
// that was not in the input. The bytes C3 A9 and the lone byte E9 both give the same accented e.
// Text that really contains the encoded replacement character stays UTF-8.
QString BytesToQString(const std::string& bytes) {
    QByteArray ba(bytes.data(), qsizetype(bytes.size()));
    QString s = QString::fromUtf8(ba);
    if (s.contains(QChar::ReplacementCharacter) && !ba.contains("\xEF\xBF\xBD")) return QString::fromLatin1(ba);
    return s;
}

// Always gives UTF-8, so Latin-1 bytes do not survive a round trip: E9 goes in through
// BytesToQString and comes back as C3 A9.
std::string QStringToBytes(const QString& s) { return s.toUtf8().toStdString(); }

bool EqualNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    // Values below 0x10000 are integer resource ids passed in a string pointer and cannot be read
    // as text. They match nothing, just as null does not even match null.
    if (reinterpret_cast<uintptr_t>(a) < 0x10000 || reinterpret_cast<uintptr_t>(b) < 0x10000) return false;
    return strcasecmp(a, b) == 0;
}

// Does a lookup and never reads through the handle, so stale or made-up values simply give null.
// After sending a message, call it again rather than trusting an older pointer, as the procedure
// may have destroyed the window.
Window* FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& live = S().live;
    auto it = live.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == live.end() ? nullptr : it->second.get();
}

Window* ParentOf(const Window* w) { return w ? FromHandle(w->parent) : nullptr; }
Window* OwnerOf(const Window* w) { return w ? FromHandle(w->owner) : nullptr; }

// Follows parents but not owners, so an owned window that is not a child is its own top level.
// Null gives null.
Window* TopLevelOf(Window* w) {
    while (Window* p = ParentOf(w)) w = p;
    return w;
}

Window* FromWidget(const QWidget* widget) {
    auto& m = S().byWidget;
    // Climbs from the given widget, so an inner part of a control leads to the nearest window
    // remembered above it.
    for (const QWidget* p = widget; p; p = p->parentWidget()) {
        auto it = m.find(p);
        if (it != m.end() && !it->second->destroyed) return it->second;
    }
    return nullptr;
}

void RememberWidget(QWidget* widget, Window* w) {
    if (widget) S().byWidget[widget] = w;
}

// The record is in live, and its handle usable, before it has any widget. Code that works from a
// handle therefore has to allow for a null widget.
WindowEx* NewWindow(WindowClass* cls) {
    CoreState& s = S();
    auto w = std::make_unique<WindowEx>();
    uintptr_t h = s.nextHandle++;
    w->hwnd = reinterpret_cast<HWND>(h);
    w->cls = cls;
    w->proc = cls ? cls->proc : nullptr;
    WindowEx* raw = w.get();
    s.live[h] = std::move(w);
    return raw;
}

// The frame widget of a top-level window or dialog.
QWidget* MakeFrame(Window* w) {
    FrameWidget* f = new FrameWidget(w->hwnd);
    w->widget = f;
    RememberWidget(f, w);
    return f;
}

// Worked out from rect, not from the Qt widget. A top-level window 640 by 480 with a menu bar 22
// high has a client of 640 by 458, matching LayoutFrame; a child's client is its whole rect.
QSize ClientSize(Window* w) {
    int cw = w->rect.right - w->rect.left, ch = w->rect.bottom - w->rect.top;
    if (IsTopLevel(w) && w->widget) {
        QSize m = FrameMargins(w->widget);
        cw -= m.width();
        ch -= m.height() + Ex(w)->menuBarH;
    }
    return QSize(std::max(0, cw), std::max(0, ch));
}

// Makes the image from the one colour shown so far when it is not made yet.
QImage* ClientImage(Window* w) {
    if (w->imageSize.isEmpty()) return nullptr;
    if (w->image.isNull()) {
        w->image = QImage(w->imageSize, QImage::Format_RGB32);
        if (w->image.isNull()) return nullptr;
        w->image.fill(QColor::fromRgb(w->fill));
    }
    return &w->image;
}

// Keeps a registered class's image the client size and reports a changed size with WM_SIZE.
void SyncClientSize(Window* w) {
    WindowEx* x = Ex(w);
    QSize cs = ClientSize(w);
    // Only registered classes draw into an image. Built-in controls and dialogs skip this part but
    // still get the WM_SIZE below.
    if (!w->cls->builtin && !w->isDialog && w->imageSize != cs) {
        // The old image goes; the new one is made by the first drawing call.
        w->image = QImage();
        w->imageSize = cs.isEmpty() ? QSize(0, 0) : cs;
        // A small background value is a system colour index plus one: 16 becomes index 15, the
        // button face colour. Anything outside 1 to 31, including no brush, gives white.
        uintptr_t b = reinterpret_cast<uintptr_t>(w->cls->background);
        w->fill = (b >= 1 && b <= 31 ? SystemColor(int(b) - 1) : QColor(Qt::white)).rgb();
        w->invalid = QRegion(0, 0, cs.width(), cs.height());
        w->eraseInvalid = true;
        if (w->client) w->client->update();
    }
    if (!x->created || x->minimized || (cs.width() == x->sentW && cs.height() == x->sentH)) return;
    // Recorded before the send, so a WM_SIZE handler that leads back here with an unchanged size
    // does not cause another message.
    x->sentW = cs.width();
    x->sentH = cs.height();
    SendMessageA(w->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.width(), cs.height()));
}

void RegisterBuiltinClass(const char* name, WNDPROC proc, QWidget* (*createWidget)(Window*, QWidget*)) {
    auto c = std::make_unique<WindowClass>();
    c->name = name;
    c->proc = proc;
    c->builtin = true;
    c->createWidget = createWidget;
    S().classes.push_back(std::move(c));
}

// Built on first use and kept. No procedure is set here, so a dialog has to be given its own
// before messages can reach it.
WindowClass* DialogClass() {
    static WindowClass* c = [] {
        auto k = std::make_unique<WindowClass>();
        k->name = "#32770";
        k->builtin = true;
        WindowClass* raw = k.get();
        S().classes.push_back(std::move(k));
        return raw;
    }();
    return c;
}

WindowClass* FindClass(const char* name) {
    for (auto& c : S().classes)
        if (EqualNoCase(c->name.c_str(), name)) return c.get();
    return nullptr;
}

QAction* MenuAction(HWND topLevel, UINT id) {
    Window* w = FromHandle(topLevel);
    if (!w || !Ex(w)->menuData) return nullptr;
    auto& a = Ex(w)->menuData->actions;
    auto it = a.find(id);
    return it == a.end() ? nullptr : it->second.data();
}

void InitWindowSystem() {
    // CreateWindowExA calls this for each window, and only the first call does the setup.
    if (QApplication::instance()) return;
    // QApplication keeps references to argc and argv for as long as it lives, so they have to be
    // static.
    static int argc = 1;
    static char arg0[] = "kavot";
    static char* argv[] = {arg0, nullptr};
    QApplication* app = new QApplication(argc, argv);
    // The program ends through WM_QUIT in its own loop, not because its last window closed.
    app->setQuitOnLastWindowClosed(false);
    InstallStyle();
    InstallCaretRest();
    RegisterBuiltinClass("BUTTON", ButtonClassProc, CreateButtonWidget);
    RegisterBuiltinClass("STATIC", StaticClassProc, CreateStaticWidget);
    RegisterBuiltinClass("EDIT", EditClassProc, CreateEditWidget);
    RegisterBuiltinClass("LISTBOX", ListBoxClassProc, CreateListBoxWidget);
}

void ProcessQtEvents(int maxWaitMs) {
    if (!QCoreApplication::instance()) return;
    SweepGraveyard();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The wait is skipped when the Qt events just handled have queued a message, or when socket
    // data may be waiting, so neither is held up.
    if (maxWaitMs > 0 && S().queue.empty() && !S().socketMaybe) WaitForQtEvent(maxWaitMs);
}

void SetSocketDataMaybeWaiting(bool maybe) { S().socketMaybe = maybe; }
bool SocketDataMaybeWaiting() { return S().socketMaybe; }

void WidgetFocusChanged(Window* w, bool gained) {
    if (!w || w->destroyed || !FromHandle(w->hwnd)) return;
    // A loss is ignored here. The old window gets WM_KILLFOCUS when another one gains the focus,
    // so the logical focus survives a switch to another program and FrameWidget::changeEvent can
    // give it back.
    if (gained) ChangeLogicalFocus(w->hwnd);
}

void NotifyParent(Window* control, int code) {
    if (!control) return;
    Window* p = control->parent ? ParentOf(control) : OwnerOf(control);
    if (!p) return;
    HWND h = control->hwnd;
    // The two layouts pack the same facts differently. For id 5, code 1 and handle 0x105, the
    // 16-bit form is wParam 5 and lParam 0x00010105; the other is wParam 0x00010005 with the whole
    // handle in lParam.
    if (k16Bit)
        SendMessageA(p->hwnd, WM_COMMAND, WPARAM(WORD(control->id)),
                     MAKELPARAM(reinterpret_cast<uintptr_t>(h) & 0xffff, code));
    else
        SendMessageA(p->hwnd, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(h));
}

QColor ColorFromRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QColor SystemColor(int index) {
    switch (index) {
    case COLOR_WINDOW: return QColor(255, 255, 255);
    case 8: return QColor(0, 0, 0);          // window text
    case 15: return QColor(240, 240, 240);   // button face
    case 16: return QColor(160, 160, 160);   // button shadow
    default: return QColor(192, 192, 192);
    }
}

}  // namespace kavot

using namespace kavot;

ATOM RegisterClassA(const WNDCLASSA* wc) {
    // Names are compared without regard to case, so "Button" is refused once the built-in classes
    // exist.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || FindClass(wc->lpszClassName)) return 0;
    auto c = std::make_unique<WindowClass>();
    c->name = wc->lpszClassName;
    c->proc = wc->lpfnWndProc;
    c->style = wc->style;
    c->background = wc->hbrBackground;
    // A menu given by integer id is not stored, which leaves the class without a menu.
    if (wc->lpszMenuName && reinterpret_cast<uintptr_t>(wc->lpszMenuName) >= 0x10000)
        c->menuName = wc->lpszMenuName;
    S().classes.push_back(std::move(c));
    // The number is just the count after adding: with four classes already held, the new one gets
    // 0xC005. Windows are created by class name, not by this value.
    return ATOM(0xC000 + S().classes.size());
}

HWND CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE, LPVOID) {
    InitWindowSystem();
    WindowClass* cls = FindClass(lpClassName);
    Window* parent = FromHandle(hWndParent);
    if (!cls || ((dwStyle & WS_CHILD) && !parent)) return nullptr;
    WindowEx* w = NewWindow(cls);
    HWND h = w->hwnd;
    w->style = dwStyle;
    w->text = lpWindowName ? lpWindowName : "";
    w->rect = RECT{x, y, x + nWidth, y + nHeight};
    if (dwStyle & WS_CHILD) {
        w->parent = parent->hwnd;
        // For a child, the menu argument carries the control id. A top-level window takes its menu
        // from its class instead.
        w->id = int(reinterpret_cast<intptr_t>(hMenu));
        parent->children.push_back(h);
    } else if (parent) {
        w->owner = parent->hwnd;
    }
    if (!MakeWidgets(w, (dwStyle & WS_CHILD) ? parent : nullptr)) {
        DestroyWindow(h);
        return nullptr;
    }
    w->widget->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
    if (IsTopLevel(w)) LayoutFrame(w, w->widget->size());
    if (dwStyle & WS_DISABLED) EnableWindow(h, FALSE);
    // With created still false, this sets the image size and fill colour without sending WM_SIZE,
    // so the procedure does not hear of a size before WM_CREATE.
    SyncClientSize(w);
    if (IsTopLevel(w)) ApplyMinMax(w);
    if (!FromHandle(h)) return nullptr;
    w->created = true;  // moves made while handling WM_CREATE already report their size
    w->sentW = w->sentH = -1;
    // A procedure refuses the window by returning -1. The half-made window then goes the normal
    // way, WM_DESTROY included.
    if (SendMessageA(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    // The procedure may have destroyed the window during WM_CREATE without returning -1.
    w = Ex(FromHandle(h));
    if (!w) return nullptr;
    QSize cs = ClientSize(w);
    // The first WM_SIZE is sent even if a move during WM_CREATE has already reported this size.
    // Noting the size beforehand keeps SyncClientSize from repeating it.
    w->sentW = cs.width();
    w->sentH = cs.height();
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.width(), cs.height()));
    if (FromHandle(h) && (dwStyle & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
    return FromHandle(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    if (!w) return FALSE;
    DestroyTree(w);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return FromHandle(hWnd) != nullptr; }

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = FromHandle(hWnd);
    if (!w || !w->widget) return FALSE;
    // The result is the state before the call, not whether the call worked. A minimized window
    // counts as visible.
    BOOL was = w->visible;
    QWidget* wd = w->widget;
    switch (nCmdShow) {
    case SW_HIDE: w->visible = false; wd->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->visible = true; wd->showMinimized(); break;
    case SW_RESTORE: w->visible = true; wd->showNormal(); break;
    default:
        w->visible = true;
        wd->show();
        if (IsTopLevel(w)) {
            if (QGuiApplication::platformName() != QLatin1String("offscreen")) wd->raise();
            wd->activateWindow();
        }
        break;
    }
    // Keeps the style bit in step with the flag, so GetWindowLongA reports what is shown.
    if (w->visible) w->style |= WS_VISIBLE; else w->style &= ~DWORD(WS_VISIBLE);
    return was;
}

// A child counts as visible only if its whole chain of parents does. The owner of a top-level
// window plays no part.
BOOL IsWindowVisible(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    if (!w || !w->visible) return FALSE;
    return w->parent ? IsWindowVisible(w->parent) : TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    if (!w) return FALSE;
    // Sends WM_PAINT at once instead of waiting for Qt's paint event. The update afterwards only
    // schedules the copying of the finished image to the screen.
    if (!w->cls->builtin && !w->invalid.isEmpty()) SendMessageA(hWnd, WM_PAINT, 0, 0);
    if ((w = FromHandle(hWnd)) && w->client) w->client->update();
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    Window* w = FromHandle(hWnd);
    if (!w || !w->widget) return FALSE;
    // Set before Qt is told, so the FrameChanged call that setGeometry can trigger finds the rect
    // already matching and works with the new size.
    w->rect = RECT{x, y, x + nWidth, y + nHeight};
    QWidget* wd = w->widget;
    if (IsTopLevel(w)) {
        QSize m = FrameMargins(wd);
        QSize inner(std::max(0, nWidth - m.width()), std::max(0, nHeight - m.height()));
        wd->setGeometry(x + m.width() / 2, y + m.height() - m.width() / 2, inner.width(), inner.height());
        if (!FromHandle(hWnd)) return TRUE;
        LayoutFrame(Ex(w), inner);
    } else {
        wd->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
    }
    if (!FromHandle(hWnd)) return TRUE;
    // FrameChanged may have replaced rect with the geometry Qt settled on, so the caller's numbers
    // are put back before the client size is worked out.
    w->rect = RECT{x, y, x + nWidth, y + nHeight};
    SyncClientSize(w);
    if (bRepaint && FromHandle(hWnd) && w->client) w->client->update();
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Window* w = FromHandle(hWnd);
    if (!w || !lpRect) return FALSE;
    RECT r = w->rect;
    // A child's rect is relative to its parent's client area, so each ancestor's origin is added,
    // plus the menu bar at the top level. A child at 10,20 sized 80 by 24, in a frame at 100,50
    // with a bar 22 high, gives 110,92,190,116.
    for (Window* p = ParentOf(w); p; p = ParentOf(p)) {
        LONG dx = p->rect.left, dy = p->rect.top;
        if (IsTopLevel(p)) dy += Ex(p)->menuBarH;
        r.left += dx; r.right += dx; r.top += dy; r.bottom += dy;
        if (IsTopLevel(p)) break;
    }
    *lpRect = r;
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    Window* w = FromHandle(hWnd);
    if (!w || !lpRect) return FALSE;
    QSize cs = ClientSize(w);
    *lpRect = RECT{0, 0, cs.width(), cs.height()};
    return TRUE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    Window* w = FromHandle(hWnd);
    if (!w) return FALSE;
    BOOL wasDisabled = !w->enabled;
    w->enabled = bEnable != FALSE;
    if (w->enabled) w->style &= ~DWORD(WS_DISABLED); else w->style |= WS_DISABLED;
    if (w->widget) w->widget->setEnabled(w->enabled);
    // One value says "was disabled" and the other "is enabled", so they are equal exactly when the
    // state has changed: disabled to enabled is 1 and 1, enabled to disabled is 0 and 0.
    if (wasDisabled == w->enabled) SendMessageA(hWnd, WM_ENABLE, w->enabled, 0);
    return wasDisabled;
}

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

LONG_PTR SetWindowLongA(HWND hWnd, int nIndex, LONG_PTR v) {
    Window* w = FromHandle(hWnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongA(hWnd, nIndex);
    switch (nIndex) {
    case GWL_WNDPROC:
        // The new procedure receives the sends from now on, and the returned old one can be called
        // through CallWindowProcA. Null is refused because SendMessageA would then drop the
        // window's messages.
        if (v) w->proc = reinterpret_cast<WNDPROC>(v);
        else return 0;
        break;
    case GWL_ID: w->id = int(v); break;
    // Only the stored value changes; the widget's visibility and enabled state are left to
    // ShowWindow and EnableWindow.
    case GWL_STYLE: w->style = DWORD(v); break;
    case GWL_USERDATA: w->userData = v; break;
    default: return 0;
    }
    return old;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!FromHandle(hWnd)) return FALSE;
    // Goes through the procedure, so a control or a replaced procedure can act on the new text.
    // The stored text changes only if WM_SETTEXT is handled, as DefWindowProcA does.
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : "")) != 0;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!FromHandle(hWnd) || !lpString || nMaxCount <= 0) return 0;
    // The buffer holds an empty string even if the procedure does not answer WM_GETTEXT.
    lpString[0] = '\0';
    return int(SendMessageA(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthA(HWND hWnd) {
    if (!FromHandle(hWnd)) return 0;
    return int(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND SetFocus(HWND hWnd) {
    HWND prev = S().focus;
    if (!hWnd) {
        ChangeLogicalFocus(nullptr);
        return prev;
    }
    Window* w = FromHandle(hWnd);
    if (!w) return nullptr;
    if (w->widget) w->widget->setFocus(Qt::OtherFocusReason);
    // If Qt has already reported the focus during setFocus, this does nothing. It is needed when
    // Qt does not deliver the focus right away, as for a window that is not active.
    ChangeLogicalFocus(hWnd);
    return prev;
}

HWND GetFocus(void) { return FromHandle(S().focus) ? S().focus : nullptr; }

// A window procedure called now, counted as a send while it runs.
static LRESULT CallCounted(WNDPROC proc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    CoreState& s = S();
    ++s.sendDepth;
    LRESULT r = proc(hWnd, Msg, wParam, lParam);
    --s.sendDepth;
    return r;
}

// Calls the given procedure, not the window's current one. A replacement procedure passes messages
// on this way, since SendMessageA would lead straight back to itself.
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
        // Leaves room for the closing zero, which is not counted in the result: "Hello" with
        // wParam 4 gives "Hel" and returns 3.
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
        // Marks the window as painted even though nothing was drawn, which ends the loop in
        // HostWidget::paintEvent.
        if ((w = FromHandle(hWnd))) w->invalid = QRegion();
        return 0;
    }
    // Zero also lets WM_CREATE go ahead, since only -1 stops a window from being created.
    default: return 0;
    }
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Runs the procedure directly, ahead of whatever is queued. A result of 0 can therefore also
    // mean that there is no such window or that it has no procedure.
    WNDPROC proc = ProcOf(hWnd);
    if (!proc) return 0;
    return CallCounted(proc, hWnd, Msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed and makes a message for the program itself, as PostQuitMessage
    // does; a handle that is no longer live is refused.
    if (hWnd && !FromHandle(hWnd)) return FALSE;
    MSG m{};
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    S().queue.push_back(m);
    return TRUE;
}

// The message joins the end of the queue, so those posted earlier can still be handled first.
void PostQuitMessage(int nExitCode) { PostMessageA(nullptr, WM_QUIT, WPARAM(nExitCode), 0); }

// Looks in the queue up to three times: as it stands, after handling Qt's pending events, and
// after a short wait. The wait keeps a program that polls in a loop from using the processor all
// the time.
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    PeekFilter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
    SweepGraveyard();
    if (TakeQueued(lpMsg, filter, wRemoveMsg)) return TRUE;
    ProcessQtEvents(0);
    if (TakeQueued(lpMsg, filter, wRemoveMsg)) return TRUE;
    if (!S().socketMaybe) WaitForQtEvent(kIdleWaitMs);
    return TakeQueued(lpMsg, filter, wRemoveMsg) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* lpMsg) {
    // Messages for no window, and those whose window went away while they were queued, end here.
    if (!lpMsg || !FromHandle(lpMsg->hwnd)) return 0;
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !FromHandle(hDlg)) return FALSE;
    for (Window* w = FromHandle(lpMsg->hwnd); w; w = ParentOf(w)) {
        if (w->hwnd == hDlg) {
            // The message is delivered here, so a caller that gets TRUE must not dispatch it
            // again.
            DispatchMessageA(lpMsg);
            return TRUE;
        }
    }
    return FALSE;
}

HMENU GetMenu(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    return w ? w->menu : nullptr;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    MenuData* md = reinterpret_cast<MenuData*>(hMenu);
    // Only the address is compared at this point, so the handle of a destroyed menu is turned away
    // without being read.
    if (!md || !S().menus.count(md)) return DWORD(-1);
    auto it = md->actions.find(uIDCheckItem);
    if (it == md->actions.end() || !it->second) return DWORD(-1);
    QAction* a = it->second;
    DWORD prev = a->isChecked() ? MF_CHECKED : MF_UNCHECKED;
    // Menu actions start out not checkable, and Qt shows a check mark only on one that is.
    a->setCheckable(true);
    a->setChecked((uCheck & MF_CHECKED) != 0);
    return prev;
}
