// The message queue and the wait: posted messages, PeekMessageA with its filters, dispatching, and the
// idle wait for Qt's events (input, timers, sockets) that every loop of the program goes through.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <deque>

#include "platform/core_private.h"

namespace kavot {
namespace {

struct QueueState {
    std::deque<MSG> queue;
    bool socketMaybe = false;
    QTimer* idleTimer = nullptr;
};

QueueState& Q() {
    static QueueState* q = new QueueState;
    return *q;
}

// Waits for the next Qt event, at most ms milliseconds, with the one idle timer as the bound.
void WaitForQtEvent(int ms) {
    QueueState& q = Q();
    if (!QCoreApplication::instance() || ms <= 0) return;
    if (!q.idleTimer) {
        q.idleTimer = new QTimer;
        q.idleTimer->setSingleShot(true);
    }
    q.idleTimer->start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    q.idleTimer->stop();
}

// What a peek's filter lets through: messages for the window or one of its descendants (any window
// when null; a message for no window, like WM_QUIT, passes every window filter), numbered from first
// to last (both 0: every number).
struct PeekFilter {
    HWND hwnd;
    UINT first, last;

    bool Passes(const MSG& m) const {
        if (first || last)
            if (m.message < first || m.message > last) return false;
        if (!hwnd || !m.hwnd) return true;
        for (Window* w = FromHandle(m.hwnd); w; w = ParentOf(w))
            if (w->hwnd == hwnd) return true;
        return false;
    }
};

// The first queued message the filter lets through; the others stay queued in their order.
bool TakeQueued(LPMSG msg, const PeekFilter& filter, UINT remove) {
    auto& q = Q().queue;
    auto it = std::find_if(q.begin(), q.end(), [&filter](const MSG& m) { return filter.Passes(m); });
    if (it == q.end()) return false;
    *msg = *it;
    if (remove & PM_REMOVE) q.erase(it);
    return true;
}

}  // namespace

bool PostedMessagesWaiting() { return !Q().queue.empty(); }

void SetSocketDataMaybeWaiting(bool maybe) { Q().socketMaybe = maybe; }
bool SocketDataMaybeWaiting() { return Q().socketMaybe; }

void ProcessQtEvents(int maxWaitMs) {
    if (!QCoreApplication::instance()) return;
    FreeDestroyedRecords();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (maxWaitMs > 0 && Q().queue.empty() && !Q().socketMaybe) WaitForQtEvent(maxWaitMs);
}

}  // namespace kavot

using namespace kavot;

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !FromHandle(hWnd)) return FALSE;
    MSG m{};
    m.hwnd = hWnd;
    m.message = Msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    Q().queue.push_back(m);
    return TRUE;
}

void PostQuitMessage(int nExitCode) { PostMessageA(nullptr, WM_QUIT, WPARAM(nExitCode), 0); }

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    PeekFilter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
    FreeDestroyedRecords();
    if (TakeQueued(lpMsg, filter, wRemoveMsg)) return TRUE;
    ProcessQtEvents(0);
    if (TakeQueued(lpMsg, filter, wRemoveMsg)) return TRUE;
    if (!Q().socketMaybe) WaitForQtEvent(kIdleWaitMs);
    return TakeQueued(lpMsg, filter, wRemoveMsg) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg || !FromHandle(lpMsg->hwnd)) return 0;
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !FromHandle(hDlg)) return FALSE;
    for (Window* w = FromHandle(lpMsg->hwnd); w; w = ParentOf(w)) {
        if (w->hwnd == hDlg) {
            DispatchMessageA(lpMsg);
            return TRUE;
        }
    }
    return FALSE;
}
