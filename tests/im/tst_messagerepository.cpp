// The message records held in memory. The duplicate check of a received message answers from an
// id index beside the list of recent records, so the index must follow that list through puts,
// the cap's trim, removals and rewrites of the list from outside; and Messages works built alone
// over the IM engine, a session and stub seams, without the façade.
#include "app/NimService.h"
#include "core/BackendClient.h"
#include "core/GuiThread.h"
#include "core/MessageKind.h"
#include "core/Session.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/Client.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

namespace {

MessageInfo record(const QString &conversationId, const QString &msgId)
{
    MessageInfo m;
    m.sessionId = conversationId;
    m.msgId = msgId;
    m.content = QStringLiteral("text of ") + msgId;
    m.kind = MessageKind::Text;
    m.time = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
    return m;
}

// One step of a table row: "put <conversation> <id>", "fill <count>" (records f0, f1, ... of
// conversation "z"), "remove <conversation> <id>", "status <conversation> <id>" or
// "recall <conversation> <id>".
void run(MessageRepository &repository, const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    const QString op = words.at(0);
    if (op == QLatin1String("fill")) {
        for (int i = 0; i < words.at(1).toInt(); ++i)
            repository.put(record(QStringLiteral("z"), QStringLiteral("f%1").arg(i)));
        return;
    }
    const QString conversation = words.at(1);
    const QString id = words.at(2);
    if (op == QLatin1String("put")) {
        repository.put(record(conversation, id));
    } else if (op == QLatin1String("remove")) {
        repository.remove(conversation, id);
    } else if (op == QLatin1String("status")) {
        repository.setStatus(conversation, QString(), id, msgstatus::kSent, QDateTime());
    } else if (op == QLatin1String("forget")) {
        repository.forgetConversation(conversation);
    } else if (op == QLatin1String("recall")) {
        MessageInfo notice = record(conversation, id);
        notice.kind = MessageKind::Recall;
        repository.replace(conversation, QString(), id, notice);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

const QString kCap = QString::number(MessageRepository::kRecentCap);

// The newest record of a conversation that is no tip, found the long way: what latestSaid must
// answer whatever it keeps.
std::optional<MessageInfo> walkedLatest(const MessageRepository &repository, const QString &id)
{
    const MessageInfo *latest = nullptr;
    auto consider = [&latest](const MessageInfo &m) {
        const bool tip =
            messagekind::is(m, MessageKind::Tip) || messagekind::is(m, MessageKind::Recall);
        if (!tip && (!latest || m.time > latest->time))
            latest = &m;
    };
    const QList<MessageInfo> held = repository.byConversation().value(id);
    for (const MessageInfo &m : held)
        consider(m);
    for (const MessageInfo &m : repository.recent()) {
        if (m.sessionId == id)
            consider(m);
    }
    return latest ? std::optional(*latest) : std::nullopt;
}

MessageInfo timed(const QString &conversationId, const QString &msgId, qint64 seconds,
                  MessageKind kind = MessageKind::Text)
{
    MessageInfo m = record(conversationId, msgId);
    m.kind = kind;
    m.time = QDateTime::fromMSecsSinceEpoch(1700000000000LL + seconds * 1000);
    return m;
}

nim::IMMessage incoming(const std::string &from, const std::string &id, const std::string &body)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = "me";
    m.to_type = nim::kSessionTypeP2P;
    m.msg_body = body;
    m.client_msg_id = id;
    m.time = 1700000000000LL;
    return m;
}

} // namespace

class TestMessageRepository : public QObject
{
    Q_OBJECT

private slots:
    void duplicateCheckFollowsTheList_data();
    void duplicateCheckFollowsTheList();
    void duplicateCheckFollowsRewritesFromOutside();
    void twoSendersMessagesUnderOneIdStayApart();
    void latestSaidWeighsANewMessageAlone();
    void latestSaidFollowsEveryChange();
    void aPutTakesThePlaceOfItsCopyAlone_data();
    void aPutTakesThePlaceOfItsCopyAlone();
    void messagesAloneReceiveOnceAndHearRecalls();
    void sendReturnsTheRecordAsHeld_data();
    void sendReturnsTheRecordAsHeld();
    void ownCallRecordsAndCustomMessagesAreAnnouncedAsHeld_data();
    void ownCallRecordsAndCustomMessagesAreAnnouncedAsHeld();

private:
    // Our IM layer, signed in as "me".
    void signIn();

    QTemporaryDir m_dataDir;
};

void TestMessageRepository::duplicateCheckFollowsTheList_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("put") << QStringList{"put a m1", "put b m2"} << QStringList{"m1", "m2"}
                         << QStringList{"m3", ""};
    QTest::newRow("put again into its conversation")
        << QStringList{"put a m1", "put a m1", "remove a m1"} << QStringList{} << QStringList{"m1"};
    QTest::newRow("removed") << QStringList{"put a m1", "put a m2", "remove a m1"}
                             << QStringList{"m2"} << QStringList{"m1"};
    // A removal takes the conversation's copies: another conversation's message under the same
    // id is another message.
    QTest::newRow("removed with its copy elsewhere")
        << QStringList{"put a m1", "put b m1", "remove a m1"} << QStringList{"m1"}
        << QStringList{};
    QTest::newRow("removed while not held") << QStringList{"put a m1", "remove a m2", "remove c m1"}
                                            << QStringList{"m1"} << QStringList{"m2"};
    QTest::newRow("removed in both conversations")
        << QStringList{"put a m1", "put b m1", "remove a m1", "remove b m1"} << QStringList{}
        << QStringList{"m1"};
    // The list keeps kRecentCap + 1 records: the put after that drops the oldest.
    QTest::newRow("at the cap") << QStringList{"put a old", "fill " + kCap}
                                << QStringList{"old", "f0"} << QStringList{};
    QTest::newRow("trimmed by the cap") << QStringList{"put a old", "put a next", "fill " + kCap}
                                        << QStringList{"next", "f0"} << QStringList{"old"};
    QTest::newRow("a later copy outlives the trim of the first")
        << QStringList{"put a dup", "put b dup", "fill " + kCap} << QStringList{"dup"}
        << QStringList{};
    QTest::newRow("removed after a trim")
        << QStringList{"put a old", "put a m1", "fill " + kCap, "remove a m1"} << QStringList{"f0"}
        << QStringList{"old", "m1"};
    // A cleared chat takes its own records and leaves another conversation's copy of an id.
    QTest::newRow("conversation forgotten")
        << QStringList{"put a m1", "put a m2", "put b m3", "put b m2", "forget a -"}
        << QStringList{"m3", "m2"} << QStringList{"m1"};
    QTest::newRow("status and recall notice keep the id")
        << QStringList{"put a m1", "status a m1", "recall a m1"} << QStringList{"m1"}
        << QStringList{};
}

void TestMessageRepository::duplicateCheckFollowsTheList()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, known);
    QFETCH(QStringList, unknown);
    MessageRepository repository;
    for (const QString &step : steps)
        run(repository, step);
    for (const QString &id : known)
        QVERIFY2(repository.isKnown(id), qPrintable(id));
    for (const QString &id : unknown)
        QVERIFY2(!repository.isKnown(id), qPrintable(id));
}

// The façade's field names the same list: whatever is written through it, the check answers
// for the list as it is now (a clean-up empties it, clearing a chat takes records out).
void TestMessageRepository::duplicateCheckFollowsRewritesFromOutside()
{
    NimService service;
    service.sdkClient = 1; // records in memory only
    const MessageRepository *repository = service.messageRepository();
    service.cacheMessage(record(QStringLiteral("a"), QStringLiteral("m1")));
    QVERIFY(repository->isKnown(QStringLiteral("m1")));

    service.recentMessages.clear();
    QVERIFY(!repository->isKnown(QStringLiteral("m1")));

    service.recentMessages = {record(QStringLiteral("a"), QStringLiteral("m2"))};
    QVERIFY(repository->isKnown(QStringLiteral("m2")));
    service.recentMessages.append(record(QStringLiteral("a"), QStringLiteral("m3")));
    QVERIFY(repository->isKnown(QStringLiteral("m3")));

    // Emptied and filled to the same length: the list's ends tell it apart.
    service.recentMessages.clear();
    service.recentMessages.append(record(QStringLiteral("a"), QStringLiteral("m4")));
    service.recentMessages.append(record(QStringLiteral("a"), QStringLiteral("m5")));
    QVERIFY(!repository->isKnown(QStringLiteral("m2")));
    QVERIFY(repository->isKnown(QStringLiteral("m5")));

    service.recentMessages.removeIf(
        [](const MessageInfo &m) { return m.msgId == QLatin1String("m5"); });
    QVERIFY(!repository->isKnown(QStringLiteral("m5")));
    // A put after an outside change counts from the list as it is.
    service.cacheMessage(record(QStringLiteral("a"), QStringLiteral("m6")));
    service.messageRepository()->remove(QStringLiteral("a"), QStringLiteral("m4"));
    QVERIFY(!repository->isKnown(QStringLiteral("m4")));
    QVERIFY(repository->isKnown(QStringLiteral("m6")));
    QCOMPARE(service.recentMessages.size(), 1);
}

// A message put into a long conversation is weighed against the conversation's latest: tips,
// older and equal times keep the latest, past the conversation's cap too.
void TestMessageRepository::latestSaidWeighsANewMessageAlone()
{
    MessageRepository repository;
    const QString a = QStringLiteral("a");
    for (int i = 0; i < 1000; ++i)
        repository.put(timed(a, QStringLiteral("m%1").arg(i), i));
    QCOMPARE(repository.latestSaid(a)->msgId, QStringLiteral("m999"));
    // Past the conversation's cap too, which drops its oldest record per put.
    for (int i = 1000; i < MessageRepository::kPerConversation + 500; ++i) {
        repository.put(timed(a, QStringLiteral("m%1").arg(i), i));
        QCOMPARE(repository.latestSaid(a)->msgId, QStringLiteral("m%1").arg(i));
    }
    const int last = MessageRepository::kPerConversation + 499;
    repository.put(timed(a, QStringLiteral("tip"), last + 10, MessageKind::Tip));
    QCOMPARE(repository.latestSaid(a)->msgId, QStringLiteral("m%1").arg(last));
    repository.put(timed(a, QStringLiteral("late"), 5));
    repository.put(timed(a, QStringLiteral("same time"), last));
    QCOMPARE(repository.latestSaid(a)->msgId, QStringLiteral("m%1").arg(last));
    QVERIFY(!repository.latestSaid(QStringLiteral("none")));
}

// Whatever the repository does to a conversation (puts taking their copy's place among them),
// latestSaid answers as a walk of its records would.
void TestMessageRepository::latestSaidFollowsEveryChange()
{
    MessageRepository repository;
    QRandomGenerator random(92);
    const QStringList conversations{"a", "b", "c"};
    for (int step = 0; step < 3000; ++step) {
        const QString id = conversations.at(random.bounded(3));
        const QString msgId = QStringLiteral("m%1").arg(random.bounded(400));
        const qint64 seconds = random.bounded(1000);
        switch (random.bounded(20)) {
        case 0:
            repository.remove(id, msgId);
            break;
        case 1:
            repository.setStatus(id, QString(), msgId, msgstatus::kSent,
                                 timed(id, msgId, seconds).time);
            break;
        case 2:
            repository.replace(id, QString(), msgId,
                               timed(id, msgId, seconds, MessageKind::Recall));
            break;
        case 3:
            repository.mergeHistory({timed(id, msgId, seconds)});
            break;
        case 4:
            if (random.bounded(10) == 0) {
                repository.forgetConversation(id);
            }
            break;
        case 5:
            repository.put(timed(id, msgId, seconds, MessageKind::Tip));
            break;
        default:
            repository.put(timed(id, msgId, seconds));
            break;
        }
        for (const QString &c : conversations) {
            const std::optional<MessageInfo> said = repository.latestSaid(c);
            const std::optional<MessageInfo> walked = walkedLatest(repository, c);
            QCOMPARE(bool(said), bool(walked));
            if (said) {
                QCOMPARE(said->msgId, walked->msgId);
                QCOMPARE(said->time, walked->time);
            }
        }
    }
}

// Ids are chosen by senders: two members' messages under one id are two messages, each found,
// replaced, removed and merged by its own key.
void TestMessageRepository::twoSendersMessagesUnderOneIdStayApart()
{
    const auto from = [](const QString &sender, const QString &content) {
        MessageInfo m = record(QStringLiteral("team"), QStringLiteral("x"));
        m.senderId = sender;
        m.content = content;
        return m;
    };
    const auto contents = [](const QList<MessageInfo> &list) {
        QStringList out;
        for (const MessageInfo &m : list)
            out.append(m.senderId + ':' + m.content);
        out.sort();
        return out;
    };
    MessageRepository repository;
    repository.put(from(QStringLiteral("alice"), QStringLiteral("hers")));
    repository.put(from(QStringLiteral("bob"), QStringLiteral("his")));
    QVERIFY(repository.isKnown(from(QStringLiteral("alice"), QString())));
    QVERIFY(!repository.isKnown(from(QStringLiteral("carol"), QString())));
    QCOMPARE(contents(repository.page(QStringLiteral("team"), 10, {})),
             (QStringList{"alice:hers", "bob:his"}));

    repository.replace(QStringLiteral("team"), QStringLiteral("bob"), QStringLiteral("x"),
                       from(QStringLiteral("bob"), QStringLiteral("recalled")));
    QCOMPARE(repository.find(QStringLiteral("team"), QStringLiteral("alice"), QStringLiteral("x"))
                 .content,
             QStringLiteral("hers"));
    QCOMPARE(repository.find(QStringLiteral("team"), QStringLiteral("bob"), QStringLiteral("x"))
                 .content,
             QStringLiteral("recalled"));

    repository.remove(QStringLiteral("team"), QStringLiteral("bob"), QStringLiteral("x"));
    QVERIFY(repository.find(QStringLiteral("team"), QStringLiteral("bob"), QStringLiteral("x"))
                .msgId.isEmpty());
    QVERIFY(!repository.isKnown(from(QStringLiteral("bob"), QString())));
    QVERIFY(repository.isKnown(from(QStringLiteral("alice"), QString())));

    // History and the store bring both back; neither takes the other's place.
    repository.mergeHistory({from(QStringLiteral("bob"), QStringLiteral("his again"))});
    QCOMPARE(contents(repository.page(QStringLiteral("team"), 10,
                                      {from(QStringLiteral("alice"), QStringLiteral("stored"))})),
             (QStringList{"alice:hers", "bob:his again"}));
}

void TestMessageRepository::aPutTakesThePlaceOfItsCopyAlone_data()
{
    // A record put into conversation "a" by alice, then `second` (conversation, sender, id,
    // text), with `between` others put in between; an id "<key>" is the message key of the
    // other record, which has none.
    QTest::addColumn<QString>("firstId");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("between");
    QTest::addColumn<bool>("replaced");
    const auto row = [](const char *name, const QString &firstId, const QStringList &second,
                        int between, bool replaced) {
        QTest::newRow(name) << firstId << second << between << replaced;
    };

    const int window = MessageRepository::kReplaceWindow;
    row("its copy", "m1", {"a", "alice", "m1", "edited"}, 0, true);
    row("its copy behind others", "m1", {"a", "alice", "m1", "edited"}, 5, true);
    row("another sender's id", "m1", {"a", "bob", "m1", "his"}, 0, false);
    row("another conversation's id", "m1", {"b", "alice", "m1", "there"}, 0, false);
    row("no id, same text", "", {"a", "alice", "", "text of "}, 0, true);
    row("no id, other text", "", {"a", "alice", "", "other"}, 0, false);
    row("no id, the same text from another sender", "", {"a", "bob", "", "text of "}, 0, false);
    row("an id that is the key of a message without one", "", {"a", "alice", "<key>", "edited"}, 0,
        true);
    row("no id, its key the id of the one held", "<key>", {"a", "alice", "", "edited"}, 0, true);
    row("at the edge of the replace window", "m1", {"a", "alice", "m1", "edited"}, window - 1,
        true);
    row("beyond the replace window", "m1", {"a", "alice", "m1", "edited"}, window, false);
}

void TestMessageRepository::aPutTakesThePlaceOfItsCopyAlone()
{
    QFETCH(QString, firstId);
    QFETCH(QStringList, second);
    QFETCH(int, between);
    QFETCH(bool, replaced);
    const QString secondConversation = second.at(0);
    const QString secondSender = second.at(1);
    const QString secondId = second.at(2);
    const QString secondContent = second.at(3);

    MessageInfo first = record(QStringLiteral("a"), firstId);
    first.senderId = QStringLiteral("alice");
    first.content = QStringLiteral("text of ");
    MessageInfo next = record(secondConversation, secondId);
    next.senderId = secondSender;
    next.content = secondContent;
    if (firstId == QLatin1String("<key>"))
        first.msgId = MessageStore::messageKey(next);
    if (secondId == QLatin1String("<key>"))
        next.msgId = MessageStore::messageKey(first);
    // The cases mean what they say: a copy is a record of the same row key.
    QCOMPARE(MessageStore::rowKey(first) == MessageStore::rowKey(next),
             replaced || between >= MessageRepository::kReplaceWindow);

    MessageRepository repository;
    repository.put(first);
    for (int i = 0; i < between; ++i) {
        MessageInfo other = record(QStringLiteral("a"), QStringLiteral("x%1").arg(i));
        other.senderId = QStringLiteral("carol");
        repository.put(other);
    }
    repository.put(next);

    const QList<MessageInfo> inA = repository.held(QStringLiteral("a"));
    const auto heldWith = [&inA](const QString &content) {
        return std::count_if(inA.cbegin(), inA.cend(),
                             [&content](const MessageInfo &m) { return m.content == content; });
    };
    const bool sameConversation = secondConversation == QLatin1String("a");
    QCOMPARE(inA.size(), 1 + between + (sameConversation && !replaced ? 1 : 0));
    if (replaced) {
        QCOMPARE(inA.constFirst().content, secondContent);
        QCOMPARE(inA.constFirst().msgId, next.msgId);
    } else {
        QCOMPARE(inA.constFirst().content, first.content);
        QCOMPARE(repository.held(secondConversation).constLast().content, secondContent);
    }
    QCOMPARE(heldWith(secondContent), qsizetype(sameConversation ? 1 : 0) +
                                          (secondContent == first.content && !replaced ? 1 : 0));
    QVERIFY(repository.isKnown(next));
    QVERIFY(repository.isKnown(first));
}

// Messages over a session, a repository and stub seams: a received message is held, announced
// and handed to the seams once; the same id again is dropped; a peer's recall reaches the
// Messages the receiver names and replaces the held record with its notice.
void TestMessageRepository::signIn()
{
    nim::testing::reset();
    QVERIFY(nim::Client::Init("key", m_dataDir.path().toStdString(), "", nim::SDKConfig()));
    nim::Client::Login("key", "me", "tok", nullptr);
    QVERIFY(nim::testing::waitForIdle());
}

void TestMessageRepository::messagesAloneReceiveOnceAndHearRecalls()
{
    signIn();

    BackendClient backend;
    Session session(&backend);
    session.user().accid = QStringLiteral("me");
    MessageRepository repository;
    QStringList heard;
    MessagesSeams seams;
    seams.sdkLoggedIn = [] { return true; };
    seams.peerMessageArrived = [&heard](const QString &id) { heard << "arrived " + id; };
    seams.fetchNameCards = [&heard](const QList<QString> &ids) {
        heard << "cards " + QStringList(ids).join(',');
    };
    seams.rowsOutOfStep = [&heard] { heard << QStringLiteral("rows"); };
    seams.messageRecalled = [&heard](const QString &id, const QDateTime &, const QString &text) {
        heard << "recalled " + id + " " + text;
    };
    Messages messages(&backend, &session, &repository, seams);
    Messages other(&backend, &session, &repository);
    nim::Talk::RegReceiveCb(
        guiCallback<nim::IMMessage>(&messages, [](Messages *m, const nim::IMMessage &message) {
            m->onSdkMessageReceived(message);
        }));
    nim::Talk::RegRecallMsgsCallback(
        [&messages](int code, const std::list<nim::RecallMsgNotify> &notices) {
            Messages::onSdkRecallNotify(code, notices, [&messages] { return &messages; });
        });
    QSignalSpy received(&messages, &Messages::received);
    QSignalSpy recalled(&messages, &Messages::remoteMessageRecalled);
    QSignalSpy otherRecalled(&other, &Messages::remoteMessageRecalled);

    // The hops keep their order: once b2 is heard, the second b1 has been handled.
    nim::testing::injectReceivedMessage(incoming("bob", "b1", "hello"));
    nim::testing::injectReceivedMessage(incoming("bob", "b1", "hello"));
    nim::testing::injectReceivedMessage(incoming("bob", "b2", "again"));
    QVERIFY(nim::testing::waitForIdle());
    TRY_COMPARE(received.size(), 2);
    const MessageInfo first = received.at(0).at(0).value<MessageInfo>();
    QCOMPARE(first.sessionId, QStringLiteral("bob"));
    QCOMPARE(first.msgId, QStringLiteral("b1"));
    // The record as held: the IM layer's time and the received status.
    QCOMPARE(first.time, QDateTime::fromMSecsSinceEpoch(1700000000000LL));
    QCOMPARE(first.status, QString(msgstatus::kReceived));
    QCOMPARE(received.at(1).at(0).value<MessageInfo>().msgId, QStringLiteral("b2"));
    QCOMPARE(heard, QStringList({"arrived bob", "cards bob", "arrived bob", "cards bob"}));
    QCOMPARE(repository.find(QStringLiteral("bob"), QStringLiteral("b1")).content,
             QStringLiteral("hello"));

    heard.clear();
    nim::RecallMsgNotify notice;
    notice.operator_id = "bob";
    notice.from_id = "bob";
    notice.to_id = "me";
    notice.msg_id = "b1";
    notice.from_nick = "Bob";
    notice.session_type = nim::kSessionTypeP2P;
    nim::testing::injectRecallNotices({notice});
    QVERIFY(nim::testing::waitForIdle());
    TRY_COMPARE(recalled.size(), 1);
    QCOMPARE(recalled.at(0).at(1).toString(), QStringLiteral("b1"));
    QCOMPARE(otherRecalled.size(), 0);
    const MessageInfo kept = repository.find(QStringLiteral("bob"), QStringLiteral("b1"));
    QCOMPARE(kept.kind, MessageKind::Recall);
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard.at(0), QStringLiteral("rows"));
    QVERIFY2(heard.at(1).startsWith(QStringLiteral("recalled bob ")), qPrintable(heard.at(1)));
    QVERIFY(repository.isKnown(QStringLiteral("b1")));
}

// A send hands back the record it holds, so the caller draws what was kept; the boolean adapter
// answers from it.
void TestMessageRepository::sendReturnsTheRecordAsHeld_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("status"); // empty: nothing was sent

    QTest::newRow("text") << true << QStringLiteral("你好") << int(MsgType::Text)
                          << QString(msgstatus::kSending);
    // A picture cannot travel over the back end: its record fails at once.
    QTest::newRow("picture while the IM layer is signed out")
        << false << QStringLiteral("[图片]") << int(MsgType::Image) << QString(msgstatus::kFailed);
    QTest::newRow("nothing to send") << true << QString() << int(MsgType::Text) << QString();
}

void TestMessageRepository::sendReturnsTheRecordAsHeld()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, content);
    QFETCH(int, type);
    QFETCH(QString, status);
    signIn();
    BackendClient backend;
    Session session(&backend);
    session.user().accid = QStringLiteral("me");
    session.user().userId = QStringLiteral("me");
    MessageRepository repository;
    MessagesSeams seams;
    seams.sdkLoggedIn = [signedIn] { return signedIn; };
    Messages messages(&backend, &session, &repository, seams);
    const QString file = m_dataDir.filePath(QStringLiteral("p.png"));
    const QJsonObject reply{{"msgId", "q1"}, {"from", "bob"}, {"content", "早"}};

    const MessageInfo sent = messages.send(QStringLiteral("bob"), content, MsgType(type), file,
                                           QStringLiteral("slam"), reply);
    QCOMPARE(sent.status, status);
    QString adapterId = QStringLiteral("untouched");
    const bool adapterSent =
        messages.sendMessage(QStringLiteral("bob"), content, MsgType(type), file, QString(),
                             QJsonObject(), {}, false, &adapterId);
    QCOMPARE(adapterSent, status == QLatin1String(msgstatus::kSending));
    if (status.isEmpty()) {
        QVERIFY(sent.msgId.isEmpty());
        QCOMPARE(adapterId, QStringLiteral("untouched"));
        return;
    }
    QVERIFY(!adapterId.isEmpty() && adapterId != sent.msgId);
    const MessageInfo held = repository.find(QStringLiteral("bob"), sent.msgId);
    QCOMPARE(held.msgId, sent.msgId);
    QCOMPARE(held.status, sent.status);
    QCOMPARE(held.time, sent.time);
    QCOMPARE(held.content, sent.content);
    QCOMPARE(held.effect, sent.effect);
    QCOMPARE(held.replyId, sent.replyId);
    QVERIFY(sent.time.isValid());
    QVERIFY(sent.isSelf);
    QCOMPARE(sent.sessionId, QStringLiteral("bob"));
    if (signedIn) {
        QCOMPARE(sent.effect, QStringLiteral("slam"));
        QCOMPARE(sent.replyId, QStringLiteral("q1"));
    }
}

// The user's own call record and custom message reach the chat through the one record road,
// once each, as the repository holds them.
void TestMessageRepository::ownCallRecordsAndCustomMessagesAreAnnouncedAsHeld_data()
{
    QTest::addColumn<bool>("callRecord");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("status");
    QTest::newRow("call record") << true << QStringLiteral("call") << QString(msgstatus::kSending);
    QTest::newRow("custom message")
        << false << QStringLiteral("checkin") << QString(msgstatus::kSending);
}

void TestMessageRepository::ownCallRecordsAndCustomMessagesAreAnnouncedAsHeld()
{
    QFETCH(bool, callRecord);
    QFETCH(QString, kind);
    QFETCH(QString, status);
    signIn();
    BackendClient backend;
    Session session(&backend);
    session.user().accid = QStringLiteral("me");
    MessageRepository repository;
    MessagesSeams seams;
    seams.sdkLoggedIn = [] { return true; };
    Messages messages(&backend, &session, &repository, seams);
    QSignalSpy received(&messages, &Messages::received);

    if (callRecord)
        messages.sendCallRecord(QStringLiteral("bob"), true, 1, 42);
    else
        messages.sendCustomMessage(QStringLiteral("bob"),
                                   QStringLiteral(R"({"type":"checkin","date":"2026-06-01"})"),
                                   QStringLiteral("[打卡]"));
    QVERIFY(nim::testing::waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 1);
    const MessageInfo record = received.first().at(0).value<MessageInfo>();
    QVERIFY(!record.msgId.isEmpty());
    QVERIFY(record.isSelf);
    QCOMPARE(record.sessionId, QStringLiteral("bob"));
    QCOMPARE(record.kind, messagekind::fromName(kind));
    QCOMPARE(record.status, status);
    QVERIFY(record.time.isValid());
    if (callRecord)
        QCOMPARE(record.content, QStringLiteral("[CALL_RECORD]video|1|42"));
    QCOMPARE(repository.find(QStringLiteral("bob"), record.msgId).time, record.time);
}

NUVARIN_TEST_MAIN(TestMessageRepository)
#include "tst_messagerepository.moc"
