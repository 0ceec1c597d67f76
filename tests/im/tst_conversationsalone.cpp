#include "core/BackendClient.h"
#include "core/MessageKind.h"
#include "core/Session.h"
#include "im/Conversations.h"
#include "platform/nim/Client.h"
#include "platform/nim/Session.h"
#include "platform/nim/testing.h"
#include "support/FakeTurnClock.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr qint64 kBaseTime = 1700000000000LL;

nim::SessionData session(const std::string &id, qint64 time, const std::string &body,
                         int unread = 0)
{
    nim::SessionData s;
    s.id = id;
    s.type = nim::kSessionTypeP2P;
    s.msg_timetag = kBaseTime + time;
    s.unread_count = unread;
    s.msg_content = body;
    return s;
}

MessageInfo message(const QString &sessionId, const QString &sender, const QString &content,
                    qint64 time)
{
    MessageInfo m;
    m.msgId = sessionId + QString::number(time);
    m.sessionId = sessionId;
    m.senderId = sender;
    m.kind = MessageKind::Text;
    m.content = content;
    m.time = QDateTime::fromMSecsSinceEpoch(kBaseTime + time);
    return m;
}

QStringList rowLines(const Conversations &conversations)
{
    QStringList lines;
    for (const ConversationInfo &c : conversations.getConversationList()) {
        lines.append(QStringLiteral("%1|%2|%3|unread %4")
                         .arg(c.conversationId, c.name, c.lastMessage)
                         .arg(c.unreadCount));
    }
    return lines;
}

int sessionReads()
{
    return int(nim::testing::calls("nim_session_query_all_recent_session_async").size());
}

} // namespace

// Conversations built on its own over the in-process IM engine, without the service around it:
// what it reads of the message records and name cards, and what it asks of them, goes through
// its seams.
class TestConversationsAlone : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void changesMergeIntoTheirRowsAsTheTurnEnds();
    void rowChangesAreAnnouncedOncePerTurn_data();
    void rowChangesAreAnnouncedOncePerTurn();
    void ownMessageAnnouncesItsRowAlone();
    void friendListNamesRowsNamedByTheirIds();
    void clearDropsMessagesThroughTheSeam_data();
    void clearDropsMessagesThroughTheSeam();
    void previewIsTheNewestMessage_data();
    void previewIsTheNewestMessage();

private:
    QTemporaryDir m_dataDir;
    BackendClient m_backend;
    Session m_session{&m_backend};
};

void TestConversationsAlone::init()
{
    nim::testing::reset();
    QVERIFY(nim::Client::Init("key", m_dataDir.path().toStdString(), "", nim::SDKConfig()));
    nim::Client::Login("key", "me", "tok", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    m_session.user().accid = QStringLiteral("me");
    nim::testing::clearCalls();
}

// A first read names the rows from the cards and asks for the cards of every peer, cached
// senders included; later notices wait for the pause and are merged into their rows alone, the
// newest notice of a session winning, without reading every session again.
void TestConversationsAlone::changesMergeIntoTheirRowsAsTheTurnEnds()
{
    // The frame's budget is spent only when the test says so: the merge waits for no tick
    // however long this machine takes for the IM layer's callbacks.
    testsupport::FakeTurnClock clock;
    QMap<QString, QList<MessageInfo>> cache;
    cache.insert("team-x", {message("team-x", "carol", "hi", 1)});
    QList<QList<QString>> asked;
    ConversationsSeams seams;
    seams.sdkLoggedIn = [] { return true; };
    seams.messageCache = [&cache]() -> const QMap<QString, QList<MessageInfo>> & { return cache; };
    seams.cardName = [](const QString &accid) {
        return accid == "alice" ? QStringLiteral("Alice") : QString();
    };
    seams.fetchNameCards = [&asked](const QList<QString> &accids) { asked.append(accids); };
    Conversations conversations(&m_session, seams);

    nim::testing::setSessions({session("alice", 10, "a1"), session("bob", 5, "b1")});
    conversations.fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(rowLines(conversations),
             QStringList({"alice|Alice|a1|unread 0", "bob|bob|b1|unread 0"}));
    QCOMPARE(asked, (QList<QList<QString>>{{"alice", "bob", "carol"}}));

    QCoreApplication::processEvents();
    QSignalSpy loaded(&conversations, &Conversations::conversationListLoaded);
    QSignalSpy changed(&conversations, &Conversations::conversationListChanged);
    QSignalSpy announced(&conversations, &Conversations::rowsChanged);
    const int readsBefore = sessionReads();
    conversations.onSdkSessionChanged(0, session("bob", 20, "b2", 1), 1);
    conversations.onSdkSessionChanged(0, session("bob", 30, "b3", 2), 2);
    // Both changes of this turn wait for its end, and are merged together then, without a pause.
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(rowLines(conversations).last(), QStringLiteral("bob|bob|b1|unread 0"));
    for (int i = 0; i < 4 && announced.isEmpty(); ++i)
        QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(sessionReads(), readsBefore);
    QCOMPARE(rowLines(conversations),
             QStringList({"bob|bob|b3|unread 2", "alice|Alice|a1|unread 0"}));
    TRY_COMPARE(announced.size(), 1);
    QCOMPARE(announced.first().first().toStringList(), QStringList{"bob"});
}

void TestConversationsAlone::rowChangesAreAnnouncedOncePerTurn_data()
{
    QTest::addColumn<QList<QStringList>>("turns");
    QTest::addColumn<QList<QStringList>>("announced");
    QTest::newRow("a burst in one turn")
        << QList<QStringList>{{"bob", "alice", "bob"}} << QList<QStringList>{{"alice", "bob"}};
    QTest::newRow("two turns") << QList<QStringList>{{"alice"}, {"bob"}}
                               << QList<QStringList>{{"alice"}, {"bob"}};
    QTest::newRow("a turn without a change")
        << QList<QStringList>{{"alice"}, {}} << QList<QStringList>{{"alice"}};
}

// Whatever changes rows in one event-loop turn is announced once, at the end of the turn; the
// first read of the sessions is announced as a change of every row, by no ids.
void TestConversationsAlone::rowChangesAreAnnouncedOncePerTurn()
{
    QFETCH(QList<QStringList>, turns);
    QFETCH(QList<QStringList>, announced);
    Conversations conversations(&m_session);
    QSignalSpy rows(&conversations, &Conversations::rowsChanged);
    nim::testing::setSessions({session("alice", 10, "a1"), session("bob", 5, "b1")});
    conversations.fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    TRY_COMPARE(rows.size(), 1);
    QCOMPARE(rows.takeFirst().first().toStringList(), QStringList());

    for (const QStringList &turn : std::as_const(turns)) {
        const qsizetype before = rows.size();
        for (const QString &id : turn)
            conversations.markConversationRead(id);
        // Not before the turn ends.
        QCOMPARE(rows.size(), before);
        QCoreApplication::processEvents();
    }
    QList<QStringList> heard;
    for (const QList<QVariant> &signal : std::as_const(rows))
        heard.append(signal.first().toStringList());
    QCOMPARE(heard, announced);
}

// An own message put into the records refreshes the previews; only the row it changed is
// announced, not every row.
void TestConversationsAlone::ownMessageAnnouncesItsRowAlone()
{
    QMap<QString, QList<MessageInfo>> cache;
    cache.insert("alice", {message("alice", "alice", "a1", 10)});
    cache.insert("bob", {message("bob", "bob", "b1", 5)});
    ConversationsSeams seams;
    seams.messageCache = [&cache]() -> const QMap<QString, QList<MessageInfo>> & { return cache; };
    Conversations conversations(&m_session, seams);
    nim::testing::setSessions({session("alice", 10, "a1"), session("bob", 5, "b1")});
    conversations.fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCoreApplication::processEvents();
    QSignalSpy rows(&conversations, &Conversations::rowsChanged);

    cache["bob"].append(message("bob", "me", "我发的", 20));
    conversations.refreshConversationPreviews();
    QCoreApplication::processEvents();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().first().toStringList(), QStringList{"bob"});
    QCOMPARE(rowLines(conversations).last(), QStringLiteral("bob|bob|我发的|unread 0"));
}

// Sessions read before the friend list came are named by their ids; the list names those rows
// once it comes, and only those: a row a card named keeps its name, and a friend without a name
// changes nothing.
void TestConversationsAlone::friendListNamesRowsNamedByTheirIds()
{
    QList<FriendInfo> friends;
    ConversationsSeams seams;
    seams.friends = [&friends]() -> const QList<FriendInfo> & { return friends; };
    seams.cardName = [](const QString &accid) {
        return accid == "carol" ? QStringLiteral("Carol") : QString();
    };
    Conversations conversations(&m_session, seams);
    nim::testing::setSessions(
        {session("accid_amy", 30, "a1"), session("carol", 20, "c1"), session("bob", 10, "b1")});
    conversations.fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(rowLines(conversations),
             QStringList({"accid_amy|accid_am|a1|unread 0", "carol|Carol|c1|unread 0",
                          "bob|bob|b1|unread 0"}));

    const auto friendOf = [](const QString &accid, const QString &name) {
        FriendInfo f;
        f.accid = accid;
        f.friendId = accid;
        f.name = name;
        return f;
    };
    friends = {friendOf("accid_amy", QStringLiteral("艾米")), friendOf("carol", "卡罗尔"),
               friendOf("bob", QString())};
    QSignalSpy rows(&conversations, &Conversations::rowsChanged);
    conversations.applyFriendNames();
    QCoreApplication::processEvents();
    QCOMPARE(rowLines(conversations),
             QStringList(
                 {"accid_amy|艾米|a1|unread 0", "carol|Carol|c1|unread 0", "bob|bob|b1|unread 0"}));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().first().toStringList(), QStringList{"accid_amy"});

    conversations.applyFriendNames();
    QCoreApplication::processEvents();
    QCOMPARE(rows.size(), 1);
}

void TestConversationsAlone::clearDropsMessagesThroughTheSeam_data()
{
    QTest::addColumn<bool>("storeCleared");
    QTest::addColumn<QString>("answer");
    QTest::newRow("cleared") << true << QStringLiteral("聊天记录已清空");
    QTest::newRow("store refused") << false << QStringLiteral("聊天记录清空失败");
}

// The messages are dropped by the seam, the row shows the chat as empty whatever the store
// answered, and the user hears what the store answered.
void TestConversationsAlone::clearDropsMessagesThroughTheSeam()
{
    QFETCH(bool, storeCleared);
    QFETCH(QString, answer);
    QStringList cleared;
    ConversationsSeams seams;
    seams.clearMessages = [&cleared, storeCleared](const QString &conversationId) {
        cleared.append(conversationId);
        return storeCleared;
    };
    Conversations conversations(&m_session, seams);
    nim::testing::setSessions({session("alice", 10, "a1"), session("bob", 5, "b1")});
    conversations.fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QSignalSpy result(&conversations, &Conversations::teamOperationResult);

    conversations.clearChatHistory("alice", false);
    QCOMPARE(cleared, QStringList({"alice"}));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first(), (QVariantList{storeCleared, answer}));
    QCOMPARE(rowLines(conversations),
             QStringList({"alice|alice||unread 0", "bob|bob|b1|unread 0"}));

    // A read of every session still names the cleared message; the row stays empty.
    conversations.fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(rowLines(conversations).first(), QStringLiteral("alice|alice||unread 0"));
}

// Held messages as "kind:content@time", in the order they came.
using Held = QStringList;

void TestConversationsAlone::previewIsTheNewestMessage_data()
{
    QTest::addColumn<int>("sessionType");
    QTest::addColumn<QString>("sessionBody");
    QTest::addColumn<int>("sessionTime");
    QTest::addColumn<Held>("held");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<int>("rowTime");

    // After a reconnect the text went before the file that waited for its upload: the IM
    // layer's session names the file, the chat ends with the text.
    QTest::newRow("a file handled after a newer text")
        << int(nim::kMessageTypeFile) << "report.pdf" << 10
        << Held{"text:看这个@20", "file:{\"name\":\"report.pdf\"}@10"} << "看这个" << 20;
    QTest::newRow("the session's message is the newest")
        << int(nim::kMessageTypeText) << "b2" << 30 << Held{"text:b1@20"} << "b2" << 30;
    QTest::newRow("a newer tip says nothing of the chat")
        << int(nim::kMessageTypeText) << "a1" << 10 << Held{"tip:提示@20"} << "a1" << 10;
    QTest::newRow("the same time keeps the session's")
        << int(nim::kMessageTypeText) << "a1" << 20 << Held{"text:x@20"} << "a1" << 20;
    QTest::newRow("nothing held") << int(nim::kMessageTypeFile) << "a.zip" << 10 << Held{}
                                  << "[文件] a.zip" << 10;
}

// A row's preview and time follow the newest message by time, not the one the IM layer handled
// last; the same on the first read of the sessions and on a session's change.
void TestConversationsAlone::previewIsTheNewestMessage()
{
    QFETCH(int, sessionType);
    QFETCH(QString, sessionBody);
    QFETCH(int, sessionTime);
    QFETCH(Held, held);
    QFETCH(QString, preview);
    QFETCH(int, rowTime);

    QMap<QString, QList<MessageInfo>> cache;
    for (const QString &entry : held) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
        MessageInfo m = message("amy", "amy", entry.mid(colon + 1, at - colon - 1),
                                entry.mid(at + 1).toLongLong());
        m.kind = messagekind::decide(entry.left(colon), m.content);
        QCOMPARE(messagekind::name(m.kind), entry.left(colon));
        cache["amy"].append(m);
    }
    ConversationsSeams seams;
    seams.sdkLoggedIn = [] { return true; };
    seams.messageCache = [&cache]() -> const QMap<QString, QList<MessageInfo>> & { return cache; };
    Conversations conversations(&m_session, seams);

    nim::SessionData data = session("amy", sessionTime, sessionBody.toStdString());
    data.msg_type = sessionType;
    const auto check = [&] {
        const QList<ConversationInfo> rows = conversations.getConversationList();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().lastMessage, preview);
        QCOMPARE(rows.first().time, QDateTime::fromMSecsSinceEpoch(kBaseTime + rowTime));
    };
    nim::testing::setSessions({data});
    conversations.fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    TRY_COMPARE(conversations.getConversationList().size(), 1);
    check();
    if (QTest::currentTestFailed())
        return;

    // The session changes again (its unread count), naming the same message.
    data.unread_count = 1;
    conversations.onSdkSessionChanged(0, data, 1);
    TRY_COMPARE(conversations.getConversationList().first().unreadCount, 1);
    check();
}

NUVARIN_TEST_MAIN(TestConversationsAlone)
#include "tst_conversationsalone.moc"
