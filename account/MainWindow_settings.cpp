#include "mainwindow/MainWindow.h"

#include "account/MePage.h"
#include "account/OwnAvatar.h"
#include "core/AccountApi.h"
#include "core/AvatarLoader.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "im/ImLink.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/SideBar.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <utility>

// Account of the main window: the "Me" page, logout and the own avatar. The settings item shown in
// the content pane: account/MainWindow_settingsitems.cpp; the real-name gate and the window's item
// pages: account/MainWindow_settingspages.cpp.

void MainWindow::connectAccount()
{
    connect(m_services.account, &AccountApi::userProfileLoaded, this,
            [this](bool success, const QString &avatarUrl, const QString &msg) {
                qDebug().noquote() << "[MainWindow] userProfileLoaded: success=" << success
                                   << "avatarUrl=" << servertext::logged(avatarUrl)
                                   << "msg=" << servertext::logged(msg);
                if (success && !avatarUrl.isEmpty())
                    downloadAndSetAvatar(avatarUrl);
            });
    connect(m_services.contacts, &Contacts::userInfoFetched, this, [this] {
        const UserInfo &user = m_services.session->user();
        QString avatarUrl = user.avatarUrl;
        if (avatarUrl.isEmpty() && !user.accid.isEmpty())
            avatarUrl = m_services.contacts->getAvatarUrl(user.accid);
        if (!avatarUrl.isEmpty()) {
            qDebug().noquote() << "[MainWindow] userInfoFetched avatarUrl:"
                               << servertext::logged(avatarUrl);
            downloadAndSetAvatar(avatarUrl);
        }
        scheduleListsRefresh();
    });
    // A changed avatar or name shows at once beside the page that changed it.
    connect(m_services.account, &AccountApi::userInfoUpdated, this,
            [this](bool success, const QString &) {
                if (!success)
                    return;
                const UserInfo &user = m_services.session->user();
                downloadAndSetAvatar(user.avatarUrl);
                if (m_mePage)
                    m_mePage->setUser(user);
                if (m_chatPage)
                    m_chatPage->showOwnAvatar(user.avatarUrl);
            });
    connect(m_services.account, &AccountApi::verifyCodeSent, this, &MainWindow::onVerifyCodeSent);
}

// A burst of name cards ends in one refresh of the contacts. The conversation rows follow the
// cards through the service's own list change, so a card costs them no refresh of their own.
void MainWindow::scheduleListsRefresh()
{
    if (!m_listsRefreshTimer) {
        m_listsRefreshTimer = new QTimer(this);
        m_listsRefreshTimer->setObjectName(QStringLiteral("listsRefreshTimer"));
        m_listsRefreshTimer->setSingleShot(true);
        connect(m_listsRefreshTimer, &QTimer::timeout, this, &MainWindow::loadFriendList);
    }
    m_listsRefreshTimer->start(kListsRefreshDebounceMs);
}

void MainWindow::requestOwnAvatar()
{
    if (!m_services.imLink->sdkLoggedIn())
        return;
    const UserInfo user = m_services.session->user();
    if (!user.avatarUrl.isEmpty()) {
        downloadAndSetAvatar(user.avatarUrl);
    } else if (!user.accid.isEmpty()) {
        m_services.account->fetchUserProfile();
        m_services.contacts->fetchUserInfoFromSDK({user.accid});
    }
}

::MePage *MainWindow::mePage()
{
    if (!m_mePage)
        createMePage();
    return m_mePage;
}

void MainWindow::createMePage()
{
    m_mePage = new ::MePage([this](QLabel *label, const QString &url, const QString &text,
                                   int size) { loadAvatar(label, url, text, size); });
    // Changes made before the page was built are in the record.
    m_mePage->setUser(m_services.session->user());
    connect(m_mePage, &::MePage::itemRequested, this, &MainWindow::openSettingsItem);
    connect(m_mePage, &::MePage::logoutRequested, this, &MainWindow::onLogout);
    placeListPage(MePage, m_mePage);
}

void MainWindow::downloadAndSetAvatar(const QString &avatarUrl)
{
    if (!m_ownAvatar)
        m_ownAvatar = new OwnAvatar(m_sideBar->avatarButton(), AvatarLoader::instance(), this);
    m_ownAvatar->show(avatarUrl);
}

void MainWindow::onLogout()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("退出"),
                    QStringLiteral("确定要退出登录吗？"), QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(static_cast<QPushButton *>(nullptr));
    if (mainseams::run(box) != QMessageBox::Yes)
        return;
    const UserInfo user = m_services.session->user();
    clearChatBackgrounds(user.accid);
    // The session ends on the back end's answer or after the service's bound, unless the IM
    // server signs the user out first; only then quit, once.
    const auto quit = [done = std::make_shared<bool>(false)] {
        if (!std::exchange(*done, true))
            mainseams::quit();
    };
    connect(m_services.session, &Session::logoutSuccess, this, quit, Qt::SingleShotConnection);
    connect(m_services.imLink, &ImLink::logoutSuccess, this, quit, Qt::SingleShotConnection);
    m_services.session->logout();
}

void MainWindow::onVerifyCodeSent(bool success, const QString &msg)
{
    ToastManager::instance()->showToast(msg, success ? ToastManager::Success : ToastManager::Error,
                                        this);
}
