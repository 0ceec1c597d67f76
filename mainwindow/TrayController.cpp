#include "mainwindow/TrayController.h"

#include "core/Deadline.h"
#include "core/Paths.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/Messages.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/ReceiveRules.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

const QString kAppName = QStringLiteral("Nuvarin");

// "window/closeBehavior": 0 hides to the tray, 1 quits.
bool closeQuits()
{
    return QSettings().value(QStringLiteral("window/closeBehavior"), 0).toInt() == 1;
}

} // namespace

TrayController::TrayController(QWidget *window, const ChatServices &services)
    : QObject(window)
    , m_window(window)
    , m_services(services)
    // Finding the program's folder asks the file system each time.
    , m_logoPath(paths::iconPath(QStringLiteral("logo.png")))
{
    QCoreApplication::instance()->installEventFilter(this);
    // The tray icon does not own its menu; the window does.
    auto *menu = new QMenu(window);
    menu->addAction(QStringLiteral("显示主窗口"), this, [this] { m_window->show(); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出"), this, &TrayController::forceClose);
    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(menu);
    m_icon->setIcon(makeAppIconFrom(m_logoPath, 0));
    m_icon->setToolTip(kAppName);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayController::onTrayIconActivated);
    connect(m_icon, &QSystemTrayIcon::messageClicked, this, &TrayController::onTrayMessageClicked);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
    m_unreadTimer = new QTimer(this);
    m_unreadTimer->setInterval(kUnreadIntervalMs);
    if (m_services.messages)
        connect(m_services.messages, &Messages::received, this, &TrayController::noteArrival);
}

void TrayController::noteArrival(const MessageInfo &message)
{
    if (!message.isSelf)
        m_arrivedMs.insert(message.sessionId, deadline::nowMs());
}

void TrayController::startUnreadPolling()
{
    connect(m_unreadTimer, &QTimer::timeout, this, &TrayController::updateUnreadCount,
            Qt::UniqueConnection);
    m_unreadTimer->start();
}

void TrayController::updateUnreadCount()
{
    showUnreadTotal(convrules::unreadTotal(m_services.conversations->getConversationList()));
}

void TrayController::showUnreadTotal(int total)
{
    m_shownTotal = total;
    if (std::exchange(m_totalQueued, true))
        return;
    // A turn may change the total many times (a reload per burst of rows): the icons show the
    // last total of the turn, drawn once as it ends.
    QMetaObject::invokeMethod(this, &TrayController::applyUnreadTotal, Qt::QueuedConnection);
}

void TrayController::applyUnreadTotal()
{
    m_totalQueued = false;
    const int total = m_shownTotal;
    if (total == m_lastUnreadTotal)
        return;
    m_lastUnreadTotal = total;
    m_icon->setToolTip(convrules::trayToolTip(total));
    // Most messages change the total but not what the badge shows ("99+" stays): drawing and
    // setting both icons is the costly part.
    const QString badge = appBadgeText(total);
    if (m_iconsSet && badge == m_lastBadge)
        return;
    m_iconsSet = true;
    m_lastBadge = badge;
    const QIcon appIcon = makeAppIconFrom(m_logoPath, total);
    m_window->setWindowIcon(appIcon);
    m_icon->setIcon(appIcon);
}

void TrayController::prepareNotification(const QString &conversationId, MessageKind kind,
                                         const QString &content)
{
    if (!mainseams::trayAvailable()) {
        qDebug().noquote() << "[onMessageReceived] 系统托盘不可用或trayIcon为空";
        return;
    }
    const QString title = servertext::name(receiverules::notificationTitle(
        conversationId, m_services.conversations->getConversationList(),
        m_services.contacts->aiPartnerNames()));
    const QString text = servertext::oneLine(receiverules::notificationText(kind, content));
    qDebug().noquote() << "[onMessageReceived] 显示系统托盘通知:" << title << text;
    m_pendingConversationId = conversationId;
    m_pendingTitle = title;
    m_pendingText = text;
    if (!m_notifyTimer) {
        m_notifyTimer = new QTimer(this);
        m_notifyTimer->setObjectName(QStringLiteral("notifyTimer"));
        m_notifyTimer->setSingleShot(true);
    }
    // The balloon keeps its delay to the millisecond: a coarse timer is 5% early or late. The
    // delay counts from the message's arrival, not from its announcement.
    int waitMs = kNotifyDelayMs;
    const auto arrived = m_arrivedMs.constFind(conversationId);
    if (arrived != m_arrivedMs.constEnd())
        waitMs = int(
            std::clamp<qint64>(kNotifyDelayMs - (deadline::nowMs() - *arrived), 0, kNotifyDelayMs));
    deadline::arm(m_notifyTimer, waitMs, [this] { showPendingNotification(); });
}

void TrayController::showPendingNotification()
{
    if (!m_pendingTitle.isEmpty() && mainseams::trayAvailable())
        mainseams::showTrayMessage(m_icon, m_pendingTitle, m_pendingText, kBalloonMs);
    m_pendingTitle.clear();
    m_pendingText.clear();
}

void TrayController::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    if (!m_window->isVisible())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void TrayController::onTrayMessageClicked()
{
    qDebug().noquote() << "[tray] messageClicked - 显示主窗口";
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    m_window->setFocus(Qt::ActiveWindowFocusReason);
    if (m_pendingConversationId.isEmpty())
        return;
    emit conversationRequested(std::exchange(m_pendingConversationId, QString()));
}

void TrayController::forceClose()
{
    m_forceQuit = true;
    // Through the close, shown or hidden, so the exit logs out as a quitting close does.
    m_window->close();
}

void TrayController::handleClose(QCloseEvent *event)
{
    if (m_forceQuit || closeQuits()) {
        endProgram(event);
        return;
    }
    if (m_appQuitting) {
        // A window that refuses to close would keep the program from quitting.
        event->accept();
        return;
    }
    if (!mainseams::trayAvailable()) {
        // Nothing could bring a hidden window back, and there is no tray menu to exit from:
        // closing ends the program as that menu's exit does.
        endProgram(event);
        return;
    }
    event->ignore();
    m_window->hide();
    mainseams::showTrayMessage(m_icon, kAppName, QStringLiteral("已最小化到系统托盘，点击图标恢复"),
                               kHiddenNoticeMs);
}

void TrayController::endProgram(QCloseEvent *event)
{
    m_services.session->logout();
    event->accept();
    mainseams::quit();
}

bool TrayController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_appQuitting = true;
    return false;
}
