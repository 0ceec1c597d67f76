#include "mainwindow/MyTeamsDialog.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "mainwindow/TeamRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 450;
constexpr int kBadgeSize = 36;
constexpr int kCloseHeight = 40;

const char *const kHeadingSheet = "font-size: 18px; font-weight: 600; color: $dialogText;";
const char *const kTeamListSheet =
    "QListWidget { background: transparent; border: none; }"
    "QListWidget::item { padding: 0; margin: 2px 0; border: none; }"
    "QListWidget::item:hover { background: $overlayHover; border-radius: 8px; }";
const char *const kBadgeSheet = "QLabel { background: $accent; border-radius: 8px; color: "
                                "$onAccent; font-size: 14px; font-weight: 600; }";
const char *const kCloseSheet =
    "QPushButton { background-color: $dialogButton; color: $dialogText; border: none; "
    "border-radius: 20px; font-size: 14px; }"
    "QPushButton:hover { background-color: $dialogButtonHover; }";

} // namespace

MyTeamsDialog::MyTeamsDialog(NimService *service, AvatarFill fillAvatar, QWidget *parent)
    : QDialog(parent)
    , m_service(service)
    , m_fillAvatar(std::move(fillAvatar))
{
    setWindowTitle(QStringLiteral("我的群聊"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("我的群聊"));
    heading->setStyleSheet(palette::sheet(kHeadingSheet));
    layout->addWidget(heading);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("myTeamsList"));
    m_list->setStyleSheet(palette::sheet(kTeamListSheet));
    layout->addWidget(m_list, 1);
    m_empty = new QLabel(QStringLiteral("暂无群聊"));
    m_empty->setObjectName(QStringLiteral("myTeamsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(palette::sheet("color: $placeholderText; font-size: 14px;"));
    m_empty->hide();
    layout->addWidget(m_empty, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setFixedHeight(kCloseHeight);
    close->setStyleSheet(palette::sheet(kCloseSheet));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);

    fill();
    connectService();
    m_service->fetchTeamList();
}

void MyTeamsDialog::connectService()
{
    connect(m_service, &NimService::teamListChanged, this, &MyTeamsDialog::fill);
}

void MyTeamsDialog::fill()
{
    m_list->clear();
    const QList<TeamInfoData> teams = m_service->teamList;
    m_list->setVisible(!teams.isEmpty());
    m_empty->setVisible(teams.isEmpty());
    for (const TeamInfoData &team : teams) {
        QWidget *row = buildRow(team);
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
}

QWidget *MyTeamsDialog::buildRow(const TeamInfoData &team) const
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
    if (!team.icon.isEmpty() && m_fillAvatar)
        m_fillAvatar(badge, team.icon, badgeText, kBadgeSize);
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
