// The help window: the program's help document shown in a text browser of its own.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

#include "platform/core_private.h"

#ifndef KAVOT_HELP_INSTALL_DIR
#define KAVOT_HELP_INSTALL_DIR ""
#endif
#ifndef KAVOT_HELP_SOURCE_DIR
#define KAVOT_HELP_SOURCE_DIR ""
#endif

namespace {

// Escape closes it, as it closes the program's dialogs.
class HelpBrowser : public QTextBrowser {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QTextBrowser::keyPressEvent(e);
    }
};

QPointer<HelpBrowser> g_help;

// The folders the help document may be in, in the order they are tried.
QStringList HelpFolders() {
    QStringList dirs;
    if (const char* env = getenv("KAVOT_HELP_DIR"); env && *env) dirs << QString::fromLocal8Bit(env);
    QString exe = QCoreApplication::applicationDirPath();
    dirs << QDir::cleanPath(exe + "/../share/kavot") << QDir::cleanPath(exe + "/../help")
         << QDir::cleanPath(exe + "/help");
    if (*KAVOT_HELP_INSTALL_DIR) dirs << QStringLiteral(KAVOT_HELP_INSTALL_DIR);
    if (*KAVOT_HELP_SOURCE_DIR) dirs << QStringLiteral(KAVOT_HELP_SOURCE_DIR);
    return dirs;
}

// A new help window's place: lines of about 80 characters and 40 lines, within the screen, beside
// the main window on a side with room for it, or else at the screen's edge on the roomier side, over
// the main window's edge (still readable rather than narrowed).
void PlaceHelp(QWidget* help, HWND hwndMain) {
    const int kGap = 8, kFrameGuess = 40;  // the window manager's frame, not known before showing
    kavot::Window* w = kavot::FromHandle(hwndMain);
    QWidget* main = w && w->widget ? w->widget->window() : nullptr;
    QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QFontMetrics fm(help->font());
    int width = std::min(fm.averageCharWidth() * 80 + 2 * fm.height(), avail.width() - kGap);
    int height = std::min(fm.lineSpacing() * 40, avail.height() - kFrameGuess);
    QRect m = main ? main->frameGeometry() : QRect(avail.left(), avail.top(), 0, 0);
    int right = avail.right() - m.right() - kGap, left = m.left() - avail.left() - kGap;
    int x;
    if (right >= width) {
        x = m.right() + 1 + kGap;
    } else if (left >= width) {
        x = m.left() - kGap - width;
    } else {
        x = right >= left ? avail.right() + 1 - width : avail.left();
    }
    int y = std::clamp(m.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - kFrameGuess - height));
    help->resize(width, height);
    help->move(x, y);  // the frame's position, level with the main window's frame
}

void ShowHelp(HWND hwndMain) {
    if (!g_help) {
        g_help = new HelpBrowser;
        g_help->setAttribute(Qt::WA_DeleteOnClose);
        g_help->setWindowTitle(QStringLiteral("KAVOT Help"));
        g_help->setOpenExternalLinks(true);
        QStringList dirs = HelpFolders();
        QString found;
        for (const QString& d : dirs)
            if (QFileInfo(d + "/kavot.html").isFile()) {
                found = d + "/kavot.html";
                break;
            }
        if (!found.isEmpty())
            g_help->setSource(QUrl::fromLocalFile(found));
        else
            g_help->setPlainText(QStringLiteral("The help file kavot.html was not found.\n\nLooked in:\n") +
                                 dirs.join('\n'));
        PlaceHelp(g_help, hwndMain);
    }
    g_help->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) g_help->raise();
    g_help->activateWindow();
}

}  // namespace

BOOL WinHelpA(HWND hWndMain, LPCSTR, UINT uCommand, ULONG_PTR) {
    kavot::InitWindowSystem();
    if (uCommand == HELP_QUIT) {
        if (g_help) g_help->close();
        return TRUE;
    }
    ShowHelp(hWndMain);
    return TRUE;
}

bool kavot::HelpWindowShown() { return g_help && g_help->isVisible(); }
