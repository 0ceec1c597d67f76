#include "mainwindow/MainWindow.h"

#include "core/ConnectOnce.h"
#include "core/NimService.h"
#include "core/ToastManager.h"
#include "mainwindow/CreateTeamDialog.h"
#include "mainwindow/MyTeamsDialog.h"

#include <QDebug>

// My teams and team creation, opened from the contacts page.

namespace {

AvatarFill windowAvatars(MainWindow *window)
{
    return [window](QLabel *label, const QString &url, const QString &fallback, int size) {
        window->loadAvatar(label, url, fallback, size);
    };
}

} // namespace

void MainWindow::showMyTeamsDialog()
{
    MyTeamsDialog dialog(
        service()->teams(),
        [this](const QString &url, int size) { return avatarPicture(url, size); }, this);
    dialog.exec();
}

void MainWindow::showCreateTeamDialog()
{
    if (!requireRealNameAuth())
        return;
    CreateTeamDialog dialog(service()->contacts(), service()->getFriendList(), windowAvatars(this),
                            this);
    if (dialog.exec() == QDialog::Accepted)
        requestTeamCreation(dialog.teamName(), dialog.members());
}

void MainWindow::requestTeamCreation(const QString &name, const QStringList &members)
{
    // The window is the context: the dialog is gone by the time the service answers.
    connectOnce(service(), &NimService::teamOperationResult, this,
                [this](bool success, const QString &msg) {
                    qDebug().noquote() << "[MainWindow] 创建群聊结果:" << success << msg;
                    if (success)
                        ToastManager::instance()->showToast(QStringLiteral("群聊创建成功"),
                                                            ToastManager::Success, this);
                    else
                        ToastManager::instance()->showToast(
                            msg.isEmpty() ? QStringLiteral("群聊创建失败") : msg,
                            ToastManager::Info, this);
                });
    service()->createTeam(name, members);
}
