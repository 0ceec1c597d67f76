#include "app/NimService.h"
#include "core/MessageKind.h"
#include "core/TurnBudget.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/Client.h"
#include "platform/nim/Engine.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/FakeTurnClock.h"
#include "support/ForeignLock.h"
#include "support/SdkSignIn.h"
#include "support/StepsPerTurn.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

NimService *service()
{
    return NimService::instance();
}

int serial = 0;

nim::IMMessage incoming(const std::string &from, const std::string &to, int toType,
                        const std::string &body)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = to;
    m.to_type = toType;
    m.msg_body = body;
    m.client_msg_id = "in-" + std::to_string(++serial);
    m.time = 1700000000000LL + serial;
    return m;
}

Json::Value ext(const QByteArray &json)
{
    nim::IMMessage holder;
    nim::Talk::MessageFromJson("{\"server_ext\":" + json.toStdString() + "}", holder);
    return holder.server_ext;
}

bool cachedAnywhere(const QString &conversation, const QString &id)
{
    for (const MessageInfo &m : service()->messageCache.value(conversation)) {
        if (m.msgId == id)
            return true;
    }
    for (const MessageInfo &m : service()->recentMessages) {
        if (m.msgId == id)
            return true;
    }
    return false;
}

bool storedRow(const QString &conversation, const QString &id)
{
    for (const MessageInfo &m : MessageStore::instance().loadPage(conversation, 0, 100)) {
        if (m.msgId == id)
            return true;
    }
    return false;
}

// The recalled message left its notice in its place: every cached copy and the stored row are
// the notice, under the message's id and time.
bool keptAsNotice(const QString &conversation, const QString &id, const QString &notice)
{
    QList<MessageInfo> copies;
    for (const MessageInfo &m : service()->messageCache.value(conversation) +
                                    service()->recentMessages +
                                    MessageStore::instance().loadPage(conversation, 0, 100)) {
        if (m.msgId == id)
            copies.append(m);
    }
    if (copies.size() < 2)
        return false;
    for (const MessageInfo &m : copies) {
        if (m.kind != MessageKind::Recall || m.content != notice || m.time != copies.first().time)
            return false;
    }
    return true;
}

void deliver(const nim::IMMessage &m)
{
    nim::testing::injectReceivedMessage(m);
    QVERIFY(nim::testing::waitForIdle());
}

nim::RecallMsgNotify notice(const std::string &op, const std::string &from, const std::string &to,
                            const std::string &msgId, int type = nim::kSessionTypeP2P)
{
    nim::RecallMsgNotify n;
    n.operator_id = op;
    n.from_id = from;
    n.to_id = to;
    n.msg_id = msgId;
    n.from_nick = "Alice";
    n.session_type = type;
    return n;
}

} // namespace

class TestMessageReceive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void teamMessageUsesTeamId();
    void ownMessageFromAnotherDevice();
    void anOwnMessageTheServerHandsOnIsSent();
    void lanRoomTeamRouting();
    void aTeamNotKnownHereWaitsToBeKnown();
    void aHeldTeamMessageHoldsBackItsPush();
    void relayConsumedOrNot();
    void duplicateDropped();
    void announcedOnceTheStoreTookItAsNew_data();
    void announcedOnceTheStoreTookItAsNew();
    void aBatchCalledNewIsAnnouncedInSlices();
    void largeMessageLoggedOnceAndCut();
    void callInvite_data();
    void callInvite();
    void replyObjectKeys();
    void recallOwnSuccess();
    void recallRefused();
    void recallNotCachedOrWithoutSdk();
    void recallNotices();
    void deleteMessage();
    void deleteInHttpModeDoesNothing();
    void whatTheUserTookAwayStaysAway_data();
    void whatTheUserTookAwayStaysAway();
};

void TestMessageReceive::init()
{
    QVERIFY(testsupport::signInAfresh(service()));
}

void TestMessageReceive::teamMessageUsesTeamId()
{
    QSignalSpy spy(service(), &NimService::messageReceived);
    QThread *emitter = nullptr;
    // The connection must end with this test: it writes to a local.
    QObject scope;
    connect(
        service(), &NimService::messageReceived, &scope,
        [&emitter] { emitter = QThread::currentThread(); }, Qt::DirectConnection);
    nim::IMMessage m = incoming("alice", "555", nim::kSessionTypeTeam, "hi all");
    deliver(m);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0),
             (QVariantList{"555", "hi all", "text", 0, false, "in-" + QString::number(serial),
                           "alice", QString(), QJsonObject()}));
    QCOMPARE(emitter, qApp->thread());
    const MessageInfo record = service()->messageCache.value("555").value(0);
    QCOMPARE(record.status, QString("received"));
    QCOMPARE(record.receiverId, QString("555"));
    QCOMPARE(record.time.toMSecsSinceEpoch(), m.time);
    QVERIFY(storedRow("555", record.msgId));

    // A one-to-one message from someone else is named by its sender.
    deliver(incoming("alice", "me", nim::kSessionTypeP2P, "psst"));
    QCOMPARE(spy.last().at(0).toString(), QString("alice"));
}

void TestMessageReceive::ownMessageFromAnotherDevice()
{
    QSignalSpy received(service(), &NimService::messageReceived);
    QSignalSpy invites(service(), &NimService::callInviteReceived);
    deliver(incoming("me", "bob", nim::kSessionTypeP2P, "[CALL_INVITE]ch1|audio|x|Me"));
    QCOMPARE(invites.size(), 0);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QString("bob"));
    QCOMPARE(received.at(0).at(4).toBool(), true);
    QVERIFY(service()->messageCache.value("bob").value(0).isSelf);
}

// An own message the IM server hands on (sent from another device, or from this one before a
// restart that lost its row) reached the server: it is held and written as sent, never as a
// peer's received message, and announced as any received one is, once the store took its row.
void TestMessageReceive::anOwnMessageTheServerHandsOnIsSent()
{
    MessageStore &store = MessageStore::instance();
    QStringList told;
    QObject scope;
    connect(service()->messages(), &Messages::newMessageArrived, &scope,
            [&told](const MessageInfo &m) { told << m.msgId; });
    auto lock = std::make_unique<testsupport::ForeignLock>(testsupport::storeFilePath("me"));
    QVERIFY(lock->held());
    nim::IMMessage own = incoming("me", "bob", nim::kSessionTypeP2P, "从手机发的");
    own.server_msg_id = 31;
    deliver(own);
    const QString id = QString::fromStdString(own.client_msg_id);
    MessageInfo held;
    for (const MessageInfo &m : service()->messageCache.value("bob")) {
        if (m.msgId == id)
            held = m;
    }
    QVERIFY(held.isSelf);
    QCOMPARE(held.status, QString(msgstatus::kSent));
    QCOMPARE(told, QStringList());

    lock.reset();
    store.flush();
    TRY_COMPARE(told, QStringList{id});
    const QList<MessageInfo> rows = store.loadPage("bob", 0, 100);
    const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                  [&id](const MessageInfo &m) { return m.msgId == id; });
    QVERIFY(row != rows.cend());
    QCOMPARE(row->status, QString(msgstatus::kSent));
}

void TestMessageReceive::lanRoomTeamRouting()
{
    IntranetService::addIntranetTeamId("me", "777");
    IntranetService::addIntranetTeamId("me", "77a");
    QVERIFY(IntranetService::isIntranetTeam(" 777 "));
    IntranetService *room = IntranetService::instance();
    QSignalSpy spy(service(), &NimService::messageReceived);
    QSignalSpy roomChanged(room, &IntranetService::messagesChanged);

    nim::IMMessage fromOther = incoming("alice", "777", nim::kSessionTypeTeam, "room talk");
    deliver(fromOther);
    deliver(incoming("me", "777", nim::kSessionTypeTeam, "my room talk"));
    QCOMPARE(spy.size(), 0);
    QVERIFY(!service()->messageCache.contains("777"));
    QCOMPARE(roomChanged.size(), 1);
    const IntranetMessage shown = room->recentMessages.last();
    QCOMPARE(shown.guid, QString::fromStdString(fromOther.client_msg_id));
    QCOMPARE(shown.text, QString("room talk"));
    QCOMPARE(shown.domain, QString("TEAM-777"));

    // A team id with a letter is never a LAN room, registered or not.
    deliver(incoming("alice", "77a", nim::kSessionTypeTeam, "plain team"));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(roomChanged.size(), 1);
}

// A member signs in on a machine that never had the room's team: the team's messages, anonymous
// ones too, wait until the server says what the team is, and go to the room under their anonymous
// names; nothing of them is shown, kept or found as chat, and the team gets no row. An ordinary
// team not known here becomes chat once it is known.
void TestMessageReceive::aTeamNotKnownHereWaitsToBeKnown()
{
    IntranetService *room = IntranetService::instance();
    Json::Value info(Json::objectValue);
    info["creator"] = "owner";
    info["valid"] = 1;
    info["tid"] = "905";
    info["name"] = "Corva";
    nim::testing::putTeam(info, false);
    info["tid"] = "906";
    info["name"] = "Devs";
    nim::testing::putTeam(info, false);
    const auto rowed = [](const QString &id) {
        for (const ConversationInfo &c : service()->conversationList) {
            if (c.conversationId == id)
                return true;
        }
        return false;
    };
    const auto inRoom = [room](const QString &guid) {
        for (const IntranetMessage &m : room->recentMessages) {
            if (m.guid == guid)
                return m;
        }
        return IntranetMessage();
    };
    QSignalSpy shown(service(), &NimService::messageReceived);
    // The server's first answer does not come in time.
    nim::testing::setNextResult("nim_team_query_team_info_online_async", nim::kResTimeout);
    nim::IMMessage anon = incoming("alice", "905", nim::kSessionTypeTeam, "谁也不知道是我");
    anon.client_msg_id = "anon-guid-9";
    anon.server_ext = ext(R"({"g":"anon-guid-9","anon":"神秘水獭"})");
    deliver(anon);
    service()->fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(shown.size(), 0);
    QVERIFY(!cachedAnywhere("905", "anon-guid-9"));
    QVERIFY(!storedRow("905", "anon-guid-9"));
    QVERIFY(!rowed("905"));
    QVERIFY(inRoom("anon-guid-9").guid.isEmpty());
    QSignalSpy answered(service()->messages(), &Messages::searchAnswered);
    service()->messages()->startSearch(QStringLiteral("谁也不知道"));
    TRY_COMPARE(answered.size(), 1);
    QVERIFY(answered.first().at(2).value<QList<MessageInfo>>().isEmpty());

    // Asked again, the server names the room's team.
    TRY_VERIFY(!inRoom("anon-guid-9").guid.isEmpty());
    QVERIFY(inRoom("anon-guid-9").anon);
    QCOMPARE(inRoom("anon-guid-9").nick, QStringLiteral("神秘水獭"));
    QVERIFY(IntranetService::isIntranetTeam("905"));
    service()->fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(shown.size(), 0);
    QVERIFY(!cachedAnywhere("905", "anon-guid-9"));
    QVERIFY(!storedRow("905", "anon-guid-9"));
    QVERIFY(!rowed("905"));
    service()->messages()->startSearch(QStringLiteral("谁也不知道"));
    TRY_COMPARE(answered.size(), 2);
    QVERIFY(answered.last().at(2).value<QList<MessageInfo>>().isEmpty());

    deliver(incoming("alice", "906", nim::kSessionTypeTeam, "plain team"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().at(0).toString(), QStringLiteral("906"));
    TRY_VERIFY(rowed("906"));
    QVERIFY(!IntranetService::isIntranetTeam("906"));
}

// The server's push acknowledges every push before it: one whose team message waits for the team
// to be known is kept only once that message was handed on and written.
void TestMessageReceive::aHeldTeamMessageHoldsBackItsPush()
{
    const auto keeper = nim::Engine::instance().callback(nim::Client::kPushKeeperKey);
    QVERIFY(keeper && *keeper);
    nim::testing::neverAnswer("nim_team_query_team_info_online_async");
    nim::IMMessage held = incoming("alice", "907", nim::kSessionTypeTeam, "等一等");
    held.client_msg_id = "held-907";
    deliver(held);
    bool kept = false;
    bool writtenWhenKept = false;
    (*keeper)([&] {
        kept = true;
        writtenWhenKept = storedRow("907", "held-907");
    });
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(!kept);

    // The team list names it an ordinary team: the message is chat, written, and its push kept.
    Json::Value info(Json::objectValue);
    info["creator"] = "owner";
    info["valid"] = 1;
    info["tid"] = "907";
    info["name"] = "Hikers";
    nim::testing::putTeam(info, false);
    Json::Value me(Json::objectValue);
    me["accid"] = nim::Engine::instance().clientState().account;
    nim::testing::putTeamMembers("907", {me});
    service()->teams()->fetchTeamList();
    TRY_VERIFY(kept);
    QVERIFY(writtenWhenKept);
}

void TestMessageReceive::relayConsumedOrNot()
{
    IntranetService *room = IntranetService::instance();
    QSignalSpy spy(service(), &NimService::messageReceived);
    QSignalSpy roomChanged(room, &IntranetService::messagesChanged);
    nim::IMMessage relay = incoming("carol", "me", nim::kSessionTypeP2P, "relay");
    relay.server_ext =
        ext(R"({"serverExtension":"{\"intranet\":1,\"guid\":\"g1\",\"text\":\"hey\"}"})");
    deliver(relay);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(roomChanged.size(), 1);
    const IntranetMessage shown = room->recentMessages.last();
    QCOMPARE(shown.guid, QString("g1"));
    QCOMPARE(shown.kind, QString("text"));
    QCOMPARE(shown.text, QString("hey"));
    QCOMPARE(shown.from, QString("carol"));

    nim::IMMessage refused = incoming("carol", "me", nim::kSessionTypeP2P, "not a relay");
    refused.server_ext = ext(R"({"serverExtension":"{\"intranet\":2}"})");
    deliver(refused);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(1).toString(), QString("not a relay"));
    QCOMPARE(roomChanged.size(), 1);
}

void TestMessageReceive::duplicateDropped()
{
    QSignalSpy spy(service(), &NimService::messageReceived);
    const nim::IMMessage m = incoming("alice", "me", nim::kSessionTypeP2P, "once");
    deliver(m);
    deliver(m);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(service()->recentMessages.size(), 1);
    QCOMPARE(service()->messageCache.value("alice").size(), 1);
}

// A received message is announced once the store wrote it as a row it did not hold, in the
// order it came. While the store cannot write, it reaches the chat but is not announced; one the
// store held already (the IM server hands on again, after a restart, what it never heard was
// kept) is never announced; with no store open, at once.
void TestMessageReceive::announcedOnceTheStoreTookItAsNew_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("storeOpen");
    QTest::addColumn<QStringList>("announced");
    const QStringList all{"a", "b", "c"};
    QTest::newRow("new ones, in the order they came") << QStringList() << true << all;
    QTest::newRow("one the store held already")
        << QStringList{"b"} << true << QStringList{"a", "c"};
    QTest::newRow("all held already") << all << true << QStringList();
    QTest::newRow("no store open") << QStringList() << false << all;
}

void TestMessageReceive::announcedOnceTheStoreTookItAsNew()
{
    QFETCH(QStringList, held);
    QFETCH(bool, storeOpen);
    QFETCH(QStringList, announced);
    MessageStore &store = MessageStore::instance();
    QVERIFY(store.isOpen());
    Messages *messages = service()->messages();
    const QString prefix = QStringLiteral("ann%1-").arg(++serial);
    QList<nim::IMMessage> sent;
    for (const QString &name : {"a", "b", "c"}) {
        nim::IMMessage m =
            incoming("alice", "me", nim::kSessionTypeP2P, "text " + name.toStdString());
        m.client_msg_id = (prefix + name).toStdString();
        sent.append(m);
        if (held.contains(name))
            store.enqueue(messages->historyMessageInfo(m, "alice"));
    }
    store.flush();
    if (!storeOpen)
        store.close();

    QSignalSpy received(messages, &Messages::received);
    QStringList told;
    QObject scope;
    connect(messages, &Messages::newMessageArrived, &scope,
            [&told, &prefix](const MessageInfo &m) { told << m.msgId.mid(prefix.size()); });
    std::unique_ptr<testsupport::ForeignLock> lock;
    if (storeOpen) {
        lock = std::make_unique<testsupport::ForeignLock>(testsupport::storeFilePath("me"));
        QVERIFY(lock->held());
    }
    for (const nim::IMMessage &m : std::as_const(sent))
        deliver(m);
    QCOMPARE(received.size(), 3);
    if (storeOpen) {
        QCOMPARE(told, QStringList());
        lock.reset();
        store.flush();
        QCOMPARE(store.pendingCount(), 0);
    }
    TRY_COMPARE(told, announced);
}

// A burst the store writes in one batch is announced a slice a turn, in the order it came: each
// announcement is one step of the driven clock, so a turn holds no more announcements than the
// budget counts, on any machine.
void TestMessageReceive::aBatchCalledNewIsAnnouncedInSlices()
{
    constexpr int kBurst = 60;
    MessageStore &store = MessageStore::instance();
    QVERIFY(store.isOpen());
    Messages *messages = service()->messages();
    const QString prefix = QStringLiteral("slice%1-").arg(++serial);
    testsupport::FakeTurnClock clock;
    QStringList told;
    QObject scope;
    connect(messages, &Messages::newMessageArrived, &scope, [&](const MessageInfo &m) {
        clock.advanceMs(1);
        told << m.msgId;
    });
    auto lock = std::make_unique<testsupport::ForeignLock>(testsupport::storeFilePath("me"));
    QVERIFY(lock->held());
    QStringList sent;
    for (int i = 0; i < kBurst; ++i) {
        nim::IMMessage m = incoming("alice", "me", nim::kSessionTypeP2P, "burst");
        m.client_msg_id = (prefix + QString::number(i)).toStdString();
        sent << QString::fromStdString(m.client_msg_id);
        deliver(m);
    }
    // A step of the driven clock is an announcement: a turn holds the budget's count of them,
    // and the one a later slice of the turn always takes.
    constexpr qint64 kMostATurn = TurnSlice::kTurnMs + 1;
    testsupport::StepsPerTurn announcedPerTurn(clock);
    lock.reset();
    store.flush();
    TRY_COMPARE(told, sent);
    QVERIFY2(announcedPerTurn.most() <= kMostATurn,
             qPrintable(QString::number(announcedPerTurn.most())));
}

namespace {

QMutex logMutex;
QStringList logLines;

void keepLine(QtMsgType, const QMessageLogContext &, const QString &line)
{
    const QMutexLocker lock(&logMutex);
    logLines.append(line);
}

} // namespace

// A received message writes no line of its own unless its category is asked for: a burst does
// not format thousands on the GUI thread. Asked for, a megabyte of text costs the log one short
// line: its id, kind, length and a head of the text, with nothing in it that could start a line
// of its own.
void TestMessageReceive::largeMessageLoggedOnceAndCut()
{
    const std::string body = "line one\n[DEBUG] forged" + std::string(1024 * 1024, 'x');
    const nim::IMMessage quiet = incoming("alice", "me", nim::kSessionTypeP2P, body);
    logLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(keepLine);
    deliver(quiet);
    qInstallMessageHandler(previous);
    {
        const QMutexLocker lock(&logMutex);
        for (const QString &line : std::as_const(logLines))
            QVERIFY2(!line.contains(QString::fromStdString(quiet.client_msg_id)), qPrintable(line));
    }

    const nim::IMMessage m = incoming("alice", "me", nim::kSessionTypeP2P, body);
    logLines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("nuvarin.im.received.debug=true"));
    previous = qInstallMessageHandler(keepLine);
    deliver(m);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    const QMutexLocker lock(&logMutex);
    QStringList withText;
    for (const QString &line : std::as_const(logLines)) {
        QVERIFY2(line.size() < 400, qPrintable(line.left(400)));
        if (line.contains(QLatin1String("forged")))
            withText.append(line);
    }
    QCOMPARE(withText.size(), 1);
    const QString &line = withText.first();
    QVERIFY(line.contains(QString::fromStdString(m.client_msg_id)));
    QVERIFY(line.contains(QStringLiteral("length: %1").arg(body.size())));
    const QString head = QStringLiteral("line one [DEBUG] forged");
    QVERIFY(line.contains(head + QString(50 - head.size(), 'x') + QChar(0x2026)));
    QVERIFY(!line.contains(QLatin1Char('\n')));
}

void TestMessageReceive::callInvite_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("invite"); // empty: an ordinary message
    QTest::newRow("four fields") << "[CALL_INVITE]ch1|audio|x|Bob"
                                 << QStringList{"ch1", "audio", "alice", "Bob"};
    QTest::newRow("three fields") << "[CALL_INVITE]ch1|video|"
                                  << QStringList{"ch1", "video", "alice", ""};
    QTest::newRow("two fields") << "[CALL_INVITE]ch1|audio" << QStringList();
    QTest::newRow("marker in lower case") << "[call_invite]ch1|audio|x|Bob" << QStringList();
}

void TestMessageReceive::callInvite()
{
    QFETCH(QString, body);
    QFETCH(QStringList, invite);
    QSignalSpy received(service(), &NimService::messageReceived);
    QSignalSpy invites(service(), &NimService::callInviteReceived);
    deliver(incoming("alice", "me", nim::kSessionTypeP2P, body.toStdString()));
    if (invite.isEmpty()) {
        QCOMPARE(invites.size(), 0);
        QCOMPARE(received.size(), 1);
    } else {
        QCOMPARE(received.size(), 0);
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.at(0),
                 (QVariantList{invite.at(0), invite.at(1), invite.at(2), invite.at(3)}));
    }
    const QString id = "in-" + QString::number(serial);
    QVERIFY(cachedAnywhere("alice", id));
    QVERIFY(storedRow("alice", id));
}

void TestMessageReceive::replyObjectKeys()
{
    QSignalSpy spy(service(), &NimService::messageReceived);
    nim::IMMessage m = incoming("alice", "me", nim::kSessionTypeP2P, "answer");
    m.server_ext =
        ext(R"({"effect":"shake","reply":{"id":"m1","from":"bob","content":"q","x":1}})");
    deliver(m);
    QCOMPARE(spy.at(0).at(7).toString(), QString("shake"));
    QCOMPARE(spy.at(0).at(8).toJsonObject(),
             (QJsonObject{{"msgId", "m1"}, {"from", "bob"}, {"content", "q"}}));
}

void TestMessageReceive::recallOwnSuccess()
{
    QVERIFY(service()->sendMessage("bob", "oops", MsgType::Text));
    QVERIFY(nim::testing::waitForIdle());
    const MessageInfo record = service()->messageCache.value("bob").value(0);
    service()->messageCache["bob"].append(record); // a second copy, e.g. from a history merge
    QSignalSpy spy(service(), &NimService::messageRecalled);
    service()->recallMessage("bob", record.msgId, false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0), (QVariantList{"bob", record.msgId, true}));
    QVERIFY(keptAsNotice("bob", record.msgId, QStringLiteral("你撤回了一条消息")));
    QVERIFY(nim::testing::messageLog().empty());

    const QVariantMap args = nim::testing::calls("nim_talk_recall_msg").value(0).args;
    QCOMPARE(args.value("from_id").toString(), QString("me"));
    QCOMPARE(args.value("to_type").toInt(), 0);
    QCOMPARE(args.value("time").toLongLong(), record.time.toMSecsSinceEpoch());
    QCOMPARE(args.value("notify").toString(), QString());
}

void TestMessageReceive::recallRefused()
{
    QVERIFY(service()->sendMessage("bob", "kept", MsgType::Text));
    QVERIFY(nim::testing::waitForIdle());
    const QString id = service()->messageCache.value("bob").value(0).msgId;
    nim::testing::setNextResult("nim_talk_recall_msg", 508);
    QSignalSpy spy(service(), &NimService::messageRecalled);
    service()->recallMessage("bob", id, false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(spy.at(0), (QVariantList{"bob", id, false}));
    QVERIFY(cachedAnywhere("bob", id));
    QVERIFY(storedRow("bob", id));
}

void TestMessageReceive::recallNotCachedOrWithoutSdk()
{
    QSignalSpy spy(service(), &NimService::messageRecalled);
    service()->recallMessage("bob", "only-in-store", false);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0), (QVariantList{"bob", "only-in-store", false}));

    deliver(incoming("alice", "me", nim::kSessionTypeP2P, "x"));
    const QString id = service()->recentMessages.value(0).msgId;
    service()->sdkLoggedIn = false;
    service()->recallMessage("alice", id, false);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(2).toBool(), false);
    QVERIFY(nim::testing::calls("nim_talk_recall_msg").isEmpty());
    QVERIFY(cachedAnywhere("alice", id));
}

void TestMessageReceive::recallNotices()
{
    QSignalSpy spy(service(), &NimService::remoteMessageRecalled);
    const nim::IMMessage direct = incoming("alice", "me", nim::kSessionTypeP2P, "a");
    const nim::IMMessage team = incoming("alice", "555", nim::kSessionTypeTeam, "b");
    const nim::IMMessage mine = incoming("me", "alice", nim::kSessionTypeP2P, "c");
    deliver(direct);
    deliver(team);
    deliver(mine);

    nim::testing::injectRecallNotices(
        {notice("me", "me", "alice", mine.client_msg_id), // the user's own recall: ignored
         notice("alice", "alice", "me", ""),              // no id: ignored
         notice("alice", "alice", "me", direct.client_msg_id),
         notice("alice", "alice", "555", team.client_msg_id, nim::kSessionTypeTeam)});
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0),
             (QVariantList{"alice", QString::fromStdString(direct.client_msg_id), "Alice"}));
    QCOMPARE(spy.at(1), (QVariantList{"555", QString::fromStdString(team.client_msg_id), "Alice"}));
    QVERIFY(keptAsNotice("alice", QString::fromStdString(direct.client_msg_id),
                         QStringLiteral("Alice撤回了一条消息")));
    QVERIFY(keptAsNotice("555", QString::fromStdString(team.client_msg_id),
                         QStringLiteral("Alice撤回了一条消息")));
    QVERIFY(cachedAnywhere("alice", QString::fromStdString(mine.client_msg_id)));
}

void TestMessageReceive::deleteMessage()
{
    deliver(incoming("alice", "555", nim::kSessionTypeTeam, "gone"));
    const QString id = "in-" + QString::number(serial);
    nim::testing::neverAnswer("nim_msglog_delete_async");
    service()->deleteMessage("555", id, true);
    // Local copies go at once, before the answer.
    QVERIFY(!cachedAnywhere("555", id));
    QVERIFY(!storedRow("555", id));
    const QVariantMap args = nim::testing::calls("nim_msglog_delete_async").value(0).args;
    QCOMPARE(args.value("session_id").toString(), QString("555"));
    QCOMPARE(args.value("to_type").toInt(), 1);
    QCOMPARE(args.value("msg_id").toString(), id);
}

void TestMessageReceive::deleteInHttpModeDoesNothing()
{
    deliver(incoming("alice", "me", nim::kSessionTypeP2P, "stays"));
    const QString id = "in-" + QString::number(serial);
    service()->sdkLoggedIn = false;
    service()->deleteMessage("alice", id, false);
    QVERIFY(nim::testing::calls("nim_msglog_delete_async").isEmpty());
    QVERIFY(cachedAnywhere("alice", id));
    QVERIFY(storedRow("alice", id));
}

// The IM server hands a message on again until its push is acknowledged: one the user deleted, or
// one of a chat cleared after it, is then neither held, shown, announced nor written, and its
// push is acknowledged all the same. A newer message of the cleared chat, and another message of
// the conversation, are kept.
void TestMessageReceive::whatTheUserTookAwayStaysAway_data()
{
    QTest::addColumn<bool>("clear");   // or a delete of the message
    QTest::addColumn<bool>("own");     // the user's own message, or the peer's
    QTest::addColumn<QString>("then"); // "again", "newer" or "another id"
    QTest::addColumn<bool>("kept");
    QTest::newRow("deleted, handed on again") << false << false << "again" << false;
    QTest::newRow("own, deleted, handed on again") << false << true << "again" << false;
    QTest::newRow("cleared, handed on again") << true << false << "again" << false;
    QTest::newRow("own, cleared, handed on again") << true << true << "again" << false;
    QTest::newRow("cleared, a newer message") << true << false << "newer" << true;
    QTest::newRow("deleted, another id at its time") << false << false << "another id" << true;
}

void TestMessageReceive::whatTheUserTookAwayStaysAway()
{
    QFETCH(bool, clear);
    QFETCH(bool, own);
    QFETCH(QString, then);
    QFETCH(bool, kept);
    MessageStore &store = MessageStore::instance();
    QVERIFY(store.isOpen());
    const auto keeper = nim::Engine::instance().callback(nim::Client::kPushKeeperKey);
    QVERIFY(keeper && *keeper);
    // A chat of its own: a clear mark holds for the account across the rows.
    const std::string peer = "taken" + std::to_string(++serial);
    const QString chat = QString::fromStdString(peer);
    const nim::IMMessage first = own ? incoming("me", peer, nim::kSessionTypeP2P, "first")
                                     : incoming(peer, "me", nim::kSessionTypeP2P, "first");
    QStringList shown;
    QStringList told;
    QObject scope;
    connect(service()->messages(), &Messages::received, &scope,
            [&shown](const MessageInfo &m) { shown << m.msgId; });
    connect(service()->messages(), &Messages::newMessageArrived, &scope,
            [&told](const MessageInfo &m) { told << m.msgId; });
    deliver(first);
    const QString firstId = QString::fromStdString(first.client_msg_id);
    QVERIFY(cachedAnywhere(chat, firstId));
    store.flush();
    // Its announcement waits for its row on disk: heard here, not taken for the next one's.
    TRY_VERIFY(told.contains(firstId));
    shown.clear();
    told.clear();
    if (clear)
        service()->clearChatHistory(chat, false);
    else
        service()->deleteMessage(chat, firstId, false);
    QVERIFY(!cachedAnywhere(chat, firstId));

    nim::IMMessage next = first;
    if (then == QLatin1String("newer")) {
        next.client_msg_id += "-newer";
        next.time += 1000;
    } else if (then == QLatin1String("another id")) {
        next.client_msg_id += "-another";
    }
    const QString nextId = QString::fromStdString(next.client_msg_id);
    deliver(next);
    bool pushKept = false;
    (*keeper)([&pushKept] { pushKept = true; });
    // Announced in the order they came: once this one is, `next` would have been.
    const nim::IMMessage later = incoming("carol", "me", nim::kSessionTypeP2P, "later");
    deliver(later);
    store.flush();
    TRY_VERIFY(pushKept);
    TRY_VERIFY(told.contains(QString::fromStdString(later.client_msg_id)));
    QCOMPARE(shown.contains(nextId), kept);
    QCOMPARE(told.contains(nextId), kept);
    QCOMPARE(cachedAnywhere(chat, nextId), kept);
    QCOMPARE(storedRow(chat, nextId), kept);
}

NUVARIN_TEST_MAIN(TestMessageReceive)
#include "tst_messagereceive.moc"
