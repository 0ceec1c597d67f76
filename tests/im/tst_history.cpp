/*
 * Tests how NimService brings a conversation's history together from three sources: messageCache
 * in memory, the MessageStore on disk and the message log of the nim layer. Most cases fill one or
 * more of these by hand, call getLocalMessages or one of the two fetch methods, and compare ids,
 * contents and signals. What the store can supply is there when a fetch returns, while a log
 * answer arrives only after nim::testing::waitForIdle, so where a check stands relative to that
 * wait is part of what is tested. The service and the store are singletons shared by the test
 * functions, hence the sign-in in init and the new conversation ids.
 */
#include "app/NimService.h"
#include "chatview/BubbleSpec.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QSignalSpy>

using testsupport::ids;

namespace {

NimService *service()
{
    return NimService::instance();
}

// Shared by the whole run and only ever counted up, so no two calls of freshConversation give the
// same id.
int serial = 0;

// A fresh conversation id: the store keeps its rows across test functions.
QString freshConversation()
{
    return QStringLiteral("peer%1").arg(++serial);
}

// Builds an incoming text: the conversation is also the sender, and isSelf keeps its default.
// Tests that only care about order and ids leave the content at "x", which then marks a copy that
// came from the store when the cache holds other text.
MessageInfo message(const QString &conversation, const QString &id, qint64 ms,
                    const QString &content = QStringLiteral("x"))
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = conversation;
    m.senderId = conversation;
    m.receiverId = QStringLiteral("me");
    m.content = content;
    m.kind = MessageKind::Text;
    m.time = QDateTime::fromMSecsSinceEpoch(ms);
    m.status = QStringLiteral("received");
    return m;
}

// Makes count messages one second apart, oldest first, with ids from prefix + "0" upwards. The
// rising times fix the order; the ids alone would not, since "m10" sorts before "m2" as text. A
// count of 0 gives an empty list.
QList<MessageInfo> run(const QString &conversation, int count, qint64 firstMs,
                       const QString &prefix = QStringLiteral("m"))
{
    QList<MessageInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(message(conversation, prefix + QString::number(i), firstMs + i * 1000));
    return list;
}

// The flush makes the rows readable before the next statement; enqueueAll alone would leave them
// pending, and a fetch right after it could miss them.
void storeRows(const QList<MessageInfo> &rows)
{
    MessageStore::instance().enqueueAll(rows);
    MessageStore::instance().flush();
}

// Builds an entry for the log. For a team, to is the team id and toType must be given, as the
// default is a one-to-one chat. The body names its id, so a test can tell a copy from the log from
// one out of the cache or the store.
nim::IMMessage logged(const std::string &from, const std::string &to, const std::string &id,
                      qint64 ms, int toType = nim::kSessionTypeP2P)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = to;
    m.to_type = toType;
    m.client_msg_id = id;
    m.time = ms;
    m.msg_body = "from the log " + id;
    return m;
}

} // namespace

// History pages from the store and the IM layer's message log, and the merge into the cache.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void localMessagesRefusals_data();
    void localMessagesRefusals();
    void localMessagesCacheWinsAndNewestCount();
    void localMessagesKeepTheNewestCount();
    void localMessagesIdlessOnce();
    void historyMergeKeepsOwnSendStatus_data();
    void historyMergeKeepsOwnSendStatus();
    void equalTimesOrderedById();
    void mergeReplacesByKeyAndCapsAt1500();
    void firstPageSignals_data();
    void firstPageSignals();
    void firstPageWithoutSdkLogin();
    void firstPageConvertsSdkMessages();
    void olderPageFromStore_data();
    void olderPageFromStore();
    void olderPageFromSdk();
    void olderPageEmptySdkAnswer();
    void olderPageWithStoreClosed();
    void aClearHoldsAgainstTheLog();
};

// Qt Test runs this before each test function and each data row. The check that the store is open
// matters because olderPageWithStoreClosed leaves it closed, and the cases after it write rows
// again.
void TestHistory::init()
{
    QVERIFY(testsupport::signInAfresh(service()));
    QVERIFY(MessageStore::instance().isOpen());
}

void TestHistory::localMessagesRefusals_data()
{
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<int>("count");
    QTest::newRow("empty id") << QString() << 10;
    QTest::newRow("count 0") << QStringLiteral("c") << 0;
    QTest::newRow("negative count") << QStringLiteral("c") << -3;
}

void TestHistory::localMessagesRefusals()
{
    QFETCH(QString, conversation);
    QFETCH(int, count);
    // The cache holds three messages for "c", so in the two count rows the empty answer comes from
    // the refused count and not from a lack of data.
    service()->messageCache.insert(QStringLiteral("c"), run(QStringLiteral("c"), 3, 1000));
    QVERIFY(service()->getLocalMessages(conversation, count).isEmpty());
}

void TestHistory::localMessagesCacheWinsAndNewestCount()
{
    const QString conv = freshConversation();
    // 30 rows in the store, the newest 10 of which the cache holds too with other content;
    // 50 more only in the cache.
    QList<MessageInfo> all = run(conv, 80, 1000000);
    // The store gets m0 to m39 and the cache m30 to m79, so m30 to m39 exist in both with
    // different contents.
    storeRows(all.mid(0, 40));
    QList<MessageInfo> cached = all.mid(30);
    for (MessageInfo &m : cached)
        m.content = QStringLiteral("cached");
    service()->messageCache.insert(conv, cached);

    const QList<MessageInfo> page = service()->getLocalMessages(conv, 50);
    QCOMPARE(page.size(), 50);
    // The newest 50 of the 80 are m30 to m79, exactly what the cache holds. The contents show that
    // for the ten shared messages the cached copy is the one returned.
    QCOMPARE(ids(page), ids(all.mid(30)));
    for (const MessageInfo &m : page)
        QCOMPARE(m.content, QStringLiteral("cached"));

    // A store page is read too: asking for more than the cache holds reaches the store's rows.
    const QList<MessageInfo> more = service()->getLocalMessages(conv, 80);
    QCOMPARE(more.size(), 80);
    QCOMPARE(more.first().msgId, QStringLiteral("m0"));
    // m10 is only in the store and keeps "x"; m30 is the first message in both places and shows
    // the cached text.
    QCOMPARE(more.at(10).content, QStringLiteral("x"));
    QCOMPARE(more.at(30).content, QStringLiteral("cached"));
}

void TestHistory::localMessagesKeepTheNewestCount()
{
    const QString conv = freshConversation();
    // 40 rows in the store; the cache holds 60 older ones, the newest 10 store rows with other
    // content, two without an id and three sharing one time.
    const QList<MessageInfo> stored = run(conv, 40, 5000000, QStringLiteral("s"));
    storeRows(stored);
    QList<MessageInfo> cached = run(conv, 60, 1000000, QStringLiteral("c"));
    // The loop variable is a copy on purpose: the content changes for the cache only, while stored
    // keeps "x" for the later comparison.
    for (MessageInfo m : stored.mid(30)) {
        m.content = QStringLiteral("cached");
        cached.append(m);
    }
    // Same time and no id: only the content tells these two apart. Both have to survive the merge,
    // otherwise the wide page below would come out one short.
    for (const QString &text : {QStringLiteral("no id 1"), QStringLiteral("no id 2")}) {
        MessageInfo idless = message(conv, QString(), 2000000, text);
        cached.append(idless);
    }
    // Added out of order, and after the newer s rows, so the cached list is not sorted. The order
    // in the results has to come from getLocalMessages itself.
    for (const QString &id : {QStringLiteral("t2"), QStringLiteral("t1"), QStringLiteral("t3")})
        cached.append(message(conv, id, 3000000));
    service()->messageCache.insert(conv, cached);

    // However much older the cache holds, no more than asked for: the newest.
    const QList<MessageInfo> page = service()->getLocalMessages(conv, 20);
    // The newest 20 are s20 to s39. s20 comes from the store alone and shows "x"; s39 is also
    // cached and shows the cached text.
    QCOMPARE(ids(page), ids(stored.mid(20)));
    QCOMPARE(page.first().content, QStringLiteral("x"));
    QCOMPARE(page.last().content, QStringLiteral("cached"));

    // Asked for more than there is beside the five oldest: everything newer, in time order.
    const QList<MessageInfo> wide = service()->getLocalMessages(conv, 100);
    // There are 105 different messages: 60 c, 2 without an id, 3 t and 40 s, the ten shared s rows
    // counted once. Asking for 100 drops c0 to c4.
    QCOMPARE(wide.size(), 100);
    QCOMPARE(wide.first().msgId, QStringLiteral("c5"));
    // c5 to c59 fill positions 0 to 54, so the two messages without an id stand at 55 and 56 and
    // the three of equal time at 57 to 59, now sorted by id.
    QCOMPARE(ids(wide).mid(55, 5), QStringList({"", "", "t1", "t2", "t3"}));
    QCOMPARE(wide.at(55).content, QStringLiteral("no id 1"));
}

// The store gives a message without an id back under its key: the cache's copy stands for both.
void TestHistory::localMessagesIdlessOnce()
{
    const QString conv = freshConversation();
    const MessageInfo idless = message(conv, QString(), 7000000, QStringLiteral("无编号"));
    storeRows({idless});
    // The store's copy carries the computed key as its msgId while the cached one has an empty
    // msgId. Comparing msgId directly would take them for two messages; getLocalMessages has to
    // match them by key.
    QCOMPARE(MessageStore::instance().loadPage(conv, -1, 10).value(0).msgId,
             MessageStore::messageKey(idless));
    service()->messageCache.insert(conv, {idless});

    const QList<MessageInfo> page = service()->getLocalMessages(conv, 50);
    QCOMPARE(page.size(), 1);
    // The empty id shows that the cached copy was kept, not the one the store gave back.
    QCOMPARE(page.first().msgId, QString());
    QCOMPARE(page.first().content, QStringLiteral("无编号"));
}

// The code is the result the next send is answered with, the status what the message must show
// after that answer and still show after the history merge.
void TestHistory::historyMergeKeepsOwnSendStatus_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("failed") << 416 << "failed";
    QTest::newRow("sent") << 200 << "sent";
}

void TestHistory::historyMergeKeepsOwnSendStatus()
{
    QFETCH(int, code);
    QFETCH(QString, status);
    const QString conv = freshConversation();
    // Has to come before sendMessage, since it sets the answer for the next call of that name.
    nim::testing::setNextResult("nim_talk_send_msg", code);
    QString id;
    // The id is handed back through the last argument; the failed case needs it to put a log entry
    // with the same id, so that the merge meets the message already cached.
    QVERIFY(service()->sendMessage(conv, QStringLiteral("你好"), MsgType::Text, QString(),
                                   QString(), QJsonObject(), {}, false, &id));
    QVERIFY(nim::testing::waitForIdle());
    // value(0) gives a default message when the list is empty, so a missing message fails the
    // comparison instead of reading past the end.
    QCOMPARE(service()->messageCache.value(conv).value(0).status, status);
    // The log answers with the same message, as it answers every message: received. Its time is
    // before the query's anchor, which asks for what is strictly older, however fast this runs.
    if (code != nim::kResSuccess)
        nim::testing::putLoggedMessages({logged("me", conv.toStdString(), id.toStdString(),
                                                QDateTime::currentMSecsSinceEpoch() - 1000)});

    service()->fetchHistoryMessagesFromSDK(conv, 50, false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::calls("nim_msglog_query_msg_async").size(), 1);
    const QList<MessageInfo> cached = service()->messageCache.value(conv);
    QCOMPARE(ids(cached), QStringList{id});
    // In the failed case the content now comes from the log, which proves that the log's copy was
    // merged. Only then does the unchanged status below say something: the merge takes the content
    // but not "received".
    QCOMPARE(cached.first().content, code == nim::kResSuccess
                                         ? QStringLiteral("你好")
                                         : QStringLiteral("from the log ") + id);
    QCOMPARE(cached.first().status, status);
    // The store has to keep the status as well, or the failure mark would be lost once the message
    // is read from there.
    QCOMPARE(MessageStore::instance().loadPage(conv, -1, 10).value(0).status, status);

    // Reopened: the page's messages draw the failure mark only for the failed send.
    const QList<MessageInfo> page = service()->getLocalMessages(conv, 50);
    QCOMPARE(page.size(), 1);
    QCOMPARE(bubbleFor(page.first(), BubbleSender()).failed, status == msgstatus::kFailed);
}

void TestHistory::equalTimesOrderedById()
{
    const QString conv = freshConversation();
    QList<MessageInfo> same;
    for (const QString &id : {QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")})
        same.append(message(conv, id, 5000));
    same.append(message(conv, QStringLiteral("0"), 4000));
    // Nothing is cached for this conversation, so getLocalMessages has to find these in
    // recentMessages.
    service()->recentMessages = same;
    // Case-sensitive: capitals sort before small letters.
    const QStringList expected{"0", "C", "a", "b"};
    QCOMPARE(ids(service()->getLocalMessages(conv, 10)), expected);

    // The cache after a merge uses the same order.
    QList<MessageInfo> reversed(same.rbegin(), same.rend());
    // Stored in the opposite order to the list above, so the expected order cannot be a leftover
    // of how the messages were put in.
    storeRows(reversed);
    service()->fetchHistoryMessagesFromSDK(conv, 50, false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(ids(service()->messageCache.value(conv)), expected);
}

void TestHistory::mergeReplacesByKeyAndCapsAt1500()
{
    const QString conv = freshConversation();
    // Fills the cache for this conversation exactly to the limit of 1500, so one more message
    // forces one out.
    const QList<MessageInfo> cached = run(conv, 1500, 10000000, QStringLiteral("c"));
    service()->messageCache.insert(conv, cached);
    // The store page holds one new message older than all and a new copy of c5 with other content.
    MessageInfo older = message(conv, QStringLiteral("older"), 10);
    MessageInfo changed = cached.at(5);
    changed.content = QStringLiteral("from history");
    storeRows({older, changed});
    QSignalSpy loaded(service(), &NimService::historyMessagesLoaded);
    service()->fetchHistoryMessagesFromSDK(conv, 50, false);
    // Checked without waiting: the store page is merged and signalled before the fetch returns.
    QCOMPARE(loaded.size(), 1);
    QList<MessageInfo> list = service()->messageCache.value(conv);
    // 1501 messages: the oldest one goes.
    QCOMPARE(list.size(), 1500);
    QVERIFY(!ids(list).contains(QStringLiteral("older")));
    QCOMPARE(ids(list).count(QStringLiteral("c5")), 1);
    // c5 was replaced where it stood: same position, one copy, new content. Its time did not
    // change, so the order of ids equals that of the original list.
    QCOMPARE(list.at(5).content, QStringLiteral("from history"));
    QCOMPARE(ids(list), ids(cached));

    // A message newer than all lands at the end, the first one drops.
    storeRows({message(conv, QStringLiteral("newest"), 99999999999)});
    service()->fetchHistoryMessagesFromSDK(conv, 50, false);
    list = service()->messageCache.value(conv);
    QCOMPARE(list.size(), 1500);
    // The store still holds "older", so the merge sees 1502 messages: the cached 1500, "older" and
    // "newest". The two oldest go, "older" and c0, which leaves c1 first.
    QCOMPARE(list.first().msgId, QStringLiteral("c1"));
    QCOMPARE(list.last().msgId, QStringLiteral("newest"));
    // Both fetches also asked the log; waiting here keeps their answers from arriving during a
    // later test.
    QVERIFY(nim::testing::waitForIdle());
}

// The second column counts the signals sent before the fetch returns: one if the store had rows,
// none if it had nothing to show.
void TestHistory::firstPageSignals_data()
{
    QTest::addColumn<int>("storeRowCount");
    QTest::addColumn<int>("signalsBeforeReturn");
    QTest::newRow("store page") << 3 << 1;
    QTest::newRow("empty store") << 0 << 0;
}

void TestHistory::firstPageSignals()
{
    QFETCH(int, storeRowCount);
    QFETCH(int, signalsBeforeReturn);
    const QString conv = freshConversation();
    storeRows(run(conv, storeRowCount, 1000));
    QSignalSpy loaded(service(), &NimService::historyMessagesLoaded);
    service()->fetchHistoryMessagesFromSDK(conv, 50, false);
    QCOMPARE(loaded.size(), signalsBeforeReturn);
    // Still before the wait, so these messages can only come from the store.
    QCOMPARE(service()->messageCache.value(conv).size(), storeRowCount);
    // The SDK is asked in every case, with the current time as the anchor.
    const QList<nim::CallRecord> queries = nim::testing::calls("nim_msglog_query_msg_async");
    QCOMPARE(queries.size(), 1);
    QCOMPARE(queries.first().args.value("id").toString(), conv);
    QCOMPARE(queries.first().args.value("limit").toInt(), 50);
    QCOMPARE(queries.first().args.value("to_type").toInt(), 0);
    // The anchor is the clock time at the call, which the test cannot know exactly, so up to a
    // minute of difference is allowed.
    QVERIFY(qAbs(queries.first().args.value("anchor").toLongLong() -
                 QDateTime::currentMSecsSinceEpoch()) < 60000);
    QVERIFY(nim::testing::waitForIdle());
    // The log's answer adds one signal in both cases, even though the log has nothing for this
    // conversation: two in total with a store page, one without.
    QCOMPARE(loaded.size(), signalsBeforeReturn + 1);
    QCOMPARE(loaded.last().first().toString(), conv);
}

void TestHistory::firstPageWithoutSdkLogin()
{
    const QString conv = freshConversation();
    // Rows are there to be found, so the missing signals and the untouched cache show that the
    // login check comes before the store is read.
    storeRows(run(conv, 3, 1000));
    service()->sdkLoggedIn = false;
    QSignalSpy loaded(service(), &NimService::historyMessagesLoaded);
    QSignalSpy more(service(), &NimService::moreHistoryMessagesLoaded);
    // ignoreMessage also expects the message: if the text is not logged, the test fails. Changing
    // the wording in the service means changing it here too.
    QTest::ignoreMessage(QtDebugMsg, "[NimService] SDK未登录，无法获取历史消息");
    service()->fetchHistoryMessagesFromSDK(conv, 50, false);
    QTest::ignoreMessage(QtDebugMsg, "[NimService] SDK未登录，无法加载更多历史消息");
    service()->fetchMoreHistoryMessagesFromSDK(conv, 5000, 20, false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(more.size(), 0);
    QVERIFY(!service()->messageCache.contains(conv));
    QVERIFY(nim::testing::calls("nim_msglog_query_msg_async").isEmpty());
}

void TestHistory::firstPageConvertsSdkMessages()
{
    const QString team = QStringLiteral("4711");
    // Three entries belong to the team and x1 to another, one-to-one conversation. With a limit of
    // 2, t1 falls out as the oldest and x1 because it belongs elsewhere.
    nim::testing::putLoggedMessages({logged("bob", "4711", "t1", 1000, nim::kSessionTypeTeam),
                                     logged("me", "4711", "t2", 2000, nim::kSessionTypeTeam),
                                     logged("bob", "other", "x1", 1500),
                                     logged("carol", "4711", "t3", 3000, nim::kSessionTypeTeam)});
    QSignalSpy loaded(service(), &NimService::historyMessagesLoaded);
    service()->fetchHistoryMessagesFromSDK(team, 2, true);
    QVERIFY(nim::testing::waitForIdle());
    // One signal only: the store has no page for this team, so the log's answer is the sole
    // source.
    QCOMPARE(loaded.size(), 1);
    // The newest two of the team, ordered in the cache.
    const QList<MessageInfo> list = service()->messageCache.value(team);
    QCOMPARE(ids(list), QStringList({"t2", "t3"}));
    QCOMPARE(list.at(0).sessionId, team);
    // isSelf follows from the sender: t2 is from "me", t3 from carol. The receiver is the team id,
    // not a person.
    QVERIFY(list.at(0).isSelf);
    QVERIFY(!list.at(1).isSelf);
    QCOMPARE(list.at(1).senderId, QStringLiteral("carol"));
    QCOMPARE(list.at(1).receiverId, team);
    QCOMPARE(list.at(1).status, QStringLiteral("received"));
    QCOMPARE(list.at(1).content, QStringLiteral("from the log t3"));
    QCOMPARE(list.at(1).time.toMSecsSinceEpoch(), 3000);
    // Written to the store, and the other sender's card is asked for.
    QCOMPARE(ids(MessageStore::instance().loadPage(team, -1, 10)), QStringList({"t2", "t3"}));
    const auto cards = nim::testing::calls("nim_user_get_user_name_card");
    QVERIFY(!cards.isEmpty());
    QVERIFY(cards.last().args.value("accids").toStringList().contains("carol"));
}

// With a page limit of 20, twenty older rows fill the page and announce more, while seven leave it
// short and mean the end.
void TestHistory::olderPageFromStore_data()
{
    QTest::addColumn<int>("olderRows");
    QTest::addColumn<bool>("hasMore");
    QTest::newRow("full page") << 20 << true;
    QTest::newRow("short page") << 7 << false;
}

void TestHistory::olderPageFromStore()
{
    QFETCH(int, olderRows);
    QFETCH(bool, hasMore);
    const QString conv = freshConversation();
    // Rows before and after the anchor; only those before count.
    storeRows(run(conv, olderRows, 100000, QStringLiteral("old")));
    storeRows(run(conv, 5, 900000, QStringLiteral("new")));
    QSignalSpy more(service(), &NimService::moreHistoryMessagesLoaded);
    // The anchor equals the time of new0, which must not be counted: a page holds only what is
    // strictly older.
    service()->fetchMoreHistoryMessagesFromSDK(conv, 900000, 20, false);
    QCOMPARE(more.size(), 1);
    QCOMPARE(more.first().at(0).toString(), conv);
    QCOMPARE(more.first().at(1).toInt(), olderRows);
    QCOMPARE(more.first().at(2).toBool(), hasMore);
    QCOMPARE(service()->olderPages.value(conv).size(), olderRows);
    QCOMPARE(service()->olderPages.value(conv).first().msgId, QStringLiteral("old0"));
    // The older page is merged into the cache too, not only kept in olderPages; the five newer
    // rows stay out.
    QCOMPARE(service()->messageCache.value(conv).size(), olderRows);
    // What was read from the store is not queued to be written there again.
    QCOMPARE(MessageStore::instance().pendingCount(), 0);
    QVERIFY(nim::testing::waitForIdle());
    // Once the store has rows to give, the log is not asked, not even for the short page of seven.
    QVERIFY(nim::testing::calls("nim_msglog_query_msg_async").isEmpty());
    QCOMPARE(more.size(), 1);
}

void TestHistory::olderPageFromSdk()
{
    const QString conv = freshConversation();
    const std::string peer = conv.toStdString();
    // These are all newer than the anchor of 500000, so the store has no older page and the fetch
    // turns to the log.
    storeRows(run(conv, 3, 900000));
    // Returned newest first by the log; only those before the anchor.
    nim::testing::putLoggedMessages({logged(peer, "me", "s1", 1000), logged("me", peer, "s2", 3000),
                                     logged(peer, "me", "s3", 2000),
                                     logged(peer, "me", "late", 800000)});
    QSignalSpy more(service(), &NimService::moreHistoryMessagesLoaded);
    QSignalSpy pages(service()->messages(), &Messages::olderPageLoaded);
    service()->fetchMoreHistoryMessagesFromSDK(conv, 500000, 20, false);
    // No signal yet: the page depends on the log's answer, which comes during the wait below.
    QCOMPARE(more.size(), 0);
    const QList<nim::CallRecord> queries = nim::testing::calls("nim_msglog_query_msg_async");
    QCOMPARE(queries.size(), 1);
    QCOMPARE(queries.first().args.value("anchor").toLongLong(), 500000);
    QCOMPARE(queries.first().args.value("limit").toInt(), 20);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(more.size(), 1);
    QCOMPARE(more.first().at(1).toInt(), 3);
    QCOMPARE(more.first().at(2).toBool(), false);
    // The older page runs by time ascending; the signal carries the page the repository keeps.
    QCOMPARE(pages.size(), 1);
    // By time the order is s1 at 1000, s3 at 2000, s2 at 3000. Sorting by id would give s1, s2,
    // s3, so this tells the two apart.
    QCOMPARE(ids(pages.first().at(1).value<QList<MessageInfo>>()), QStringList({"s1", "s3", "s2"}));
    QCOMPARE(ids(service()->olderPages.value(conv)), QStringList({"s1", "s3", "s2"}));
    QCOMPARE(ids(service()->messageCache.value(conv)), QStringList({"s1", "s3", "s2"}));
}

void TestHistory::olderPageEmptySdkAnswer()
{
    const QString conv = freshConversation();
    // A page left from before, so the test can see that a failed query replaces it instead of
    // leaving it to be shown again.
    service()->olderPages.insert(conv, run(conv, 2, 1000));
    nim::testing::setNextResult("nim_msglog_query_msg_async", 408);
    QSignalSpy more(service(), &NimService::moreHistoryMessagesLoaded);
    service()->fetchMoreHistoryMessagesFromSDK(conv, 5000, 20, true);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(more.size(), 1);
    QCOMPARE(more.first().at(1).toInt(), 0);
    QCOMPARE(more.first().at(2).toBool(), false);
    // value() returns an empty list for a missing key as well, so contains is needed to show that
    // an empty page was really recorded.
    QVERIFY(service()->olderPages.contains(conv));
    QVERIFY(service()->olderPages.value(conv).isEmpty());
    QCOMPARE(nim::testing::calls("nim_msglog_query_msg_async").first().args.value("to_type"),
             QVariant(1));
}

void TestHistory::olderPageWithStoreClosed()
{
    const QString conv = freshConversation();
    storeRows(run(conv, 5, 1000));
    // The five rows are older than the anchor and would have answered the request; with the store
    // closed the log is asked instead, and its empty answer still ends in a signal with count 0.
    MessageStore::instance().close();
    QSignalSpy more(service(), &NimService::moreHistoryMessagesLoaded);
    service()->fetchMoreHistoryMessagesFromSDK(conv, 99999, 20, false);
    QCOMPARE(nim::testing::calls("nim_msglog_query_msg_async").size(), 1);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(more.size(), 1);
    QCOMPARE(more.first().at(1).toInt(), 0);
}

// The IM layer's log keeps what the user cleared: history read from it, at an open or for an
// older page, in this run and after a new sign-in, leaves that out, and the row shows no cleared
// message; newer messages show.
void TestHistory::aClearHoldsAgainstTheLog()
{
    const QString conv = freshConversation();
    const std::string peer = conv.toStdString();
    const auto putLog = [&peer](bool newer) {
        std::vector<nim::IMMessage> log{logged(peer, "me", "c1", 1000),
                                        logged(peer, "me", "c2", 2000)};
        if (newer)
            log.push_back(logged(peer, "me", "c3", 3000));
        nim::testing::putLoggedMessages(log);
    };
    const auto firstPage = [&conv] {
        service()->fetchHistoryMessagesFromSDK(conv, 20, false);
        QVERIFY(nim::testing::waitForIdle());
    };
    // Gives the service a session whose last message is c2 and returns the preview its row then
    // shows. The two marker texts keep a missing answer or row from passing for an empty preview,
    // which is what the caller expects.
    const auto rowPreview = [&conv, &peer] {
        nim::SessionData session;
        session.id = peer;
        session.type = nim::kSessionTypeP2P;
        session.msg_timetag = 2000;
        session.msg_content = "from the log c2";
        nim::testing::setSessions({session});
        service()->fetchConversationList();
        if (!nim::testing::waitForIdle())
            return QStringLiteral("<no answer>");
        for (const ConversationInfo &c : service()->conversationList) {
            if (c.conversationId == conv)
                return c.lastMessage;
        }
        return QStringLiteral("<no row>");
    };
    putLog(false);
    firstPage();
    // Shows that the log does deliver c1 and c2 before the clear; without this the empty results
    // below would prove nothing.
    QCOMPARE(ids(service()->messageCache.value(conv)), QStringList({"c1", "c2"}));

    service()->clearChatHistory(conv, false);
    QVERIFY(nim::testing::waitForIdle());
    firstPage();
    QVERIFY(service()->messageCache.value(conv).isEmpty());
    // The store has to stay empty too, or the cleared messages would come back from there at the
    // next open.
    QVERIFY(MessageStore::instance().loadPage(conv, -1, 20).isEmpty());
    QSignalSpy pages(service()->messages(), &Messages::olderPageLoaded);
    // Both messages are older than the anchor of 5000, so only the clear can keep them out. The
    // signal still comes once, with an empty page.
    service()->fetchMoreHistoryMessagesFromSDK(conv, 5000, 20, false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.first().at(1).value<QList<MessageInfo>>().isEmpty());

    putLog(true);
    firstPage();
    // c3 has the time 3000, far before the clock time of the clear, and still shows. The limit
    // therefore follows the cleared messages, not the moment of clearing: it covers 2000 but not
    // 3000.
    QCOMPARE(ids(service()->messageCache.value(conv)), QStringList{"c3"});

    // After a new sign-in the marks are read back.
    QVERIFY(testsupport::signInAfresh(service()));
    // The session's last message is the cleared c2, so its row exists but shows no text.
    QCOMPARE(rowPreview(), QString());
    putLog(true);
    firstPage();
    QCOMPARE(ids(service()->messageCache.value(conv)), QStringList{"c3"});
}

NUVARIN_TEST_MAIN(TestHistory)
#include "tst_history.moc"
