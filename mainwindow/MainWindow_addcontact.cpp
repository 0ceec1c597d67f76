/*
 * Leads from a user the person wants to reach to a friend request or an open chat. The dialogs get
 * the shared contacts service, and the result of a request returns through its addFriendResult
 * signal, so connectAddContact has to run before a result can be shown. A successful result
 * reloads the friend list, which showUserProfileDialog consults through the same service to tell
 * friends from strangers.
 */
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "mainwindow/AddContactDialog.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/UserProfileDialog.h"

// Making friend requests from the window: the add-contact dialog of the contacts page, the
// profile of a user who is not a friend yet, and the toast of the request's result.

void MainWindow::connectAddContact()
{
    connect(m_services.contacts, &Contacts::addFriendResult, this, &MainWindow::onAddFriendResult);
}

void MainWindow::onAddFriend()
{
    showAddContactDialog();
}

void MainWindow::onAddFriendResult(bool success, const QString &msg)
{
    if (success) {
        ToastManager::instance()->showToast(msg, ToastManager::Success, this);
        loadFriendList();
    } else {
        ToastManager::instance()->showToast(msg, ToastManager::Error, this);
    }
}

void MainWindow::onSearchUser()
{
    const QString text = m_contactsPane ? m_contactsPane->searchText() : QString();
    if (text.isEmpty())
        return;
    ToastManager::instance()->showToast(QStringLiteral("搜索用户: %1\n(功能开发中...)").arg(text),
                                        ToastManager::Info, this);
}

void MainWindow::showAddContactDialog()
{
    // Checked before the dialog is built, so a user who does not pass never sees the form.
    if (!requireRealNameAuth())
        return;
    AddContactDialog dialog(m_services.contacts, this);
    dialog.exec();
}

void MainWindow::showUserProfileDialog(const QString &accid, const QString &name,
                                       const QString &avatarUrl)
{
    if (accid.isEmpty())
        return;
    // A friend gets the detail view instead of the profile dialog. The lookup is made on each
    // call, so a friend added since the last one is recognised.
    const QList<FriendInfo> friends = m_services.contacts->getFriendList();
    for (const FriendInfo &friendInfo : friends) {
        if (friendInfo.accid == accid) {
            showFriendDetail(friendInfo);
            return;
        }
    }
    UserProfileDialog dialog(
        accid, name, avatarUrl, m_services,
        [this](QLabel *label, const QString &url, const QString &fallbackText, int size) {
            // The callback lets the dialog use the window's avatar loading. Capturing this is
            // sound because the dialog is local and ends before the method does.
            loadAvatar(label, url, fallbackText, size);
        },
        this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The page is switched first so that showChatWindow has the last word on what the right pane
    // shows.
    switchMainPage(ChatsPage);
    showChatWindow(dialog.conversationId());
}
