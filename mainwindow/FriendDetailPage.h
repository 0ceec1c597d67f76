#pragma once

#include "core/Records.h"
#include "mainwindow/ChatServices.h"
#include "mainwindow/ContactRules.h"
#include "mainwindow/PaneWidgets.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One friend's card in the content pane: names, number, the detail rows, and what can be done
// with the friend (message, call, edit, blacklist, delete). Built once; its buttons are wired
// once and always act on the friend shown last.
class FriendDetailPage : public QWidget
{
    Q_OBJECT

public:
    explicit FriendDetailPage(const ChatServices &services, QWidget *parent = nullptr);

    void setAvatarLoader(panes::AvatarFill fill);
    // Shows `info`; the blacklist switch starts off, since the back end lists no blacklisted
    // friend.
    void setFriend(const FriendInfo &info);
    // Shows an AI partner of the partner list with its own texts; "发消息" then asks for the
    // partner's chat (aiPartnerChatRequested) and the call buttons call it as a friend.
    void setFriend(const FriendInfo &info, const contactrules::DetailTexts &texts);
    FriendInfo shownFriend() const { return m_friend; }

signals:
    // The conversation with the friend, made if it was missing, is to be opened.
    void messageRequested(const QString &conversationId);
    void callRequested(const QString &accid, const QString &name, bool video);
    void aiPartnerChatRequested(const QString &accid, const QString &name);
    // The delete request for the friend went out.
    void friendDeleted(const QString &accid);
    // The back end saved a friend's edited details.
    void friendSaved();

private:
    QWidget *buildHeader();
    QWidget *buildInfoRows();
    QWidget *buildBottomBar();
    QWidget *buildDetailActionBar();
    void connectService();
    void connectButtons();
    void onBlacklistToggled(bool checked);
    void requestEditContact();
    void showEditContactDialog(const FriendInfo &info, const contactrules::StoredContact &stored);
    void confirmDeleteFriend();
    void onFriendInfoUpdated(bool success);
    void showTexts(const contactrules::DetailTexts &texts);

    ChatServices m_services;
    panes::AvatarFill m_loadAvatar;
    FriendInfo m_friend;
    bool m_hasFriend = false;
    bool m_listedAiPartner = false;
    QLabel *m_avatarLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_nickLabel = nullptr;
    QLabel *m_accountLabel = nullptr;
    QLabel *m_remarkValue = nullptr;
    QLabel *m_tagsValue = nullptr;
    QLabel *m_momentsValue = nullptr;
    QLabel *m_groupsValue = nullptr;
    QLabel *m_sourceValue = nullptr;
    QPushButton *m_messageButton = nullptr;
    QPushButton *m_voiceCallButton = nullptr;
    QPushButton *m_videoCallButton = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QCheckBox *m_blacklistSwitch = nullptr;
};
