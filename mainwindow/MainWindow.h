#pragma once

#include "core/NimService.h"
#include "core/Records.h"
#include "mainwindow/ChatOpenRules.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/ReceiveRules.h"
#include "mainwindow/WindowDrag.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QVariantList>

#include <functional>

class CalendarWidget;
class ChatInputWidget;
class ChatSettingsPage;
class ContactsPane;
class ConversationListPane;
class DiscoverWidget;
class FriendDetailPage;
class IntranetWidget;
class MessageDisplayWidget;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMessageBox;
class QNetworkReply;
class QPixmap;
class QCheckBox;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class RankingWidget;
class SearchPane;
class SideBar;
class TrayController;

// The main window. Its members are grouped by feature; each group's comment names the file that
// defines the group's methods. A group marked "built with <feature>" is a placeholder until that
// feature is built.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 720;
    static constexpr int kUpdateCheckDelayMs = 3000;
    static constexpr int kSenderInfoDebounceMs = 400;
    static constexpr int kListsRefreshDebounceMs = 800;
    static constexpr int kReminderIntervalMs = 60000;

    // Main pages of the side bar; the same index selects the list pane's page.
    enum MainPage { ChatsPage = 0, ContactsPage = 1, DiscoverPage = 2, MePage = 3 };

    explicit MainWindow(NimService *service = NimService::instance(), QWidget *parent = nullptr);
    ~MainWindow() override;

    // The IM service this window and its pages work on.
    NimService *service() const { return m_service; }
    // The conversation the chat page shows; empty when none is open.
    QString openConversationId() const { return currentConversationId; }
    bool openConversationIsTeam() const { return currentIsTeam; }
    QString openConversationName() const { return currentConversationName; }
    // The open chat's transcript.
    MessageDisplayWidget *transcript() const { return messageView; }

    // Avatar loader (mainwindow/MainWindow_avatar.cpp)
    void loadAvatar(QLabel *label, const QString &url, const QString &fallbackText, int size);

    // Page stack (mainwindow/MainWindow_pages.cpp)
    void switchMainPage(int index);
    void showStackPage(QWidget *page);
    void returnFromStackPage();
    void openConversation(const QString &id);

    // Discover sub-pages (discover/MainWindow_discover.cpp, lanroom/MainWindow_lanroom.cpp)
    void showCalendarPage();
    void showRankingPage();
    void showIntranetPage();

public slots:
    // Conversation list (mainwindow/MainWindow_conversations.cpp)
    void onConversationItemClicked(int row);
    void loadConversationList();
    void scheduleConversationListRefresh();

    // Tray icon, unread badge, closing, session expiry, update prompt
    // (mainwindow/MainWindow_tray.cpp; the tray itself: mainwindow/TrayController.cpp)
    void updateUnreadCount();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void forceClose();
    // Arms the tray balloon for a live message.
    void prepareNotification(const QString &conversationId, const QString &type,
                             const QString &content);
    // Contacts list (mainwindow/MainWindow_contacts.cpp)
    void loadFriendList();

    // Calls (calls/MainWindow_calls.cpp). Built with calls.
    void onCallInviteReceived(const QString &channelId, const QString &channelName,
                              const QString &callType, const QString &callerAccid,
                              const QString &callerName, const QString &requestId,
                              const QString &nertcChannelName, const QString &nertcToken);

    // AI panel (ai/MainWindow_ai.cpp). Built with the AI panel.
    void toggleAiPanel();
    void rebuildAiFunctionButtons();
    void requestAiScene(const QVariantMap &item);
    void adoptAiResult();

    // Opening a chat (mainwindow/MainWindow_chat.cpp); older history pages
    // (mainwindow/MainWindow_history.cpp)
    void onSDKLoginSuccess();
    void onLoadMoreHistory();

    // Sending from the chat page (mainwindow/MainWindow_send.cpp)
    void onSendMessage();
    void sendFileByPath(const QString &filePath);
    void onSendFile();
    void sendRecordedVoice(const QString &filePath, int duration);

    // Account (account/MainWindow_settings.cpp). Built with the settings pages.
    void onLogout();
    void onVerifyCodeSent(bool success, const QString &msg);

protected:
    // Closing hides to the tray or quits (mainwindow/MainWindow_tray.cpp)
    void closeEvent(QCloseEvent *event) override;
    // Window drag by the title bar (mainwindow/MainWindow_drag.cpp)
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Window: frame, size, navigation, timers, update check (mainwindow/MainWindow.cpp); the
    // frame's widgets (mainwindow/MainWindow_frame.cpp).
    NimService *m_service = nullptr;

    void setupUI();
    // Returns the title bar, by which the window is dragged.
    QWidget *buildTitleBar(QVBoxLayout *central);
    void buildEmptyPage();
    QWidget *buildChatListPage();
    void buildContactsPage();
    void setupConnections();
    void connectWindow();

    SideBar *m_sideBar = nullptr;
    QStackedWidget *leftStack = nullptr;
    QStackedWidget *rightStack = nullptr;
    QWidget *emptyPage = nullptr;
    QLineEdit *chatSearchEdit = nullptr;
    QStackedWidget *chatListStack = nullptr;
    WindowDrag m_drag;
    // Tray and closing (mainwindow/MainWindow_tray.cpp)
    void connectTray();
    void connectUnreadTimer();
    void onSessionExpired(const QString &msg);
    void onAppUpdateChecked(bool hasNew, const QString &version, const QString &url,
                            const QString &desc);

    // The tray icon, the unread total, the pending balloon and the close and quit flags.
    TrayController *m_tray = nullptr;

    // AI-partner names of the conversation list (mainwindow/MainWindow_aipartners.cpp)
    void fetchAiPartnerNames();
    void onAiPartnerNamesReply(QNetworkReply *reply);

    // Page stack, the Discover page with its tiles' dispatch (the table: discover/DiscoverApps)
    // and sub-pages (mainwindow/MainWindow_pages.cpp, discover/MainWindow_discover.cpp,
    // lanroom/MainWindow_lanroom.cpp)
    void createDiscoverPage();
    void openDiscoverApp(int tag);
    void showDiscoverNotice(const QString &text);
    void checkScheduleReminders();

    QWidget *currentStackPage = nullptr;
    QWidget *settingsPlaceholderPage = nullptr;
    DiscoverWidget *discoverWidget = nullptr;
    CalendarWidget *calendarWidget = nullptr;
    RankingWidget *rankingWidget = nullptr;
    IntranetWidget *intranetWidget = nullptr;

    // Calls: chat-header call buttons, invitations, answers (calls/MainWindow_calls.cpp).
    // Built with calls.
    void connectCallButtons();
    void connectCallSignals();
    void requestCall(const QString &peerName, const QString &peerAccid, bool video);
    void callOpenConversation(bool video);

    // Chat page: layout, tool bar, reply bar (mainwindow/MainWindow_chatpage.cpp); opening a
    // chat (mainwindow/MainWindow_chat.cpp); drawing stored messages by kind and history pages
    // (mainwindow/MainWindow_history.cpp).
    void buildChatPage();
    QWidget *buildChatHeader();
    QWidget *buildChatToolBar();
    QWidget *buildAiPanel();
    QWidget *buildReplyBar();
    QWidget *buildInputArea();
    void takeScreenshot();
    void cancelReply();
    void connectChat();
    void showChatWindow(const QString &conversationId);
    void refreshChatSenderInfo();
    void displayHistoryMessage(const MessageInfo &msg, const QString &senderName,
                               const QString &myAvatar, const QString &peerAvatar);
    void recordCheckin(const QString &conversationId, const QString &content,
                       const QString &senderId, const QString &senderName, const QDateTime &time);
    void onHistoryMessagesLoaded(const QString &conversationId);
    void onMoreHistoryMessagesLoaded(const QString &conversationId, int count, bool hasMore);
    void refreshPendingSenderNames(const QString &conversationId);

    QWidget *chatPage = nullptr;
    QLabel *chatTitleLabel = nullptr;
    MessageDisplayWidget *messageView = nullptr;
    QToolButton *emojiBtn = nullptr;
    QToolButton *voiceBtn = nullptr;
    QToolButton *effectBtn = nullptr;
    QToolButton *moreBtn = nullptr;
    QToolButton *screenshotBtn = nullptr;
    QToolButton *attachBtn = nullptr;
    QToolButton *aiBtn = nullptr;
    QToolButton *voiceCallBtn = nullptr;
    QToolButton *videoCallBtn = nullptr;
    QWidget *aiPanel = nullptr;
    QLabel *aiResultLabel = nullptr;
    QHBoxLayout *aiSceneLayout = nullptr;
    QPushButton *aiAdoptBtn = nullptr;
    QWidget *replyBar = nullptr;
    QLabel *replyLabel = nullptr;
    QJsonObject pendingReply;
    QString pendingEffect;
    ChatInputWidget *messageInput = nullptr;
    QPushButton *sendBtn = nullptr;
    QString currentConversationId;
    QString currentConversationName;
    bool currentIsTeam = false;
    QMap<QString, QString> drafts;
    // message id -> (conversation id, sender's account id) of shown team messages
    QMap<QString, QPair<QString, QString>> pendingSenderNames;
    QSet<QString> senderInfoRequested;
    // conversation id + "|" + date -> entries {"accid", "name", "time"}
    QMap<QString, QVariantList> checkinRecords;
    QMap<QString, QString> mentionAccounts;
    bool mentionAllPicked = false;
    // Older history pages of the open conversation.
    openrules::HistoryPaging historyPaging;

    // Sending: text with effect, reply and mentions, pasted pictures, files, voice clips; the
    // effect menu (mainwindow/MainWindow_send.cpp). The pending effect, reply and mention picks
    // it consumes belong to the chat page above.
    void connectSendButton();
    void connectSendInput();
    void connectAttachments();
    void connectVoiceRecording();
    void showEffectMenu();
    QStringList collectMentions(const QString &text, bool &mentionAll);
    void toggleVoiceRecording(QToolButton *button);
    // Writes a pasted picture to a new file of its own in the temporary folder; empty on failure.
    QString savePastedImage(const QPixmap &image);
    void sendPendingImages(const QList<QPixmap> &images);
    void echoOwnMessage(const QString &conversationId, const QString &msgId, MsgType type,
                        const QString &sentFile);

    bool voiceRecording = false;
    // Reads and sets the composed state that a send consumes.
    friend class TestSending;

    // Receiving live messages and tray balloons (mainwindow/MainWindow_receive.cpp); message
    // actions, recall results and team notices (mainwindow/MainWindow_actions.cpp)
private slots:
    void onMessageReceived(const QString &conversationId, const QString &content,
                           const QString &type, int duration = 0, bool isSelf = false,
                           const QString &msgId = QString(), const QString &senderId = QString(),
                           const QString &effect = QString(),
                           const QJsonObject &reply = QJsonObject());
    void onMessageAction(const QString &action, const QString &msgId, const QString &content,
                         bool isSelf, const QString &msgType);

private:
    void connectMessageActions();
    void connectReceiving();
    void drawLiveMessage(const receiverules::LiveMessage &message);
    void drawMissedMessages();
    void onOwnRecallResult(const QString &conversationId, const QString &msgId, bool success);
    void onRemoteRecall(const QString &conversationId, const QString &msgId,
                        const QString &operatorNick);
    void onTeamInfoLoaded(const QString &teamId, const TeamInfoData &info);
    void replyToMessage(const QString &msgId, const QString &content, bool isSelf,
                        const QString &msgType);
    void forwardMessage(const QString &content, const QString &msgType);

    // Live messages of the open conversation that came while another page was in front, drawn
    // when the chat page is back.
    QList<receiverules::LiveMessage> missedLiveMessages;

    // AI panel (ai/MainWindow_ai.cpp)
    void connectAi();
    void connectMemo();
    void onAiStreamChunk(const QString &text);
    void onAiStreamEnded(bool failed, const QString &message);

    QVariantList aiScenes;
    // The streamed answer so far; every stream's fragments land here, whoever started it.
    QString aiResultText;
    bool aiWaiting = false;

    // Contacts: the contacts pane and the friend detail page (mainwindow/ContactsPane.cpp,
    // mainwindow/FriendDetailPage.cpp), built, wired and placed by
    // mainwindow/MainWindow_contacts.cpp and mainwindow/MainWindow_frienddetail.cpp.
public:
    void showFriendDetail(const FriendInfo &info);

public slots:
    void onSearchTextChanged(const QString &text);
    void onFriendItemClicked(int row);

private:
    void connectContacts();
    void connectFriendDetail();
    void createContactDetailPage();
    void showCreateTeamDialog();
    void showMyTeamsDialog();

    ContactsPane *m_contactsPane = nullptr;
    FriendDetailPage *m_friendDetailPage = nullptr;

    // Conversation list (mainwindow/MainWindow_conversations.cpp; the pane:
    // mainwindow/ConversationListPane.cpp)
    void connectConversationList();
    void showConversationSummaryDialog(const ConversationInfo &info);

    ConversationListPane *m_conversationPane = nullptr;

    // Account and settings: "Me" page, own avatar, QR scan (account/MainWindow_settings.cpp).
    // Built with the settings pages.
    void connectAccount();
    void createMePage();
    bool requireRealNameAuth();
    void openSettingsItem(const QString &tag);
    void downloadAndSetAvatar(const QString &avatarUrl);
    void scanQrCodeFromImage();
    void requestOwnAvatar();
    void scheduleListsRefresh();

    QTimer *listsRefreshTimer = nullptr;

    // @-member picker and emoji panel of the chat input (mainwindow/MainWindow_compose.cpp).
    // The picker writes mentionAccounts and mentionAllPicked (chat page group) for the send path.
public:
    const QMap<QString, QString> &pickedMentionAccounts() const { return mentionAccounts; }
    bool everyoneMentionPicked() const { return mentionAllPicked; }

public slots:
    void showMentionPicker();

private:
    void connectCompose();
    void showEmojiPanel(QWidget *anchor);

    // Add contact and other-user profile; the friend request's result
    // (mainwindow/MainWindow_addcontact.cpp)
public:
    void showAddContactDialog();
    void showUserProfileDialog(const QString &accid, const QString &name, const QString &avatarUrl);

public slots:
    void onAddFriend();
    void onAddFriendResult(bool success, const QString &msg);
    void onSearchUser();

private:
    void connectAddContact();

    // Global search over contacts, teams and chat records, above the conversation list
    // (mainwindow/MainWindow_search.cpp; the pane: mainwindow/SearchPane.cpp)
public:
    void showGlobalSearchResults(const QString &keyword);

private:
    void connectSearch();
    void closeSearchAndOpenChat(const QString &conversationId);

    SearchPane *m_searchPane = nullptr;

    // Chains and check-ins of team chats (mainwindow/MainWindow_chains.cpp); my teams and team
    // creation (mainwindow/MainWindow_teams.cpp; the two dialogs are declared with the contacts).
    void connectTeamFeatures();
    void showMoreMenu();
    void showChainDialog(const QString &chainJson);
    void sendCheckin();
    void showCheckinStatsDialog(const QString &date);

public:
    // Creates the team and tells the user the service's answer.
    void requestTeamCreation(const QString &name, const QStringList &members);
    friend class TestTeamFeatures;
    // Prepares the state each wired handler acts on and reads what it changed.
    friend class TestSignalWiring;

    // Chat backgrounds (mainwindow/MainWindow_background.cpp) and the chat settings pane
    // (mainwindow/MainWindow_chatsettings.cpp builds and places a ChatSettingsPage)
public:
    void applyChatBackground();
    void showChatBackgroundDialog(const QString &key);

public slots:
    void showChatSettings();

private:
    QPointer<ChatSettingsPage> m_chatSettingsPage;
};
