#pragma once

#include "core/Records.h"
#include "im/Contacts.h"
#include "mainwindow/ConversationListDelegate.h"
#include "mainwindow/ConversationListRules.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class Conversations;
class ConversationListModel;
class QListView;

// The conversation list of the chats column: a view over the service's conversations, whose rows
// follow the rows the service announces as changed, at once, by the diff by conversation id, and
// each row's menu. It shows nothing until the first reload() or announced change.
class ConversationListPane : public QWidget
{
    Q_OBJECT

public:
    // More changed conversations than this in one announcement read the whole list again.
    static constexpr int kMostRowsApart = 32;

    ConversationListPane(Conversations *conversations, Contacts *contacts,
                         QWidget *parent = nullptr);

    // Rows whose avatar has a URL take their picture from `picture`; without one they keep their
    // letter. avatarArrived repaints them when a picture comes.
    void setAvatarPicture(rowpaint::AvatarPicture picture);
    void avatarArrived(const QString &url);
    // Brings the rows in line with the service's list now; selection and scroll position stay.
    void reload();
    // Selects the conversation's row; false when the list has none.
    bool selectConversation(const QString &id);
    // The conversation the chat page opened: its row is selected, at once or, for one not listed
    // yet, when a reload brings it; no other row stays selected meanwhile.
    void showOpened(const QString &id);
    // What a click on the row does: for a conversation the service still lists, clears its
    // unread count, selects the row and emits conversationActivated. False for any other row.
    bool activateRow(int row);
    // activateRow on the conversation's row; false when the list has none.
    bool activateConversation(const QString &id);
    // The id of the selected row; empty when none is selected.
    QString currentConversationId() const;
    // The unread total of the conversations the rows show, as convrules::unreadTotal counts it.
    int unreadTotal() const;

signals:
    void conversationActivated(const QString &id);
    // The row menu's "AI 总结聊天记录".
    void summaryRequested(const ConversationInfo &info);
    // The rows now show the service's list.
    void reloaded();

private:
    void connectService();
    // The rows the service announced as changed; none named: every row.
    void applyChangedRows(const QStringList &ids);
    // Redraws only the rows of these conversations; false when the whole list has to be read
    // again.
    bool refreshChangedRows(const QStringList &ids);
    QList<convrules::Row> wantedRows();
    convrules::Lookups lookupsFor(const QStringList &ids, Contacts::AvatarSearch search,
                                  QHash<QString, QString> &avatars, QSet<QString> &mentioned) const;
    void keepScroll(const std::function<void()> &change);
    void showMenu(const ConversationInfo &info);

    Conversations *m_conversations = nullptr;
    Contacts *m_contacts = nullptr;
    QListView *m_list = nullptr;
    ConversationListModel *m_model = nullptr;
    ConversationListDelegate *m_delegate = nullptr;
    // The day the shown rows' time texts were made for.
    QDate m_rowsDay;
    QString m_openedId;
};
