/*
 * Builds the dialog once and keeps it in step with the Teams service: fill copies the service's
 * current list into the row model, and teamListChanged runs it again. The delegate paints those
 * rows with the look set here. A click turns the row's key into m_chosen and accepts the dialog.
 * The close button accepts too, with m_chosen still empty, so a caller has to test chosenTeam and
 * not the result code.
 */
#include "mainwindow/MyTeamsDialog.h"

#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "im/Teams.h"
#include "mainwindow/BadgeRowDelegate.h"
#include "mainwindow/BadgeRowModel.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/TeamRules.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 450;
constexpr int kBadgeSize = 36;
constexpr int kCloseHeight = 40;

const char *const kHeadingSheet = "font-size: 18px; font-weight: 600; color: $dialogText;";
const char *const kCloseSheet =
    "QPushButton { background-color: $dialogButton; color: $dialogText; border: none; "
    "border-radius: 20px; font-size: 14px; }"
    "QPushButton:hover { background-color: $dialogButtonHover; }";

// A team row: the letter badge on the accent, the name over the member count; the hovered row
// rounded on the list's background.
BadgeRowDelegate::Look teamRowLook()
{
    BadgeRowDelegate::Look look;
    look.rowHeight = 0;
    look.itemMargins = QMargins(0, 2, 0, 2);
    look.rowPadding = QMargins(12, 8, 12, 8);
    look.badgeSize = kBadgeSize;
    look.badgeRadius = 8;
    look.badgeFontSize = 14;
    look.badgeWeight = QFont::DemiBold;
    look.badgeFill = palette::colour(palette::kAccent);
    // fill marks no row as everyone, so this fill just repeats the accent.
    look.everyoneFill = look.badgeFill;
    look.spacing = 6;
    look.nameFontSize = 14;
    look.nameColour = palette::colour(palette::kDialogText);
    look.detailFontSize = 12;
    look.detailColour = palette::colour(palette::kDialogHint);
    look.hoverFill = palette::colour(palette::kOverlayHover);
    look.hoverRadius = 8;
    return look;
}

} // namespace

MyTeamsDialog::MyTeamsDialog(Teams *teams, rowpaint::AvatarPicture avatarPicture, QWidget *parent)
    : QDialog(parent)
    , m_teams(teams)
    , m_model(new BadgeRowModel(this))
    , m_delegate(new BadgeRowDelegate(teamRowLook(), this))
{
    m_delegate->setAvatarPicture(std::move(avatarPicture));
    setWindowTitle(QStringLiteral("我的群聊"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *heading = new QLabel(QStringLiteral("我的群聊"));
    heading->setStyleSheet(palette::sheet(kHeadingSheet));
    layout->addWidget(heading);
    m_list = panes::rowView();
    m_list->setObjectName(QStringLiteral("myTeamsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Lets the view measure one row and reuse the size, which holds only while all rows have the
    // same height.
    m_list->setUniformItemSizes(true);
    // Clicks are still reported without selection, and connectService needs nothing more.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A picture that finishes downloading after the rows were painted needs a repaint to appear.
    // The viewport is the receiver, so the connection ends with it.
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, m_list->viewport(),
            qOverload<>(&QWidget::update));
    // List and notice have the same stretch and fill shows one at a time, so either takes the
    // whole free space.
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

    // The list already held shows at once. The connection comes before the fetch so that even an
    // immediate answer reaches fill.
    fill();
    connectService();
    m_teams->fetchTeamList();
}

void MyTeamsDialog::connectService()
{
    connect(m_teams, &Teams::teamListChanged, this, &MyTeamsDialog::fill);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        m_chosen = index.data(BadgeRowModel::KeyRole).toString();
        // A row without a key leaves the dialog open.
        if (!m_chosen.isEmpty())
            accept();
    });
}

void MyTeamsDialog::fill()
{
    const QList<TeamInfoData> teams = m_teams->teamList();
    m_list->setVisible(!teams.isEmpty());
    m_empty->setVisible(teams.isEmpty());
    // The rows are built afresh and handed over whole, so repeated calls do not pile up
    // duplicates.
    QVector<BadgeRowModel::Row> rows;
    for (const TeamInfoData &team : teams) {
        BadgeRowModel::Row row;
        row.key = team.teamId;
        row.name = teamrules::teamRowName(team.name, team.teamId);
        row.detail = teamrules::memberCountText(team.memberCount);
        row.badgeText = teamrules::teamBadgeText(team.name);
        row.pictureUrl = team.icon;
        rows.append(row);
    }
    m_model->setRows(std::move(rows));
}
