// SetTimer and KillTimer: a Qt timer per window and id that posts WM_TIMER when it fires.
#include <QTimer>
#include <map>
#include <memory>
#include <utility>

#include "platform/win.h"

namespace {

using TimerKey = std::pair<HWND, UINT_PTR>;

std::map<TimerKey, std::unique_ptr<QTimer>>& Timers() {
    static std::map<TimerKey, std::unique_ptr<QTimer>> timers;
    return timers;
}

const QTimer* g_firing = nullptr;  // the timer whose timeout is running (it cannot delete itself)

}  // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (!hWnd || nIDEvent == 0 || lpTimerFunc || !IsWindow(hWnd)) return 0;
    TimerKey key{hWnd, nIDEvent};
    auto& t = Timers()[key];
    // Setting an existing id again keeps its QTimer, and start() below restarts it with the new
    // interval.
    if (!t) {
        t = std::make_unique<QTimer>();
        QTimer* raw = t.get();
        QObject::connect(raw, &QTimer::timeout, raw, [key, raw]() {
            g_firing = raw;
            // A timer whose window has gone removes itself at its next timeout.
            if (IsWindow(key.first))
                PostMessageA(key.first, WM_TIMER, key.second, 0);
            else
                KillTimer(key.first, key.second);
            g_firing = nullptr;
        });
    }
    // QTimer takes an int, so the interval is held between 1 and 0x7fffffff.
    t->start(static_cast<int>(uElapse < 1 ? 1 : uElapse > 0x7fffffffu ? 0x7fffffffu : uElapse));
    return nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    auto it = Timers().find(TimerKey{hWnd, uIDEvent});
    if (it == Timers().end()) return FALSE;
    it->second->stop();
    // Deleting a QTimer inside its own timeout would destroy the running lambda, so ownership is
    // given up and Qt deletes it later; erase() then drops an empty pointer.
    if (it->second.get() == g_firing) (void)it->second.release()->deleteLater();
    Timers().erase(it);
    return TRUE;
}
