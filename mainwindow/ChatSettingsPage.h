#pragma once

#include "core/Records.h"
#include "mainwindow/AvatarFill.h"
#include "mainwindow/ChatServices.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QVBoxLayout;

// The settings pane of one conversation. A team gets its member strip, name, announcement, own
// nickname, mute switch and leave button; every chat gets do-not-disturb, pinning, search,
// background, clearing the history and complaints. Team operations tell the service's real
// answer as a toast; what the window has to do (going back, the background dialog, the search
// field, the transcript) it asks for through the signals.
class ChatSettingsPage : public QWidget
{
    Q_OBJECT

public:
    // `conversation` is the conversation list's entry of the chat, with the name the chat shows
    // (the rename starts from it).
    ChatSettingsPage(const ChatServices &services, const ConversationInfo &conversation,
                     AvatarFill fillAvatar = {}, QWidget *parent = nullptr);

    QString conversationId() const { return m_conversation.conversationId; }
    bool isTeam() const { return m_conversation.isTeam; }

signals:
    void backRequested();
    // Back to the chat with the search field focused.
    void findRequested();
    void backgroundRequested(const QString &conversationId);
    // The service has dropped the conversation's messages; the transcript still shows them.
    void historyCleared(const QString &conversationId);
    // The service confirmed that the user left the team.
    void teamLeft(const QString &teamId);

private:
    void connectService();
    void addTeamRows(QVBoxLayout *column);
    void addCommonRows(QVBoxLayout *column);
    void addLeaveButton(QVBoxLayout *column);
    QWidget *buildMemberCard();
    void fillMembers(const QList<TeamMemberData> &members);
    // The next answer on the service's shared team result, as a toast; `after` sees whether it
    // succeeded. Connect right before the operation starts.
    void toastNextTeamResult(const std::function<void(bool)> &after = {});

    void renameTeam();
    void editAnnouncement();
    void editNickname();
    void setTeamMute(bool on);
    void showMemberList();
    void clearHistory();
    void leaveTeam();

    ChatServices m_services;
    ConversationInfo m_conversation;
    AvatarFill m_fillAvatar;
    QWidget *m_memberStrip = nullptr;
    QLabel *m_nickValue = nullptr;
    QCheckBox *m_muteSwitch = nullptr;
};
