#pragma once

#include "core/NimService.h"
#include "core/Records.h"
#include "mainwindow/ChatOpenRules.h"
#include "mainwindow/ContactRules.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/ReceiveRules.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QVariantList>

#include <functional>

class CalendarWidget;
class ChatPage;
class DiscoverWidget;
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

// The main window. Its members are grouped by feature; each group's comment names the file that
// defines the group's methods. A group marked "built with <feature>" is a placeholder until that
// feature is built.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 720;
    static constexpr int kUnreadIntervalMs = 5000;
    static constexpr int kUpdateCheckDelayMs = 3000;
    static constexpr int kListsRefreshDebounceMs = 800;
    static constexpr int kReminderIntervalMs = 60000;

    // Main pages of the side bar; the same index selects the list pane's page.
    enum MainPage { ChatsPage = 0, ContactsPage = 1, DiscoverPage = 2, MePage = 3 };

    explicit MainWindow(NimService *service = NimService::instance(), QWidget *parent = nullptr);
    ~MainWindow() override;

    // The IM service this window and its pages work on.
    NimService *service() const { return m_service; }
    // The conversation the chat page shows; empty when none is open
    // (mainwindow/MainWindow_chatpage.cpp).
    QString openConversationId() const;
    bool openConversationIsTeam() const;
    QString openConversationName() const;
    // The open chat's transcript.
    MessageDisplayWidget *transcript() const;
    ChatPage *chatPage() const { return m_chatPage; }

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
    // (mainwindow/MainWindow_tray.cpp)
    void updateUnreadCount();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void forceClose();
    // Contacts list (mainwindow/MainWindow_contacts.cpp)
    void loadFriendList();

    // Calls (calls/MainWindow_calls.cpp). Built with calls.
    void onCallInviteReceived(const QString &channelId, const QString &channelName,
                              const QString &callType, const QString &callerAccid,
                              const QString &callerName, const QString &requestId,
                              const QString &nertcChannelName, const QString &nertcToken);

    // AI panel of the chat page (mainwindow/MainWindow_chatpage.cpp). Built with the AI panel.
    void toggleAiPanel();
    void rebuildAiFunctionButtons();
    void requestAiScene(const QVariantMap &item);
    void adoptAiResult();

    // The IM login (mainwindow/MainWindow_chatpage.cpp); older history pages of the chat page
    void onSDKLoginSuccess();
    void onLoadMoreHistory();

    // Sending from the chat page (mainwindow/MainWindow_chatpage.cpp)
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
    void buildTitleBar(QVBoxLayout *central);
    QWidget *buildSideBar();
    void buildEmptyPage();
    void buildChatListPage();
    void buildContactsPage();
    void updateFriendTabStyles();
    void setupConnections();
    void connectWindow();

    QWidget *titleBar = nullptr;
    QHBoxLayout *bodyLayout = nullptr;
    QPushButton *avatarBtn = nullptr;
    QToolButton *chatNavBtn = nullptr;
    QToolButton *contactsNavBtn = nullptr;
    QToolButton *discoverNavBtn = nullptr;
    QToolButton *menuNavBtn = nullptr;
    QStackedWidget *leftStack = nullptr;
    QStackedWidget *rightStack = nullptr;
    QWidget *emptyPage = nullptr;
    QWidget *chatListPage = nullptr;
    QLineEdit *chatSearchEdit = nullptr;
    QStackedWidget *chatListStack = nullptr;
    QListWidget *conversationList = nullptr;
    QWidget *searchResultPage = nullptr;
    QWidget *contactsPage = nullptr;
    QLineEdit *searchEdit = nullptr;
    int contactFilter = 0;
    QPushButton *allTabBtn = nullptr;
    QPushButton *registeredTabBtn = nullptr;
    QPushButton *unregisteredTabBtn = nullptr;
    QListWidget *friendList = nullptr;
    QWidget *letterIndexBar = nullptr;
    QVBoxLayout *letterIndexLayout = nullptr;
    QTimer *updateTimer = nullptr;
    bool dragging = false;
    QPoint dragOffset;
    // Tray and closing (mainwindow/MainWindow_tray.cpp)
    void setupTrayIcon();
    void connectTray();
    void connectUnreadTimer();
    void onTrayMessageClicked();
    void onSessionExpired(const QString &msg);
    void onAppUpdateChecked(bool hasNew, const QString &version, const QString &url,
                            const QString &desc);

    QSystemTrayIcon *trayIcon = nullptr;
    QMenu *trayMenu = nullptr;
    int lastUnreadTotal = -1;
    bool forceQuit = false;
    bool appQuitting = false;
    QString pendingNotifyConversationId;

    // Page stack and Discover sub-pages (mainwindow/MainWindow_pages.cpp,
    // discover/MainWindow_discover.cpp, lanroom/MainWindow_lanroom.cpp)
    void createDiscoverPage();

    QWidget *currentStackPage = nullptr;
    QWidget *settingsPlaceholderPage = nullptr;
    QWidget *discoverPage = nullptr;
    DiscoverWidget *discoverWidget = nullptr;
    CalendarWidget *calendarWidget = nullptr;
    RankingWidget *rankingWidget = nullptr;
    IntranetWidget *intranetWidget = nullptr;
    QTimer *scheduleReminderTimer = nullptr;

    // Calls: chat-header call buttons, invitations, answers (calls/MainWindow_calls.cpp).
    // Built with calls.
    void connectCallButtons();
    void connectCallSignals();
    void requestCall(const QString &peerName, const QString &peerAccid, bool video);
    void callOpenConversation(bool video);

    // The chat page: built, connected and placed, and the design's names of its work forwarded
    // to it (mainwindow/MainWindow_chatpage.cpp).
    void buildChatPage();
    void connectChatPage();
    void showChatWindow(const QString &conversationId);

    ChatPage *m_chatPage = nullptr;

    // Live messages reach the chat page; tray balloons announce them
    // (mainwindow/MainWindow_receive.cpp)
private slots:
    void onMessageReceived(const QString &conversationId, const QString &content,
                           const QString &type, int duration = 0, bool isSelf = false,
                           const QString &msgId = QString(), const QString &senderId = QString(),
                           const QString &effect = QString(),
                           const QJsonObject &reply = QJsonObject());

private:
    void notifyArrival(const QString &conversationId, const QString &type, const QString &content);
    void prepareNotification(const QString &conversationId, const QString &type,
                             const QString &content);
    void showPendingNotification();

    QString pendingNotifyTitle;
    QString pendingNotifyText;
    QTimer *notifyTimer = nullptr;

    // Discover apps, reminders and AI-partner names (ai/MainWindow_ai.cpp; the reply of the
    // partner names: mainwindow/MainWindow_aipartners.cpp)
    void openDiscoverApp(int tag);
    void checkScheduleReminders();
    void fetchAiPartnerNames();
    void onAiPartnerNamesReply(QNetworkReply *reply);

    // Contacts: the list with its groups, tabs, search and letter bar
    // (mainwindow/MainWindow_contacts.cpp); the friend detail page with its edit dialog, blacklist
    // switch and delete (mainwindow/MainWindow_frienddetail.cpp).
public:
    void showFriendDetail(const FriendInfo &info);

public slots:
    void onSearchTextChanged(const QString &text);
    void onFriendItemClicked(int row);

private:
    void connectFriendDetail();
    void connectFriendList();
    void connectContactSearch();
    void connectContacts();
    void showCreateTeamDialog();
    void showMyTeamsDialog();
    QWidget *buildFriendRow(const FriendInfo &info, int index);
    void appendNoticeRow(const QString &text);
    void rebuildLetterBar(const QStringList &keys);
    void createContactDetailPage();
    QWidget *buildDetailActionBar();
    void rewireDetailButtons(const FriendInfo &info);
    void requestEditContact(const FriendInfo &info);
    void showEditContactDialog(const FriendInfo &info, const contactrules::StoredContact &stored);
    void confirmDeleteFriend(const FriendInfo &info);
    void onFriendInfoUpdated(bool success);

    // group key -> row of its header in friendList
    QMap<QString, int> letterRows;
    QWidget *contactDetailPage = nullptr;
    QLabel *detailAvatarLabel = nullptr;
    QLabel *detailNameLabel = nullptr;
    QLabel *detailNickLabel = nullptr;
    QLabel *detailAccountLabel = nullptr;
    QLabel *detailRemarkValue = nullptr;
    QLabel *detailTagsValue = nullptr;
    QLabel *detailMomentsValue = nullptr;
    QLabel *detailGroupsValue = nullptr;
    QLabel *detailSourceValue = nullptr;
    QPushButton *detailMessageButton = nullptr;
    QPushButton *detailVoiceCallButton = nullptr;
    QPushButton *detailVideoCallButton = nullptr;
    QCheckBox *detailBlacklistSwitch = nullptr;
    // The friend the detail page shows; an edit waits for the details of this friend only.
    QString detailFriendAccid;

    // Conversation list (mainwindow/MainWindow_conversations.cpp)
    void connectConversationList();
    void connectConversations();
    void showEmptyConversationRow();
    void applyConversationEdits(const QList<convrules::Row> &rows);
    QWidget *buildConversationRow(const convrules::Row &row, int position);
    void showConversationMenu(const ConversationInfo &info);
    void showConversationSummaryDialog(const ConversationInfo &info);

    QTimer *conversationRefreshTimer = nullptr;
    QList<convrules::Row> shownConversationRows;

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

    // @-member picker of the chat input (mainwindow/MainWindow_chatpage.cpp). The picks go with
    // the next send.
public:
    const QMap<QString, QString> &pickedMentionAccounts() const;
    bool everyoneMentionPicked() const;

public slots:
    void showMentionPicker();

private:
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
    // (mainwindow/MainWindow_search.cpp)
public:
    void showGlobalSearchResults(const QString &keyword);

private:
    void connectSearch();
    void runGlobalSearch();
    void closeSearchAndOpenChat(const QString &conversationId);

    QTimer *chatSearchTimer = nullptr;

    // My teams and team creation (mainwindow/MainWindow_teams.cpp; the two dialogs are declared
    // with the contacts). Chains and check-ins belong to the chat page.
    QWidget *buildTeamRow(const TeamInfoData &team);
    // Creates the team and tells the user the service's answer.
    void requestTeamCreation(const QString &name, const QStringList &members);
    friend class TestTeamFeatures;
    // Prepares the state each wired handler acts on and reads what it changed.
    friend class TestSignalWiring;

    // Chat backgrounds of the chat page (mainwindow/MainWindow_chatpage.cpp) and the chat settings
    // pane with its team entries (mainwindow/MainWindow_chatsettings.cpp)
public:
    void applyChatBackground();
    void showChatBackgroundDialog(const QString &key);

public slots:
    void showChatSettings();

private:
    QWidget *buildChatSettingsMemberCard(const QString &teamId);
    void fillChatSettingsMembers(const QPointer<QWidget> &strip,
                                 const QList<TeamMemberData> &members);
    void addChatSettingsTeamRows(QVBoxLayout *column, const QString &teamId);
    void addChatSettingsCommonRows(QVBoxLayout *column, const ConversationInfo &entry);
    void placeChatSettingsPage(QWidget *page);
    void renameTeamFromSettings();
    void editTeamAnnouncement();
    void editTeamNickname(const QString &teamId, const QPointer<QLabel> &valueLabel);
    void setTeamMuteFromSettings(const QString &teamId, QCheckBox *box, bool on);
    void showTeamMemberList(const QString &teamId);
    void clearChatFromSettings(bool team);
    void leaveTeamFromSettings();
    void showTeamOperationResult(const std::function<void(bool)> &after = {});

    QPointer<QWidget> chatSettingsPage;
    QMetaObject::Connection chatSettingsMembersConnection;
    QMetaObject::Connection chatSettingsUserInfoConnection;
};
