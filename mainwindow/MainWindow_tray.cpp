#include "mainwindow/MainWindow.h"

#include "core/AccountApi.h"
#include "core/Session.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/TrayController.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// The window's life beside the pages: the tray (mainwindow/TrayController.cpp) and closing, the
// end of an expired session and the prompt for a newer version.

void MainWindow::setupTrayIcon()
{
    if (!m_tray)
        m_tray = new TrayController(this, m_services);
}

void MainWindow::connectTray()
{
    // A balloon's chat opens over whatever main page is shown: the side bar's tab stays.
    connect(m_tray, &TrayController::conversationRequested, this, [this](const QString &id) {
        closeSearch();
        showChatWindow(id);
    });
    connect(m_services.session, &Session::sessionExpired, this,
            [this](const QString &msg) { onSessionExpired(msg); });
    // The first keep-online's answer can come while the login dialog is still closing, before
    // this window listens: an expiry from then is shown once the window is up.
    QTimer::singleShot(0, this, [this] {
        const QString unshown = m_services.session->sessionExpiredMessage();
        if (!unshown.isEmpty())
            onSessionExpired(unshown);
    });
    connect(m_services.account, &AccountApi::appUpdateChecked, this,
            [this](bool hasNew, const QString &version, const QString &url, const QString &desc) {
                onAppUpdateChecked(hasNew, version, url, desc);
            });
}

void MainWindow::connectUnreadTimer()
{
    m_tray->startUnreadPolling();
}

void MainWindow::updateUnreadCount()
{
    m_tray->updateUnreadCount();
}

void MainWindow::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    m_tray->onTrayIconActivated(reason);
}

void MainWindow::prepareNotification(const QString &conversationId, MessageKind kind,
                                     const QString &content)
{
    m_tray->prepareNotification(conversationId, kind, content);
}

void MainWindow::forceClose()
{
    m_tray->forceClose();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    m_tray->handleClose(event);
}

void MainWindow::onSessionExpired(const QString &msg)
{
    Session *session = m_services.session;
    session->forgetSessionExpiredMessage();
    session->stopKeepOnline();
    session->resetCurrentUser();
    session->setLoggedIn(false);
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
