// Start-up of the window system: the application object, its style and caret rest, and the built-in
// control classes.
#include <QApplication>

#include "platform/core_private.h"

namespace kavot {

void InitWindowSystem() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char arg0[] = "kavot";
    static char* argv[] = {arg0, nullptr};
    QApplication* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    InstallStyle();
    InstallCaretRest();
    RegisterBuiltinClass("BUTTON", ButtonClassProc, CreateButtonWidget);
    RegisterBuiltinClass("STATIC", StaticClassProc, CreateStaticWidget);
    RegisterBuiltinClass("EDIT", EditClassProc, CreateEditWidget);
    RegisterBuiltinClass("LISTBOX", ListBoxClassProc, CreateListBoxWidget);
}

}  // namespace kavot
