#pragma once

#include "core/Records.h"
#include "mainwindow/ChatOpenRules.h"
#include "mainwindow/ChatServices.h"
#include "mainwindow/ChatTarget.h"
#include "mainwindow/ReceiveRules.h"
#include "mainwindow/RowPainter.h"

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

struct BubbleSender;
class ChatInputWidget;
class ChatLog;
class MessageDisplayWidget;
class OpenChat;
class QHBoxLayout;
class QLabel;
class QPixmap;
class QPushButton;
class QTimer;
class QToolButton;
class SliceRest;

// The chat page: the open conversation's transcript and input with their tool bar, reply bar and
// the slot of the AI panel. It keeps the drafts per conversation and the open chat's own state in
// an OpenChat, draws what the chat's log holds as the log tells it (the log decides which rows,
// the page when they are drawn), sends, and answers the bubbles' actions. What only the window can
// do (refresh the list, open the settings, place a call) it asks for through its signals.
class ChatPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSenderInfoDebounceMs = 400;

    explicit ChatPage(const ChatServices &services, QWidget *parent = nullptr);
    ~ChatPage() override;

    // Opens a chat: keeps the draft of the one left, drops everything else of it, draws the
    // messages the service holds and asks for the name cards still missing. An AI partner's chat
    // from the partner page shows the 20 newest local messages, a picture without file or URL as
    // "🖼️ 图片消息".
    void open(const ChatTarget &target);
    // The chat of a bare id, as chattarget::forId makes it.
    void open(const QString &conversationId);
    // The partner page's chat, as chattarget::forAiPartner makes it.
    void open(const QString &conversationId, const QString &aiPartnerName);
    QString conversationId() const;
    QString conversationName() const;
    bool isTeam() const;
    MessageDisplayWidget *transcript() const { return m_transcript; }
    ChatInputWidget *input() const { return m_input; }
    // The user's avatar changed: the open transcript's own rows show the new picture at once.
    void showOwnAvatar(const QString &avatarUrl);
    // Pictures of the mention picker's rows; without one the rows show initials only.
    void setAvatarPicture(rowpaint::AvatarPicture picture) { m_avatarPicture = std::move(picture); }

    // What the next send carries besides the text. A send takes them all, whatever it sends;
    // opening a chat drops them.
    QJsonObject pendingReply() const;
    // Quotes {"msgId", "from", "content"} in the next send and shows it in the reply bar.
    void setPendingReply(const QJsonObject &reply);
    void cancelReply();
    QString pendingEffect() const;
    void setPendingEffect(const QString &effect);
    // Names picked in the @-member picker -> their account ids; "everyone" picked.
    const QMap<QString, QString> &pickedMentionAccounts() const;
    bool everyoneMentionPicked() const;
    void setMentionPicks(const QMap<QString, QString> &accounts, bool everyone);

    // Sending into the open conversation; each send is echoed in the transcript at once.
    void sendMessage();
    void sendFileByPath(const QString &filePath);
    void chooseFileToSend();
    void sendRecordedVoice(const QString &filePath, int duration);
    void onVoiceRecordFailed();

    // A live record of any conversation: the open chat's log takes it when it is its own; one
    // without a valid time is drawn at its arrival.
    void receiveMessage(const MessageInfo &message);
    // In front of the other pages of its stack, whether or not the window is shown.
    bool inFront() const;
    // A picture's placeholder text for the chat in front: neither drawn nor announced.
    bool hidesPlaceholder(const MessageInfo &message) const;
    // The older page before the oldest message shown.
    void loadMoreHistory();
    // Asks the IM layer for the open conversation's history, once it is signed in.
    void fetchOpenHistory();

    void showMentionPicker();
    void applyChatBackground();
    void showChatBackgroundDialog(const QString &key);

    // Chains and check-ins of a team chat.
    void showChainDialog(const QString &chainJson);
    void sendCheckin();
    // Notes who checked in on the check-in's day ("date" of its JSON content).
    void recordCheckin(const QString &conversationId, const QString &content,
                       const QString &senderId, const QString &senderName, const QDateTime &time);
    // Entries {"accid", "name", "time"} recorded for that conversation and day.
    QVariantList checkins(const QString &conversationId, const QString &date) const;

    // Places the AI panel below the tool bar; its button asks for it through aiPanelRequested.
    void setAiPanel(QWidget *panel);

signals:
    void settingsRequested();
    // The tool bar's call buttons; a call record's redial.
    void callRequested(bool video);
    void redialRequested(bool video);
    // The tool bar's "AI助手" button.
    void aiPanelRequested();

protected:
    void showEvent(QShowEvent *event) override;
    // The window's activation and minimising decide whether the open chat is seen.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Widgets (mainwindow/ChatPage.cpp)
    QWidget *buildHeader();
    QWidget *buildToolBar();
    QWidget *buildReplyBar();
    QWidget *buildInputArea();
    void connectWidgets();
    void connectService();
    void takeScreenshot();
    // On screen in the active window, neither hidden nor minimised: what arrives is seen.
    bool inView() const;
    // Zeroes the open chat's unread count when it is in view and has something unread.
    void markOpenChatRead();

    // Opening and sender names (mainwindow/ChatPage_open.cpp)
    // Keeps the left chat's draft, makes the new OpenChat with its log and clears the transcript.
    void beginOpen(const ChatTarget &target);
    void connectLog(ChatLog *log);
    // The log holds the opened chat's first page: drawn, and what it lacks asked for.
    void showOpened(int above, const QMap<QString, QString> &friendNames,
                    const QMap<QString, QString> &friendAvatars);
    // `aboveShown`: in above the rows shown, which keep their place.
    void drawOpenedMessages(const QList<MessageInfo> &messages, bool aboveShown,
                            const QMap<QString, QString> &friendNames,
                            const QMap<QString, QString> &friendAvatars);
    void drawAiPartnerMessages();
    void askNameCards(const QString &conversationId, const QString &peerAvatar, bool friendAvatars,
                      const QList<MessageInfo> &shown);
    void refreshChatSenderInfo();
    void onSenderInfoSettled();
    // Who sent a message of the open conversation, for pages after the first and live messages.
    BubbleSender senderFor(const MessageInfo &message);
    QString peerAvatar() const;
    // The signed-in account's picture folder, where the transcript finds kept pictures.
    QString pictureFolder() const;

    // Stored messages and history pages (mainwindow/ChatPage_history.cpp)
    // `folder` is pictureFolder(), asked once for a whole page.
    void displayHistoryMessage(const MessageInfo &msg, const BubbleSender &sender,
                               const QString &folder);
    // The log's first page read anew: drawn afresh.
    void onLogReset();
    void onLogPrepended(int count);
    void drawOlderRows();
    // A team row's sender name as the team and contacts know it now.
    void refreshSenderName(const MessageInfo &message);
    // A team member as the page names them: team nickname, else display name, else account id.
    QString memberName(const QString &teamId, const QString &accid) const;
    void refreshSenderNames();

    // Sending (mainwindow/ChatPage_send.cpp)
    void showEffectMenu();
    void toggleVoiceRecording();
    void showVoiceIdle();
    // Writes a pasted picture to a new file of its own in the temporary folder; empty on failure.
    QString savePastedImage(const QPixmap &image);
    void sendPendingImages(const QList<QPixmap> &images);
    // Draws the log's own send at `index` from the record its send returned, at once.
    void drawOwnSend(int index);

    // Live messages, the bubbles' actions and recalls (mainwindow/ChatPage_receive.cpp)
    // Own sends are drawn at once, the rest in the next turn's batch.
    void onLogAdded(int first, int count);
    // A status, a sender's name or a recall.
    void onLogChanged(int index);
    void drawLiveBatch();
    void drawLiveMessage(const MessageInfo &message);
    void drawMissedMessages();
    void onMessageAction(const QString &action, const QString &msgId, const QString &content,
                         bool isSelf, MessageKind kind);
    void replyToMessage(const QString &msgId, const QString &content, bool isSelf,
                        MessageKind kind);
    void forwardMessage(const QString &content, MessageKind kind);
    void onTeamInfoLoaded(const QString &teamId, const TeamInfoData &info);

    // Emoji panel (mainwindow/ChatPage_compose.cpp); more menu and check-in statistics
    // (mainwindow/ChatPage_chains.cpp)
    void showEmojiPanel(QWidget *anchor);
    void showMoreMenu();
    void showCheckinStatsDialog(const QString &date);

    ChatServices m_services;
    rowpaint::AvatarPicture m_avatarPicture;

    QLabel *m_titleLabel = nullptr;
    MessageDisplayWidget *m_transcript = nullptr;
    QToolButton *m_emojiBtn = nullptr;
    QToolButton *m_voiceBtn = nullptr;
    QToolButton *m_effectBtn = nullptr;
    QToolButton *m_moreBtn = nullptr;
    QWidget *m_aiPanelSlot = nullptr;
    QWidget *m_replyBar = nullptr;
    QLabel *m_replyLabel = nullptr;
    ChatInputWidget *m_input = nullptr;

    // Never null: an empty one while no chat is open.
    std::unique_ptr<OpenChat> m_chat;
    QMap<QString, QString> m_drafts;
    bool m_voiceRecording = false;
    QString m_voiceIdleSheet; // the 🎤 button's sheet while no recording runs
    // The chat the clip being recorded belongs to, until the clip comes.
    QString m_voiceChatId;
    int m_memoSavesPending = 0; // the bubbles' memo saves; others' answers are theirs to report
    // Conversations that asked for name cards in this run.
    QSet<QString> m_senderInfoRequested;
    QTimer *m_senderInfoTimer = nullptr;
    QPointer<QWidget> m_watchedWindow;
    // What the page has yet to draw of the open chat's log; an open or a reset drops it.
    struct DrawQueue
    {
        // Live records not drawn yet, in order of arrival.
        QList<MessageInfo> liveBatch;
        // Live records that came while another page was in front, drawn when the page is back.
        QList<MessageInfo> missedLive;
        // An older page's records not drawn yet, oldest first; olderRowsBegun once the first
        // slice of the page went in.
        QList<MessageInfo> olderRows;
        bool olderRowsBegun = false;
        // A peer's message came since the chat was last read.
        bool unreadArrived = false;
    };
    DrawQueue m_queue;
    // The open chat's live messages of one turn of the event loop are drawn on the next, a
    // burst's in slices of a frame each (m_liveBatchRest).
    bool m_batchPosted = false;
    SliceRest *m_liveBatchRest = nullptr;
    // An older page goes in above the rows in slices of a frame each.
    SliceRest *m_olderRowsRest = nullptr;
};
