#include "mainwindow/MainWindow.h"

#include "core/AvatarLoader.h"
#include "mainwindow/MainWindowRules.h"

// The caller's placeholder stays on the label until the picture replaces it.
void MainWindow::loadAvatar(QLabel *label, const QString &url, const QString &, int size)
{
    AvatarLoader::instance()->load(label, url, QString(),
                                   AvatarLoader::windowStyle(size, mainrules::avatarRadius(size)));
}

QPixmap MainWindow::avatarPicture(const QString &url, int size)
{
    return AvatarLoader::instance()->picture(
        url, AvatarLoader::windowStyle(size, mainrules::avatarRadius(size)));
}
