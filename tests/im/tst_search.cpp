#include "app/NimService.h"
#include "im/MessageSearch.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/SearchAnswer.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

using testsupport::ids;

namespace {

NimService *service()
{
    return NimService::instance();
}

QList<MessageInfo> answerOf(const QString &keyword)
{
    return testsupport::searchAnswer(service()->messages(), keyword);
}

MessageInfo message(const QString &conversation, const QString &id, qint64 ms,
                    const QString &content)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = conversation;
    m.senderId = conversation;
    m.content = content;
    m.kind = MessageKind::Text;
    m.time = QDateTime::fromMSecsSinceEpoch(ms);
    m.status = QStringLiteral("received");
    return m;
}

nim::IMMessage logged(const std::string &from, const std::string &to, const std::string &id,
                      qint64 ms, const std::string &body, int type = nim::kMessageTypeText)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = to;
    m.client_msg_id = id;
    m.time = ms;
    m.msg_body = body;
    m.msg_type = type;
    return m;
}

// Runs `use` on a connection of its own to the store's file, so its queue is not flushed.
void onStoreFile(const std::function<void(QSqlDatabase &)> &use)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "probe");
        db.setDatabaseName(testsupport::storeFilePath(QStringLiteral("me")));
        if (db.open())
            use(db);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
}

// "status|search text" of the stored row of the message.
QString storedRow(const QString &msgId)
{
    QString shown;
    onStoreFile([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT status, search_text FROM msg WHERE id = ?"));
        q.addBindValue(msgId);
        if (q.exec() && q.next())
            shown = q.value(0).toString() + '|' + q.value(1).toString();
    });
    return shown;
}

// Writes a search text in the row, as a file kept before the store knew better has it.
bool putSearchText(const QString &msgId, const QString &text)
{
    bool ok = false;
    onStoreFile([&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE msg SET search_text = ? WHERE id = ?"));
        q.addBindValue(text);
        q.addBindValue(msgId);
        ok = q.exec() && q.numRowsAffected() == 1;
    });
    return ok;
}

} // namespace

// Keyword search over the store or memory, and the IM layer's local search, which answers on its
// own thread; the merged hits come by signal.
class TestSearch : public QObject
{
    Q_OBJECT

    // The search's wait for the IM log, held: only the test ends it.
    std::optional<testsupport::HeldSearchClock> m_clock;

private slots:
    void init();
    void cleanup();
    void emptyKeywordAsksNothing();
    void storeAndSdkHitsMerged();
    void memoryMatchesWhileStoreClosed();
    void failedSdkAnswerAddsNothing();
    void lateSdkAnswerLeavesLocalMatches();
    void logWaitEndsByItsOwnClock_data();
    void logWaitEndsByItsOwnClock();
    void searchStartedAgainDropsTheOlderAnswer();
    void storeIsSearchedOffTheGuiThreadAfterItsQueue();
    void signOutOvertakesTheStoresSearch();
    void aFileThatNeverLeftIsNoHit();
    void aClearedMessageIsNoHit();
};

void TestSearch::init()
{
    m_clock.emplace();
    QVERIFY(testsupport::signInAfresh(service()));
}

void TestSearch::cleanup()
{
    m_clock.reset();
}

void TestSearch::emptyKeywordAsksNothing()
{
    service()->recentMessages = {message("bob", "r1", 1000, "anything")};
    QVERIFY(answerOf(QString()).isEmpty());
    QVERIFY(service()->searchMessages(QString()).isEmpty());
    QVERIFY(nim::testing::calls("nim_msglog_query_msg_local_async").isEmpty());
}

void TestSearch::storeAndSdkHitsMerged()
{
    MessageStore &store = MessageStore::instance();
    store.enqueueAll({message("bob", "both", 2000, "mango salad"),
                      message("bob", "storeOnly", 1000, "MANGO juice"),
                      message("bob", "miss", 1500, "apple")});
    store.flush();
    // The log has the store's message too (other content, so the store's copy is recognisable),
    // an image hit in another session and a message that does not match.
    nim::testing::putLoggedMessages(
        {logged("bob", "me", "both", 2000, "mango salad (log)"),
         logged("me", "carol", "sdkImage", 5000, "Mango picture", nim::kMessageTypeImage),
         logged("carol", "me", "sdkText", 3000, "a mango"),
         logged("carol", "me", "noHit", 4000, "pear")});

    // Asked alone, the store answers at once; the log's hits come with the answer.
    QCOMPARE(ids(service()->searchMessages(QStringLiteral("Mango"))),
             QStringList({"both", "storeOnly"}));
    const QList<MessageInfo> found = answerOf(QStringLiteral("Mango"));
    // Newest first, the store's copy kept once; the picture shows "[图片]", not its body.
    QCOMPARE(ids(found), QStringList({"sdkText", "both", "storeOnly"}));
    QCOMPARE(found.at(1).content, QStringLiteral("mango salad"));
    QCOMPARE(found.at(1).status, QStringLiteral("received"));
    // SDK hits: the conversation and sender of the message, no status, kind from the type.
    const MessageInfo text = found.at(0);
    QCOMPARE(text.sessionId, QStringLiteral("carol"));
    QCOMPARE(text.senderId, QStringLiteral("carol"));
    QVERIFY(text.status.isEmpty());
    QCOMPARE(text.kind, MessageKind::Text);
    QVERIFY(!text.isSelf);
    QCOMPARE(text.time.toMSecsSinceEpoch(), 3000);
    const QList<MessageInfo> pictures = answerOf(QStringLiteral("Mango picture"));
    QCOMPARE(ids(pictures), QStringList());

    const QList<nim::CallRecord> asked = nim::testing::calls("nim_msglog_query_msg_local_async");
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.first().args.value("search_content").toString(), QStringLiteral("Mango"));
    QCOMPARE(asked.first().args.value("limit").toInt(), 100);
    QVERIFY(asked.first().args.value("id").toString().isEmpty());
}

void TestSearch::memoryMatchesWhileStoreClosed()
{
    MessageStore::instance().close();
    // Capitals of another script match through the lowered texts.
    service()->recentMessages = {message("bob", "r1", 1000, "ÄPFEL und Birnen"),
                                 message("bob", "dup", 2000, "äpfel (recent)")};
    service()->messageCache.insert("bob", {message("bob", "dup", 2000, "äpfel (cache)"),
                                           message("bob", "c2", 500, "keine"),
                                           message("bob", "c3", 3000, "Äpfelkuchen")});
    const QList<MessageInfo> found = answerOf(QStringLiteral("äPFEL"));
    QCOMPARE(ids(found), QStringList({"c3", "dup", "r1"}));
    // The later entry with the same key wins.
    QCOMPARE(found.at(1).content, QStringLiteral("äpfel (cache)"));
    // The SDK is asked whatever the store does.
    QCOMPARE(nim::testing::calls("nim_msglog_query_msg_local_async").size(), 1);
}

void TestSearch::failedSdkAnswerAddsNothing()
{
    MessageStore::instance().close();
    service()->recentMessages = {message("bob", "local", 1000, "papaya")};
    nim::testing::putLoggedMessages({logged("bob", "me", "sdk", 2000, "papaya")});
    nim::testing::setNextResult("nim_msglog_query_msg_local_async", 500);
    QCOMPARE(ids(answerOf(QStringLiteral("papaya"))), QStringList({"local"}));
}

void TestSearch::lateSdkAnswerLeavesLocalMatches()
{
    MessageStore::instance().close();
    service()->recentMessages = {message("bob", "local", 1000, "guava")};
    nim::testing::putLoggedMessages({logged("bob", "me", "late", 2000, "guava")});
    nim::Answer late;
    late.delayMs = 1000;
    nim::testing::script("nim_msglog_query_msg_local_async", late);

    // The wait gives up before the log answers: the local hits are the answer.
    QSignalSpy answers(service()->messages(), &Messages::searchAnswered);
    service()->messages()->startSearch(QStringLiteral("guava"));
    QVERIFY(m_clock->endLogWait(service()->messages()));
    TRY_COMPARE(answers.size(), 1);
    QCOMPARE(ids(answers.first().at(2).value<QList<MessageInfo>>()), QStringList({"local"}));
    // The late answer finds the search answered and adds nothing.
    QTest::ignoreMessage(QtDebugMsg, "[searchMessages] SDK搜索回调: res_code= 200 talk_id= bob "
                                     "msg_count= 1");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(answers.size(), 1);
    // A later search answered in time finds the log's message.
    QCOMPARE(ids(answerOf(QStringLiteral("guava"))), QStringList({"late", "local"}));
}

void TestSearch::logWaitEndsByItsOwnClock_data()
{
    QTest::addColumn<int>("clockWhenFired");
    QTest::addColumn<bool>("logAnswers");
    QTest::addColumn<QStringList>("found");
    // A coarse timer may fire 5% early: 2850 ms into the 3000 ms wait.
    QTest::newRow("fired before the end by the clock")
        << MessageSearch::kLogWaitMs * 95 / 100 << true << QStringList({"logged", "local"});
    QTest::newRow("the clock at the end")
        << MessageSearch::kLogWaitMs << false << QStringList({"local"});
}

// The wait for the log ends when the search's own clock says so, not when its timer fires: the
// timer fires while the clock, held by the test, stands before the end, and the log's answer that
// comes then is taken; a clock at the end answers with the local hits.
void TestSearch::logWaitEndsByItsOwnClock()
{
    QFETCH(int, clockWhenFired);
    QFETCH(bool, logAnswers);
    MessageStore::instance().close();
    service()->recentMessages = {message("bob", "local", 1000, "plum tart")};
    nim::testing::putLoggedMessages({logged("bob", "me", "logged", 2000, "plum tart")});
    if (logAnswers) {
        nim::Answer late;
        late.delayMs = 300;
        nim::testing::script("nim_msglog_query_msg_local_async", late);
    } else {
        nim::testing::neverAnswer("nim_msglog_query_msg_local_async");
    }

    QSignalSpy answers(service()->messages(), &Messages::searchAnswered);
    service()->messages()->startSearch(QStringLiteral("plum"));
    QVERIFY(m_clock->advance(service()->messages(), clockWhenFired));
    TRY_COMPARE(answers.size(), 1);
    QFETCH(QStringList, found);
    QCOMPARE(ids(answers.first().at(2).value<QList<MessageInfo>>()), found);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(answers.size(), 1);
}

void TestSearch::searchStartedAgainDropsTheOlderAnswer()
{
    MessageStore::instance().close();
    service()->recentMessages = {message("bob", "local", 1000, "kiwi lime")};
    nim::testing::putLoggedMessages({logged("bob", "me", "logged", 2000, "kiwi lime")});
    nim::Answer late;
    late.delayMs = 300;
    nim::testing::script("nim_msglog_query_msg_local_async", late);

    QSignalSpy answers(service()->messages(), &Messages::searchAnswered);
    const quint64 first = service()->messages()->startSearch(QStringLiteral("kiwi"));
    const quint64 second = service()->messages()->startSearch(QStringLiteral("lime"));
    QVERIFY(first != second);
    // Both asked the log; the first one's answer comes last and is dropped.
    QVERIFY(answers.wait(10000));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::calls("nim_msglog_query_msg_local_async").size(), 2);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().at(0).toULongLong(), second);
    QCOMPARE(answers.first().at(1).toString(), QStringLiteral("lime"));
    QCOMPARE(ids(answers.first().at(2).value<QList<MessageInfo>>()),
             QStringList({"logged", "local"}));
}

// The messages queued just before the search are written first, by the store's writer: the
// query finds them, and they are on disk when the answer comes.
void TestSearch::storeIsSearchedOffTheGuiThreadAfterItsQueue()
{
    MessageStore &store = MessageStore::instance();
    QVERIFY(store.isOpen());
    const QString account = store.account();
    store.flush();
    const int stored = testsupport::rowsOnDisk(account);
    QVERIFY(stored >= 0);
    store.enqueueAll({message("bob", "queuedOld", 1000, "quince tart"),
                      message("carol", "queuedNew", 2000, "QUINCE jam"),
                      message("bob", "pearOnly", 3000, "pear")});
    const QList<MessageInfo> found = answerOf(QStringLiteral("quince"));

    QCOMPARE(ids(found), QStringList({"queuedNew", "queuedOld"}));
    QCOMPARE(testsupport::rowsOnDisk(account), stored + 3);
    QCOMPARE(store.pendingCount(), 0);
}

// The sign-out closes the store while its search is under way: the search answers once, with
// nothing of the closed store, and what was queued before it is kept.
void TestSearch::signOutOvertakesTheStoresSearch()
{
    MessageStore &store = MessageStore::instance();
    const QString account = store.account();
    store.flush();
    const int stored = testsupport::rowsOnDisk(account);
    store.enqueue(message("bob", "medlarQueued", 4000, "medlar"));
    QSignalSpy answers(service()->messages(), &Messages::searchAnswered);
    service()->messages()->startSearch(QStringLiteral("medlar"));
    service()->cleanup();
    QVERIFY(!store.isOpen());
    QVERIFY(m_clock->endLogWait(service()->messages()));
    TRY_COMPARE(answers.size(), 1);
    QVERIFY(nim::testing::waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(ids(answers.first().at(2).value<QList<MessageInfo>>()), QStringList());
    // The closed store's writer writes it on its own thread.
    TRY_COMPARE(testsupport::rowsOnDisk(account), stored + 1);
}

// A file over the size limit fails at once and never leaves this machine: its row says it
// failed and holds no search text, and a search finds only the file that was sent, from the store
// (a row written before included) and from memory alike.
void TestSearch::aFileThatNeverLeftIsNoHit()
{
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big-21MiB.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(21 * 1024 * 1024));
    big.close();
    QFile small(dir.filePath(QStringLiteral("big-small.bin")));
    QVERIFY(small.open(QIODevice::WriteOnly) && small.write("0123456789") == 10);
    small.close();
    QString bigId;
    QString smallId;
    for (auto [file, id] : {std::pair(&big, &bigId), std::pair(&small, &smallId)}) {
        service()->sendMessage("bob", file->fileName(), MsgType::File, file->fileName(), {}, {}, {},
                               false, id);
        QVERIFY(!id->isEmpty());
    }
    QVERIFY(nim::testing::waitForIdle());
    MessageStore::instance().flush();
    QCOMPARE(ids(answerOf(QStringLiteral("big-21"))), QStringList());
    QCOMPARE(ids(answerOf(QStringLiteral("big"))), QStringList{smallId});
    QCOMPARE(storedRow(bigId), QStringLiteral("failed|"));
    QVERIFY(storedRow(smallId).endsWith(QStringLiteral("|[文件] big-small.bin")));
    QVERIFY(putSearchText(bigId, QStringLiteral("[文件] big-21mib.bin")));
    QCOMPARE(ids(answerOf(QStringLiteral("big-21"))), QStringList());

    MessageStore::instance().close();
    QCOMPARE(ids(answerOf(QStringLiteral("big-21"))), QStringList());
    QCOMPARE(ids(answerOf(QStringLiteral("big"))), QStringList{smallId});
}

// The IM layer's log keeps what the user cleared: a search leaves it out, in this run and after a
// new sign-in, while a newer message of the chat and another chat's message are hits.
void TestSearch::aClearedMessageIsNoHit()
{
    const auto putLog = [](bool newer) {
        std::vector<nim::IMMessage> log{logged("dora", "me", "k1", 1000, "kiwi one"),
                                        logged("me", "dora", "k2", 2000, "kiwi two"),
                                        logged("erin", "me", "k9", 1500, "kiwi elsewhere")};
        if (newer)
            log.push_back(logged("dora", "me", "k3", 3000, "kiwi three"));
        nim::testing::putLoggedMessages(log);
    };
    putLog(false);
    service()->fetchHistoryMessagesFromSDK(QStringLiteral("dora"), 20, false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(ids(answerOf(QStringLiteral("kiwi"))), QStringList({"k2", "k9", "k1"}));

    service()->clearChatHistory(QStringLiteral("dora"), false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(ids(answerOf(QStringLiteral("kiwi"))), QStringList{"k9"});
    putLog(true);
    QCOMPARE(ids(answerOf(QStringLiteral("kiwi"))), QStringList({"k3", "k9"}));

    QVERIFY(testsupport::signInAfresh(service()));
    putLog(true);
    QCOMPARE(ids(answerOf(QStringLiteral("kiwi"))), QStringList({"k3", "k9"}));
}

NUVARIN_TEST_MAIN(TestSearch)
#include "tst_search.moc"
