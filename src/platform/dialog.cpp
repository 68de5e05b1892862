// Dialogs made from the resource templates: modal (own nested loop) and modeless, their keys, and the
// dialog-item helpers.
#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include "platform/core_private.h"

namespace kavot {
namespace {

// Turns a named template into a live window with its controls, then either runs a nested loop
// until the dialog ends or returns at once. Both entry points go through MakeDialog, which lets
// the dialog procedure answer WM_INITDIALOG before anything is shown. EndDialog only sets fields
// in the window record; the modal loop reads them on its next turn, and DialogBoxParamA then
// collects the result and destroys the window. Since program code runs inside many of these calls,
// handles are looked up again with FromHandle after them.
std::function<void(HWND)> g_modalStarted;
std::function<void(HWND, INT_PTR)> g_modalEnded;

// The platform's procedure for every dialog: the dialog procedure first, then the defaults.
LRESULT DialogWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FromHandle(hwnd);
    if (!w) return 0;
    INT_PTR r = w->dlgProc ? w->dlgProc(hwnd, msg, wParam, lParam) : FALSE;
    // WM_INITDIALOG returns even a zero reply unchanged, because MakeDialog reads it to decide
    // whether to set the focus.
    if (r || msg == WM_INITDIALOG) return r;
    if (msg == WM_CLOSE) {
        // Closing is passed on as a cancel command and destroys nothing here, so the dialog stays
        // until its procedure acts on IDCANCEL.
        SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    if (msg == WM_COMMAND || msg == WM_SETFOCUS) return 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Sends the command a key stands for, through the button when there is one (as its click would).
void SendDialogCommand(Window* dlg, int id) {
    HWND b = GetDlgItem(dlg->hwnd, id);
    Window* bw = FromHandle(b);
    if (bw && IsPushButton(bw)) {
        // A disabled button swallows the command: the dialog procedure hears nothing.
        if (!bw->enabled) return;
        NotifyParent(bw, BN_CLICKED);
    } else {
        SendMessageA(dlg->hwnd, WM_COMMAND, WPARAM(id), 0);
    }
}

bool IsInside(Window* w, Window* dlg) {
    for (; w; w = ParentOf(w))
        if (w == dlg) return true;
    return false;
}

// The push button Enter stands for: the focused one, else the default one, else IDOK.
int EnterButtonId(Window* dlg) {
    Window* f = FromWidget(QApplication::focusWidget());
    // Qt's focus widget may lie in another window or be missing; the logical focus is then tried
    // instead.
    if (!f || !IsInside(f, dlg)) f = FromHandle(CurrentFocus());
    if (f && IsInside(f, dlg) && IsPushButton(f)) return f->id;
    return dlg->defaultButtonId;
}

QFont DialogFont(const DLGTEMPLATEDEF* t) {
    QFont f = QApplication::font();
    f.setPointSize(t->pointSize > 0 ? t->pointSize : 8);
    return f;
}

// Makes the dialog window, its controls, and sends WM_INITDIALOG; null if the template is missing.
Window* MakeDialog(LPCSTR name, HWND hOwner, DLGPROC proc, LPARAM param, bool modal) {
    InitWindowSystem();
    const DLGTEMPLATEDEF* t = FindDialogTemplate(name);
    if (!t) return nullptr;
    Window* w = NewWindow(DialogClass());
    HWND h = w->hwnd;
    w->proc = DialogWndProc;
    w->isDialog = true;
    w->modal = modal;
    w->dlgProc = proc;
    w->templateName = t->name;
    // WS_VISIBLE is held back so that the dialog stays hidden while it is filled;
    // CreateDialogParamA reads the flag from the template itself.
    w->style = t->style & ~DWORD(WS_VISIBLE);
    w->owner = FromHandle(hOwner) ? hOwner : nullptr;
    w->text = t->caption ? t->caption : "";
    QWidget* frame = MakeFrame(w);
    w->client = frame;
    QFont font = DialogFont(t);
    frame->setFont(font);
    frame->setWindowTitle(BytesToQString(w->text));
    QRect px = DialogUnitsToPixels(font, t->x, t->y, t->cx, t->cy);
    RECT oc{0, 0, 0, 0};
    if (w->owner) GetWindowRect(w->owner, &oc);
    // Template positions count from the owner's top left corner, or from the screen's origin
    // without an owner: an owner at 100 and an offset of 20 pixels give 120.
    w->rect = RECT{oc.left + px.x(), oc.top + px.y(), oc.left + px.x() + px.width(), oc.top + px.y() + px.height()};
    frame->setGeometry(w->rect.left, w->rect.top, px.width(), px.height());
    frame->setFixedSize(px.size());
    for (int i = 0; i < t->nItems; ++i) {
        const DLGITEMDEF& it = t->items[i];
        QRect r = DialogUnitsToPixels(font, it.x, it.y, it.cx, it.cy);
        DWORD style = it.style | WS_CHILD | WS_VISIBLE;
        HWND c = CreateWindowExA(0, it.cls, it.text, style, r.x(), r.y(), r.width(), r.height(), h,
                                 reinterpret_cast<HMENU>(intptr_t(it.id)), nullptr, nullptr);
        // The low four bits of the style hold the button kind. Once a default button with an id
        // other than IDOK is found, later ones do not replace it.
        if (c && EqualNoCase(it.cls, "BUTTON") && (it.style & 0x0F) == BS_DEFPUSHBUTTON &&
            w->defaultButtonId == IDOK)
            w->defaultButtonId = it.id;
        // Making a control can run code that destroys the dialog, so its handle is checked before
        // the next one is made.
        if (!FromHandle(h)) return nullptr;
    }
    w->created = true;
    HWND first = nullptr;
    for (HWND ch : w->children)
        if (Window* c = FromHandle(ch); c && (c->style & WS_TABSTOP) && c->enabled && !first) first = ch;
    // A nonzero reply asks for the focus on the first enabled tab stop; zero leaves the focus
    // where the procedure put it.
    if (SendMessageA(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && FromHandle(first))
        SetFocus(first);
    return FromHandle(h);
}

// Centred on its owner's frame, where the user is looking (the program's own placement goes).
void CentreOnOwner(Window* w) {
    Window* owner = TopLevelOf(OwnerOf(w));
    if (!owner) return;
    const RECT& o = owner->rect;
    LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    // An owner from 100 to 900 and a dialog 300 wide give x = 100 + (800 - 300) / 2 = 350. A
    // dialog wider than its owner sticks out equally on both sides.
    LONG x = o.left + (o.right - o.left - width) / 2, y = o.top + (o.bottom - o.top - height) / 2;
    MoveWindow(w->hwnd, x, y, width, height, FALSE);
}

void ShowDialog(Window* w) {
    HWND h = w->hwnd;
    if (!w->placed) {
        w->placed = true;
        CentreOnOwner(w);
        if (!(w = FromHandle(h))) return;
    }
    HWND keep = CurrentFocus();
    ShowWindow(h, SW_SHOW);
    // Showing must not take the focus the dialog procedure chose.
    if (FromHandle(keep) && IsInside(FromHandle(keep), w)) SetFocus(keep);
}

// The nested loop of a modal dialog: posted messages and Qt events until the dialog ends.
void RunModal(HWND h) {
    for (;;) {
        Window* w = FromHandle(h);
        if (!w || w->dlgEnded) return;
        MSG m;
        // One peek that may wait per turn, so that an end made while it waited is seen at once.
        if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            // WM_QUIT was only peeked at, so it stays queued for the outer loops to end on as
            // well.
            if (m.message == WM_QUIT) return;
            if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
    }
}

}  // namespace

const DLGTEMPLATEDEF* FindDialogTemplate(LPCSTR name) {
    // Values below 0x10000 are integer resource ids rather than pointers, and reading them as text
    // would crash.
    if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) return nullptr;
    for (int i = 0; i < g_ResourceModule.nDialogs; ++i)
        if (EqualNoCase(g_ResourceModule.dialogs[i]->name, name)) return g_ResourceModule.dialogs[i];
    return nullptr;
}

// The horizontal base is the average width of the 52 letters, rounded; the vertical base is the
// font height. Letters totalling 364 pixels give (364 / 26 + 1) / 2 = 7, so a width of 50 units
// becomes 50 * 7 / 4 = 87 pixels.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int cx, int cy) {
    QFontMetrics fm(font);
    int avg = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    int baseX = std::max(1, (avg / 26 + 1) / 2);
    int baseY = std::max(1, fm.height());
    return QRect(x * baseX / 4, y * baseY / 8, cx * baseX / 4, cy * baseY / 8);
}

// Each call replaces both observers, so one pair at most is active.
void ObserveModalDialogs(std::function<void(HWND)> started, std::function<void(HWND, INT_PTR)> ended) {
    g_modalStarted = std::move(started);
    g_modalEnded = std::move(ended);
}

void CancelDialog(HWND dlg) {
    if (Window* w = FromHandle(dlg)) SendDialogCommand(w, IDCANCEL);
}

// Escape and Enter count as used even when their button is disabled, so the caller does not handle
// them again.
bool DialogKeyPress(Window* dlg, int qtKey) {
    if (qtKey == Qt::Key_Escape) {
        SendDialogCommand(dlg, IDCANCEL);
        return true;
    }
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) {
        SendDialogCommand(dlg, EnterButtonId(dlg));
        return true;
    }
    return false;
}

}  // namespace kavot

using namespace kavot;

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    Window* owner = TopLevelOf(FromHandle(hWndParent));
    HWND hOwner = owner ? owner->hwnd : nullptr;
    HWND hFocusBefore = GetFocus();
    // An owner that was already disabled, as under another modal dialog, must not be enabled when
    // this one ends.
    bool ownerWasEnabled = owner && owner->enabled;
    if (ownerWasEnabled) EnableWindow(hOwner, FALSE);
    Window* w = MakeDialog(lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, true);
    if (!w) {
        if (ownerWasEnabled) EnableWindow(hOwner, TRUE);
        return -1;
    }
    HWND h = w->hwnd;
    // A procedure may call EndDialog during WM_INITDIALOG; the dialog is then never shown,
    // RunModal returns at once and the result still counts.
    if (!w->dlgEnded) ShowDialog(w);
    if (g_modalStarted && FromHandle(h) && !FromHandle(h)->dlgEnded) g_modalStarted(h);
    RunModal(h);
    w = FromHandle(h);
    // A dialog destroyed without EndDialog, or cut short by WM_QUIT, reports IDCANCEL.
    INT_PTR result = w ? (w->dlgEnded ? w->dlgResult : IDCANCEL) : IDCANCEL;
    if (g_modalEnded) g_modalEnded(h, result);
    // The owner is enabled before the dialog goes, so that it can take the activation back.
    if (ownerWasEnabled && FromHandle(hOwner)) EnableWindow(hOwner, TRUE);
    if (w) DestroyWindow(h);
    // The focus goes back where it was before the dialog, as the user left it.
    if (FromHandle(hFocusBefore)) SetFocus(hFocusBefore);
    if (FromHandle(hOwner)) {
        Window* o = FromHandle(hOwner);
        if (o->widget && o->visible) o->widget->activateWindow();
    }
    return result;
}

HWND CreateDialogParamA(HINSTANCE, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    const DLGTEMPLATEDEF* t = FindDialogTemplate(lpTemplateName);
    Window* w = MakeDialog(lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, false);
    if (!w) return nullptr;
    if (t && (t->style & WS_VISIBLE)) ShowDialog(w);
    return w->hwnd;
}

// A modal dialog is only marked here, so the procedure can go on using its controls until it
// returns. A modeless one is hidden but not destroyed. A second call overwrites the result.
BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    Window* w = FromHandle(hDlg);
    if (!w || !w->isDialog) return FALSE;
    w->dlgEnded = true;
    w->dlgResult = nResult;
    if (!w->modal) ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window* w = FromHandle(hDlg);
    if (!w) return nullptr;
    // Only direct children are searched, and the first match wins when ids repeat.
    for (HWND ch : w->children)
        if (Window* c = FromHandle(ch); c && c->id == nIDDlgItem) return ch;
    return nullptr;
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? SetWindowTextA(c, lpString) : FALSE;
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    if (!lpString || cchMax <= 0) return 0;
    // Emptied before the lookup, so a missing item leaves an empty string and not old buffer
    // contents.
    lpString[0] = '\0';
    HWND c = GetDlgItem(hDlg, nIDDlgItem);
    return c ? UINT(GetWindowTextA(c, lpString, cchMax)) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, uCheck, 0);
    // TRUE means that the item exists, whatever it made of the message.
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND c = GetDlgItem(hDlg, nIDButton);
    // Zero stands for a missing item as well as an unchecked button.
    return c ? UINT(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}
