// Inside the platform layer: the window object behind an HWND and the few hooks by which the parts
// of the layer (core, controls, dialogs, drawing, sockets) meet. Never included by program code.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win.h"

namespace kavot {

struct Window;
struct MenuData;

// A registered or built-in window class.
struct WindowClass {
    std::string name;      // compared without regard to case
    WNDPROC proc = nullptr;
    UINT style = 0;
    HBRUSH background = nullptr;  // (HBRUSH)(COLOR_WINDOW + 1) and the like name system colours
    std::string menuName;
    bool builtin = false;
    // Built-in classes make their own Qt widget; null for registered classes, which get a host
    // widget from the core (with an image the size of the client area).
    QWidget* (*createWidget)(Window* w, QWidget* parentWidget) = nullptr;
};

// Everything the platform knows about one window.
struct Window {
    HWND hwnd = nullptr;             // unique, never reused
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;          // current window procedure (GWL_WNDPROC)
    // Relations are handles, looked up when used: a destroyed relative is simply not found.
    HWND parent = nullptr;           // children: the parent; null for top-level windows and dialogs
    HWND owner = nullptr;            // top-level windows and dialogs: the window given as parent/owner
    std::vector<HWND> children;      // in creation order
    int id = 0;                      // control id (GWL_ID)
    DWORD style = 0;
    std::string text;                // the window's text (bytes) for windows whose widget does not hold it
    RECT rect{0, 0, 0, 0};           // children: in the parent's client coordinates; top-level: screen
    bool visible = false;
    bool enabled = true;
    bool destroyed = false;
    LONG_PTR userData = 0;

    QPointer<QWidget> widget;        // the Qt widget (top-level: the frame)
    void* control = nullptr;         // built-in controls: their own object behind the widget
    QPointer<QWidget> client;        // where children are placed (top-level and dialogs); else == widget
    HMENU menu = nullptr;            // top-level windows with a class menu

    // Dialogs.
    bool isDialog = false;
    DLGPROC dlgProc = nullptr;
    bool modal = false;
    bool dlgEnded = false;
    INT_PTR dlgResult = 0;
    std::string templateName;
    int defaultButtonId = IDOK;

    // Registered classes: the client-area image that device contexts draw on, and what is invalid.
    // Most windows only ever show their background, so the image is made on the first drawing call
    // (ClientImage); until then the whole client area (imageSize) shows the one colour fill.
    QImage image;
    QSize imageSize{0, 0};
    QRgb fill = 0xFFFFFFFFu;
    QRegion invalid;
    bool eraseInvalid = false;

    // Frames and size notifications.
    bool created = false;            // WM_CREATE has been handled: size notifications may go out
    int sentW = -1, sentH = -1;      // client size last reported with WM_SIZE
    bool minimized = false;
    bool placed = false;             // dialogs: centred on the owner at the first show
    int menuBarH = 0;
    std::unique_ptr<MenuData> menuData;  // top-level windows with a class menu (menu.cpp)

    Window();
    ~Window();
};

// The window object behind a handle; null for 0, a destroyed window or a handle never issued.
Window* FromHandle(HWND hwnd);
// A window's parent and, for windows without one, its owner; null when there is none or it is gone.
Window* ParentOf(const Window* w);
Window* OwnerOf(const Window* w);
// The top-level window a window is in (itself for a top-level window).
Window* TopLevelOf(Window* w);
// The window whose widget (or a descendant of it) this is; null if none.
Window* FromWidget(const QWidget* widget);

// Build flavour: the 16-bit build carries a control's notification code in the high half of lParam,
// the 32-bit build in the high half of wParam.
#ifdef KAVOT16
constexpr bool k16Bit = true;
#else
constexpr bool k16Bit = false;
#endif

// Sends WM_COMMAND with (id, code) to the control's parent, packed as the build does it.
void NotifyParent(Window* control, int code);

// Registers a built-in class (done once by the core at start for EDIT, LISTBOX, BUTTON, STATIC).
void RegisterBuiltinClass(const char* name, WNDPROC proc,
                          QWidget* (*createWidget)(Window*, QWidget*));
// The built-in classes' parts, defined in their own files.
QWidget* CreateEditWidget(Window* w, QWidget* parentWidget);
LRESULT EditClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
QWidget* CreateListBoxWidget(Window* w, QWidget* parentWidget);
LRESULT ListBoxClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A user's click (or double click) on a list box entry, for the testing header: selects it and
// notifies the parent as a real click does.
void ListBoxUserSelect(Window* w, int index, bool doubleClick);

// Called by a control's widget when it gains or loses the keyboard focus (sends WM_SETFOCUS or
// WM_KILLFOCUS to the window's current procedure).
void WidgetFocusChanged(Window* w, bool gained);

// A window's Qt widget that reports its focus changes to the core.
template <class Base>
class ForwardsFocus : public Base {
public:
    using Base::Base;

protected:
    void focusInEvent(QFocusEvent* e) override {
        Base::focusInEvent(e);
        WidgetFocusChanged(FromWidget(this), true);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        WidgetFocusChanged(FromWidget(this), false);
    }
};

// Typed characters go through the window procedure chain: an edit widget's key handler sends
// WM_CHAR to the window's current procedure for each character of a key press, and only the
// built-in EditClassProc, when the chain reaches it, lets Qt's editor take the key (edit.cpp).

// Registered-class windows: the core keeps w->imageSize the size of the client area, the image
// one colour of the class background when it is resized, and marks it all invalid with erase. Its
// host widget sends WM_PAINT from Qt's paint event while w->invalid is not empty, then shows the
// image (or its one colour while it is not made). Device contexts (gdi.cpp) draw on ClientImage;
// BeginPaint erases and empties w->invalid.

// The area of a registered-class window's image (empty for other windows).
inline QRect ImageRect(const Window* w) { return QRect(QPoint(0, 0), w->imageSize); }
// The image to draw on (Format_RGB32), made from the one colour on first use; null when empty.
QImage* ClientImage(Window* w);

// The main loop's idle wait: processes pending Qt events, waiting at most maxWaitMs for one to arrive
// (a socket that the program owns becoming readable wakes it too).
void ProcessQtEvents(int maxWaitMs);

// Sockets tell the core whether data may be waiting, so that PeekMessageA does not sleep then.
void SetSocketDataMaybeWaiting(bool maybe);
bool SocketDataMaybeWaiting();

// Dialog units to pixels for a template's font (base units of the dialog font).
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int cx, int cy);

// The colour a window's class background brush names (gdi.cpp): a system colour index + 1, a brush
// of ours, else white.
QRgb BackgroundColour(const Window* w);

// Beeps (MessageBeep) counted for tests.
void CountBeep();

}  // namespace kavot
