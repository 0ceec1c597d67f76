/*
 * Builds the list column for chats as one unparented widget and hands it to the caller. A search
 * row sits on top, and below it a stack holds the conversation pane and the search pane. Avatars
 * reach the conversation pane in two ways: it calls back into the window for a picture, and the
 * loader's signal tells it when a download has finished.
 */
#include "mainwindow/MainWindow.h"

#include "core/AvatarLoader.h"
#include "core/Paths.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/SearchPane.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The chats column: the search field with its buttons over the conversation list, which the
// search results replace while a keyword stands in the field.
QWidget *MainWindow::buildChatListPage()
{
    auto *chatListPage = new QWidget;
    chatListPage->setStyleSheet(QStringLiteral("background: transparent;"));
    QVBoxLayout *layout = panes::column(chatListPage);
    QHBoxLayout *rowLayout = nullptr;
    QWidget *searchRow = panes::row(70, 16, 16, 16, 8, 8, &rowLayout);
    m_chatSearchEdit = panes::searchField(QStringLiteral("搜索消息..."), "0 32px 0 12px");
    m_chatSearchEdit->setObjectName(QStringLiteral("chatSearchEdit"));
    m_chatSearchEdit->setClearButtonEnabled(true);
    // The clear button's picture is our own icon file, since no Qt resources are registered.
    m_chatSearchEdit->setStyleSheet(
        m_chatSearchEdit->styleSheet() +
        QStringLiteral("QLineEdit QToolButton { image: url(%1); padding: 4px; }")
            .arg(paths::iconPath(QStringLiteral("icon_close.png"))));
    QPushButton *newChat =
        panes::iconButton(QStringLiteral("icon_add.png"), QStringLiteral("发起聊天"));
    newChat->setObjectName(QStringLiteral("newChatButton"));
    QPushButton *scan = panes::iconButton(QString(), QStringLiteral("扫一扫（相册识别二维码）"));
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setText(QStringLiteral("📷"));
    // The extra rule is appended, since setStyleSheet replaces the whole sheet and would drop
    // whatever style iconButton had set.
    scan->setStyleSheet(scan->styleSheet() + QStringLiteral("QPushButton { font-size: 16px; }"));
    connect(scan, &QPushButton::clicked, this, &MainWindow::scanQrCodeFromImage);
    // Stretch 1 against the buttons' 0 gives the field the spare width.
    rowLayout->addWidget(m_chatSearchEdit, 1);
    rowLayout->addWidget(newChat);
    rowLayout->addWidget(scan);
    layout->addWidget(searchRow);
    layout->addWidget(panes::separatorLine(false));

    m_chatListStack = new QStackedWidget;
    m_conversationPane = new ConversationListPane(m_services.conversations, m_services.contacts);
    m_conversationPane->setAvatarPicture(
        [this](const QString &url, int size) { return avatarPicture(url, size); });
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, m_conversationPane,
            &ConversationListPane::avatarArrived);
    m_searchPane = new SearchPane(m_services);
    // The first widget added becomes a stacked widget's current one, so the conversation list
    // shows at the start; keep it ahead of the search pane.
    m_chatListStack->addWidget(m_conversationPane);
    m_chatListStack->addWidget(m_searchPane);
    layout->addWidget(m_chatListStack, 1);
    // No parent is set here: setupUI puts the page into m_leftStack, which then owns it.
    return chatListPage;
}
