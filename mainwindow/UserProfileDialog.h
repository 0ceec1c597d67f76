#pragma once

#include "mainwindow/ChatServices.h"
#include "mainwindow/PaneWidgets.h"

#include <QDialog>

// The profile of a user who is not a friend yet: a friend request from here keeps the dialog
// open; "发消息" makes the conversation and accepts, and whoever runs the dialog opens it.
class UserProfileDialog : public QDialog
{
    Q_OBJECT

public:
    UserProfileDialog(const QString &accid, const QString &name, const QString &avatarUrl,
                      const ChatServices &services, const panes::AvatarFill &loadAvatar,
                      QWidget *parent);

    // The conversation "发消息" made; empty until then.
    QString conversationId() const { return m_conversationId; }

private:
    QLayout *buildCard(const panes::AvatarFill &loadAvatar);
    void requestFriend();
    void startConversation();

    ChatServices m_services;
    QString m_accid;
    QString m_name;
    QString m_avatarUrl;
    QString m_conversationId;
};
