#include "app/NimService.h"
#include "core/MessageKind.h"
#include "core/TurnBudget.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/SearchAnswer.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QSqlError>
#include <QSqlQuery>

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

MessageInfo record(const QString &id, const QString &kind, const QString &content, qint64 ms)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = QStringLiteral("amy");
    m.senderId = QStringLiteral("amy");
    m.content = content;
    m.kind = messagekind::decide(kind, content);
    m.time = QDateTime::fromMSecsSinceEpoch(ms);
    m.status = QStringLiteral("received");
    return m;
}

// One message of each kind a hit shows by a word, and texts; every attachment carries keys,
// a folder, a host and a port that no hit shows.
QList<MessageInfo> fixture()
{
    return {
        record("file", "file",
               R"({"name":"Report.pdf","size":2048,"url":"http://files.example.test:8080/f/9",)"
               R"("path":"/home/u/secretplans/Report.pdf"})",
               1000),
        record(
            "picture", "image",
            R"({"url":"http://img.example.test:8080/p/1.png","path":"/home/u/secretplans/p.png"})",
            2000),
        record("voice", "audio", "/home/u/secretplans/voices/clip.aac", 3000),
        record("call", "call", "[CALL_RECORD]audio|4|30", 4000),
        record("oldCall", "text", "[CALL_RECORD]video|1", 4500),
        record("text", "text", "CALL me at noon, 100% sure_thing", 5000),
        record("link", "text", "https://intranet.example.test:8080/secretplans", 6000),
        record("umlaut", "text", "Ärger im Büro", 7000),
        record("pngText", "text", "see cat.png later", 8000),
        record("pdfText", "text", "notes.pdf for you", 9000),
    };
}

// Rows of `account`'s store file whose search text is still to be filled in; -1 when the file
// has no such column.
int unsearchedOnDisk(const QString &account)
{
    int count = -1;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase("QSQLITE", "unsearched");
        probe.setDatabaseName(testsupport::storeFilePath(account));
        if (probe.open()) {
            QSqlQuery q(probe);
            if (q.exec("SELECT COUNT(*) FROM msg WHERE search_text IS NULL") && q.next())
                count = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("unsearched");
    return count;
}

// The table as files written before the search text was kept have it.
const char *const kCreateWithoutSearchText =
    "CREATE TABLE msg ( id TEXT NOT NULL, session_id TEXT NOT NULL, seq INTEGER NOT NULL, "
    "sender_id TEXT NOT NULL DEFAULT '', receiver_id TEXT NOT NULL DEFAULT '', content TEXT NOT "
    "NULL DEFAULT '', msg_type TEXT NOT NULL DEFAULT 'text', is_self INTEGER NOT NULL DEFAULT 0, "
    "duration INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'received', effect TEXT "
    "NOT NULL DEFAULT '', reply_id TEXT NOT NULL DEFAULT '', reply_from TEXT NOT NULL DEFAULT '', "
    "reply_content TEXT NOT NULL DEFAULT '', mentioned TEXT NOT NULL DEFAULT '', is_mention_all "
    "INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (session_id, sender_id, id))";

} // namespace

// A message is found by the text its search hit shows, on every road a search takes: the store,
// the held records while the store is closed, and the IM layer's log.
class TestSearchText : public QObject
{
    Q_OBJECT

    std::optional<testsupport::HeldSearchClock> m_logClock;

private slots:
    void initTestCase()
    {
        // The log's answer decides every search here, however slow the machine.
        m_logClock.emplace();
    }
    void cleanupTestCase() { m_logClock.reset(); }
    void init() { QVERIFY(testsupport::signInAfresh(service())); }
    void cleanup() { TurnSlice::setClock({}); }

    void foundByWhatTheHitShows_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("hits"); // newest first
        QTest::newRow("file name") << "Report" << QStringList{"file"};
        QTest::newRow("file name in another case") << "report.PDF" << QStringList{"file"};
        // An attachment's folder is not shown; a text's words are, links included.
        QTest::newRow("folder") << "secretplans" << QStringList{"link"};
        QTest::newRow("key: name") << "name" << QStringList{};
        QTest::newRow("key: size") << "size" << QStringList{};
        QTest::newRow("key: path") << "path" << QStringList{};
        QTest::newRow("key: url") << "url" << QStringList{};
        QTest::newRow("size value") << "2048" << QStringList{};
        QTest::newRow("host") << "example.test" << QStringList{"link"};
        QTest::newRow("port") << "8080" << QStringList{"link"};
        QTest::newRow("scheme") << "http" << QStringList{"link"};
        QTest::newRow("file word") << "文件" << QStringList{"file"};
        QTest::newRow("picture word") << "图片" << QStringList{"picture"};
        QTest::newRow("voice word") << "语音" << QStringList{"voice"};
        QTest::newRow("call word") << "通话" << QStringList{"oldCall", "call"};
        QTest::newRow("a link is no word of a text") << "链接" << QStringList{};
        QTest::newRow("a text naming a picture, by its words")
            << "cat.png" << QStringList{"pngText"};
        QTest::newRow("a text naming a document, by its words")
            << "for you" << QStringList{"pdfText"};
        QTest::newRow("a file by its name, a text by its words")
            << "pdf" << QStringList{"pdfText", "file"};
        QTest::newRow("call tag") << "CALL_RECORD" << QStringList{};
        QTest::newRow("CALL: only the text that says it") << "CALL" << QStringList{"text"};
        QTest::newRow("call fields") << "audio|4" << QStringList{};
        QTest::newRow("plain text") << "noon" << QStringList{"text"};
        QTest::newRow("percent is a percent") << "100%" << QStringList{"text"};
        QTest::newRow("percent is no wildcard") << "1%s" << QStringList{};
        QTest::newRow("underscore is an underscore") << "sure_thing" << QStringList{"text"};
        QTest::newRow("underscore is no wildcard") << "s_re" << QStringList{};
        QTest::newRow("case of another script") << "ärger" << QStringList{"umlaut"};
    }
    void foundByWhatTheHitShows()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, hits);
        // The store.
        MessageStore &store = MessageStore::instance();
        QVERIFY(store.isOpen());
        store.enqueueAll(fixture());
        store.flush();
        QCOMPARE(ids(answerOf(keyword)), hits);
        // The held records, while the store is closed.
        store.close();
        service()->recentMessages = fixture();
        QCOMPARE(ids(answerOf(keyword)), hits);
    }

    // The IM layer's log answers by its message bodies, which a peer writes as it likes: a hit
    // from it counts by what it shows too, and one the store found is not repeated.
    void logHitsByWhatTheyShow()
    {
        MessageStore::instance().enqueue(record("text", "text", "CALL me at noon", 5000));
        MessageStore::instance().flush();
        nim::IMMessage file;
        file.from_id = "amy";
        file.to_accid = "me";
        file.client_msg_id = "logFile";
        file.time = 8000;
        file.msg_type = nim::kMessageTypeFile;
        file.msg_body = "hiddenplans noon zebra";
        file.msg_attach = R"({"name":"Plan.pdf","size":10,"url":"http://files.example.test/f/1"})";
        nim::IMMessage text;
        text.from_id = "amy";
        text.to_accid = "me";
        text.client_msg_id = "text";
        text.time = 5000;
        text.msg_body = "CALL me at noon";
        nim::testing::putLoggedMessages({file, text});

        QCOMPARE(ids(answerOf("hiddenplans")), QStringList{});
        QCOMPARE(ids(answerOf("noon")), QStringList{"text"});
        QCOMPARE(ids(answerOf("zebra")), QStringList{});
    }

    // Another sender's message under a found message's id is a hit of its own; the log's copy
    // of a message the store found is not.
    void eachSendersMessageIsOneHit()
    {
        MessageInfo mine = record("x", "text", "mango mine", 1000);
        mine.senderId = QStringLiteral("me");
        mine.isSelf = true;
        MessageStore::instance().enqueue(mine);
        MessageStore::instance().flush();
        nim::IMMessage own;
        own.from_id = "me";
        own.to_accid = "amy";
        own.client_msg_id = "x";
        own.time = 1000;
        own.msg_body = "mango mine";
        nim::IMMessage theirs = own;
        theirs.from_id = "amy";
        theirs.to_accid = "me";
        theirs.time = 2000;
        theirs.msg_body = "mango theirs";
        nim::testing::putLoggedMessages({own, theirs});
        QStringList found;
        for (const MessageInfo &m : answerOf("mango"))
            found.append(m.sessionId + '|' + m.senderId + '|' + m.content);
        QCOMPARE(found, (QStringList{"amy|amy|mango theirs", "amy|me|mango mine"}));
    }

    // A file written before the search text was kept opens at once; its rows get their text from
    // the store's writer, and meanwhile a search already finds nothing that no hit shows.
    void olderFileIsFilledInSlices()
    {
        const QString account = QStringLiteral("before-search-text");
        const int count = 300;
        {
            QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "old-file");
            old.setDatabaseName(testsupport::storeFilePath(account));
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec(kCreateWithoutSearchText));
            QVERIFY(old.transaction());
            for (int i = 0; i < count; ++i) {
                const MessageInfo m = fixture().at(i % 2);
                q.prepare("INSERT INTO msg (id, session_id, seq, sender_id, content, msg_type) "
                          "VALUES (?,?,?,?,?,?)");
                q.addBindValue(QStringLiteral("%1-%2").arg(m.msgId).arg(i));
                q.addBindValue(m.sessionId);
                q.addBindValue(1000 + i);
                q.addBindValue(m.senderId);
                q.addBindValue(m.content);
                q.addBindValue(messagekind::name(m.kind));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            QVERIFY(old.commit());
            q.finish();
            old.close();
        }
        QSqlDatabase::removeDatabase("old-file");

        MessageStore &store = MessageStore::instance();
        QVERIFY(store.open(account));
        // Whatever the writer has filled in so far, a search finds what a hit shows only.
        QCOMPARE(store.search("secretplans", 500).size(), 0);
        QCOMPARE(store.search("Report", 500).size(), count / 2);
        TRY_COMPARE(unsearchedOnDisk(account), 0);
        QCOMPARE(store.search("图片", 500).size(), count / 2);
        QCOMPARE(store.search("文件", 500).size(), count / 2);
        QCOMPARE(store.search("secretplans", 500).size(), 0);
        store.close();
    }
};

NUVARIN_TEST_MAIN(TestSearchText)
#include "tst_searchtext.moc"
