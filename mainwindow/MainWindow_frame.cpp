/*
 * Lays out the window from top to bottom: title bar, notice bar, then a body with the side bar, a
 * list stack of fixed width and a content stack that takes the rest. The positions in the list
 * stack are the main-page numbers used by switchMainPage. Both stacks are created before the
 * pages, because buildEmptyPage adds its page to the content stack itself.
 */
#include "mainwindow/MainWindow.h"

#include "core/Palette.h"
#include "core/Paths.h"
#include "im/ImLink.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/MainWindowRules.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/SearchPane.h"
#include "mainwindow/SideBar.h"
#include "mainwindow/StoreNoticeBar.h"
#include "mainwindow/TitleBar.h"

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

constexpr int kListPaneWidth = 300;

// The style is a run of bare declarations and must end with a semicolon, as another declaration is
// joined on behind it.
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
    // The id selector keeps the background on this one widget; a bare rule would pass down to the
    // children. It matches by object name, so the two must change together.
    central->setStyleSheet(palette::sheet("QWidget#centralWidget { background: $content; }"));
    setCentralWidget(central);
    QVBoxLayout *centralLayout = panes::column(central);
    auto *titleBar = new TitleBar;
    connect(titleBar, &TitleBar::minimizeRequested, this, &MainWindow::showMinimized);
    connect(titleBar, &TitleBar::closeRequested, this, &MainWindow::close);
    centralLayout->addWidget(titleBar);
    m_drag.setHandle(titleBar);
    // The message store's trouble, told where the user reads it, not on a dialog that closes.
    centralLayout->addWidget(
        new StoreNoticeBar(m_services.imLink ? m_services.imLink->messageStore() : nullptr));

    auto *bodyLayout = new QHBoxLayout;
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    m_sideBar = new SideBar;

    m_leftStack = new QStackedWidget;
    m_leftStack->setObjectName(QStringLiteral("leftStack"));
    m_leftStack->setFixedWidth(kListPaneWidth);
    m_leftStack->setStyleSheet(palette::sheet("QStackedWidget#leftStack { background: $pane; }"));
    m_rightStack = new QStackedWidget;
    m_rightStack->setObjectName(QStringLiteral("rightStack"));
    m_rightStack->setStyleSheet(
        palette::sheet("QStackedWidget#rightStack { background: $content; }"));

    // Goes first so that the empty page is index 0 of the content stack, which setCurrentIndex(0)
    // below selects.
    buildEmptyPage();
    QWidget *chatListPage = buildChatListPage();
    buildChatPage();

    m_leftStack->addWidget(chatListPage);
    // Empty widgets hold indexes 1 to 3 so that the numbers are fixed from the start;
    // contactsPane, for one, swaps its pane in through placeListPage when first needed.
    m_leftStack->addWidget(new QWidget); // contacts
    m_leftStack->addWidget(new QWidget); // Discover
    m_leftStack->addWidget(new QWidget); // "Me"
    m_rightStack->addWidget(m_chatPage);
    bodyLayout->addWidget(m_sideBar);
    bodyLayout->addWidget(panes::separatorLine(true));
    bodyLayout->addWidget(m_leftStack);
    bodyLayout->addWidget(panes::separatorLine(true));
    // Stretch 1 sends extra width here, since the list stack is fixed at 300.
    bodyLayout->addWidget(m_rightStack, 1);
    centralLayout->addLayout(bodyLayout, 1);
    m_leftStack->setCurrentIndex(0);
    m_rightStack->setCurrentIndex(0);

    startScheduleReminders();
}

void MainWindow::buildEmptyPage()
{
    m_emptyPage = new QWidget;
    m_emptyPage->setObjectName(QStringLiteral("emptyPage"));
    m_emptyPage->setStyleSheet(palette::sheet("QWidget#emptyPage { background: $content; }"));
    auto *layout = new QVBoxLayout(m_emptyPage);
    layout->setSpacing(14);
    // This stretch and its twin at the end share the spare height, which centres the three labels.
    layout->addStretch();
    layout->addWidget(
        centredLabel(QStringLiteral("💬"), palette::sheet("color: $accent; font-size: 56px;")));
    layout->addWidget(
        centredLabel(QStringLiteral("选择一个会话开始聊天"),
                     palette::sheet("color: $textSecondary; font-size: 16px; font-weight: 500;")));
    layout->addWidget(centredLabel(QStringLiteral("从左侧列表选择联系人，开启你们的对话"),
                                   palette::sheet("color: $textMuted; font-size: 12px;")));
    layout->addStretch();
    m_rightStack->addWidget(m_emptyPage);
}
