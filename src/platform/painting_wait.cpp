// The painting wait (see painting_wait.h).
#include "platform/painting_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <utility>
#include <vector>

namespace kavot {

namespace {

// Pumps Qt events on the application's thread in bounded slices while another thread works. An
// application-wide filter passes paint events through but stores clones of the held kinds, which
// are reposted when the wait object is destroyed. Wake() reaches the pump through a pending flag
// and a dispatcher pointer, both guarded by one mutex. Construct the wait before starting the
// worker, since construction clears the flag.
std::mutex g_wakeMutex;
bool g_wakePending = false;
QAbstractEventDispatcher* g_dispatcher = nullptr;  // the window thread's, while a wait runs

// Events that would run program code, or are the user's: held until the wait is over.
bool Held(QEvent::Type t) {
    switch (t) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Close:
    case QEvent::WindowStateChange:
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

}  // namespace

struct PaintingWait::Impl : QObject {
    std::vector<std::pair<QPointer<QObject>, QEvent*>> held;
    QTimer bound;

    Impl() {
        bound.setSingleShot(true);
        qApp->installEventFilter(this);
    }
    ~Impl() override {
        qApp->removeEventFilter(this);
        // Posted, not sent: they reach the program at its loop's next turn, not inside the call it made.
        for (auto& [target, e] : held) {
            // postEvent takes ownership of the clone; if the target died during the wait, the
            // clone is still ours to delete.
            if (target) QCoreApplication::postEvent(target, e);
            else delete e;
        }
    }
    bool eventFilter(QObject* target, QEvent* e) override {
        if (!Held(e->type())) return false;
        // The sender keeps the original event, so only a clone can outlive this call.
        held.emplace_back(target, e->clone());
        return true;
    }
};

PaintingWait::PaintingWait() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an Impl, WaitFor returns at once, so callers must check Active() and block some
    // other way.
    if (!app || QThread::currentThread() != app->thread()) return;
    m_impl = std::make_unique<Impl>();
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    g_dispatcher = QAbstractEventDispatcher::instance();
    // Drops a stale wake, such as one from an earlier job that outlived its caller.
    g_wakePending = false;
}

PaintingWait::~PaintingWait() {
    if (!m_impl) return;
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        g_dispatcher = nullptr;
    }
    m_impl.reset();
}

void PaintingWait::WaitFor(int ms) {
    if (!m_impl) return;
    {
        std::lock_guard<std::mutex> lock(g_wakeMutex);
        // A wake that came between two calls is used up here, without pumping events.
        if (std::exchange(g_wakePending, false)) return;
    }
    // Nothing is connected to the timer; its expiry just gives processEvents an event to return
    // on, after 100 ms for WaitFor(100).
    m_impl->bound.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
    m_impl->bound.stop();
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    // This also clears a wake that arrived after pumping ended, so callers must recheck their own
    // condition after each return.
    g_wakePending = false;
}

void PaintingWait::Wake() {
    std::lock_guard<std::mutex> lock(g_wakeMutex);
    g_wakePending = true;
    // Called under the lock so the destructor cannot clear the pointer and let the wait end
    // midway.
    if (g_dispatcher) g_dispatcher->wakeUp();
}

}  // namespace kavot
