// The built-in BUTTON (push button, check box) and STATIC classes over Qt widgets.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "platform/core_private.h"

namespace kavot {
namespace {

// The low four bits of the style hold one number, not flags, so compare it whole: BS_AUTOCHECKBOX
// is 3 and shares a bit with BS_DEFPUSHBUTTON, 1.
int ButtonType(DWORD style) { return int(style & 0x0F); }

// A static text: CR LF and LF break lines; '&' is shown as it is.
QString StaticText(const std::string& bytes) {
    QString s = BytesToQString(bytes);
    // "a\r\nb" becomes "a\nb"; a CR without LF vanishes and breaks no line.
    s.remove(QLatin1Char('\r'));
    return s;
}

QAbstractButton* ButtonOf(Window* w) { return w ? qobject_cast<QAbstractButton*>(w->widget.data()) : nullptr; }

}  // namespace

bool IsPushButton(Window* w) {
    if (!w || !EqualNoCase(w->cls->name.c_str(), "BUTTON")) return false;
    int t = ButtonType(w->style);
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON;
}

QWidget* CreateButtonWidget(Window* w, QWidget* parentWidget) {
    HWND h = w->hwnd;
    QAbstractButton* b;
    // Any type other than BS_AUTOCHECKBOX becomes a push button.
    if (ButtonType(w->style) == BS_AUTOCHECKBOX)
        b = new ForwardsFocus<QCheckBox>(parentWidget);
    else
        b = new ForwardsFocus<QPushButton>(parentWidget);
    b->setText(BytesToQString(w->text));
    b->setFocusPolicy((w->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    // The handler keeps the handle, not the Window pointer, and looks it up at each click, so a
    // click whose handle no longer resolves notifies nobody.
    QObject::connect(b, &QAbstractButton::clicked, [h]() {
        if (Window* win = FromHandle(h)) NotifyParent(win, BN_CLICKED);
    });
    return b;
}

LRESULT ButtonClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FromHandle(hwnd);
    QAbstractButton* b = ButtonOf(w);
    switch (msg) {
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        // The label comes from w->text, so the default handling has to run first; b is non-null
        // only when w is.
        if (b) b->setText(BytesToQString(w->text));
        return r;
    }
    case BM_GETCHECK:
        // A push button is not checkable, so it reports BST_UNCHECKED.
        return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
        // setChecked does not emit clicked, so the parent gets no BN_CLICKED from this.
        if (b && b->isCheckable()) b->setChecked(wParam == BST_CHECKED);
        return 0;
    case BM_CLICK:
        // click() does emit clicked: a check box toggles, then the parent is notified as for a
        // mouse click.
        if (b && b->isEnabled()) b->click();
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

QWidget* CreateStaticWidget(Window* w, QWidget* parentWidget) {
    QLabel* l = new QLabel(parentWidget);
    // Otherwise QLabel would guess the format and could take text such as "<b>" for markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    DWORD align = w->style & 0x0F;
    Qt::Alignment a = align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    l->setAlignment(a | Qt::AlignTop);
    l->setText(StaticText(w->text));
    return l;
}

LRESULT StaticClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FromHandle(hwnd);
    if (msg == WM_SETTEXT && w) {
        LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
        if (QLabel* l = qobject_cast<QLabel*>(w->widget.data())) l->setText(StaticText(w->text));
        return r;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace kavot
