// Menus: a top-level window's menu bar built from its class's menu resource, its commands and checks.
#include <set>

#include "platform/core_private.h"

namespace kavot {
namespace {

// The menus of live windows: an HMENU is only used while it is one of them.
std::set<MenuData*>& Menus() {
    static auto* m = new std::set<MenuData*>;
    return *m;
}

// Lays out a throwaway bar with one entry and keeps its size hint for the rest of the run; -1
// marks it as not yet measured, so a later font or style change is not picked up.
int MenuBarHeightProbe() {
    static int h = -1;
    if (h < 0) {
        QMenuBar probe;
        probe.setNativeMenuBar(false);
        probe.addMenu(QStringLiteral("&File"));
        h = probe.sizeHint().height();
    }
    return h;
}

}  // namespace

void BuildMenu(Window* w, const char* name) {
    const MENUDEF* def = nullptr;
    for (int i = 0; i < g_ResourceModule.nMenus; ++i)
        if (EqualNoCase(g_ResourceModule.menus[i]->name, name)) def = g_ResourceModule.menus[i];
    if (!def) return;
    auto md = std::make_unique<MenuData>();
    md->owner = w->hwnd;
    QMenuBar* bar = new QMenuBar(w->widget);
    bar->setNativeMenuBar(false);
    md->bar = bar;
    // Null means items go straight onto the bar. The item list is flat: MF_POPUP opens a menu and
    // MF_END closes it after its own item, so popup, A, B with MF_END, C puts A and B in the menu
    // and C on the bar.
    QMenu* popup = nullptr;
    HWND hwnd = w->hwnd;
    for (int i = 0; i < def->nItems; ++i) {
        const MENUITEMDEF& it = def->items[i];
        QString text = BytesToQString(it.text ? it.text : "");
        if (it.flags & MF_POPUP) {
            popup = bar->addMenu(text);
            if (it.flags & MF_END) popup = nullptr;
            continue;
        }
        if (it.flags & MF_SEPARATOR) {
            if (popup) popup->addSeparator();
        } else {
            QAction* a = popup ? popup->addAction(text) : bar->addAction(text);
            UINT id = it.id;
            // Captures the handle, not the Window pointer, so a trigger after the window has gone
            // fails the lookup and sends nothing.
            QObject::connect(a, &QAction::triggered, [hwnd, id]() {
                if (FromHandle(hwnd)) SendMessageA(hwnd, WM_COMMAND, id, 0);
            });
            md->actions[id] = a;
        }
        if (it.flags & MF_END) popup = nullptr;
    }
    w->menuBarH = MenuBarHeightProbe();
    // The handle is the MenuData's own address, which stays the same when ownership moves to the
    // window below.
    w->menu = reinterpret_cast<HMENU>(md.get());
    Menus().insert(md.get());
    w->menuData = std::move(md);
}

// Must run while menuData is still held, since its address is the key to erase; the data itself is
// not freed here.
void DropMenu(Window* w) {
    if (w->menuData) Menus().erase(w->menuData.get());
    w->menu = nullptr;
}

QAction* MenuAction(HWND topLevel, UINT id) {
    Window* w = FromHandle(topLevel);
    if (!w || !w->menuData) return nullptr;
    auto& a = w->menuData->actions;
    auto it = a.find(id);
    return it == a.end() ? nullptr : it->second.data();
}

}  // namespace kavot

using namespace kavot;

HMENU GetMenu(HWND hWnd) {
    Window* w = FromHandle(hWnd);
    return w ? w->menu : nullptr;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    MenuData* md = reinterpret_cast<MenuData*>(hMenu);
    // The handle is looked up as a bare address before anything is read through it, so a stale one
    // gives -1.
    if (!md || !Menus().count(md)) return DWORD(-1);
    auto it = md->actions.find(uIDCheckItem);
    if (it == md->actions.end() || !it->second) return DWORD(-1);
    QAction* a = it->second;
    DWORD prev = a->isChecked() ? MF_CHECKED : MF_UNCHECKED;
    // Qt ignores setChecked on an action that is not checkable, so this comes first.
    a->setCheckable(true);
    a->setChecked((uCheck & MF_CHECKED) != 0);
    return prev;
}
