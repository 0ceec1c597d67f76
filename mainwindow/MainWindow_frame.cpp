#include "mainwindow/MainWindow.h"

#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/MainWindowRules.h"
#include "mainwindow/NoFocusDelegate.h"
#include "mainwindow/PaneWidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The window frame: title bar, side bar, list pane with the chat list and contacts pages, and the
// content pane's empty page.

namespace {

constexpr int kTitleBarHeight = 36;
constexpr int kSideBarWidth = 60;
constexpr int kListPaneWidth = 300;
constexpr int kNavButtonSize = 40;
constexpr int kNavIconSize = 22;
constexpr int kSearchHeight = 34;
constexpr int kIconButtonSize = 40;
constexpr int kSmallIconSize = 17;

QPushButton *titleButton(const QString &text, const char *hoverSheet)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(32, 26);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet("QPushButton { background: transparent; color: "
                                         "$textSecondary; border: none; border-radius: 6px; "
                                         "font-size: 13px; }") +
                          palette::sheet(hoverSheet));
    return button;
}

const char *const kIconButtonSheet =
    "QPushButton { background: transparent; color: $textMuted; border: none; border-radius: "
    "8px; }"
    "QPushButton:hover { background: $overlayHover; color: $textSecondary; }"
    "QPushButton:pressed { background: $overlayFaint; }";

// The small square buttons beside the search fields.
QPushButton *iconButton(const QString &iconFile, const QString &toolTip)
{
    auto *button = new QPushButton;
    button->setAttribute(Qt::WA_StyledBackground);
    button->setFixedSize(kIconButtonSize, kIconButtonSize);
    button->setToolTip(toolTip);
    if (!iconFile.isEmpty()) {
        button->setIcon(QIcon(paths::iconPath(iconFile)));
        button->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    }
    button->setStyleSheet(palette::sheet(kIconButtonSheet));
    return button;
}

const char *const kSearchSheet =
    "QLineEdit { border: 1px solid transparent; border-radius: 12px; padding: %1; background: "
    "$field; font-size: 12px; color: $text; }"
    "QLineEdit:focus { border: 1px solid $accent; }";

QLineEdit *searchField(const QString &placeholder, const char *padding)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(kSearchHeight);
    edit->setStyleSheet(palette::sheet(kSearchSheet).arg(QLatin1String(padding)));
    return edit;
}

QListWidget *rowList()
{
    auto *list = new QListWidget;
    list->setItemDelegate(new NoFocusDelegate(list));
    list->setFocusPolicy(Qt::NoFocus);
    list->setStyleSheet(
        palette::sheet(
            "QListWidget { border: none; background: transparent; outline: none; color: $text; }"
            "QListWidget::item { padding: 0px; margin: 2px 6px; border-radius: 10px; border: "
            "none; }"
            "QListWidget::item:selected { background: $rowSelected; }"
            "QListWidget::item:hover { background: $rowHover; }") +
        palette::sheet(palette::kThinScrollBarSheet));
    return list;
}

QLabel *centredLabel(const QString &text, const QString &style)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return label;
}

const char *const kWideButtonSheet =
    "QPushButton { background: $field; color: $text; border: none; border-radius: 8px; "
    "padding-left: 16px; font-size: 14px; text-align: left; margin: 8px 12px; }"
    "QPushButton:hover { background: $fieldHover; }"
    "QPushButton:pressed { background: $pane; }";

QPushButton *wideButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setAttribute(Qt::WA_StyledBackground);
    button->setFixedHeight(kIconButtonSize);
    button->setStyleSheet(palette::sheet(kWideButtonSheet));
    return button;
}

} // namespace

void MainWindow::setupUI()
{
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setStyleSheet(palette::sheet("QWidget#centralWidget { background: $content; }"));
    setCentralWidget(central);
    QVBoxLayout *centralLayout = panes::column(central);
    buildTitleBar(centralLayout);

    bodyLayout = new QHBoxLayout;
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    QWidget *sideBar = buildSideBar();

    leftStack = new QStackedWidget;
    leftStack->setObjectName(QStringLiteral("leftStack"));
    leftStack->setFixedWidth(kListPaneWidth);
    leftStack->setStyleSheet(palette::sheet("QStackedWidget#leftStack { background: $pane; }"));
    rightStack = new QStackedWidget;
    rightStack->setObjectName(QStringLiteral("rightStack"));
    rightStack->setStyleSheet(
        palette::sheet("QStackedWidget#rightStack { background: $content; }"));

    buildEmptyPage();
    buildChatListPage();
    buildContactsPage();
    buildChatPage();

    leftStack->addWidget(chatListPage);
    leftStack->addWidget(contactsPage);
    rightStack->addWidget(m_chatPage);
    bodyLayout->addWidget(sideBar);
    bodyLayout->addWidget(panes::separatorLine(true));
    bodyLayout->addWidget(leftStack);
    bodyLayout->addWidget(panes::separatorLine(true));
    bodyLayout->addWidget(rightStack, 1);
    centralLayout->addLayout(bodyLayout, 1);
    leftStack->setCurrentIndex(0);
    rightStack->setCurrentIndex(0);

    setupTrayIcon();
    createDiscoverPage();
    createMePage();
    createContactDetailPage();
}

void MainWindow::buildTitleBar(QVBoxLayout *central)
{
    titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(kTitleBarHeight);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(palette::sheet(
        "QWidget#titleBar { background: $content; border-bottom: 1px solid $overlayFaint; }"));
    auto *layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(14, 0, 8, 0);
    layout->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Nuvarin"));
    title->setObjectName(QStringLiteral("windowTitleLabel"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setStyleSheet(
        palette::sheet("color: $textSecondary; font-size: 12px; background: transparent;"));
    layout->addWidget(title);
    layout->addStretch();
    QPushButton *minimise = titleButton(
        QStringLiteral("—"), "QPushButton:hover { background: $overlaySubtle; color: $text; }");
    minimise->setObjectName(QStringLiteral("minimizeButton"));
    connect(minimise, &QPushButton::clicked, this, &MainWindow::showMinimized);
    QPushButton *close = titleButton(
        QStringLiteral("✕"), "QPushButton:hover { background: $closeHover; color: $onAccent; }"
                             "QPushButton:pressed { background: $closePressed; }");
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &MainWindow::close);
    layout->addWidget(minimise);
    layout->addWidget(close);
    central->addWidget(titleBar);
}

QWidget *MainWindow::buildSideBar()
{
    auto *sideBar = new QFrame;
    sideBar->setObjectName(QStringLiteral("sideBar"));
    sideBar->setFixedWidth(kSideBarWidth);
    sideBar->setStyleSheet(palette::sheet(
        "QFrame#sideBar { background: $sideBar; border-right: 1px solid $separator; }"));
    auto *layout = new QVBoxLayout(sideBar);
    layout->setContentsMargins(0, 20, 0, 30);
    layout->setSpacing(24);

    avatarBtn = new QPushButton(QStringLiteral("我"));
    avatarBtn->setObjectName(QStringLiteral("avatarBtn"));
    avatarBtn->setFixedSize(36, 36);
    avatarBtn->setToolTip(QStringLiteral("个人中心"));
    avatarBtn->setStyleSheet(palette::sheet(
        "QPushButton { border-radius: 8px; border: 1px solid $overlaySubtle; background: $accent; "
        "color: $onAccent; font-size: 14px; font-weight: 600; }"
        "QPushButton:hover { background: $avatarButtonHover; }"));
    layout->addWidget(avatarBtn, 0, Qt::AlignHCenter);

    const QString navSheet = palette::sheet(
        "QToolButton { color: $textMuted; background: transparent; border: none; border-radius: "
        "8px; font-size: 18px; }"
        "QToolButton:hover { color: $textSecondary; background: $overlayHover; }"
        "QToolButton:checked { color: $onAccent; background: transparent; }");
    auto navButton = [&](const char *name, const QString &icon, const QString &toolTip,
                         bool checkable) {
        auto *button = new QToolButton;
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(kNavButtonSize, kNavButtonSize);
        button->setIcon(QIcon(paths::iconPath(icon)));
        button->setIconSize(QSize(kNavIconSize, kNavIconSize));
        button->setCheckable(checkable);
        button->setToolTip(toolTip);
        button->setStyleSheet(navSheet);
        return button;
    };
    chatNavBtn = navButton("chatNavBtn", mainrules::navIconFile(ChatsPage, true),
                           QStringLiteral("聊天"), true);
    chatNavBtn->setChecked(true);
    contactsNavBtn = navButton("contactsNavBtn", mainrules::navIconFile(ContactsPage, false),
                               QStringLiteral("通讯录"), true);
    discoverNavBtn = navButton("discoverNavBtn", mainrules::navIconFile(DiscoverPage, false),
                               QStringLiteral("动态"), true);
    menuNavBtn =
        navButton("menuNavBtn", QStringLiteral("icon_menu.png"), QStringLiteral("菜单"), false);
    layout->addWidget(chatNavBtn, 0, Qt::AlignHCenter);
    layout->addWidget(contactsNavBtn, 0, Qt::AlignHCenter);
    layout->addWidget(discoverNavBtn, 0, Qt::AlignHCenter);
    layout->addStretch();
    layout->addWidget(menuNavBtn, 0, Qt::AlignHCenter);
    return sideBar;
}

void MainWindow::buildEmptyPage()
{
    emptyPage = new QWidget;
    emptyPage->setObjectName(QStringLiteral("emptyPage"));
    emptyPage->setStyleSheet(palette::sheet("QWidget#emptyPage { background: $content; }"));
    auto *layout = new QVBoxLayout(emptyPage);
    layout->setSpacing(14);
    layout->addStretch();
    layout->addWidget(
        centredLabel(QStringLiteral("💬"), palette::sheet("color: $accent; font-size: 56px;")));
    layout->addWidget(
        centredLabel(QStringLiteral("选择一个会话开始聊天"),
                     palette::sheet("color: $textSecondary; font-size: 16px; font-weight: 500;")));
    layout->addWidget(centredLabel(QStringLiteral("从左侧列表选择联系人，开启你们的对话"),
                                   palette::sheet("color: $textMuted; font-size: 12px;")));
    layout->addStretch();
    rightStack->addWidget(emptyPage);
}

void MainWindow::buildChatListPage()
{
    chatListPage = new QWidget;
    chatListPage->setStyleSheet(QStringLiteral("background: transparent;"));
    QVBoxLayout *layout = panes::column(chatListPage);
    QHBoxLayout *rowLayout = nullptr;
    QWidget *searchRow = panes::row(70, 16, 16, 16, 8, 8, &rowLayout);
    chatSearchEdit = searchField(QStringLiteral("搜索消息..."), "0 32px 0 12px");
    chatSearchEdit->setObjectName(QStringLiteral("chatSearchEdit"));
    chatSearchEdit->setClearButtonEnabled(true);
    // The clear button's picture is our own icon file, since no Qt resources are registered.
    chatSearchEdit->setStyleSheet(
        chatSearchEdit->styleSheet() +
        QStringLiteral("QLineEdit QToolButton { image: url(%1); padding: 4px; }")
            .arg(paths::iconPath(QStringLiteral("icon_close.png"))));
    QPushButton *newChat = iconButton(QStringLiteral("icon_add.png"), QStringLiteral("发起聊天"));
    newChat->setObjectName(QStringLiteral("newChatButton"));
    QPushButton *scan = iconButton(QString(), QStringLiteral("扫一扫（相册识别二维码）"));
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setText(QStringLiteral("📷"));
    scan->setStyleSheet(scan->styleSheet() + QStringLiteral("QPushButton { font-size: 16px; }"));
    connect(scan, &QPushButton::clicked, this, &MainWindow::scanQrCodeFromImage);
    rowLayout->addWidget(chatSearchEdit, 1);
    rowLayout->addWidget(newChat);
    rowLayout->addWidget(scan);
    layout->addWidget(searchRow);
    layout->addWidget(panes::separatorLine(false));

    chatListStack = new QStackedWidget;
    conversationList = rowList();
    conversationList->setObjectName(QStringLiteral("conversationList"));
    searchResultPage = new QWidget;
    searchResultPage->setObjectName(QStringLiteral("searchResultPage"));
    searchResultPage->setStyleSheet(
        palette::sheet("QWidget#searchResultPage { background: $content; }"));
    panes::column(searchResultPage);
    chatListStack->addWidget(conversationList);
    chatListStack->addWidget(searchResultPage);
    layout->addWidget(chatListStack, 1);
}

void MainWindow::buildContactsPage()
{
    contactsPage = new QWidget;
    contactsPage->setStyleSheet(QStringLiteral("background: transparent;"));
    QVBoxLayout *layout = panes::column(contactsPage);
    QHBoxLayout *headerLayout = nullptr;
    QWidget *header = panes::row(58, 12, 12, 12, 8, 8, &headerLayout);
    searchEdit = searchField(QStringLiteral("搜索联系人..."), "0 12px");
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    QPushButton *add = iconButton(QStringLiteral("icon_add.png"), QStringLiteral("添加好友"));
    add->setObjectName(QStringLiteral("addFriendButton"));
    connect(add, &QPushButton::clicked, this, &MainWindow::onAddFriend);
    headerLayout->addWidget(searchEdit, 1);
    headerLayout->addWidget(add);
    layout->addWidget(header);
    layout->addWidget(panes::separatorLine(false));

    QPushButton *createTeam = wideButton(QStringLiteral("  发起群聊"));
    connect(createTeam, &QPushButton::clicked, this, &MainWindow::showCreateTeamDialog);
    layout->addWidget(createTeam);
    auto *teamsBox = new QWidget;
    QVBoxLayout *teamsLayout = panes::column(teamsBox);
    QPushButton *myTeams = wideButton(QStringLiteral("  我的群聊"));
    connect(myTeams, &QPushButton::clicked, this, &MainWindow::showMyTeamsDialog);
    teamsLayout->addWidget(myTeams);
    layout->addWidget(teamsBox);

    auto *tabRow = new QWidget;
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(12, 4, 12, 6);
    tabLayout->setSpacing(8);
    auto tab = [&](const QString &text, int filter) {
        auto *button = new QPushButton(text);
        button->setAttribute(Qt::WA_StyledBackground);
        button->setFixedHeight(28);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, filter] {
            contactFilter = filter;
            updateFriendTabStyles();
            loadFriendList();
        });
        tabLayout->addWidget(button);
        return button;
    };
    allTabBtn = tab(QStringLiteral("全部"), 0);
    registeredTabBtn = tab(QStringLiteral("注册用户"), 1);
    unregisteredTabBtn = tab(QStringLiteral("未注册用户"), 2);
    tabLayout->addStretch();
    layout->addWidget(tabRow);
    updateFriendTabStyles();

    auto *listRow = new QWidget;
    auto *listLayout = new QHBoxLayout(listRow);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    friendList = rowList();
    friendList->setObjectName(QStringLiteral("friendList"));
    // Friend rows are as wide as the list; a sideways bar would only cover the last row.
    friendList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    letterIndexBar = new QWidget;
    letterIndexBar->setFixedWidth(20);
    letterIndexLayout = new QVBoxLayout(letterIndexBar);
    letterIndexLayout->setContentsMargins(0, 6, 4, 6);
    letterIndexLayout->setSpacing(0);
    letterIndexLayout->addStretch();
    listLayout->addWidget(friendList, 1);
    listLayout->addWidget(letterIndexBar);
    layout->addWidget(listRow, 1);
}

void MainWindow::updateFriendTabStyles()
{
    const QString active = palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 14px; "
        "padding: 0 14px; font-size: 12px; }");
    const QString inactive = palette::sheet(
        "QPushButton { background: $field; color: $textSecondary; border: none; border-radius: "
        "14px; padding: 0 14px; font-size: 12px; }"
        "QPushButton:hover { background: $fieldHover; color: $text; }");
    const QList<QPushButton *> tabs = {allTabBtn, registeredTabBtn, unregisteredTabBtn};
    for (int i = 0; i < tabs.size(); ++i)
        tabs[i]->setStyleSheet(i == contactFilter ? active : inactive);
}
