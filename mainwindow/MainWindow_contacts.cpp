#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "core/Palette.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The contacts list: friends grouped under letter headers, filtered by the tabs and the search
// box, with a letter bar that scrolls to a group. Every fill reads the service's list afresh.

namespace {

constexpr int kAvatarSize = 40;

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

void MainWindow::connectFriendDetail()
{
    connect(NimService::instance(), &NimService::friendInfoUpdated, this,
            [this](bool success, const QString &) { onFriendInfoUpdated(success); });
}

void MainWindow::connectFriendList()
{
    connect(friendList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant row = item->data(Qt::UserRole);
        if (row.isValid())
            onFriendItemClicked(row.toInt());
    });
}

void MainWindow::connectContactSearch()
{
    connect(searchEdit, &QLineEdit::textChanged, this, &MainWindow::onSearchTextChanged);
}

void MainWindow::connectContacts()
{
    connect(NimService::instance(), &NimService::friendListChanged, this,
            &MainWindow::loadFriendList);
}

void MainWindow::loadFriendList()
{
    const QString search = searchEdit ? searchEdit->text().trimmed() : QString();
    friendList->clear();
    const QList<FriendInfo> friends = NimService::instance()->getFriendList();
    if (friends.isEmpty()) {
        appendNoticeRow(QStringLiteral("通讯录加载中..."));
        return;
    }
    letterRows.clear();
    const QList<contactrules::Group> groups = contactrules::groupFriends(
        friends, contactFilter, search, NimService::instance()->aiPartnerAccids);
    QStringList keys;
    int friendRows = 0;
    for (const contactrules::Group &group : groups) {
        keys.append(group.key);
        appendItem(friendList, groupHeader(group.key), QSize(200, 30))->setFlags(Qt::NoItemFlags);
        letterRows.insert(group.key, friendList->count() - 1);
        for (int index : group.rows) {
            QListWidgetItem *item =
                appendItem(friendList, buildFriendRow(friends.at(index), index), QSize(280, 60));
            item->setData(Qt::UserRole, index);
            ++friendRows;
        }
    }
    rebuildLetterBar(keys);
    if (friendRows == 0) {
        const QString notice = contactrules::emptyNotice(search, contactFilter);
        if (!notice.isEmpty())
            appendNoticeRow(notice);
    }
}

QWidget *MainWindow::buildFriendRow(const FriendInfo &info, int index)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("friendRow%1").arg(index));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);

    const QString initial = contactrules::initialOf(info.name);
    auto *avatar = new QLabel(initial);
    avatar->setObjectName(QStringLiteral("friendAvatar"));
    avatar->setFixedSize(kAvatarSize, kAvatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    const QString url = info.avatarUrl.isEmpty() ? NimService::instance()->getAvatarUrl(info.accid)
                                                 : info.avatarUrl;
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
        loadAvatar(avatar, url, initial, kAvatarSize);
    }
    layout->addWidget(avatar);

    auto *name = new QLabel(info.name.isEmpty() ? QStringLiteral("未知") : info.name);
    name->setObjectName(QStringLiteral("friendName"));
    name->setStyleSheet(palette::sheet(
        "font-size: 14px; color: $text; font-weight: 500; background: transparent;"));
    layout->addWidget(name, 1);
    return row;
}

void MainWindow::appendNoticeRow(const QString &text)
{
    auto *notice = new QWidget;
    auto *layout = new QVBoxLayout(notice);
    layout->setContentsMargins(20, 40, 20, 40);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("friendNotice"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet("color: $noticeText; font-size: 14px;"));
    layout->addWidget(label);
    appendItem(friendList, notice, QSize(200, 80));
}

void MainWindow::rebuildLetterBar(const QStringList &keys)
{
    if (!letterIndexLayout)
        return;
    while (QLayoutItem *item = letterIndexLayout->takeAt(0)) {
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
        const int headerRow = letterRows.value(key, -1);
        connect(button, &QPushButton::clicked, this, [this, headerRow] {
            const int row = contactrules::letterTargetRow(headerRow, friendList->count());
            if (row >= 0)
                friendList->scrollToItem(friendList->item(row), QAbstractItemView::PositionAtTop);
        });
        letterIndexLayout->addWidget(button, 0, Qt::AlignHCenter);
    }
    letterIndexLayout->addStretch();
    letterIndexBar->setVisible(!keys.isEmpty());
}

void MainWindow::onSearchTextChanged(const QString &)
{
    loadFriendList();
}

void MainWindow::onFriendItemClicked(int row)
{
    const QList<FriendInfo> friends = NimService::instance()->getFriendList();
    if (row >= 0 && row < friends.size())
        showFriendDetail(friends.at(row));
}
