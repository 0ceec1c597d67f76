#include "mainwindow/ContactsPane.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "mainwindow/ContactRules.h"
#include "mainwindow/PaneWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 40;
constexpr int kWideButtonHeight = 40;

const char *const kWideButtonSheet =
    "QPushButton { background: $field; color: $text; border: none; border-radius: 8px; "
    "padding-left: 16px; font-size: 14px; text-align: left; margin: 8px 12px; }"
    "QPushButton:hover { background: $fieldHover; }"
    "QPushButton:pressed { background: $pane; }";

QPushButton *wideButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setAttribute(Qt::WA_StyledBackground);
    button->setFixedHeight(kWideButtonHeight);
    button->setStyleSheet(palette::sheet(kWideButtonSheet));
    return button;
}

QListWidgetItem *appendItem(QListWidget *list, QWidget *widget, const QSize &size)
{
    auto *item = new QListWidgetItem(list);
    item->setSizeHint(size);
    list->setItemWidget(item, widget);
    return item;
}

QWidget *groupHeader(const QString &key)
{
    auto *header = new QWidget;
    header->setFixedHeight(30);
    header->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(15, 0, 10, 0);
    auto *label = new QLabel(key);
    label->setObjectName(QStringLiteral("groupKeyLabel"));
    label->setStyleSheet(palette::sheet("color: $groupHeader; font-size: 12px; font-weight: 600; "
                                        "border: none; background: transparent;"));
    layout->addWidget(label);
    layout->addStretch();
    return header;
}

} // namespace

ContactsPane::ContactsPane(NimService *service, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
{
    setStyleSheet(QStringLiteral("background: transparent;"));
    QVBoxLayout *layout = panes::column(this);
    layout->addWidget(buildHeader());
    layout->addWidget(panes::separatorLine(false));
    layout->addWidget(buildTeamButtons());
    layout->addWidget(buildTabs());
    layout->addWidget(buildListRow(), 1);
    updateTabStyles();
    connectService();
}

QWidget *ContactsPane::buildHeader()
{
    QHBoxLayout *headerLayout = nullptr;
    QWidget *header = panes::row(58, 12, 12, 12, 8, 8, &headerLayout);
    m_searchEdit = panes::searchField(QStringLiteral("搜索联系人..."), "0 12px");
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    QPushButton *add =
        panes::iconButton(QStringLiteral("icon_add.png"), QStringLiteral("添加好友"));
    add->setObjectName(QStringLiteral("addFriendButton"));
    connect(add, &QPushButton::clicked, this, &ContactsPane::addFriendRequested);
    headerLayout->addWidget(m_searchEdit, 1);
    headerLayout->addWidget(add);
    return header;
}

QWidget *ContactsPane::buildTeamButtons()
{
    auto *box = new QWidget;
    QVBoxLayout *layout = panes::column(box);
    QPushButton *createTeam = wideButton(QStringLiteral("  发起群聊"));
    connect(createTeam, &QPushButton::clicked, this, &ContactsPane::createTeamRequested);
    layout->addWidget(createTeam);
    auto *teamsBox = new QWidget;
    QVBoxLayout *teamsLayout = panes::column(teamsBox);
    QPushButton *myTeams = wideButton(QStringLiteral("  我的群聊"));
    connect(myTeams, &QPushButton::clicked, this, &ContactsPane::myTeamsRequested);
    teamsLayout->addWidget(myTeams);
    layout->addWidget(teamsBox);
    return box;
}

QWidget *ContactsPane::buildTabs()
{
    auto *tabRow = new QWidget;
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(12, 4, 12, 6);
    tabLayout->setSpacing(8);
    const QStringList texts = {QStringLiteral("全部"), QStringLiteral("注册用户"),
                               QStringLiteral("未注册用户")};
    for (int tab = contactrules::AllTab; tab <= contactrules::UnregisteredTab; ++tab) {
        auto *button = new QPushButton(texts.at(tab));
        button->setAttribute(Qt::WA_StyledBackground);
        button->setFixedHeight(28);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        tabLayout->addWidget(button);
        m_tabs.append(button);
    }
    tabLayout->addStretch();
    return tabRow;
}

QWidget *ContactsPane::buildListRow()
{
    auto *listRow = new QWidget;
    auto *listLayout = new QHBoxLayout(listRow);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_friendList = panes::rowList();
    m_friendList->setObjectName(QStringLiteral("friendList"));
    // Friend rows are as wide as the list; a sideways bar would only cover the last row.
    m_friendList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_letterIndexBar = new QWidget;
    m_letterIndexBar->setObjectName(QStringLiteral("letterIndexBar"));
    m_letterIndexBar->setFixedWidth(20);
    m_letterIndexLayout = new QVBoxLayout(m_letterIndexBar);
    m_letterIndexLayout->setContentsMargins(0, 6, 4, 6);
    m_letterIndexLayout->setSpacing(0);
    m_letterIndexLayout->addStretch();
    listLayout->addWidget(m_friendList, 1);
    listLayout->addWidget(m_letterIndexBar);
    return listRow;
}

void ContactsPane::connectService()
{
    connect(m_service, &NimService::friendListChanged, this, &ContactsPane::reload);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &ContactsPane::reload);
    connect(m_friendList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant row = item->data(Qt::UserRole);
        if (row.isValid())
            activateFriend(row.toInt());
    });
}

void ContactsPane::setAvatarLoader(panes::AvatarFill fill)
{
    m_loadAvatar = std::move(fill);
}

QString ContactsPane::searchText() const
{
    return m_searchEdit->text().trimmed();
}

void ContactsPane::selectTab(int tab)
{
    m_filter = tab;
    updateTabStyles();
    reload();
}

void ContactsPane::updateTabStyles()
{
    const QString active = palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 14px; "
        "padding: 0 14px; font-size: 12px; }");
    const QString inactive = palette::sheet(
        "QPushButton { background: $field; color: $textSecondary; border: none; border-radius: "
        "14px; padding: 0 14px; font-size: 12px; }"
        "QPushButton:hover { background: $fieldHover; color: $text; }");
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setStyleSheet(i == m_filter ? active : inactive);
}

void ContactsPane::reload()
{
    const QString search = searchText();
    m_friendList->clear();
    const QList<FriendInfo> friends = m_service->getFriendList();
    if (friends.isEmpty()) {
        appendNoticeRow(QStringLiteral("通讯录加载中..."));
        return;
    }
    m_letterRows.clear();
    const QList<contactrules::Group> groups =
        contactrules::groupFriends(friends, m_filter, search, m_service->aiPartnerAccids);
    QStringList keys;
    int friendRows = 0;
    for (const contactrules::Group &group : groups) {
        keys.append(group.key);
        appendItem(m_friendList, groupHeader(group.key), QSize(200, 30))->setFlags(Qt::NoItemFlags);
        m_letterRows.insert(group.key, m_friendList->count() - 1);
        for (int index : group.rows) {
            QListWidgetItem *item =
                appendItem(m_friendList, buildFriendRow(friends.at(index), index), QSize(280, 60));
            item->setData(Qt::UserRole, index);
            ++friendRows;
        }
    }
    rebuildLetterBar(keys);
    if (friendRows == 0) {
        const QString notice = contactrules::emptyNotice(search, m_filter);
        if (!notice.isEmpty())
            appendNoticeRow(notice);
    }
}

QWidget *ContactsPane::buildFriendRow(const FriendInfo &info, int index)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("friendRow%1").arg(index));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);

    const QString shownName = servertext::name(info.name);
    const QString initial = contactrules::initialOf(shownName);
    auto *avatar = new QLabel(initial);
    avatar->setObjectName(QStringLiteral("friendAvatar"));
    avatar->setFixedSize(kAvatarSize, kAvatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    const QString url =
        info.avatarUrl.isEmpty() ? m_service->getAvatarUrl(info.accid) : info.avatarUrl;
    if (url.isEmpty()) {
        avatar->setStyleSheet(
            palette::sheet(info.isOnline ? "border-radius: 8px; background-color: $online; "
                                           "color: white; font-size: 16px; font-weight: bold;"
                                         : "border-radius: 8px; background-color: $offline; "
                                           "color: white; font-size: 16px; font-weight: bold;"));
    } else {
        avatar->setStyleSheet(
            palette::sheet("border-radius: 8px; background-color: $avatarPlaceholder; color: "
                           "white; font-size: 16px; font-weight: bold;"));
        if (m_loadAvatar)
            m_loadAvatar(avatar, url, initial, kAvatarSize);
    }
    layout->addWidget(avatar);

    auto *name = new QLabel(shownName.isEmpty() ? QStringLiteral("未知") : shownName);
    name->setObjectName(QStringLiteral("friendName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(palette::sheet(
        "font-size: 14px; color: $text; font-weight: 500; background: transparent;"));
    layout->addWidget(name, 1);
    return row;
}

void ContactsPane::appendNoticeRow(const QString &text)
{
    auto *notice = new QWidget;
    auto *layout = new QVBoxLayout(notice);
    layout->setContentsMargins(20, 40, 20, 40);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("friendNotice"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet("color: $noticeText; font-size: 14px;"));
    layout->addWidget(label);
    appendItem(m_friendList, notice, QSize(200, 80));
}

void ContactsPane::rebuildLetterBar(const QStringList &keys)
{
    while (QLayoutItem *item = m_letterIndexLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QString sheet = palette::sheet(
        "QPushButton { border: none; background: transparent; color: $groupHeader; font-size: "
        "10px; font-weight: 600; padding: 0; } QPushButton:hover { color: $accent; }");
    for (const QString &key : keys) {
        auto *button = new QPushButton(key);
        button->setObjectName(QStringLiteral("letterButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(14);
        button->setStyleSheet(sheet);
        const int headerRow = m_letterRows.value(key, -1);
        connect(button, &QPushButton::clicked, this,
                [this, headerRow] { scrollToHeader(headerRow); });
        m_letterIndexLayout->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_letterIndexLayout->addStretch();
    m_letterIndexBar->setVisible(!keys.isEmpty());
}

void ContactsPane::scrollToHeader(int headerRow)
{
    const int row = contactrules::letterTargetRow(headerRow, m_friendList->count());
    if (row >= 0)
        m_friendList->scrollToItem(m_friendList->item(row), QAbstractItemView::PositionAtTop);
}

void ContactsPane::activateFriend(int index)
{
    const QList<FriendInfo> friends = m_service->getFriendList();
    if (index >= 0 && index < friends.size())
        emit friendActivated(friends.at(index));
}
