#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/MainWindowSeams.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

// The window's life beside the page: the tray icon with the unread badge, closing to the tray
// or quitting, the end of an expired session and the prompt for a newer version.

namespace {

constexpr int kTrayMessageMs = 3000;

// Sees the application's quit request before the application asks its windows to close, so
// the window can tell a quit from a close by the person.
class QuitWatcher : public QObject
{
public:
    QuitWatcher(QObject *parent, std::function<void()> onQuit)
        : QObject(parent)
        , onQuit(std::move(onQuit))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            onQuit();
        return false;
    }

private:
    std::function<void()> onQuit;
};

} // namespace

void MainWindow::setupTrayIcon()
{
    new QuitWatcher(this, [this] { appQuitting = true; });
    trayMenu = new QMenu(this);
    trayMenu->addAction(QStringLiteral("显示主窗口"), this, [this] { show(); });
    trayMenu->addSeparator();
    trayMenu->addAction(QStringLiteral("退出"), this, &MainWindow::forceClose);
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setIcon(makeAppIcon(0));
    trayIcon->setToolTip(QStringLiteral("Nuvarin"));
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::onTrayIconActivated);
    connect(trayIcon, &QSystemTrayIcon::messageClicked, this, &MainWindow::onTrayMessageClicked);
    if (QSystemTrayIcon::isSystemTrayAvailable())
        trayIcon->show();
}

void MainWindow::connectTray()
{
    NimService *service = NimService::instance();
    connect(service, &NimService::sessionExpired, this,
            [this](const QString &msg) { onSessionExpired(msg); });
    connect(service, &NimService::appUpdateChecked, this,
            [this](bool hasNew, const QString &version, const QString &url, const QString &desc) {
                onAppUpdateChecked(hasNew, version, url, desc);
            });
}

void MainWindow::connectUnreadTimer()
{
    connect(updateTimer, &QTimer::timeout, this, &MainWindow::updateUnreadCount);
}

void MainWindow::updateUnreadCount()
{
    const int total = convrules::unreadTotal(NimService::instance()->getConversationList());
    if (total == lastUnreadTotal)
        return;
    lastUnreadTotal = total;
    const QIcon icon = makeAppIcon(total);
    setWindowIcon(icon);
    if (trayIcon) {
        trayIcon->setIcon(icon);
        trayIcon->setToolTip(convrules::trayToolTip(total));
    }
}

void MainWindow::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Trigger)
        return;
    if (!isVisible())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::onTrayMessageClicked()
{
    qDebug().noquote() << "[tray] messageClicked - 显示主窗口";
    showNormal();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    if (pendingNotifyConversationId.isEmpty())
        return;
    const QString id = pendingNotifyConversationId;
    pendingNotifyConversationId.clear();
    chatSearchEdit->clear();
    chatListStack->setCurrentIndex(0);
    showChatWindow(id);
}

void MainWindow::forceClose()
{
    forceQuit = true;
    // Through the close, shown or hidden, so the exit logs out as a quitting close does.
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (forceQuit || QSettings().value(QStringLiteral("window/closeBehavior"), 0).toInt() == 1) {
        NimService::instance()->logout();
        event->accept();
        mainseams::quit();
        return;
    }
    if (appQuitting) {
        // A window that refuses to close would keep the program from quitting.
        event->accept();
        return;
    }
    event->ignore();
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable() && trayIcon;
    if (!tray) {
        // Nothing could bring a hidden window back without a tray.
        showMinimized();
        return;
    }
    hide();
    trayIcon->showMessage(QStringLiteral("Nuvarin"),
                          QStringLiteral("已最小化到系统托盘，点击图标恢复"),
                          QSystemTrayIcon::Information, kTrayMessageMs);
}

void MainWindow::onSessionExpired(const QString &msg)
{
    NimService *service = NimService::instance();
    service->stopKeepOnline();
    service->resetCurrentUser();
    service->setLoggedIn(false);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), msg, QMessageBox::Ok, this);
    mainseams::run(box);
    mainseams::restart();
    mainseams::quit();
}

void MainWindow::onAppUpdateChecked(bool hasNew, const QString &version, const QString &url,
                                    const QString &desc)
{
    if (!hasNew)
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("版本更新"),
                    convrules::updatePromptText(version, desc), QMessageBox::NoButton, this);
    box.addButton(QStringLiteral("稍后"), QMessageBox::RejectRole);
    QPushButton *download = nullptr;
    if (!url.isEmpty())
        download = box.addButton(QStringLiteral("前往下载"), QMessageBox::AcceptRole);
    mainseams::run(box);
    if (download && box.clickedButton() == download)
        mainseams::openUrl(QUrl(url, QUrl::TolerantMode));
}
