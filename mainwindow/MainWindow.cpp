#include "mainwindow/MainWindow.h"

#include "core/AccountApi.h"
#include "core/Palette.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/SideBar.h"

#include <QDebug>
#include <QFont>
#include <QStackedWidget>
#include <QTimer>

MainWindow::MainWindow(const WindowServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
{
    qDebug().noquote() << "MainWindow构造开始";
    setWindowTitle(QStringLiteral("Nuvarin"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setFont(QFont(QLatin1String(palette::kFontFamily), 9));
    setWindowIcon(makeAppIcon(0));

    setupTrayIcon();
    buildCalls();

    qDebug().noquote() << "调用setupUI()";
    setupUI();
    qDebug().noquote() << "setupUI完成";
    qDebug().noquote() << "调用setupConnections()";
    setupConnections();
    qDebug().noquote() << "setupConnections完成";
    qDebug().noquote() << "调用loadConversationList()";
    loadConversationList();
    qDebug().noquote() << "loadConversationList完成";
    qDebug().noquote() << "调用loadFriendList()";
    loadFriendList();
    qDebug().noquote() << "loadFriendList完成";
    fetchAiPartnerNames();
    requestOwnAvatar();
    qDebug().noquote() << "主窗口初始化完成";
}

MainWindow::~MainWindow() = default;

// The window's lasting connections, made once. Each feature connects its own senders; within a
// logged group the features come in the order of their first connection. No signal is connected
// by two features here, so no handler's order depends on the sequence inside a group.
void MainWindow::setupConnections()
{
    const auto log = [](const char *line) {
        qDebug().noquote() << QStringLiteral("[setupConnections] ") + QString::fromUtf8(line);
    };
    log("开始连接信号...");
    connectCallButtons();
    connectWindow();
    log("连接 sendBtn...");
    connectChatPage();
    log("sendBtn 连接完成");
    log("连接 messageInput...");
    log("messageInput 连接完成");
    log("连接 conversationList...");
    connectConversationList();
    log("conversationList 连接完成");
    // The contacts pane is wired when it is first built (contactsPane()).
    log("连接 friendList...");
    log("friendList 连接完成");
    // The contacts pane wires its own search field.
    log("连接 searchEdit...");
    log("searchEdit 连接完成");
    connectSearch();
    log("连接 NimService...");
    connectTray();
    connectCallSignals();
    connectAccount();
    connectAddContact();
    // The update check runs once, a little after start-up, whether or not the window is shown.
    QTimer::singleShot(kUpdateCheckDelayMs, Qt::CoarseTimer, this,
                       [this] { m_services.account->checkAppUpdate(); });
    log("NimService 连接完成");
    log("连接 updateTimer...");
    connectUnreadTimer();
    log("updateTimer 连接完成");
    log("所有信号连接完成！");
}

void MainWindow::connectWindow()
{
    connect(m_sideBar, &SideBar::pageRequested, this, &MainWindow::switchMainPage);
}
