#include "mainwindow/MainWindow.h"

#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/MainWindowRules.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/SearchPane.h"
#include "mainwindow/SideBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The window frame: title bar, side bar, list pane with the chat list and contacts pages, and the
// content pane's empty page.

namespace {

constexpr int kTitleBarHeight = 36;
constexpr int kListPaneWidth = 300;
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

QLabel *centredLabel(const QString &text, const QString &style)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return label;
}

} // namespace

void MainWindow::setupUI()
{
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setStyleSheet(palette::sheet("QWidget#centralWidget { background: $content; }"));
    setCentralWidget(central);
    QVBoxLayout *centralLayout = panes::column(central);
    m_drag.setHandle(buildTitleBar(centralLayout));

    auto *bodyLayout = new QHBoxLayout;
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_sideBar = new SideBar;

    leftStack = new QStackedWidget;
    leftStack->setObjectName(QStringLiteral("leftStack"));
    leftStack->setFixedWidth(kListPaneWidth);
    leftStack->setStyleSheet(palette::sheet("QStackedWidget#leftStack { background: $pane; }"));
    rightStack = new QStackedWidget;
    rightStack->setObjectName(QStringLiteral("rightStack"));
    rightStack->setStyleSheet(
        palette::sheet("QStackedWidget#rightStack { background: $content; }"));

    buildEmptyPage();
    QWidget *chatListPage = buildChatListPage();
    buildContactsPage();
    buildChatPage();

    leftStack->addWidget(chatListPage);
    leftStack->addWidget(m_contactsPane);
    rightStack->addWidget(m_chatPage);
    bodyLayout->addWidget(m_sideBar);
    bodyLayout->addWidget(panes::separatorLine(true));
    bodyLayout->addWidget(leftStack);
    bodyLayout->addWidget(panes::separatorLine(true));
    bodyLayout->addWidget(rightStack, 1);
    centralLayout->addLayout(bodyLayout, 1);
    leftStack->setCurrentIndex(0);
    rightStack->setCurrentIndex(0);

    createDiscoverPage();
    createMePage();
    createContactDetailPage();
}

QWidget *MainWindow::buildTitleBar(QVBoxLayout *central)
{
    auto *titleBar = new QWidget;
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
    return titleBar;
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

// The chats column: the search field with its buttons over the conversation list, which the
// search results replace while a keyword stands in the field.
QWidget *MainWindow::buildChatListPage()
{
    auto *chatListPage = new QWidget;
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
    m_conversationPane = new ConversationListPane(service());
    m_conversationPane->setAvatarLoader(
        [this](QLabel *label, const QString &url, const QString &fallbackText, int size) {
            loadAvatar(label, url, fallbackText, size);
        });
    m_searchPane = new SearchPane(service());
    chatListStack->addWidget(m_conversationPane);
    chatListStack->addWidget(m_searchPane);
    layout->addWidget(chatListStack, 1);
    return chatListPage;
}
