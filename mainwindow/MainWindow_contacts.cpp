#include "mainwindow/MainWindow.h"

#include "core/NimService.h"

#include <QDebug>
#include <QListWidget>

// Contacts of the main window. Least form until the contacts list is built: one plain row per
// friend; the contact actions only log.

void MainWindow::connectContacts() {}

void MainWindow::loadFriendList()
{
    friendList->clear();
    for (const FriendInfo &friendInfo : NimService::instance()->getFriendList())
        friendList->addItem(friendInfo.name.isEmpty() ? friendInfo.accid : friendInfo.name);
}

void MainWindow::onAddFriend()
{
    qDebug().noquote() << "[MainWindow] onAddFriend: built with the contacts page";
}
