#pragma once

#include "core/Records.h"
#include "mainwindow/ChatServices.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class QCloseEvent;
class QTimer;
class QWidget;

// The window's place in the system tray: the icon with its menu, the unread total on both icons,
// the balloon that announces a burst of messages, and whether closing the window hides it or ends
// the program.
class TrayController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kUnreadIntervalMs = 5000;
    static constexpr int kNotifyDelayMs = 2000;
    static constexpr int kBalloonMs = 5000;
    static constexpr int kHiddenNoticeMs = 3000;

    // The window is the parent; the icon shows when the desktop has a tray.
    TrayController(QWidget *window, const ChatServices &services);

    QSystemTrayIcon *icon() const { return m_icon; }

    // From now on the unread total is read every kUnreadIntervalMs.
    void startUnreadPolling();
    // Both icons and the tool tip follow the total when it changed since the last call.
    void updateUnreadCount();
    // The same for a total already counted; the icons follow as the turn ends, once.
    void showUnreadTotal(int total);

    // Arms the balloon for a message of that conversation; a burst ends in one balloon, for its
    // last message, kNotifyDelayMs after that message arrived (the announcement waits for the
    // store, the balloon's delay does not).
    void prepareNotification(const QString &conversationId, MessageKind kind,
                             const QString &content);
    void showPendingNotification();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    // Brings the window back; the conversation of the last balloon is asked for once.
    void onTrayMessageClicked();

    // Ends the program through the window's close, whatever the close setting says.
    void forceClose();
    // Decides a close of the window: quit with a logout (also whenever the desktop has no tray),
    // let the application's quit through, or hide to the tray.
    void handleClose(QCloseEvent *event);

signals:
    void conversationRequested(const QString &conversationId);

protected:
    // Sees the application's quit before the application asks its windows to close.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endProgram(QCloseEvent *event);
    void noteArrival(const MessageInfo &message);
    void applyUnreadTotal();

    QWidget *m_window = nullptr;
    ChatServices m_services;
    const QString m_logoPath;
    QSystemTrayIcon *m_icon = nullptr;
    QTimer *m_unreadTimer = nullptr;
    int m_lastUnreadTotal = -1;
    // The last total asked for in this turn, and whether its drawing is queued.
    int m_shownTotal = 0;
    bool m_totalQueued = false;
    // What the icons' badge shows, once showUnreadTotal set them.
    QString m_lastBadge;
    bool m_iconsSet = false;
    bool m_forceQuit = false;
    bool m_appQuitting = false;
    // The conversation of the last balloon stays until a click on a balloon takes it.
    QString m_pendingConversationId;
    QString m_pendingTitle;
    QString m_pendingText;
    QTimer *m_notifyTimer = nullptr;
    // When the last peer message of each conversation arrived, by the wait's clock.
    QHash<QString, qint64> m_arrivedMs;
};
