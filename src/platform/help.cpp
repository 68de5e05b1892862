// The help window: the program's help document shown in a text browser of its own.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <cstdlib>

#include "platform/core_private.h"

#ifndef KAVOT_HELP_INSTALL_DIR
#define KAVOT_HELP_INSTALL_DIR ""
#endif
#ifndef KAVOT_HELP_SOURCE_DIR
#define KAVOT_HELP_SOURCE_DIR ""
#endif

namespace {

QPointer<QTextBrowser> g_help;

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

void ShowHelp() {
    if (!g_help) {
        g_help = new QTextBrowser;
        g_help->setAttribute(Qt::WA_DeleteOnClose);
        g_help->setWindowTitle(QStringLiteral("KAVOT Help"));
        g_help->setOpenExternalLinks(true);
        g_help->resize(640, 520);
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
    }
    g_help->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) g_help->raise();
    g_help->activateWindow();
}

}  // namespace

BOOL WinHelpA(HWND, LPCSTR, UINT uCommand, ULONG_PTR) {
    kavot::InitWindowSystem();
    if (uCommand == HELP_QUIT) {
        if (g_help) g_help->close();
        return TRUE;
    }
    ShowHelp();
    return TRUE;
}

bool kavot::HelpWindowShown() { return g_help && g_help->isVisible(); }
