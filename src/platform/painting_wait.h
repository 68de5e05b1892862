// A wait of the window thread for work done on another thread (the secret store's calls). The
// windows keep repainting meanwhile, but user input stays queued, sockets are not looked at, and
// the events that would reach a window procedure (resizes, moves, closing, activation, focus) are
// held, and posted when the wait ends so that they arrive at the program's next turn of its loop: the
// program is not re-entered by the call it made.
// Private to the platform; no Qt type in this header (the secret store's GLib headers clash with Qt's).
#pragma once

#include <memory>

namespace kavot {

class PaintingWait {
public:
    PaintingWait();   // does nothing off the window thread or before the window system starts
    ~PaintingWait();  // posts what was held
    PaintingWait(const PaintingWait&) = delete;
    PaintingWait& operator=(const PaintingWait&) = delete;

    bool Active() const { return m_impl != nullptr; }
    // Paints what needs it, returning after at most ms milliseconds or soon after Wake().
    void WaitFor(int ms);
    // Ends the current (or the next) WaitFor early; callable from any thread.
    static void Wake();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kavot
