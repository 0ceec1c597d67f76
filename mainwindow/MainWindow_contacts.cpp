#include "core/AvatarLoader.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/MainWindow.h"

// The contacts column in the list stack: the pane lists the friends; the window opens what its
// clicks ask for. The pane is built when the column is first shown: until then nothing draws the
// friends, and the pane lists them afresh when it comes.

ContactsPane *MainWindow::contactsPane()
{
    if (m_contactsPane)
        return m_contactsPane;
    m_contactsPane = new ContactsPane(m_services.contacts);
    m_contactsPane->setAvatarPicture(
        [this](const QString &url, int size) { return avatarPicture(url, size); });
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, m_contactsPane,
            &ContactsPane::avatarArrived);
    connectContacts();
    placeListPage(ContactsPage, m_contactsPane);
    m_contactsPane->reload();
    return m_contactsPane;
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
    if (m_contactsPane)
        m_contactsPane->reload();
}

void MainWindow::onSearchTextChanged(const QString &)
{
    loadFriendList();
}

void MainWindow::onFriendItemClicked(int row)
{
    contactsPane()->activateFriend(row);
}
