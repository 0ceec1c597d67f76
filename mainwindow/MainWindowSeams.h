#pragma once

#include <QUrl>

#include <functional>

class QMessageBox;

// What the main window asks of the person and the desktop: message boxes, opening a link,
// starting the program anew and quitting. Tests answer in their place; empty members use the
// real thing.
struct MainWindowSeams
{
    std::function<int(QMessageBox &box)> runMessageBox;
    std::function<bool(const QUrl &url)> openUrl;
    std::function<void()> restart;
    std::function<void()> quit;
};

namespace mainseams {
void set(const MainWindowSeams &seams);
// The box's exec(), or the test's answer.
int run(QMessageBox &box);
bool openUrl(const QUrl &url);
void restart();
void quit();
} // namespace mainseams
