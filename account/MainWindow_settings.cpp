#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// Account and settings of the main window. Least form until the settings pages are built: the
// "Me" page is a title, and the account operations only log; the real-name gate is whole.

namespace {

// A profile whose risk value is at most this has passed the real-name check.
constexpr int kRealNameRiskLimit = 64;

} // namespace

void MainWindow::connectAccount()
{
    connect(service(), &NimService::userProfileLoaded, this,
            [this](bool success, const QString &avatarUrl, const QString &) {
                if (success && !avatarUrl.isEmpty())
                    downloadAndSetAvatar(avatarUrl);
            });
    connect(service(), &NimService::userInfoFetched, this, [this] {
        const QString avatarUrl = service()->currentUser.avatarUrl;
        if (!avatarUrl.isEmpty())
            downloadAndSetAvatar(avatarUrl);
        scheduleListsRefresh();
    });
    connect(service(), &NimService::verifyCodeSent, this, &MainWindow::onVerifyCodeSent);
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
    NimService *nim = service();
    if (!nim->sdkLoggedIn)
        return;
    const UserInfo user = nim->currentUser;
    if (!user.avatarUrl.isEmpty()) {
        downloadAndSetAvatar(user.avatarUrl);
    } else if (!user.accid.isEmpty()) {
        nim->fetchUserProfile();
        nim->fetchUserInfoFromSDK({user.accid});
    }
}

void MainWindow::createMePage()
{
    auto *mePage = new QWidget;
    mePage->setObjectName(QStringLiteral("mePage"));
    auto *layout = new QVBoxLayout(mePage);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("我"));
    title->setStyleSheet(palette::sheet(
        "color: $text; font-size: 16px; font-weight: 600; background: transparent;"));
    layout->addWidget(title);
    layout->addStretch();
    m_leftStack->addWidget(mePage);
}

bool MainWindow::requireRealNameAuth()
{
    const UserInfo &user = service()->currentUser;
    if (user.riskValue <= kRealNameRiskLimit || user.approveStatus)
        return true;
    ToastManager::instance()->showToast(QStringLiteral("请先完成实名认证"), ToastManager::Info,
                                        this);
    openSettingsItem(QStringLiteral("real_name_auth"));
    return false;
}

void MainWindow::openSettingsItem(const QString &tag)
{
    qDebug().noquote() << "[MainWindow] openSettingsItem" << tag
                       << ": built with the settings pages";
}

void MainWindow::downloadAndSetAvatar(const QString &avatarUrl)
{
    qDebug().noquote() << "[MainWindow] downloadAndSetAvatar" << avatarUrl
                       << ": built with the settings pages";
}

void MainWindow::scanQrCodeFromImage()
{
    qDebug().noquote() << "[MainWindow] scanQrCodeFromImage: built with the QR code pages";
}

void MainWindow::onLogout()
{
    qDebug().noquote() << "[MainWindow] onLogout: built with the settings pages";
}

void MainWindow::onVerifyCodeSent(bool success, const QString &msg)
{
    qDebug().noquote() << "[MainWindow] onVerifyCodeSent" << success << msg
                       << ": built with the settings pages";
}
