#pragma once

#include "core/Records.h"
#include "mainwindow/ChatOpenRules.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/ReceiveRules.h"
#include "mainwindow/WindowDrag.h"
#include "mainwindow/WindowServices.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSystemTrayIcon>
#include <QVariantList>

#include <functional>

class AiAssistantPage;
class AiCirclePage;
class AiPartnerPage;
class AiTextAssistantPage;
class AiPanel;
class CalendarWidget;
class CallController;
class ChatPage;
struct ChatTarget;
class ChatSettingsPage;
class ContactsPane;
class ConversationListPane;
class DiscoverWidget;
class FriendDetailPage;
class IntranetWidget;
struct ItemHost;
class MePage;
class MemoPage;
class MessageDisplayWidget;
class OwnAvatar;
struct PaymentSeams;
struct SettingsItemServices;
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
class ScheduleReminder;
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
    static constexpr int kListsRefreshDebounceMs = 800;
    static constexpr int kReminderIntervalMs = 60000;

    // Main pages of the side bar; the same index selects the list pane's page.
    enum MainPage { ChatsPage = 0, ContactsPage = 1, DiscoverPage = 2, MePage = 3 };

    explicit MainWindow(const WindowServices &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The services this window and its pages work on.
    const WindowServices &services() const { return m_services; }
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
    // The same picture for a painted row: null until it is at hand.
    QPixmap avatarPicture(const QString &url, int size);

    // Page stack (mainwindow/MainWindow_pages.cpp)
    void switchMainPage(int index);
    void showStackPage(QWidget *page);
    void returnFromStackPage();
    void openConversation(const QString &id);

    // The Discover page, built on first use (discover/MainWindow_discover.cpp), and its sub-pages
    // (the same file, lanroom/MainWindow_lanroom.cpp)
    DiscoverWidget *discoverPage();
    void showCalendarPage();
    void showRankingPage();
    void showIntranetPage();
    // The memo page (ai/MainWindow_memo.cpp)
    void showMemoPage();
    // The AI circle page on a tab (0 "动态", 1 "日记", 2 "本地日记"); an empty title keeps the
    // last one (ai/MainWindow_aicircle.cpp)
    void showAiCirclePage(int tab, const QString &title = QString());
    AiCirclePage *aiCirclePage() const { return m_aiCirclePage; }
    // The Tuppo assistant page and the chat page's AI panel (ai/MainWindow_ai.cpp)
    void showAiAssistantPage();
    AiAssistantPage *aiAssistantPage() const { return m_aiAssistantPage; }
    AiPanel *aiPanel() const { return m_aiPanel; }
    // The AI partner page of a partner type, the partner shown on the detail page and its chat,
    // and the AI text assistant (ai/MainWindow_aipartnerpage.cpp)
    void showAiPartnerPage(const QString &type);
    void showAiPartnerDetail(const QString &accid, const QString &name, const QString &sign);
    void openAiPartnerChat(const QString &accid, const QString &name);
    void showAiTextAssistantPage();
    AiPartnerPage *aiPartnerPage() const { return m_aiPartnerPage; }
    AiTextAssistantPage *aiTextAssistantPage() const;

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
    void prepareNotification(const QString &conversationId, MessageKind kind,
                             const QString &content);
    // Contacts list (mainwindow/MainWindow_contacts.cpp)
    void loadFriendList();

    // Calls (calls/MainWindow_calls.cpp; the work: calls/CallController.cpp). Builds and shows
    // the incoming-call dialog.
    void onCallInviteReceived(const QString &channelId, const QString &channelName,
                              const QString &callType, const QString &callerAccid,
                              const QString &callerName, const QString &requestId,
                              const QString &nertcChannelName, const QString &nertcToken);

    // The chat page's AI panel (ai/MainWindow_ai.cpp; the panel: ai/AiPanel.cpp)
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

    // Account (account/MainWindow_settings.cpp)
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
    // frame's widgets (mainwindow/MainWindow_frame.cpp; the chats column:
    // mainwindow/MainWindow_chatlist.cpp).
    const WindowServices m_services;

    void setupUI();
    void buildEmptyPage();
    QWidget *buildChatListPage();
    void setupConnections();
    void connectWindow();

    SideBar *m_sideBar = nullptr;
    QStackedWidget *m_leftStack = nullptr;
    QStackedWidget *m_rightStack = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLineEdit *m_chatSearchEdit = nullptr;
    QStackedWidget *m_chatListStack = nullptr;
    WindowDrag m_drag;
    // Tray and closing (mainwindow/MainWindow_tray.cpp). The tray is set up once, before the
    // pages.
    void setupTrayIcon();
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
    // lanroom/MainWindow_lanroom.cpp). The contacts, Discover and "Me" columns are built on first
    // show; until then an empty widget keeps their index in the list pane.
    // True when the page was built by this call.
    bool buildListPage(int index);
    void placeListPage(int index, QWidget *page);
    // Builds the Discover page and puts it in its place; discoverPage() calls it on first use.
    void createDiscoverPage();
    void startScheduleReminders();
    void openDiscoverApp(int tag);
    void showDiscoverNotice(const QString &text);
    void checkScheduleReminders();

    QWidget *m_currentStackPage = nullptr;
    QWidget *m_settingsPlaceholderPage = nullptr;
    DiscoverWidget *m_discoverWidget = nullptr;
    CalendarWidget *m_calendarWidget = nullptr;
    RankingWidget *m_rankingWidget = nullptr;
    IntranetWidget *m_intranetWidget = nullptr;
    MemoPage *m_memoPage = nullptr;
    AiAssistantPage *m_aiAssistantPage = nullptr;
    AiPartnerPage *m_aiPartnerPage = nullptr;
    // Built anew at each opening; the earlier one is deleted.
    QPointer<QWidget> m_aiTextAssistantPage;
    void useAiText(const QString &text);
    AiCirclePage *m_aiCirclePage = nullptr;
    ScheduleReminder *m_scheduleReminder = nullptr;

    // Calls: chat-header call buttons, invitations, answers (calls/MainWindow_calls.cpp); the
    // call state lives in the controller.
public:
    // The call gate: real-name check, busy check, then the price check for an AI partner.
    void requestCall(const QString &peerName, const QString &peerAccid, bool video);
    void checkCallPrice(const QString &peerName, const QString &peerAccid, bool video);
    // Returns once the call window has closed.
    void startCall(const QString &peerName, const QString &peerAccid, bool video);
    void showCallWindow(const QString &peerName, const QString &peerAccid, bool video,
                        bool isCaller);
    bool inCall() const;
    bool callConnected() const;
    qint64 callStartTime() const;
    QString currentSignalingChannelId() const;
    QSet<QString> handledCallRequestIds() const;

private:
    void buildCalls();
    void connectCallButtons();
    void connectCallSignals();
    void callOpenConversation(bool video);

    CallController *m_calls = nullptr;

    // The chat page: built, connected and placed, and the window's entry points for chat work
    // forwarded to it (mainwindow/MainWindow_chatpage.cpp).
    void buildChatPage();
    void connectChatPage();
    // Opens the chat and tells the conversation list which row is open.
    void showChatWindow(const QString &conversationId);
    // Opens the chat in front; the list is not told (a click on its row selected it already).
    void showChat(const ChatTarget &target);

    ChatPage *m_chatPage = nullptr;
    // Built with the chat page and placed in it (ai/MainWindow_ai.cpp).
    void buildAiPanel();
    AiPanel *m_aiPanel = nullptr;

    // Live messages reach the chat page through its chat's log; tray balloons announce the new
    // ones the message service tells of (mainwindow/MainWindow_receive.cpp)
public slots:
    void onMessageReceived(const QString &conversationId, const QString &content,
                           const QString &type, int duration = 0, bool isSelf = false,
                           const QString &msgId = QString(), const QString &senderId = QString(),
                           const QString &effect = QString(),
                           const QJsonObject &reply = QJsonObject());

private:
    // A new message of any conversation, as the message service announces it.
    void notifyArrival(const MessageInfo &message);

    // Contacts: the contacts pane and the friend detail page (mainwindow/ContactsPane.cpp,
    // mainwindow/FriendDetailPage.cpp), built, wired and placed by
    // mainwindow/MainWindow_contacts.cpp and mainwindow/MainWindow_frienddetail.cpp.
public:
    void showFriendDetail(const FriendInfo &info);
    // Built on first use.
    FriendDetailPage *friendDetailPage();
    // The contacts column, built on first use.
    ContactsPane *contactsPane();

public slots:
    void onSearchTextChanged(const QString &text);
    void onFriendItemClicked(int row);

private:
    void connectContacts();
    // Builds the friend detail page; friendDetailPage() calls it on first use.
    void createContactDetailPage();
    void connectFriendDetail();
    void showCreateTeamDialog();
    void showMyTeamsDialog();

    ContactsPane *m_contactsPane = nullptr;
    FriendDetailPage *m_friendDetailPage = nullptr;

    // Conversation list (mainwindow/MainWindow_conversations.cpp; the pane:
    // mainwindow/ConversationListPane.cpp)
    void connectConversationList();
    void showConversationSummaryDialog(const ConversationInfo &info);

    ConversationListPane *m_conversationPane = nullptr;

    // Account and settings: "Me" page, own avatar (account/MainWindow_settings.cpp), the settings
    // item in the content pane (account/MainWindow_settingsitems.cpp; the pages and the items'
    // table: account/), the real-name gate and the window's item pages
    // (account/MainWindow_settingspages.cpp).
public:
    // Shows the item page of the tag in the content pane, in place of the item shown before.
    void openSettingsItem(const QString &tag);
    // The same, once the handler that asks for it has returned.
    void reopenSettingsItem(const QString &tag);
    // The "Me" column, built on first use.
    ::MePage *mePage();

private:
    void connectAccount();
    // Builds the "Me" column and puts it in its place; mePage() calls it on first use.
    void createMePage();
    bool requireRealNameAuth();
    // The item page of the tag, from the one table of every item's builder.
    QWidget *buildSettingsItem(const QString &tag);
    // The window's builders of item pages, rows of that table beside account/SettingsItems' own.
    static QWidget *buildGeneralSettingsPage(const ItemHost &host,
                                             const SettingsItemServices &services);
    static QWidget *buildAccountIdPage(const ItemHost &host, const SettingsItemServices &services);
    static QWidget *buildAccountBindingPage(const ItemHost &host,
                                            const SettingsItemServices &services);
    static QWidget *buildDeviceManagementPage(const ItemHost &host,
                                              const SettingsItemServices &services);
    static QWidget *buildRealNameAuthPage(const ItemHost &host,
                                          const SettingsItemServices &services);
    static QWidget *buildMyQrCodePage(const ItemHost &host, const SettingsItemServices &services);
    // Puts the page in the settings item's place, in place of the item shown before.
    void placeSettingsItem(QWidget *page);
    // What the account item pages ask of the window.
    ItemHost itemHost();
    void downloadAndSetAvatar(const QString &avatarUrl);
    // The QR scan (account/MainWindow_qrcode.cpp): a user link opens that user's chat once the
    // back end has named the user's IM account; any other text is shown to be copied.
    void scanQrCodeFromImage();
    void openScannedUser(const QString &userId);
    void showScanResult(const QString &text);
    void requestOwnAvatar();
    void scheduleListsRefresh();

    QTimer *m_listsRefreshTimer = nullptr;
    ::MePage *m_mePage = nullptr; // the class, not the main page of that name
    QPointer<QWidget> m_settingsItemPage;
    OwnAvatar *m_ownAvatar = nullptr;

    // Wallet: coin recharge and the payment page (account/MainWindow_wallet.cpp; the dialog:
    // account/RechargeDialog.cpp)
public:
    // Runs the recharge dialog; returns once it has closed. The text is not used.
    void showRechargeDialog(const QString &text = QString());
    // The member centre and the bill list in the settings item's place
    // (account/MainWindow_member.cpp); the member centre only past the real-name gate.
    void showMemberCenter();
    void showBillList();
    // Runs the membership purchase dialog on `parent`; returns once it has closed.
    void showMemberPurchaseDialog(QWidget *parent, const QString &type, const QString &name,
                                  double listPrice, double price);

private:
    // Message boxes, the browser and the payment folder, for the wallet dialogs.
    PaymentSeams paymentSeams() const;

    // @-member picker of the chat input (mainwindow/MainWindow_chatpage.cpp). The picks go with
    // the next send.
public:
    const QMap<QString, QString> &pickedMentionAccounts() const;
    bool everyoneMentionPicked() const;
    // The picked accounts whose "@name" the text still holds; mentionAll when everyone was picked
    // and "@所有人" is still there.
    QStringList collectMentions(const QString &text, bool &mentionAll) const;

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
    // (mainwindow/MainWindow_search.cpp; the pane: mainwindow/SearchPane.cpp)
public:
    void showGlobalSearchResults(const QString &keyword);

private:
    void connectSearch();
    void closeSearch();
    void closeSearchAndOpenChat(const QString &conversationId);

    SearchPane *m_searchPane = nullptr;

    // My teams and team creation (mainwindow/MainWindow_teams.cpp; the two dialogs are declared
    // with the contacts). Chains and check-ins belong to the chat page.
public:
    // Creates the team and tells the user the service's answer.
    void requestTeamCreation(const QString &name, const QStringList &members);

    // Chat backgrounds of the chat page (mainwindow/MainWindow_chatpage.cpp) and the chat settings
    // pane (mainwindow/MainWindow_chatsettings.cpp builds and places a ChatSettingsPage)
public:
    void applyChatBackground();
    void showChatBackgroundDialog(const QString &key);

public slots:
    void showChatSettings();

private:
    QPointer<ChatSettingsPage> m_chatSettingsPage;
};
