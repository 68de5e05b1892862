// Focus: the logical focus of our own beside Qt's keyboard focus, moved with WM_KILLFOCUS and
// WM_SETFOCUS, and given back to the control that had it when its window is activated again.
#include "platform/core_private.h"

namespace kavot {
namespace {

struct FocusState {
    HWND focus = nullptr;
    int depth = 0;  // focus changes made by the notifications of one
};

FocusState& F() {
    static FocusState* f = new FocusState;
    return *f;
}

}  // namespace

HWND CurrentFocus() { return F().focus; }

// Moves the logical focus and tells both windows, as the original does.
void ChangeLogicalFocus(HWND h) {
    FocusState& s = F();
    if (h == s.focus || s.depth > 8) return;
    ++s.depth;
    HWND old = s.focus;
    s.focus = h;
    if (old && FromHandle(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    if (h && s.focus == h && FromHandle(h))
        SendMessageA(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    --s.depth;
}

void FocusGone(HWND h) {
    if (F().focus == h) F().focus = nullptr;
}

// Coming back to a window gives the focus back to the control that had it; a window without one is
// told it has the focus (the main window hands it to its input line).
void FrameActivated(Window* frame) {
    Window* f = FromHandle(F().focus);
    if (f && TopLevelOf(f) == frame && f != frame) {
        if (f->widget) f->widget->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        SendMessageA(frame->hwnd, WM_SETFOCUS, 0, 0);
    }
}

void WidgetFocusChanged(Window* w, bool gained) {
    if (!w || w->destroyed || !FromHandle(w->hwnd)) return;
    if (gained) ChangeLogicalFocus(w->hwnd);
}

}  // namespace kavot

using namespace kavot;

HWND SetFocus(HWND hWnd) {
    HWND prev = F().focus;
    if (!hWnd) {
        ChangeLogicalFocus(nullptr);
        return prev;
    }
    Window* w = FromHandle(hWnd);
    if (!w) return nullptr;
    if (w->widget) w->widget->setFocus(Qt::OtherFocusReason);
    ChangeLogicalFocus(hWnd);
    return prev;
}

HWND GetFocus(void) { return FromHandle(F().focus) ? F().focus : nullptr; }
