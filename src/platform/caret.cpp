// The caret rests. Five seconds after the user's last key press or click, the text caret stops blinking
// and stays shown, as desktop toolkits do; the next key press or click sets it blinking again. A
// blinking caret repaints its editor twice a second, which on an X server is most of what an idle
// program costs.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "platform/core_private.h"

namespace kavot {
namespace {

constexpr int kCaretRestMs = 5000;

class CaretRest : public QObject {
public:
    CaretRest() : m_flashTime(QApplication::cursorFlashTime()) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kCaretRestMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Rest(); });
        qApp->installEventFilter(this);
        m_timer.start();
    }

    void SetDelay(int ms) {
        m_timer.setInterval(ms);
        Wake();
    }

    bool Resting() const { return m_resting; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::InputMethod:
            Wake();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Rest() {
        if (m_resting || m_flashTime <= 0) return;  // a desktop without blinking has nothing to stop
        m_resting = true;
        QApplication::setCursorFlashTime(0);
    }

    void Wake() {
        if (m_resting) {
            m_resting = false;
            QApplication::setCursorFlashTime(m_flashTime);
        }
        m_timer.start();
    }

    int m_flashTime;
    bool m_resting = false;
    QTimer m_timer;
};

CaretRest* g_caretRest = nullptr;

}  // namespace

void InstallCaretRest() {
    if (!g_caretRest) g_caretRest = new CaretRest;
}

void SetCaretRestDelay(int ms) {
    if (g_caretRest) g_caretRest->SetDelay(ms);
}

bool CaretResting() { return g_caretRest && g_caretRest->Resting(); }

}  // namespace kavot
