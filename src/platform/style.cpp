// The application style: the desktop's own, except for the few standard icons that Qt would read from
// image files. Reading one starts the image reader, which loads every image format plug-in and its
// decoder library to ask whether it knows the file; those icons are drawn here instead, on demand.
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

class KavotStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap sp, const QStyleOption* option, const QWidget* widget) const override {
        if (sp == SP_ToolBarHorizontalExtensionButton) return QIcon(new ChevronIconEngine(false));
        if (sp == SP_ToolBarVerticalExtensionButton) return QIcon(new ChevronIconEngine(true));
        return QProxyStyle::standardIcon(sp, option, widget);
    }
};

}  // namespace

void InstallStyle() { QApplication::setStyle(new KavotStyle); }

}  // namespace kavot
