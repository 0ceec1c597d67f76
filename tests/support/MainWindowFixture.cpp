#include "support/MainWindowFixture.h"

#include "app/NimService.h"
#include "core/MessageKind.h"
#include "im/ChatLog.h"
#include "im/Messages.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/HangLimit.h"
#include "support/MdnsBus.h"
#include "support/SdkSignIn.h"
#include "support/TwoAccounts.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace testsupport {

namespace {

// How often a wait for the loop's events looks at its time limit.
constexpr int kWakeMs = 100;

// The id is padded to four digits to make the phone-like username: 1 gives "13700000001" and 12
// gives "13700000012". An id above 9999 makes the name longer, since padding never cuts.
FakeFriend makeFriend(int id, const QString &accid, const QString &name)
{
    FakeFriend entry;
    entry.friendId = id;
    entry.accid = accid;
    entry.nickName = name;
    entry.username = QStringLiteral("1370000%1").arg(id, 4, 10, QLatin1Char('0'));
    entry.status = 1;
    return entry;
}

// The multicast group of the window's LAN-room service: the Discover page runs its monitor
// while it is shown, and a test never sends on the real network.
MdnsBus &windowLanBus()
{
    static auto *bus = new MdnsBus; // outlives every service that opened an endpoint on it
    return *bus;
}

// A text from the peer to `me`, later than the one before it (`lastTime`, moved on).
nim::IMMessage peerText(const QString &peer, const QString &me, const QString &msgId,
                        const QString &text, qint64 &lastTime)
{
    nim::IMMessage message;
    message.from_id = peer.toStdString();
    message.to_accid = me.toStdString();
    message.client_msg_id = msgId.toStdString();
    message.msg_body = text.toStdString();
    // Each text is later than the one injected before it, as a server stamps them: texts sharing
    // a millisecond would be ordered by id once the chat is read back, not as they came.
    message.time = std::max(QDateTime::currentMSecsSinceEpoch(), lastTime + 1);
    // With `lastTime` at 1000 and the clock still reading 1000, the text gets 1001 and the next
    // one at least 1002. The caller has to keep `lastTime` between calls for this to hold.
    lastTime = message.time;
    return message;
}

} // namespace

MainWindowFixture::MainWindowFixture()
{
    // The seams are set before a window exists, so the LAN monitor a page starts opens its
    // endpoints on the in-process bus and listens on the loopback address.
    IntranetSeams lanSeams;
    lanSeams.transport = windowLanBus().factory();
    lanSeams.listenAddress = QHostAddress(QHostAddress::LocalHost);
    IntranetService::instance()->setSeams(lanSeams);
    nim::testing::reset();
    account.userId = 601;
    account.username = QStringLiteral("13900000601");
    account.password = QStringLiteral("pw-601");
    account.nickname = QStringLiteral("测试者");
    account.accid = QStringLiteral("accid_601");
    login.backend.addAccount(account);
    friends = {makeFriend(1, QStringLiteral("accid_amy"), QStringLiteral("艾米")),
               makeFriend(2, QStringLiteral("accid_bo"), QStringLiteral("小波"))};
    login.backend.settingsOf(account).friends = friends;

    std::vector<nim::SessionData> sessions;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One session for each friend, under the friend's accid, a minute apart: the first is stamped
    // now and the second 60000 ms earlier. That keeps the sessions, newest first, in the order of
    // `friends`.
    for (int i = 0; i < friends.size(); ++i) {
        nim::SessionData session;
        session.id = friends[i].accid.toStdString();
        session.msg_timetag = now - i * 60000;
        session.msg_content = "你好";
        sessions.push_back(session);
    }
    nim::testing::setSessions(sessions);
    NimService::instance()->appKey = kTestAppKey;
}

// Each window goes before the service it was built on, the second pair first. The two singletons
// outlive the fixture, so the monitor is stopped and the IM side cleaned up here, once no window
// uses them.
MainWindowFixture::~MainWindowFixture()
{
    secondWindow.reset();
    secondService.reset();
    window.reset();
    IntranetService::instance()->stopMonitor();
    NimService::instance()->cleanup();
}

// The spies are in place before the click, because the IM login and the friend list may arrive
// while the wait for `accepted` still runs; the later checks then pass at once. When the dialog is
// not accepted in time its own result is returned. When it is accepted but the IM login or a list
// stays out, the answer is Rejected.
int MainWindowFixture::signInThrough(LoginDialog &dialog)
{
    NimService *service = NimService::instance();
    QSignalSpy imLogin(service, &NimService::nimSDKLoginSuccess);
    QSignalSpy friendsLoaded(service, &NimService::friendListLoaded);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    tickAgreement(dialog);
    fill(edit(&dialog, "accountEdit"), account.username);
    fill(edit(&dialog, "passwordEdit"), account.password);
    QTest::mouseClick(button(&dialog, "loginButton"), Qt::LeftButton);
    if (!accepted.wait(kTryLimitMs))
        return dialog.result();
    // The window reads both lists when it is built, so both are in before it is.
    if (imLogin.isEmpty() && !imLogin.wait(kTryLimitMs))
        return QDialog::Rejected;
    if (!QTest::qWaitFor([&] { return !friendsLoaded.isEmpty(); }, kTryLimitMs))
        return QDialog::Rejected;
    // At least as many conversations as friends, since the constructor made one session for each;
    // further sessions do no harm to the check.
    if (!QTest::qWaitFor([&] { return service->getConversationList().size() >= friends.size(); },
                         kTryLimitMs))
        return QDialog::Rejected;
    return dialog.result();
}

// The dialog lives only for this call, so it is gone before createWindow() builds the window.
bool MainWindowFixture::signIn()
{
    LoginDialog dialog(loginServices());
    return signInThrough(dialog) == QDialog::Accepted;
}

MainWindow *MainWindowFixture::createWindow()
{
    // When a window already exists, the new one is fully built before the assignment destroys the
    // old, so for a moment both stand on the same service.
    window = std::make_unique<MainWindow>(windowServicesOf(NimService::instance()));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window.get();
}

// The caches are emptied before the window is built, so it cannot draw messages an earlier test
// left there. The second wait lets the calls made by building the window finish; only then are the
// recorded calls cleared, and a test sees just the calls it causes itself.
MainWindow *MainWindowFixture::freshWindow()
{
    NimService *service = NimService::instance();
    service->messageCache.clear();
    service->olderPages.clear();
    service->recentMessages.clear();
    if (!nim::testing::waitForIdle() || !createWindow() || !nim::testing::waitForIdle())
        return nullptr;
    nim::testing::clearCalls();
    return window.get();
}

void MainWindowFixture::addFriendAccounts()
{
    for (const FakeFriend &peer : std::as_const(friends)) {
        FakeAccount peerAccount;
        // The user ids follow the friend ids, 701 and 702 for the two friends, by the same sum as
        // in signInSecond().
        peerAccount.userId = 700 + peer.friendId;
        peerAccount.username = peer.username;
        peerAccount.password = QStringLiteral("pw");
        peerAccount.accid = peer.accid;
        peerAccount.nickname = peer.nickName;
        peerAccount.token = QStringLiteral("tk-") + peer.accid;
        login.backend.addAccount(peerAccount);
    }
}

bool MainWindowFixture::signInSecond()
{
    const FakeFriend &peer = friends.first();
    secondAccount = namedAccount(700 + peer.friendId, peer.nickName, peer.accid);
    login.backend.addAccount(secondAccount);
    // The fixture's account as the second person sees it. It takes the next free friend id, 3
    // beside the two friends, and the username is then replaced, as makeFriend() would derive one
    // that is not the account's.
    FakeFriend me = makeFriend(int(friends.size()) + 1, account.accid, account.nickname);
    me.username = account.username;
    login.backend.settingsOf(secondAccount).friends = {me};

    // Client, back-end address and app key are all set before the sign-in, which uses this
    // service. Client 1 keeps its IM session apart from the one of the singleton service.
    secondService = std::make_unique<NimService>();
    secondService->sdkClient = 1;
    secondService->setBaseUrls({login.backend.baseUrl()});
    secondService->appKey = kTestAppKey;
    return TwoAccounts::signIn(secondService.get(), secondAccount);
}

// Call after signInSecond(), which makes the service this window is built on.
MainWindow *MainWindowFixture::createSecondWindow()
{
    secondWindow = std::make_unique<MainWindow>(windowServicesOf(secondService.get()));
    secondWindow->show();
    if (!QTest::qWaitForWindowExposed(secondWindow.get()))
        return nullptr;
    return secondWindow.get();
}

// The fixture keeps the time of the last injected text, so texts from different peers are also
// ordered among themselves by their injection.
bool MainWindowFixture::injectPeerText(const QString &peer, const QString &msgId,
                                       const QString &text)
{
    nim::testing::injectReceivedMessage(
        peerText(peer, account.accid, msgId, text, lastInjectedTime));
    return nim::testing::waitForIdle();
}

bool MainWindowFixture::injectPeerTextSessionFirst(const QString &peer, const QString &msgId,
                                                   const QString &text)
{
    // One message object serves both steps, so the session record and the later notice agree on id
    // and time.
    const nim::IMMessage message = peerText(peer, account.accid, msgId, text, lastInjectedTime);
    nim::Engine::instance().recordMessage(message, true);
    NimService *service = NimService::instance();
    // An active refresh timer means a reading of the conversation list is still due. No timer at
    // all counts as merged. The IM layer is waited for again after this, since the refresh may
    // have asked it for the list.
    const auto merged = [service] {
        const QTimer *refresh = service->conversationRefreshTimer;
        return !refresh || !refresh->isActive();
    };
    // The changed session is merged, or the whole list read again for a new row, first.
    if (!nim::testing::waitForIdle() || !QTest::qWaitFor(merged, kTryLimitMs) ||
        !nim::testing::waitForIdle())
        return false;
    // The notice alone: the message itself was recorded above, and its session is already merged
    // when this arrives.
    nim::testing::inject(nim::Talk::kReceiveKey, message);
    return nim::testing::waitForIdle();
}

bool MainWindowFixture::addTeamSession(const QString &teamId)
{
    nim::SessionData team;
    team.id = teamId.toStdString();
    team.type = nim::kSessionTypeTeam;
    team.msg_timetag = QDateTime::currentMSecsSinceEpoch();
    team.msg_content = "欢迎";
    // setSessions() is given the whole list, so the present sessions are read first and kept
    // behind the new one. The list is in place before the change is announced, so a service that
    // reads it again on the notice finds the team there.
    std::vector<nim::SessionData> all = nim::testing::sessions();
    all.insert(all.begin(), team);
    nim::testing::setSessions(all);
    nim::testing::injectSessionChange(team);
    if (!nim::testing::waitForIdle())
        return false;
    // The id alone is not enough: the row must also carry the team flag, or a team listed as a
    // single chat would pass.
    const auto listed = [&teamId] {
        const QList<ConversationInfo> list = NimService::instance()->conversationList;
        return std::any_of(list.cbegin(), list.cend(), [&](const ConversationInfo &c) {
            return c.conversationId == teamId && c.isTeam;
        });
    };
    return QTest::qWaitFor(listed, kTryLimitMs);
}

// The manager is the parent of its replies, so they are found among its children. Finished replies
// that are not deleted yet do not count, and no replies at all gives true.
bool noReplyRunning()
{
    const auto replies = NimService::instance()->networkManager->findChildren<QNetworkReply *>();
    return std::none_of(replies.cbegin(), replies.cend(),
                        [](const QNetworkReply *reply) { return !reply->isFinished(); });
}

bool firstPageShown(const QString &conversationId, int limitMs)
{
    const auto shown = [&conversationId] {
        const ChatLog *log = NimService::instance()->messages()->logOf(conversationId);
        return log && !log->opening();
    };
    // Waits as the program's loop does, without a sleep between checks: benchmarks time it.
    const QDeadlineTimer limit(limitMs);
    // WaitForMoreEvents sleeps until something happens, so in a quiet loop the limit would never
    // be looked at. This timer wakes it: with a limit of 250 ms and ticks each 100 ms, a page that
    // never comes is given up at about 300 ms.
    QTimer wake;
    wake.start(kWakeMs);
    while (!shown() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return shown();
}

// The stored kind is worked out from both `kind` and the content, so it need not be the plain
// counterpart of the name passed in.
MessageInfo liveRecord(const QString &conversationId, const QString &msgId, const QString &content,
                       const QString &senderId, bool isSelf, const QString &kind)
{
    MessageInfo m;
    m.sessionId = conversationId;
    m.msgId = msgId;
    m.content = content;
    m.kind = messagekind::decide(kind, content);
    m.senderId = senderId;
    m.isSelf = isSelf;
    m.status = isSelf ? QString(msgstatus::kSent) : QString(msgstatus::kReceived);
    return m;
}

} // namespace testsupport
