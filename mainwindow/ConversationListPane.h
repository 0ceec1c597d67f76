#pragma once

#include "core/Records.h"
#include "mainwindow/ConversationListRules.h"

#include <QList>
#include <QWidget>

#include <functional>

class NimService;
class QLabel;
class QListWidget;
class QTimer;

// The conversation list of the chats column: one row widget per conversation of the service,
// changed in place by a diff by conversation id, rebuilt once after a burst of list changes, and
// each row's menu. It shows nothing until the first reload() or list change.
class ConversationListPane : public QWidget
{
    Q_OBJECT

public:
    // Puts the picture at `url` into a row's avatar label; without one the letter stays.
    using AvatarLoad = std::function<void(QLabel *label, const QString &url,
                                          const QString &fallbackText, int size)>;

    // Pause between a list change and the rebuild it brings.
    static constexpr int kRefreshDelayMs = 300;

    explicit ConversationListPane(NimService *service, QWidget *parent = nullptr);

    void setAvatarLoader(AvatarLoad load);
    // Rebuilds the rows from the service's list now; selection and scroll position stay.
    void reload();
    // One reload after the refresh pause; a call inside the pause starts it anew.
    void scheduleRefresh();
    // Selects the conversation's row; false when the list has none.
    bool selectConversation(const QString &id);
    // What a click on the row does: for a conversation the service still lists, clears its
    // unread count, selects the row and emits conversationActivated. False for any other row.
    bool activateRow(int row);
    // activateRow on the conversation's row; false when the list has none.
    bool activateConversation(const QString &id);
    // The id of the selected row; empty when none is selected.
    QString currentConversationId() const;

signals:
    void conversationActivated(const QString &id);
    // The row menu's "AI 总结聊天记录".
    void summaryRequested(const ConversationInfo &info);
    // The rows now show the service's list.
    void reloaded();

private:
    void connectService();
    int rowOf(const QString &id) const;
    void showEmptyRow();
    void applyEdits(const QList<convrules::Row> &rows);
    QWidget *buildRow(const convrules::Row &row, int position);
    void showMenu(const ConversationInfo &info);

    NimService *m_service = nullptr;
    QListWidget *m_list = nullptr;
    QTimer *m_refreshTimer = nullptr;
    AvatarLoad m_loadAvatar;
    QList<convrules::Row> m_shownRows;
};
