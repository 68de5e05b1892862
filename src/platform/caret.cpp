// The caret rests. After the user's last key press or click, the text caret blinks for as long as the
// desktop says (GTK's cursor blink time-out: the XSETTINGS manager's Gtk/CursorBlinkTimeout on X,
// else gtk-cursor-blink-timeout in the user's GTK settings file, else GTK's own 10 s), then stops and
// stays shown, as the desktop's own programs do; the next key press or click sets it blinking again.
// A blinking caret repaints its editor twice a second, which on an X server is most of what an idle
// program costs.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core_private.h"

namespace kavot {
namespace {

constexpr int kDefaultRestSeconds = 10;

// The few xcb calls we make, from the xcb library Qt's X platform has loaded (none when it has not).
struct Xcb {
    decltype(&::xcb_intern_atom) intern_atom;
    decltype(&::xcb_intern_atom_reply) intern_atom_reply;
    decltype(&::xcb_get_selection_owner) get_selection_owner;
    decltype(&::xcb_get_selection_owner_reply) get_selection_owner_reply;
    decltype(&::xcb_get_property) get_property;
    decltype(&::xcb_get_property_reply) get_property_reply;
    decltype(&::xcb_get_property_value) get_property_value;
    decltype(&::xcb_get_property_value_length) get_property_value_length;
};

bool LoadXcb(Xcb* x) {
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return false;
    bool ok = true;
    auto get = [&](auto& f, const char* name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
        ok = ok && f;
    };
    get(x->intern_atom, "xcb_intern_atom");
    get(x->intern_atom_reply, "xcb_intern_atom_reply");
    get(x->get_selection_owner, "xcb_get_selection_owner");
    get(x->get_selection_owner_reply, "xcb_get_selection_owner_reply");
    get(x->get_property, "xcb_get_property");
    get(x->get_property_reply, "xcb_get_property_reply");
    get(x->get_property_value, "xcb_get_property_value");
    get(x->get_property_value_length, "xcb_get_property_value_length");
    return ok;
}

xcb_atom_t Atom(const Xcb& x, xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = x.intern_atom_reply(c, x.intern_atom(c, 0, (uint16_t)strlen(name), name), nullptr);
    xcb_atom_t a = r ? r->atom : (xcb_atom_t)XCB_ATOM_NONE;
    free(r);
    return a;
}

// One integer setting from the XSETTINGS wire format; -1 when it is not there or the data is short.
long XSettingsInt(const unsigned char* d, size_t n, const char* wanted) {
    if (n < 12) return -1;
    bool msb = d[0] == 1;
    auto u16 = [&](size_t o) { return msb ? (d[o] << 8 | d[o + 1]) : (d[o + 1] << 8 | d[o]); };
    auto u32 = [&](size_t o) {
        return msb ? (uint32_t)d[o] << 24 | d[o + 1] << 16 | d[o + 2] << 8 | d[o + 3]
                   : (uint32_t)d[o + 3] << 24 | d[o + 2] << 16 | d[o + 1] << 8 | d[o];
    };
    auto pad = [](size_t len) { return (len + 3) & ~(size_t)3; };
    uint32_t count = u32(8);
    size_t o = 12;
    for (uint32_t i = 0; i < count && o + 4 <= n; i++) {
        int type = d[o];
        size_t nameLen = u16(o + 2);
        if (o + 4 + pad(nameLen) + 4 > n) return -1;
        std::string name((const char*)d + o + 4, nameLen);
        o += 4 + pad(nameLen) + 4;  // the name, then the serial of its last change
        if (type == 0) {
            if (o + 4 > n) return -1;
            if (name == wanted) return (long)(int32_t)u32(o);
            o += 4;
        } else if (type == 1) {
            if (o + 4 > n) return -1;
            o += 4 + pad(u32(o));
        } else if (type == 2) {
            o += 8;
        } else {
            return -1;
        }
    }
    return -1;
}

// The blink time-out the X desktop's settings manager announces, in seconds; -1 when there is none.
long XSettingsBlinkTimeout() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Xcb x;
    if (!x11 || !x11->connection() || !LoadXcb(&x)) return -1;
    xcb_connection_t* c = x11->connection();
    std::string screen = "0";
    if (const char* d = std::getenv("DISPLAY"))
        if (const char* dot = std::strrchr(d, '.')) screen = dot + 1;
    xcb_atom_t selection = Atom(x, c, ("_XSETTINGS_S" + screen).c_str());
    xcb_atom_t settings = Atom(x, c, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || settings == XCB_ATOM_NONE) return -1;
    xcb_get_selection_owner_reply_t* owner = x.get_selection_owner_reply(c, x.get_selection_owner(c, selection), nullptr);
    xcb_window_t manager = owner ? owner->owner : (xcb_window_t)XCB_WINDOW_NONE;
    free(owner);
    if (manager == XCB_WINDOW_NONE) return -1;
    xcb_get_property_reply_t* p = x.get_property_reply(c, x.get_property(c, 0, manager, settings, settings, 0, 0x10000), nullptr);
    long value = -1;
    if (p) {
        value = XSettingsInt((const unsigned char*)x.get_property_value(p), (size_t)x.get_property_value_length(p),
                             "Gtk/CursorBlinkTimeout");
        free(p);
    }
    return value;
}

// gtk-cursor-blink-timeout from the user's GTK settings file, in seconds; -1 when it is not set.
long SettingsFileBlinkTimeout() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    QString dir = config && *config ? QString::fromLocal8Bit(config) : QDir::homePath() + QStringLiteral("/.config");
    QFile f(dir + QStringLiteral("/gtk-3.0/settings.ini"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return -1;
    bool inSettings = false;
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QChar('['))) inSettings = line == QStringLiteral("[Settings]");
        if (!inSettings || !line.startsWith(QStringLiteral("gtk-cursor-blink-timeout"))) continue;
        QStringList kv = line.split(QChar('='));
        bool ok = false;
        long v = kv.size() == 2 && kv[0].trimmed() == QStringLiteral("gtk-cursor-blink-timeout")
                     ? kv[1].trimmed().toLong(&ok) : -1;
        if (ok) return v;
    }
    return -1;
}

// The rest delay in milliseconds: the desktop's time-out (1 s at least), else GTK's default.
int DesktopRestMs() {
    long s = XSettingsBlinkTimeout();
    if (s <= 0) s = SettingsFileBlinkTimeout();
    if (s <= 0) s = kDefaultRestSeconds;
    return s >= INT_MAX / 1000 ? INT_MAX : (int)(s * 1000);
}

class CaretRest : public QObject {
public:
    CaretRest() : m_flashTime(QApplication::cursorFlashTime()) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(DesktopRestMs());
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Rest(); });
        qApp->installEventFilter(this);
        m_timer.start();
    }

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

}  // namespace kavot
