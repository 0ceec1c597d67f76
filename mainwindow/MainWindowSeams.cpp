#include "mainwindow/MainWindowSeams.h"

#include "core/FileChooser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>

namespace mainseams {

namespace {

MainWindowSeams &seams()
{
    static MainWindowSeams instance;
    return instance;
}

} // namespace

void set(const MainWindowSeams &newSeams)
{
    seams() = newSeams;
}

int run(QMessageBox &box)
{
    if (seams().runMessageBox)
        return seams().runMessageBox(box);
    return box.exec();
}

bool openUrl(const QUrl &url)
{
    if (seams().openUrl)
        return seams().openUrl(url);
    return QDesktopServices::openUrl(url);
}

void restart()
{
    if (seams().restart) {
        seams().restart();
        return;
    }
    // Fire and forget: the program quits whether or not the new one starts.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {}, QDir::currentPath());
}

void quit()
{
    if (seams().quit) {
        seams().quit();
        return;
    }
    QCoreApplication::quit();
}

bool trayAvailable()
{
    if (seams().trayAvailable)
        return seams().trayAvailable();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void showTrayMessage(QSystemTrayIcon *icon, const QString &title, const QString &text, int ms)
{
    if (seams().showTrayMessage) {
        seams().showTrayMessage(title, text, ms);
        return;
    }
    // Desktop notifiers read the body as markup; a peer's text is shown as it was typed.
    icon->showMessage(title, text.toHtmlEscaped(), QSystemTrayIcon::Information, ms);
}

QString chooseFile(QWidget *parent, const QString &caption, const QString &filter)
{
    if (seams().chooseFile)
        return seams().chooseFile(parent, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, filechooser::startDir(), filter);
}

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &proposed,
                       const QString &filter)
{
    if (seams().chooseSaveFile)
        return seams().chooseSaveFile(parent, caption, proposed, filter);
    // A bare file name is proposed in the start folder, not in the program's.
    return QFileDialog::getSaveFileName(parent, caption, filechooser::proposedPath(proposed),
                                        filter);
}

} // namespace mainseams
