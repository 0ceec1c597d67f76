#include "core/AvatarLoader.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/MainWindow.h"

// The contacts column in the list stack: the pane lists the friends; the window opens what its
// clicks ask for.

void MainWindow::buildContactsPage()
{
    m_contactsPane = new ContactsPane(service());
    m_contactsPane->setAvatarPicture(
        [this](const QString &url, int size) { return avatarPicture(url, size); });
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, m_contactsPane,
            &ContactsPane::avatarArrived);
}

void MainWindow::connectContacts()
{
    connect(m_contactsPane, &ContactsPane::friendActivated, this, &MainWindow::showFriendDetail);
    connect(m_contactsPane, &ContactsPane::addFriendRequested, this, &MainWindow::onAddFriend);
    connect(m_contactsPane, &ContactsPane::createTeamRequested, this,
            &MainWindow::showCreateTeamDialog);
    connect(m_contactsPane, &ContactsPane::myTeamsRequested, this, &MainWindow::showMyTeamsDialog);
}

void MainWindow::loadFriendList()
{
    m_contactsPane->reload();
}

void MainWindow::onSearchTextChanged(const QString &)
{
    m_contactsPane->reload();
}

void MainWindow::onFriendItemClicked(int row)
{
    m_contactsPane->activateFriend(row);
}
