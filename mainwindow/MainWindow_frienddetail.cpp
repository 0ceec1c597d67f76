/*
 * Creates the friend detail page on first use, keeps it for later friends and carries out what its
 * signals ask. showFriendDetail fills the page before bringing it to the front; the signals lead
 * to the chat, the call, the empty page or the friend list.
 */
#include "mainwindow/FriendDetailPage.h"
#include "mainwindow/MainWindow.h"

#include <QStackedWidget>

// The friend detail page in the content pane: the window shows it for a friend and carries out
// the chat, the call and the page changes it asks for.

FriendDetailPage *MainWindow::friendDetailPage()
{
    if (!m_friendDetailPage)
        createContactDetailPage();
    return m_friendDetailPage;
}

void MainWindow::createContactDetailPage()
{
    m_friendDetailPage = new FriendDetailPage(m_services);
    m_friendDetailPage->setAvatarLoader(
        [this](QLabel *label, const QString &url, const QString &fallbackText, int size) {
            loadAvatar(label, url, fallbackText, size);
        });
    connectFriendDetail();
    m_rightStack->addWidget(m_friendDetailPage);
}

void MainWindow::connectFriendDetail()
{
    connect(m_friendDetailPage, &FriendDetailPage::messageRequested, this,
            [this](const QString &conversationId) {
                // The switch comes first because it puts the previously open chat, or the empty
                // page, in front; showChatWindow then replaces that.
                switchMainPage(ChatsPage);
                showChatWindow(conversationId);
            });
    connect(m_friendDetailPage, &FriendDetailPage::callRequested, this,
            [this](const QString &accid, const QString &name, bool video) {
                // The signal gives accid before name but requestCall takes name first; both are
                // QString, so the compiler won't notice a swap.
                requestCall(name, accid, video);
            });
    connect(m_friendDetailPage, &FriendDetailPage::aiPartnerChatRequested, this,
            &MainWindow::openAiPartnerChat);
    connect(m_friendDetailPage, &FriendDetailPage::friendDeleted, this,
            [this] { m_rightStack->setCurrentWidget(m_emptyPage); });
    connect(m_friendDetailPage, &FriendDetailPage::friendSaved, this, &MainWindow::loadFriendList);
}

void MainWindow::showFriendDetail(const FriendInfo &info)
{
    friendDetailPage()->setFriend(info);
    m_rightStack->setCurrentWidget(m_friendDetailPage);
    m_currentStackPage = nullptr;
}
