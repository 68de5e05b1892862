// Frames and host widgets: the Qt side of a window (a frame for top-level windows and dialogs, the
// class widget for children), its geometry, size notifications, visibility and enabling.
//
// The window system's border is left out: the frame widget's own geometry is the outer rectangle
// (offscreen reports a border that no one sees, and the program's layout must match its client).
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "platform/core_private.h"

namespace kavot {
namespace {

// Frame of a top-level window or dialog: turns Qt's window events into messages.
class FrameWidget : public QWidget {
public:
    FrameWidget(HWND h, QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags), hwnd(h) {}
    HWND hwnd;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The client widget of a registered class: shows the window's image, reports paint and clicks.
class HostWidget : public ForwardsFocus<QWidget> {
public:
    HostWidget(HWND h, QWidget* parent) : ForwardsFocus<QWidget>(parent), hwnd(h) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
};

// The frame moved or was resized by the window system or the user.
void FrameChanged(HWND hwnd) {
    Window* w = FromHandle(hwnd);
    if (!w || !w->widget) return;
    QWidget* f = w->widget;
    QRect given(w->rect.left, w->rect.top, std::max(0, int(w->rect.right - w->rect.left)),
                std::max(0, int(w->rect.bottom - w->rect.top)));
    QRect now = f->geometry();
    if (now != given) w->rect = RECT{now.left(), now.top(), now.left() + now.width(), now.top() + now.height()};
    LayoutFrame(w, f->size());
    SyncClientSize(w);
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
    e->ignore();
    if (FromHandle(hwnd)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
}

void FrameWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    Window* w = FromHandle(hwnd);
    if (!w) return;
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !w->isDialog) {
        FrameActivated(w);
    } else if (e->type() == QEvent::WindowStateChange) {
        bool minimized = isMinimized();
        if (minimized && !w->minimized) {
            w->minimized = true;
            w->sentW = w->sentH = -1;
            SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
        } else if (!minimized && w->minimized) {
            w->minimized = false;
            SyncClientSize(w);
        }
    }
}

void FrameWidget::keyPressEvent(QKeyEvent* e) {
    Window* w = FromHandle(hwnd);
    if (w && w->isDialog && DialogKeyPress(w, e->key())) {
        e->accept();
        return;
    }
    // A function key that no control took reaches the top-level window's procedure.
    if (w && !w->isDialog && e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F24) {
        SendMessageA(hwnd, WM_KEYDOWN, WPARAM(VK_F1 + (e->key() - Qt::Key_F1)), 1);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Paints while anything is invalid (bounded: a procedure that never validates is not looped on).
void HostWidget::paintEvent(QPaintEvent*) {
    for (int i = 0; i < 3; ++i) {
        Window* w = FromHandle(hwnd);
        if (!w || w->invalid.isEmpty()) break;
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    }
    Window* w = FromHandle(hwnd);
    QPainter p(this);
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

}  // namespace

bool IsTopLevel(const Window* w) { return !(w->style & WS_CHILD) || !w->parent; }

// Places the menu bar and the client widget inside a frame of the given inner size.
void LayoutFrame(Window* w, QSize inner) {
    if (!w->widget) return;
    if (w->menuData && w->menuData->bar)
        w->menuData->bar->setGeometry(0, 0, std::max(0, inner.width()), w->menuBarH);
    if (w->client && w->client != w->widget)
        w->client->setGeometry(0, w->menuBarH, std::max(0, inner.width()),
                               std::max(0, inner.height() - w->menuBarH));
}

// Asks the procedure for its size limits and applies the minimum as the frame's minimum size.
void ApplyMinMax(Window* w) {
    MINMAXINFO mmi{};
    QScreen* scr = QGuiApplication::primaryScreen();
    QRect sg = scr ? scr->geometry() : QRect(0, 0, 800, 600);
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
bool MakeWidgets(Window* w, Window* parent) {
    WindowClass* cls = w->cls;
    if (parent) {
        QWidget* pw = parent->client ? parent->client.data() : parent->widget.data();
        QWidget* wd = cls->createWidget ? cls->createWidget(w, pw) : new HostWidget(w->hwnd, pw);
        if (!wd) return false;
        w->widget = wd;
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

// The frame widget of a top-level window or dialog. A dialog's frame is a Qt dialog whose parent is
// its owner's frame, so that the window system keeps it above the owner (transient for it); it has a
// title and a close box, nothing to minimise or maximise with, and a modal one blocks the owner's input.
QWidget* MakeFrame(Window* w) {
    Window* owner = w->isDialog ? TopLevelOf(OwnerOf(w)) : nullptr;
    QWidget* ownerFrame = owner ? owner->widget.data() : nullptr;
    Qt::WindowFlags flags = w->isDialog ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                                        : Qt::Window;
    FrameWidget* f = new FrameWidget(w->hwnd, ownerFrame, flags);
    if (w->isDialog && w->modal && ownerFrame) f->setWindowModality(Qt::WindowModal);
    w->widget = f;
    RememberWidget(f, w);
    return f;
}

QSize ClientSize(Window* w) {
    int cw = w->rect.right - w->rect.left, ch = w->rect.bottom - w->rect.top;
    if (IsTopLevel(w) && w->widget) ch -= w->menuBarH;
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
    QSize cs = ClientSize(w);
    if (!w->cls->builtin && !w->isDialog && w->imageSize != cs) {
        // The old image goes; the new one is made by the first drawing call.
        w->image = QImage();
        w->imageSize = cs.isEmpty() ? QSize(0, 0) : cs;
        w->fill = BackgroundColour(w);
        w->invalid = QRegion(0, 0, cs.width(), cs.height());
        w->eraseInvalid = true;
        if (w->client) w->client->update();
    }
    if (!w->created || w->minimized || (cs.width() == w->sentW && cs.height() == w->sentH)) return;
    w->sentW = cs.width();
    w->sentH = cs.height();
    SendMessageA(w->hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cs.width(), cs.height()));
}

}  // namespace kavot

using namespace kavot;

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window* w = FromHandle(hWnd);
    if (!w || !w->widget) return FALSE;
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
    if (w->visible) w->style |= WS_VISIBLE; else w->style &= ~DWORD(WS_VISIBLE);
    return was;
}

BOOL IsWindowVisible(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    if (!w || !w->visible) return FALSE;
    return w->parent ? IsWindowVisible(w->parent) : TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    if (!w) return FALSE;
    if (!w->cls->builtin && !w->invalid.isEmpty()) SendMessageA(hWnd, WM_PAINT, 0, 0);
    if ((w = FromHandle(hWnd)) && w->client) w->client->update();
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    Window* w = FromHandle(hWnd);
    if (!w || !w->widget) return FALSE;
    w->rect = RECT{x, y, x + nWidth, y + nHeight};
    QWidget* wd = w->widget;
    QSize size(std::max(0, nWidth), std::max(0, nHeight));
    if (IsTopLevel(w) && w->isDialog) wd->setFixedSize(size);
    wd->setGeometry(x, y, size.width(), size.height());
    if (!(w = FromHandle(hWnd))) return TRUE;
    if (IsTopLevel(w)) LayoutFrame(w, size);
    w->rect = RECT{x, y, x + nWidth, y + nHeight};
    SyncClientSize(w);
    if (bRepaint && (w = FromHandle(hWnd)) && w->client) w->client->update();
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    Window* w = FromHandle(hWnd);
    if (!w || !lpRect) return FALSE;
    RECT r = w->rect;
    for (Window* p = ParentOf(w); p; p = ParentOf(p)) {
        LONG dx = p->rect.left, dy = p->rect.top;
        if (IsTopLevel(p)) dy += p->menuBarH;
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
    if (wasDisabled == w->enabled) SendMessageA(hWnd, WM_ENABLE, w->enabled, 0);
    return wasDisabled;
}
