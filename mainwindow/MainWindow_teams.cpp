#include "mainwindow/MainWindow.h"

#include "core/ConnectOnce.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "im/Teams.h"
#include "mainwindow/CreateTeamDialog.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/MyTeamsDialog.h"

#include <QDebug>
#include <QMessageBox>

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
        m_services.teams, [this](const QString &url, int size) { return avatarPicture(url, size); },
        this);
    dialog.exec();
    if (!dialog.chosenTeam().isEmpty())
        openConversation(dialog.chosenTeam());
}

void MainWindow::showCreateTeamDialog()
{
    if (!requireRealNameAuth())
        return;
    CreateTeamDialog dialog(m_services.contacts, m_services.contacts->getFriendList(),
                            windowAvatars(this), this);
    if (dialog.exec() == QDialog::Accepted)
        requestTeamCreation(dialog.teamName(), dialog.members());
}

void MainWindow::requestTeamCreation(const QString &name, const QStringList &members)
{
    // The request is only sent here; the team exists once the IM service answers. Only a refusal
    // is told then (the new team shows in the list on success). The window is the context: the
    // dialog is gone by the time the service answers.
    connectOnce(m_services.teams, &Teams::teamOperationResult, this,
                [this](bool success, const QString &msg) {
                    qDebug().noquote() << "[MainWindow] 创建群聊结果:" << success << msg;
                    if (!success)
                        ToastManager::instance()->showToast(
                            msg.isEmpty() ? QStringLiteral("群聊创建失败") : msg,
                            ToastManager::Info, this);
                });
    m_services.teams->createTeam(name, members);
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("群聊创建请求已发送"), QMessageBox::Ok, this);
    mainseams::run(box);
}
