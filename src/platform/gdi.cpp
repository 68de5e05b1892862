// Drawing: device contexts on a window's client image, pens, brushes, ellipses and lines with the
// classic pixel rules (no antialiasing), invalidation and the paint cycle.
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "platform/internal.h"
#include "platform/win.h"

namespace {

enum class ObjKind { Pen, Brush };

// A pen or a brush. Brushes may be hollow (NULL_BRUSH).
struct GdiObject {
    ObjKind kind = ObjKind::Pen;
    int width = 1;
    COLORREF color = 0;
    bool hollow = false;
    bool stock = false;
};

// A device context: the window it draws on, what is selected, where the pen stands.
struct DeviceContext {
    HWND hwnd = nullptr;     // null: the screen (metrics only)
    bool paint = false;      // handed out by BeginPaint
    QRect clip;              // paint DCs: the invalid area; others: the whole image
    uintptr_t pen = 0;
    uintptr_t brush = 0;
    POINT pos{0, 0};
};

// Handles are numbers of our own, never reused, so a stale handle names nothing.
constexpr uintptr_t kStockBase = 0x6D000000u;
constexpr uintptr_t kObjectBase = 0x6E000000u;
constexpr uintptr_t kDcBase = 0x7D000000u;

std::map<uintptr_t, GdiObject> g_objects;
std::map<uintptr_t, DeviceContext> g_dcs;
uintptr_t g_nextObject = kObjectBase;
uintptr_t g_nextDc = kDcBase;

// The stock objects, made on first use.
void EnsureStock() {
    if (g_objects.count(kStockBase + WHITE_BRUSH)) return;
    auto put = [](int index, ObjKind kind, COLORREF c, bool hollow) {
        GdiObject o;
        o.kind = kind;
        o.color = c;
        o.hollow = hollow;
        o.stock = true;
        g_objects[kStockBase + index] = o;
    };
    put(WHITE_BRUSH, ObjKind::Brush, RGB(255, 255, 255), false);
    put(BLACK_BRUSH, ObjKind::Brush, RGB(0, 0, 0), false);
    put(NULL_BRUSH, ObjKind::Brush, 0, true);
    put(WHITE_PEN, ObjKind::Pen, RGB(255, 255, 255), false);
    put(BLACK_PEN, ObjKind::Pen, RGB(0, 0, 0), false);
}

uintptr_t Key(const void* h) { return reinterpret_cast<uintptr_t>(h); }

// The object behind a handle, or null.
GdiObject* FindObject(uintptr_t h) {
    EnsureStock();
    auto it = g_objects.find(h);
    return it == g_objects.end() ? nullptr : &it->second;
}

// The device context behind a handle, or null.
DeviceContext* FindDc(HDC hdc) {
    auto it = g_dcs.find(Key(hdc));
    return it == g_dcs.end() ? nullptr : &it->second;
}

// The selected pen; a deleted one falls back to the default so that drawing stays harmless.
GdiObject SelectedPen(const DeviceContext& dc) {
    GdiObject* o = FindObject(dc.pen);
    return o ? *o : *FindObject(kStockBase + BLACK_PEN);
}

// The selected brush, with the same fallback.
GdiObject SelectedBrush(const DeviceContext& dc) {
    GdiObject* o = FindObject(dc.brush);
    return o ? *o : *FindObject(kStockBase + WHITE_BRUSH);
}

QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Where a DC may draw: its window's image and the clip, or nothing.
struct Surface {
    QImage* image = nullptr;
    QRect clip;
};

// The surface of a device context; image null when it cannot draw (no window, no image).
Surface SurfaceOf(const DeviceContext& dc) {
    Surface s;
    if (!dc.hwnd) return s;
    kavot::Window* w = kavot::FromHandle(dc.hwnd);
    QImage* image = w ? kavot::ClientImage(w) : nullptr;
    if (!image || image->depth() != 32) return s;
    s.image = image;
    s.clip = dc.clip.intersected(image->rect());
    if (!dc.paint) s.clip = image->rect();
    return s;
}

// Fills pixels x0..x1 of row y, within the clip.
void Span(const Surface& s, int y, int x0, int x1, QRgb c) {
    if (y < s.clip.top() || y > s.clip.bottom()) return;
    x0 = std::max(x0, s.clip.left());
    x1 = std::min(x1, s.clip.right());
    if (x0 > x1) return;
    auto* row = reinterpret_cast<QRgb*>(s.image->scanLine(y));
    std::fill(row + x0, row + x1 + 1, c);
}

// Sets one pixel, within the clip.
void Plot(const Surface& s, int x, int y, QRgb c) { Span(s, y, x, x, c); }

int64_t ISqrt(int64_t v) {
    if (v <= 0) return 0;
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// The ellipse in the box l..l+w-1, t..t+h-1: for row y, its pixel span (false if none).
// A pixel is inside when its centre lies within the ellipse touching the box's outer edges.
bool EllipseRow(int64_t l, int64_t t, int64_t w, int64_t h, int64_t y, int64_t* x0, int64_t* x1) {
    if (y < t || y >= t + h) return false;
    int64_t dy = 2 * (y - t) + 1 - h;
    int64_t rhs = w * w * h * h - dy * dy * w * w;
    if (rhs < 0) return false;
    int64_t m = ISqrt(rhs / (h * h));
    // dx = 2k + 1 - w must satisfy |dx| <= m for the pixel l + k.
    int64_t lowNum = w - 1 - m;
    int64_t kLo = lowNum <= 0 ? 0 : (lowNum + 1) / 2;
    int64_t kHi = (m + w - 1) / 2;
    kHi = std::min<int64_t>(kHi, w - 1);
    if (kLo > kHi) return false;
    *x0 = l + kLo;
    *x1 = l + kHi;
    return true;
}

// Whether pixel (x, y) is inside the ellipse.
bool InEllipse(int64_t l, int64_t t, int64_t w, int64_t h, int64_t x, int64_t y) {
    int64_t a, b;
    return EllipseRow(l, t, w, h, y, &a, &b) && x >= a && x <= b;
}

// Whether pixel (x, y) of the ellipse belongs to an outline that is penWidth pixels thick.
bool OnOutline(int64_t l, int64_t t, int64_t w, int64_t h, int64_t x, int64_t y, int penWidth) {
    for (int k = 1; k <= penWidth; ++k) {
        if (!InEllipse(l, t, w, h, x - k, y) || !InEllipse(l, t, w, h, x + k, y) ||
            !InEllipse(l, t, w, h, x, y - k) || !InEllipse(l, t, w, h, x, y + k))
            return true;
    }
    return false;
}

// A 1-pixel line from (x0, y0) up to but not including (x1, y1); only the part over the clip is walked.
void ThinLine(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, QRgb c) {
    int64_t dx = x1 - x0, dy = y1 - y0;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    int64_t n = xMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0) return;
    int64_t major0 = xMajor ? x0 : y0;
    int64_t step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    int64_t minor0 = xMajor ? y0 : x0;
    int64_t dm = xMajor ? dy : dx;
    int64_t lo = xMajor ? s.clip.left() : s.clip.top();
    int64_t hi = xMajor ? s.clip.right() : s.clip.bottom();
    // Steps i in 0..n-1 whose major coordinate lies in lo..hi.
    int64_t iA = (lo - major0) * step, iB = (hi - major0) * step;
    int64_t iFrom = std::max<int64_t>(0, std::min(iA, iB));
    int64_t iTo = std::min<int64_t>(n - 1, std::max(iA, iB));
    for (int64_t i = iFrom; i <= iTo; ++i) {
        int64_t num = 2 * i * dm + n;  // rounds i*dm/n to the nearest, half upwards
        int64_t q = num >= 0 ? num / (2 * n) : -((-num + 2 * n - 1) / (2 * n));
        int64_t major = major0 + i * step, minor = minor0 + q;
        if (minor < INT32_MIN || minor > INT32_MAX) continue;
        if (xMajor)
            Plot(s, static_cast<int>(major), static_cast<int>(minor), c);
        else
            Plot(s, static_cast<int>(minor), static_cast<int>(major), c);
    }
}

// A wide line: every pixel whose centre lies within width/2 of the segment (round ends).
void WideLine(const Surface& s, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, QRgb c) {
    double r = width / 2.0;
    int64_t left = std::max<int64_t>(std::min(x0, x1) - width, s.clip.left());
    int64_t right = std::min<int64_t>(std::max(x0, x1) + width, s.clip.right());
    int64_t top = std::max<int64_t>(std::min(y0, y1) - width, s.clip.top());
    int64_t bottom = std::min<int64_t>(std::max(y0, y1) + width, s.clip.bottom());
    double dx = double(x1 - x0), dy = double(y1 - y0), len2 = dx * dx + dy * dy;
    for (int64_t y = top; y <= bottom; ++y) {
        for (int64_t x = left; x <= right; ++x) {
            double px = double(x - x0), py = double(y - y0);
            double u = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
            double ex = px - u * dx, ey = py - u * dy;
            if (ex * ex + ey * ey <= r * r + 1e-9)
                Plot(s, static_cast<int>(x), static_cast<int>(y), c);
        }
    }
}

// A new device context for a window (or the screen when hwnd is null).
HDC NewDc(HWND hwnd, bool paint, const QRect& clip) {
    DeviceContext dc;
    dc.hwnd = hwnd;
    dc.paint = paint;
    dc.clip = clip;
    dc.pen = kStockBase + BLACK_PEN;
    dc.brush = kStockBase + WHITE_BRUSH;
    EnsureStock();
    uintptr_t h = g_nextDc++;
    g_dcs[h] = dc;
    return reinterpret_cast<HDC>(h);
}

// COLOR_WINDOW and friends.
QRgb SystemColour(int index) {
    switch (index) {
    case COLOR_WINDOW: return qRgb(255, 255, 255);
    case 8: return qRgb(0, 0, 0);          // window text
    case 15: return qRgb(240, 240, 240);   // button face
    case 16: return qRgb(160, 160, 160);   // button shadow
    default: return qRgb(192, 192, 192);
    }
}

// Asks the window's widgets to show the image again.
void ShowImage(kavot::Window* w) {
    if (w->client) w->client->update();
    if (w->widget && w->widget != w->client) w->widget->update();
}

}  // namespace

QRgb kavot::BackgroundColour(const kavot::Window* w) {
    HBRUSH b = w->cls ? w->cls->background : nullptr;
    uintptr_t v = Key(b);
    if (v > 0 && v <= 64) return SystemColour(static_cast<int>(v) - 1);
    if (GdiObject* o = FindObject(v); o && o->kind == ObjKind::Brush && !o->hollow)
        return ToRgb(o->color);
    return qRgb(255, 255, 255);
}

// Starts painting: erases what is invalid when asked and validates the window.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    kavot::Window* w = kavot::FromHandle(hWnd);
    if (!w || !lpPaint) return nullptr;
    QRect area = w->invalid.boundingRect();
    QRect all = kavot::ImageRect(w);
    if (!all.isEmpty()) area = area.intersected(all);
    bool erased = false;
    if (w->eraseInvalid && !all.isEmpty() && !w->invalid.isEmpty()) {
        QRgb bg = kavot::BackgroundColour(w);
        bool whole = (QRegion(all) - w->invalid).isEmpty();
        if (w->image.isNull() && (whole || bg == w->fill)) {
            // Still one colour after the erase: no image needed yet.
            w->fill = bg;
        } else if (QImage* image = kavot::ClientImage(w)) {
            QPainter p(image);
            for (const QRect& r : w->invalid) p.fillRect(r, QColor::fromRgb(bg));
        }
        erased = true;
    }
    lpPaint->fErase = (w->eraseInvalid && !erased) ? TRUE : FALSE;
    lpPaint->rcPaint = area.isEmpty()
                           ? RECT{0, 0, 0, 0}
                           : RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    w->invalid = QRegion();
    w->eraseInvalid = false;
    lpPaint->hdc = NewDc(hWnd, true, area);
    return lpPaint->hdc;
}

// Ends painting: releases the DC and shows the image.
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (!lpPaint) return FALSE;
    return ReleaseDC(hWnd, lpPaint->hdc) ? TRUE : FALSE;
}

// A device context for the window's whole client area.
HDC GetDC(HWND hWnd) {
    if (hWnd && !kavot::FromHandle(hWnd)) return nullptr;
    return NewDc(hWnd, false, QRect());
}

// Releases a DC that belongs to the window; returns 1 when released.
int ReleaseDC(HWND hWnd, HDC hDC) {
    DeviceContext* dc = FindDc(hDC);
    if (!dc || dc->hwnd != hWnd) return 0;
    g_dcs.erase(Key(hDC));
    if (kavot::Window* w = kavot::FromHandle(hWnd)) ShowImage(w);
    return 1;
}

// A solid pen; width 0 draws as 1 pixel, as on the original.
HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle != PS_SOLID) return nullptr;
    EnsureStock();
    GdiObject o;
    o.kind = ObjKind::Pen;
    o.width = std::clamp(cWidth, 1, 1024);
    o.color = color & 0x00FFFFFFu;
    uintptr_t h = g_nextObject++;
    g_objects[h] = o;
    return reinterpret_cast<HPEN>(h);
}

// A solid brush.
HBRUSH CreateSolidBrush(COLORREF color) {
    EnsureStock();
    GdiObject o;
    o.kind = ObjKind::Brush;
    o.color = color & 0x00FFFFFFu;
    uintptr_t h = g_nextObject++;
    g_objects[h] = o;
    return reinterpret_cast<HBRUSH>(h);
}

// One of the stock pens and brushes; null for an index we do not have.
HGDIOBJ GetStockObject(int i) {
    EnsureStock();
    uintptr_t h = kStockBase + static_cast<uintptr_t>(i);
    if (i < 0 || !g_objects.count(h)) return nullptr;
    return reinterpret_cast<HGDIOBJ>(h);
}

// Selects a pen or brush; returns the one it replaces, null on a bad handle.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DeviceContext* dc = FindDc(hdc);
    GdiObject* o = FindObject(Key(h));
    if (!dc || !o) return nullptr;
    uintptr_t& slot = o->kind == ObjKind::Pen ? dc->pen : dc->brush;
    uintptr_t old = slot;
    slot = Key(h);
    return reinterpret_cast<HGDIOBJ>(old);
}

// Frees a pen or brush we made; stock objects stay. A DC that still holds it draws with the default.
BOOL DeleteObject(HGDIOBJ ho) {
    GdiObject* o = FindObject(Key(ho));
    if (!o) return FALSE;
    if (!o->stock) g_objects.erase(Key(ho));
    return TRUE;
}

// Fills the ellipse inside left..right-1, top..bottom-1 with the brush and outlines it with the pen.
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int64_t l = left, t = top, w = int64_t(right) - left, h = int64_t(bottom) - top;
    Surface s = SurfaceOf(*dc);
    // Boxes beyond 32767 pixels cannot be on any client area; skipping them keeps the arithmetic in range.
    if (!s.image || w <= 0 || h <= 0 || w > 32767 || h > 32767) return TRUE;
    GdiObject pen = SelectedPen(*dc), brush = SelectedBrush(*dc);
    QRgb penRgb = ToRgb(pen.color), brushRgb = ToRgb(brush.color);
    int64_t yFrom = std::max<int64_t>(t, s.clip.top()), yTo = std::min<int64_t>(t + h - 1, s.clip.bottom());
    for (int64_t y = yFrom; y <= yTo; ++y) {
        int64_t x0, x1;
        if (!EllipseRow(l, t, w, h, y, &x0, &x1)) continue;
        int64_t a = std::max<int64_t>(x0, s.clip.left()), b = std::min<int64_t>(x1, s.clip.right());
        for (int64_t x = a; x <= b; ++x) {
            if (OnOutline(l, t, w, h, x, y, pen.width))
                Plot(s, int(x), int(y), penRgb);
            else if (!brush.hollow)
                Plot(s, int(x), int(y), brushRgb);
        }
    }
    return TRUE;
}

// Moves the current position, returning the old one when asked.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    DeviceContext* dc = FindDc(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->pos;
    dc->pos = POINT{x, y};
    return TRUE;
}

// Draws from the current position to (x, y), leaving out the end point, and moves there.
BOOL LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = FindDc(hdc);
    if (!dc) return FALSE;
    Surface s = SurfaceOf(*dc);
    if (s.image) {
        GdiObject pen = SelectedPen(*dc);
        if (pen.width <= 1)
            ThinLine(s, dc->pos.x, dc->pos.y, x, y, ToRgb(pen.color));
        else
            WideLine(s, dc->pos.x, dc->pos.y, x, y, pen.width, ToRgb(pen.color));
    }
    dc->pos = POINT{x, y};
    return TRUE;
}

// Text metrics of the font the DC's window shows text in (the application font for the screen).
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
    DeviceContext* dc = FindDc(hdc);
    if (!dc || !lptm) return FALSE;
    QFont font = QApplication::font();
    if (dc->hwnd) {
        kavot::Window* w = kavot::FromHandle(dc->hwnd);
        if (!w) return FALSE;
        if (w->widget) font = w->widget->font();
    }
    QFontMetrics fm(font);
    int pixelSize = QFontInfo(font).pixelSize();
    lptm->tmHeight = fm.height();
    lptm->tmAscent = fm.ascent();
    lptm->tmDescent = fm.descent();
    lptm->tmInternalLeading = std::max(0, fm.height() - pixelSize);
    lptm->tmExternalLeading = std::max(0, fm.leading());
    lptm->tmAveCharWidth = fm.averageCharWidth();
    lptm->tmMaxCharWidth = fm.maxWidth();
    return TRUE;
}

// Fills a rectangle.
BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

// Marks part of the client area (all of it for a null rectangle) for repainting.
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    kavot::Window* w = kavot::FromHandle(hWnd);
    if (!w) return FALSE;
    if (!kavot::ImageRect(w).isEmpty()) {
        QRect area = kavot::ImageRect(w);
        if (lpRect) {
            auto clampTo = [](LONG v, int hi) { return static_cast<int>(std::clamp<LONG>(v, 0, hi)); };
            int W = w->imageSize.width(), H = w->imageSize.height();
            int l = clampTo(std::min(lpRect->left, lpRect->right), W);
            int r = clampTo(std::max(lpRect->left, lpRect->right), W);
            int t = clampTo(std::min(lpRect->top, lpRect->bottom), H);
            int b = clampTo(std::max(lpRect->top, lpRect->bottom), H);
            area = QRect(l, t, r - l, b - t);
        }
        if (!area.isEmpty()) {
            w->invalid += area;
            if (bErase) w->eraseInvalid = true;
        }
    }
    ShowImage(w);
    return TRUE;
}
