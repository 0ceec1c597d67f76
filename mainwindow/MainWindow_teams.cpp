#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"
#include "mainwindow/CreateTeamDialog.h"
#include "mainwindow/TeamRules.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// My teams and team creation, opened from the contacts page.

namespace {

constexpr int kTeamsWidth = 400;
constexpr int kTeamsHeight = 450;
constexpr int kBadgeSize = 36;
constexpr int kCloseHeight = 40;

const char *const kHeadingSheet = "font-size: 18px; font-weight: 600; color: $dialogText;";
const char *const kTeamListSheet =
    "QListWidget { background: transparent; border: none; }"
    "QListWidget::item { padding: 0; margin: 2px 0; border: none; }"
    "QListWidget::item:hover { background: $overlayHover; border-radius: 8px; }";
const char *const kBadgeSheet = "QLabel { background: $accent; border-radius: 8px; color: "
                                "$onAccent; font-size: 14px; font-weight: 600; }";

} // namespace

QWidget *MainWindow::buildTeamRow(const TeamInfoData &team)
{
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    const QString badgeText = teamrules::teamBadgeText(team.name);
    auto *badge = new QLabel(badgeText);
    badge->setObjectName(QStringLiteral("teamBadge"));
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(palette::sheet(kBadgeSheet));
    if (!team.icon.isEmpty())
        loadAvatar(badge, team.icon, badgeText, kBadgeSize);
    layout->addWidget(badge);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *name = new QLabel(teamrules::teamRowName(team.name, team.teamId));
    name->setObjectName(QStringLiteral("teamName"));
    name->setStyleSheet(
        palette::sheet("color: $dialogText; font-size: 14px; background: transparent;"));
    auto *members = new QLabel(teamrules::memberCountText(team.memberCount));
    members->setStyleSheet(
        palette::sheet("color: $dialogHint; font-size: 12px; background: transparent;"));
    text->addWidget(name);
    text->addWidget(members);
    layout->addLayout(text, 1);
    return row;
}

void MainWindow::showMyTeamsDialog()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("我的群聊"));
    dialog.setFixedSize(kTeamsWidth, kTeamsHeight);
    dialog.setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("我的群聊"));
    heading->setStyleSheet(palette::sheet(kHeadingSheet));
    layout->addWidget(heading);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("myTeamsList"));
    list->setStyleSheet(palette::sheet(kTeamListSheet));
    layout->addWidget(list, 1);
    auto *empty = new QLabel(QStringLiteral("暂无群聊"));
    empty->setObjectName(QStringLiteral("myTeamsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(palette::sheet("color: $placeholderText; font-size: 14px;"));
    empty->hide();
    layout->addWidget(empty, 1);

    const auto fill = [this, list, empty] {
        list->clear();
        const QList<TeamInfoData> teams = NimService::instance()->teamList;
        list->setVisible(!teams.isEmpty());
        empty->setVisible(teams.isEmpty());
        for (const TeamInfoData &team : teams) {
            QWidget *row = buildTeamRow(team);
            auto *item = new QListWidgetItem(list);
            item->setSizeHint(row->sizeHint());
            list->setItemWidget(item, row);
        }
    };
    fill();
    // The dialog is the context: the refill stops with it.
    connect(NimService::instance(), &NimService::teamListChanged, &dialog, fill);
    NimService::instance()->fetchTeamList();

    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setFixedHeight(kCloseHeight);
    close->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $dialogButton; color: $dialogText; border: none; "
        "border-radius: 20px; font-size: 14px; }"
        "QPushButton:hover { background-color: $dialogButtonHover; }"));
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    dialog.exec();
}

void MainWindow::showCreateTeamDialog()
{
    if (!requireRealNameAuth())
        return;
    CreateTeamDialog dialog(
        NimService::instance()->getFriendList(),
        [this](QLabel *label, const QString &url, const QString &fallback, int size) {
            loadAvatar(label, url, fallback, size);
        },
        this);
    if (dialog.exec() == QDialog::Accepted)
        requestTeamCreation(dialog.teamName(), dialog.members());
}

void MainWindow::requestTeamCreation(const QString &name, const QStringList &members)
{
    NimService *service = NimService::instance();
    // The answer comes through the service's shared team result; the first one after this
    // request is taken as its answer.
    auto answered = std::make_shared<QMetaObject::Connection>();
    *answered = connect(service, &NimService::teamOperationResult, this,
                        [this, answered](bool success, const QString &msg) {
                            disconnect(*answered);
                            qDebug().noquote() << "[MainWindow] 创建群聊结果:" << success << msg;
                            if (success)
                                ToastManager::instance()->showToast(QStringLiteral("群聊创建成功"),
                                                                    ToastManager::Success, this);
                            else
                                ToastManager::instance()->showToast(
                                    msg.isEmpty() ? QStringLiteral("群聊创建失败") : msg,
                                    ToastManager::Info, this);
                        });
    service->createTeam(name, members);
}
