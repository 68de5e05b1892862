// The testing header: finding windows, acting as the user through the Qt widgets, and looking.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>
#include <deque>
#include <map>
#include <strings.h>

#include "platform/core_private.h"
#include "platform/testing.h"

namespace {

// Allocated once and left to the end of the process, so the queue is still usable while static
// objects are destroyed at exit.
std::deque<std::function<void(HWND)>>& Handlers() {
    static auto* h = new std::deque<std::function<void(HWND)>>;
    return *h;
}

// Records stay in the order the dialogs opened. OpenRecords() refers to them by index, because
// push_back may move the elements and would break a pointer.
std::vector<kavot_test::DialogSeen>& Seen() {
    static auto* s = new std::vector<kavot_test::DialogSeen>;
    return *s;
}

// A null name matches before w->cls is read, so callers can pass null to mean any class.
bool ClassIs(kavot::Window* w, const char* name) { return !name || kavot::EqualNoCase(w->cls->name.c_str(), name); }

// Sends a key press and its release to the widget that would get it.
void SendKey(HWND hwnd, int key, Qt::KeyboardModifiers mods, const QString& text) {
    kavot::Window* w = kavot::FromHandle(hwnd);
    if (!w || !w->widget) return;
    // Qt gives the keyboard focus to a widget's focus proxy when it has one, so the key events
    // have to go there as well.
    QWidget* target = w->widget->focusProxy() ? w->widget->focusProxy() : w->widget.data();
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &press);
    // The press can run program code that destroys the window, so the handle is looked up again
    // before w is touched; without this the release could go to a dead widget.
    if (!kavot::FromHandle(hwnd) || !w->widget) return;
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &release);
}

}  // namespace

// Where each open modal dialog's record is in Seen() (dialogs may nest).
std::map<HWND, size_t>& OpenRecords() {
    static auto* m = new std::map<HWND, size_t>;
    return *m;
}

// Records what the user would read in a dialog that has just opened.
size_t RecordDialogOpened(HWND dlg, bool unexpected) {
    kavot_test::DialogSeen d;
    // A handle the core does not know still gets a record, with empty fields, so the index
    // returned is valid either way.
    if (kavot::Window* w = kavot::FromHandle(dlg)) {
        d.caption = kavot_test::TextOf(dlg);
        d.templateName = w->templateName;
        // Direct children only: a control nested inside another control adds nothing to texts or
        // buttonIds.
        for (HWND ch : w->children) {
            kavot::Window* c = kavot::FromHandle(ch);
            if (!c) continue;
            if (ClassIs(c, "STATIC")) d.texts.push_back(kavot_test::TextOf(c->hwnd));
            if (kavot::IsPushButton(c)) d.buttonIds.push_back(c->id);
        }
    }
    d.unexpected = unexpected;
    Seen().push_back(d);
    return Seen().size() - 1;
}

// A modal dialog is about to wait for input: the next queued handler acts on it; with none queued it
// is recorded as unexpected and cancelled, so that a test never waits on it.
void ModalDialogStarted(HWND dlg) {
    auto& h = Handlers();
    bool expected = !h.empty();
    // The record is made before the handler runs, since the handler may change the texts, end the
    // dialog or open another one.
    OpenRecords()[dlg] = RecordDialogOpened(dlg, !expected);
    if (expected) {
        // The handler leaves the queue before it is called, because it may open a nested dialog.
        // With A and B queued, A runs for the first dialog, and a dialog that A opens finds B at
        // the front.
        auto f = std::move(h.front());
        h.pop_front();
        f(dlg);
        return;
    }
    kavot::CancelDialog(dlg);
    // The cancel may already have destroyed the window, so it is looked up afresh. EndDialog is
    // the fallback for a dialog that still exists and has not been marked as ended.
    kavot::Window* w = kavot::FromHandle(dlg);
    if (w && !w->dlgEnded) EndDialog(dlg, IDCANCEL);
}

// Writes the result into the record made at opening. The handle is the key, so nested dialogs each
// find their own record, and an end without a recorded start is ignored.
void ModalDialogEnded(HWND dlg, INT_PTR result) {
    auto it = OpenRecords().find(dlg);
    if (it == OpenRecords().end()) return;
    if (it->second < Seen().size()) Seen()[it->second].result = result;
    OpenRecords().erase(it);
}

namespace kavot_test {

using kavot::FromHandle;
using kavot::Window;

void InitPlatform() {
    // The final 0 keeps a value that is already set. Qt reads the variable when the application
    // object is created, so this comes before the window system starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kavot::InitWindowSystem();
    kavot::ObserveModalDialogs(ModalDialogStarted, ModalDialogEnded);
}

// Returns the first match in LiveWindows() order, or null. The text is fetched last, for windows
// whose class and id already fit, and has to be equal as a whole, case included.
HWND FindWindowBy(const char* className, int id, const char* text) {
    for (auto& [h, w] : kavot::LiveWindows()) {
        if (!ClassIs(w.get(), className) || (id != -1 && w->id != id)) continue;
        if (text && TextOf(w->hwnd) != text) continue;
        return w->hwnd;
    }
    return nullptr;
}

// Searches depth first: the subtree of one child is finished before its next sibling is looked at,
// so a nested match can win over a later direct child. The parent itself is not tested.
HWND FindChild(HWND parent, const char* className, int id) {
    Window* p = FromHandle(parent);
    if (!p) return nullptr;
    for (HWND ch : p->children) {
        Window* c = FromHandle(ch);
        if (!c) continue;
        if (ClassIs(c, className) && (id == -1 || c->id == id)) return ch;
        if (HWND d = FindChild(ch, className, id)) return d;
    }
    return nullptr;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> v;
    for (auto& [h, w] : kavot::LiveWindows())
        if (!w->parent) v.push_back(w->hwnd);
    return v;
}

std::string ClassOf(HWND hwnd) {
    Window* w = FromHandle(hwnd);
    return w ? w->cls->name : std::string();
}

std::string TextOf(HWND hwnd) {
    int n = GetWindowTextLengthA(hwnd);
    if (n <= 0) return std::string();
    // The size passed to GetWindowTextA counts the closing null, hence one byte more than the
    // length. A text of 5 bytes gets a buffer of 6, and the resize then cuts it back to 5.
    std::string s(size_t(n) + 1, '\0');
    int got = GetWindowTextA(hwnd, s.data(), n + 1);
    s.resize(size_t(std::max(0, got)));
    return s;
}

// An unknown handle gives an all-zero rectangle, the same answer as for an empty window at the
// origin.
RECT ClientRectInParent(HWND hwnd) {
    Window* w = FromHandle(hwnd);
    return w ? w->rect : RECT{0, 0, 0, 0};
}

// GetFocus() returns null when no window has the focus, so without the first test a null handle
// would count as focused.
BOOL HasFocus(HWND hwnd) { return hwnd && GetFocus() == hwnd; }

void Click(HWND button) {
    Window* w = FromHandle(button);
    if (!w) return;
    // QAbstractButton::click() ignores a disabled button but not a hidden one, so visibility is
    // tested here. A button the user could not press is left alone without any report.
    if (auto* b = qobject_cast<QAbstractButton*>(w->widget.data()))
        if (b->isEnabled() && b->isVisible()) b->click();
}

void ChooseMenu(HWND topLevel, UINT id) {
    QAction* a = kavot::MenuAction(topLevel, id);
    Window* w = FromHandle(topLevel);
    // The action does not depend on the window's own enabled flag, so that is tested separately: a
    // disabled window takes no menu command.
    if (a && a->isEnabled() && w && w->enabled) a->trigger();
}

void TypeText(HWND edit, const std::string& utf8) {
    QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (QChar c : s) {
        // Qt's key codes for ASCII letters are the upper-case ones: 'a' is sent as 0x41 (Key_A)
        // and '5' as 0x35 (Key_5). For U+00E9 the key is Key_unknown and the event's text alone
        // carries the character.
        int key = c.isLetter() && c.unicode() < 128 ? int(c.toUpper().unicode())
                  : c.unicode() < 128 ? int(c.unicode()) : int(Qt::Key_unknown);
        SendKey(edit, key, Qt::NoModifier, QString(c));
        // A character may lead the program to close the window; the rest of the text then has
        // nowhere to go.
        if (!FromHandle(edit)) return;
    }
}

// The text replaces what was on the clipboard and stays there afterwards, so a later
// ClipboardText() returns it unless something else is copied.
void PasteText(HWND edit, const std::string& utf8) {
    QApplication::clipboard()->setText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    SendKey(edit, Qt::Key_V, Qt::ControlModifier, QString());
}

// Each event carries the text a keyboard would give. Ctrl with a letter yields the letter's low
// five bits, so 'C' (0x43) gives 0x03; the arrow keys give no text.
void PressKey(HWND hwnd, Key key) {
    switch (key) {
    case KEY_RETURN: SendKey(hwnd, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")); break;
    case KEY_ESCAPE: SendKey(hwnd, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b")); break;
    case KEY_TAB: SendKey(hwnd, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t")); break;
    case KEY_BACKSPACE: SendKey(hwnd, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b")); break;
    case KEY_UP: SendKey(hwnd, Qt::Key_Up, Qt::NoModifier, QString()); break;
    case KEY_DOWN: SendKey(hwnd, Qt::Key_Down, Qt::NoModifier, QString()); break;
    case KEY_CTRL_RETURN: SendKey(hwnd, Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r")); break;
    case KEY_CTRL_A: SendKey(hwnd, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")); break;
    case KEY_CTRL_C: SendKey(hwnd, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03")); break;
    }
}

// Passes the index straight to the core's selection routine, so no mouse position has to be worked
// out; the last argument tells a double click from a single one.
void SelectEntry(HWND listBox, int index) {
    if (Window* w = FromHandle(listBox)) kavot::ListBoxUserSelect(w, index, false);
}

void DoubleClickEntry(HWND listBox, int index) {
    if (Window* w = FromHandle(listBox)) kavot::ListBoxUserSelect(w, index, true);
}

void ClickAt(HWND hwnd, int x, int y) {
    Window* w = FromHandle(hwnd);
    if (!w || !w->client) return;
    QWidget* t = w->client;
    QPointF local(x, y);
    QPointF global = t->mapToGlobal(local.toPoint());
    // The first button argument is the one that changed, the second is the set held down after the
    // change: left for the press, none for the release.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &press);
    if (!FromHandle(hwnd) || !w->client) return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t, &release);
}

void TurnWheel(HWND hwnd, int notches) {
    Window* w = FromHandle(hwnd);
    auto* area = w ? qobject_cast<QAbstractScrollArea*>(w->widget.data()) : nullptr;
    if (!area) return;
    QWidget* t = area->viewport();
    QPointF local(t->width() / 2, t->height() / 2);
    // Qt counts wheel rotation in eighths of a degree, and a usual notch is 15 degrees, so one
    // notch is 120 and two are 240.
    QWheelEvent e(local, t->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t, &e);
}

void CloseWindowBox(HWND topLevel) {
    Window* w = FromHandle(topLevel);
    // close() sends a close event, which the program may refuse, so the window can still be open
    // afterwards.
    if (w && w->widget) w->widget->close();
}

void ResizeClient(HWND topLevel, int width, int height) {
    Window* w = FromHandle(topLevel);
    if (!w || !w->widget) return;
    QWidget* f = w->widget;
    // The frame widget's height includes the menu bar: a client height of 300 with a bar of 20
    // asks for 320.
    int extraH = w->menuBarH;
    QSize want(width, height + extraH);
    f->resize(want);
    QElapsedTimer t;
    t.start();
    // Qt does not shrink a widget below its minimum, so the wait is for the larger value in each
    // direction: asking for 100 x 100 with a minimum of 200 x 50 waits for 200 x 100. The handle
    // is tested before f is read, as the events may destroy the window.
    while (t.elapsed() < 500 && FromHandle(topLevel) && f->size() != want.expandedTo(f->minimumSize()))
        kavot::ProcessQtEvents(10);
    if (FromHandle(topLevel)) {
        QRect g = f->geometry();
        // Skipped when the core already has the new size. The edges are built from width and
        // height because QRect::right() is one less than left plus width, while RECT's right edge
        // is exclusive.
        if (g.size() != QSize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top)) {
            w->rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
            kavot::SyncClientSize(w);
        }
    }
}

// Asks the frame for a window state and waits until the core has seen it.
static void ChangeState(HWND topLevel, bool minimise) {
    Window* w = FromHandle(topLevel);
    if (!w || !w->widget) return;
    if (minimise) w->widget->showMinimized();
    else w->widget->showNormal();
    // The state change may arrive later as an event, so this keeps processing events and looks the
    // window up on each pass. A destroyed window ends the wait, and a time-out is not reported to
    // the caller.
    ProcessEventsUntil([topLevel, minimise] {
        Window* now = FromHandle(topLevel);
        return !now || now->minimized == minimise;
    }, 2000);
}

void Minimise(HWND topLevel) { ChangeState(topLevel, true); }
void Restore(HWND topLevel) { ChangeState(topLevel, false); }

void OnNextDialog(std::function<void(HWND dlg)> handler) {
    // The observers are installed here too, so a queued handler works even if InitPlatform() has
    // not been called.
    kavot::ObserveModalDialogs(ModalDialogStarted, ModalDialogEnded);
    Handlers().push_back(std::move(handler));
}

void AnswerNextDialog(int buttonId) {
    // The button is looked up when the dialog opens, not when the answer is queued. If the dialog
    // has no such control, the command is sent directly, which suits ids like IDCANCEL that need
    // no button.
    OnNextDialog([buttonId](HWND dlg) {
        HWND b = GetDlgItem(dlg, buttonId);
        if (b) Click(b);
        else SendMessageA(dlg, WM_COMMAND, WPARAM(buttonId), 0);
    });
}

// A count above zero at the end of a test means that fewer modal dialogs opened than were
// expected.
int PendingDialogHandlers() { return int(Handlers().size()); }
// The reference is to the live list: a dialog opened later may move its elements, so copy a record
// that has to outlast further dialogs.
const std::vector<DialogSeen>& DialogsSeen() { return Seen(); }
void ClearDialogsSeen() { Seen().clear(); }

std::string PaneText(HWND edit) { return TextOf(edit); }

int ListCount(HWND listBox) { return FromHandle(listBox) ? int(SendMessageA(listBox, LB_GETCOUNT, 0, 0)) : 0; }

std::string ListEntry(HWND listBox, int index) {
    if (!FromHandle(listBox)) return std::string();
    LRESULT n = SendMessageA(listBox, LB_GETTEXTLEN, WPARAM(index), 0);
    if (n < 0) return std::string();
    std::string s(size_t(n) + 1, '\0');
    LRESULT got = SendMessageA(listBox, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(s.data()));
    // Keeps the length between 0 and n, so an error result gives an empty string and the closing
    // null is dropped.
    s.resize(size_t(std::max<LRESULT>(0, std::min<LRESULT>(got, n))));
    return s;
}

std::vector<std::string> ListEntries(HWND listBox) {
    std::vector<std::string> v;
    int n = ListCount(listBox);
    for (int i = 0; i < n; ++i) v.push_back(ListEntry(listBox, i));
    return v;
}

int ListSelection(HWND listBox) {
    return FromHandle(listBox) ? int(SendMessageA(listBox, LB_GETCURSEL, 0, 0)) : LB_ERR;
}

COLORREF PixelAt(HWND hwnd, int x, int y) {
    Window* w = FromHandle(hwnd);
    // The position is tested first because QImage::pixel() needs one inside the image. 0xFFFFFFFF
    // cannot be mistaken for a colour, as RGB() leaves the top byte zero and white is 0x00FFFFFF.
    if (!w || !ImageRect(w).contains(x, y)) return 0xFFFFFFFF;
    QImage* image = ClientImage(w);
    if (!image) return 0xFFFFFFFF;
    QRgb p = image->pixel(x, y);
    // QRgb has red in the higher byte and COLORREF has it in the lowest, so the channels are
    // repacked: opaque red 0xFFFF0000 becomes 0x000000FF.
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

void RepaintNow(HWND hwnd) {
    Window* w = FromHandle(hwnd);
    if (!w) return;
    w->invalid = QRegion(ImageRect(w));
    w->eraseInvalid = true;
    UpdateWindow(hwnd);
}

BOOL MenuItemChecked(HWND topLevel, UINT id) {
    QAction* a = kavot::MenuAction(topLevel, id);
    return a && a->isChecked();
}

// Dispatches the posted window messages queued now; a quit request stays for the program's loop.
// Only what is queued: PeekMessageA itself would wait when the queue is empty. True if any was sent.
static bool DispatchQueued() {
    MSG m;
    bool any = false;
    while (kavot::PostedMessagesWaiting() && PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) &&
           m.message != WM_QUIT) {
        // The peek in the condition left the message queued so that WM_QUIT could be recognised;
        // this one takes it off before it is dispatched.
        PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        DispatchMessageA(&m);
        any = true;
    }
    return any;
}

void ProcessEvents(int ms) {
    QElapsedTimer t;
    t.start();
    // The body runs before the time is tested, so even ms = 0 gives one round.
    do {
        DispatchQueued();
        // Each wait is at most 10 ms, so newly posted messages are soon noticed, and never
        // negative: with ms = 25 and 20 gone, it waits 5.
        kavot::ProcessQtEvents(std::max(0, std::min(10, ms - int(t.elapsed()))));
    } while (t.elapsed() < ms);
}

int WindowRecordsHeld() { return int(kavot::WindowRecordsHeld()); }

std::string ClipboardText() { return QApplication::clipboard()->text().toStdString(); }


int CursorFlashTime() { return QApplication::cursorFlashTime(); }

bool ProcessEventsUntil(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before anything is processed, so one that already holds returns at
    // once, and once more at the time-out, to count what the last round did.
    while (!cond()) {
        if (t.elapsed() >= timeoutMs) return cond();
        DispatchQueued();
        kavot::ProcessQtEvents(std::max(0, std::min(10, timeoutMs - int(t.elapsed()))));
    }
    return true;
}

void ProcessPending() {
    for (int round = 0; round < 4; ++round) {
        // Qt goes first because its events can post messages: a timer that fires posts WM_TIMER,
        // which the same round then dispatches. Four rounds are the limit, so events and messages
        // that keep causing each other cannot hold the caller here.
        kavot::ProcessQtEvents(0);
        if (!DispatchQueued()) break;
    }
}

HINSTANCE ProgramInstance() { return kavot::ProgramInstance(); }
void OverrideSystemMetric(int index, int value) { kavot::OverrideSystemMetric(index, value); }
void AdvanceTickCount(DWORD ms) { kavot::AdvanceTickCount(ms); }
int LiveProcInstances() { return kavot::LiveProcInstances(); }
int BeepCount() { return kavot::BeepsSoFar(); }
void ResetBeepCount() { kavot::ResetBeeps(); }
BOOL HelpShown() { return kavot::HelpWindowShown() ? TRUE : FALSE; }

}  // namespace kavot_test
