#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QMessageBox;
class QSystemTrayIcon;
class QWidget;

// What the main window asks of the person and the desktop: message boxes, opening a link,
// starting the program anew and quitting. Tests answer in their place; empty members use the
// real thing.
struct MainWindowSeams
{
    std::function<int(QMessageBox &box)> runMessageBox;
    std::function<bool(const QUrl &url)> openUrl;
    std::function<void()> restart;
    std::function<void()> quit;
    // The system tray: whether the desktop has one, and a balloon shown on the window's icon.
    std::function<bool()> trayAvailable;
    std::function<void(const QString &title, const QString &text, int ms)> showTrayMessage;
    // A file the person picks; empty when none.
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>
        chooseFile;
    // A file name the person gives for writing, starting from `proposed`; empty when none.
    std::function<QString(QWidget *parent, const QString &caption, const QString &proposed,
                          const QString &filter)>
        chooseSaveFile;
};

namespace mainseams {
void set(const MainWindowSeams &seams);
// The box's exec(), or the test's answer.
int run(QMessageBox &box);
bool openUrl(const QUrl &url);
void restart();
void quit();
bool trayAvailable();
void showTrayMessage(QSystemTrayIcon *icon, const QString &title, const QString &text, int ms);
QString chooseFile(QWidget *parent, const QString &caption, const QString &filter);
QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &proposed,
                       const QString &filter);
} // namespace mainseams
