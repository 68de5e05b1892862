// The application style: the desktop's own, except for the few standard icons that Qt would read from
// image files. Reading one starts the image reader, which loads every image format plug-in and its
// decoder library to ask whether it knows the file; those icons are drawn here instead, on demand, and
// so is the program's own icon (the picture of res/kavot.svg) that every top-level window shows.
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
#include <algorithm>

#include "platform/core_private.h"

namespace kavot {
namespace {

// Two chevrons pointing right (or down): the menu bar's "more items" button.
class ChevronIconEngine : public QIconEngine {
public:
    explicit ChevronIconEngine(bool vertical) : m_vertical(vertical) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        int side = std::min(rect.width(), rect.height());
        if (side < 4) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        QColor ink = mode == QIcon::Disabled ? QColor(128, 128, 128) : QColor(0, 0, 0);
        painter->setPen(QPen(ink, std::max(1, side / 8)));
        int x0 = rect.x() + (rect.width() - side) / 2, y0 = rect.y() + (rect.height() - side) / 2;
        int arm = side / 4;
        for (int k = 0; k < 2; ++k) {
            int off = side / 4 + k * (side / 4);
            QPoint tip = m_vertical ? QPoint(x0 + side / 2, y0 + off + arm)
                                    : QPoint(x0 + off + arm, y0 + side / 2);
            QPoint a(tip.x() - arm, tip.y() - arm);
            QPoint b = m_vertical ? QPoint(tip.x() + arm, tip.y() - arm) : QPoint(tip.x() - arm, tip.y() + arm);
            painter->drawLine(a, tip);
            painter->drawLine(tip, b);
        }
        painter->restore();
    }

    QIconEngine* clone() const override { return new ChevronIconEngine(m_vertical); }

private:
    bool m_vertical;
};

// The program's icon: a board with five black stones in a row, struck through in red, drawn at any size
// from the same 64-unit picture as kavot.svg.
class KavotIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        int side = std::min(rect.width(), rect.height());
        if (side < 8) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 64.0, side / 64.0);
        painter->setPen(QPen(QColor(0x7a, 0x5a, 0x1e), 2));
        painter->setBrush(QColor(0xe8, 0xc1, 0x70));
        painter->drawRoundedRect(QRectF(2, 2, 60, 60), 8, 8);
        painter->setPen(QPen(QColor(0x3a, 0x2a, 0x0e), 1.5));
        for (int k = 12; k <= 52; k += 10) {
            painter->drawLine(QPointF(12, k), QPointF(52, k));
            painter->drawLine(QPointF(k, 12), QPointF(k, 52));
        }
        painter->setPen(QPen(Qt::black, 1.2));
        const int black[][2] = {{12, 52}, {22, 42}, {32, 32}, {42, 22}, {52, 12}};
        const int white[][2] = {{22, 22}, {42, 42}, {32, 52}};
        painter->setBrush(Qt::black);
        for (auto& c : black) painter->drawEllipse(QPointF(c[0], c[1]), 4.5, 4.5);
        painter->setBrush(Qt::white);
        for (auto& c : white) painter->drawEllipse(QPointF(c[0], c[1]), 4.5, 4.5);
        painter->setPen(QPen(QColor(0xee, 0, 0), 3));
        painter->drawLine(QPointF(12, 52), QPointF(52, 12));
        painter->restore();
    }

    QIconEngine* clone() const override { return new KavotIconEngine; }
};

class KavotStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap sp, const QStyleOption* option, const QWidget* widget) const override {
        if (sp == SP_ToolBarHorizontalExtensionButton) return QIcon(new ChevronIconEngine(false));
        if (sp == SP_ToolBarVerticalExtensionButton) return QIcon(new ChevronIconEngine(true));
        return QProxyStyle::standardIcon(sp, option, widget);
    }
};

}  // namespace

void InstallStyle() {
    QApplication::setStyle(new KavotStyle);
    QApplication::setWindowIcon(QIcon(new KavotIconEngine));
    QGuiApplication::setDesktopFileName(QStringLiteral("kavot"));
}

}  // namespace kavot
