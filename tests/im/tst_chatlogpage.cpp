// The first page of a chat that holds a long text, read where the text costs the window nothing:
// the store's rows of the page come through its writer's connection, never the GUI thread's, and
// whole; what the log takes while they are read goes into the page once; a log let go before its
// page came hears nothing of it, and the next log gets its own page. Seen through SQLite itself:
// an extension loaded into each of the store's connections traces the page's statement, on which
// thread it runs, and holds the writer's there until the test lets it go.
#include "app/NimService.h"
#include "core/MessageKind.h"
#include "im/ChatLog.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/testing.h"
#include "support/HangLimit.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace {

NimService *service()
{
    return NimService::instance();
}

constexpr qint64 kBase = 1700000000000LL;

// Long enough that its row spans hundreds of the file's pages; the size does not change where it
// is read.
QString longText()
{
    return QStringLiteral("很长的一段文字😀 with words\n").repeated(40000);
}

MessageInfo peerRecord(const QString &conversation, const QString &id, const QString &text,
                       qint64 ms)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = conversation;
    m.senderId = conversation;
    m.receiverId = QStringLiteral("me");
    m.content = text;
    m.kind = MessageKind::Text;
    m.time = QDateTime::fromMSecsSinceEpoch(kBase + ms);
    m.status = msgstatus::kReceived;
    return m;
}

nim::IMMessage incoming(const QString &from, const QString &id)
{
    nim::IMMessage m;
    m.from_id = from.toStdString();
    m.to_accid = "me";
    m.to_type = nim::kSessionTypeP2P;
    m.msg_body = id.toStdString();
    m.client_msg_id = id.toStdString();
    m.time = QDateTime::currentMSecsSinceEpoch();
    return m;
}

// The reads of one conversation's rows on each of the store's connections opened after watch(),
// by the thread they run on; while hold() lasts, the writer's wait at their start.
class PageReads
{
public:
    static void watch() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&PageReads::load)); }

    explicit PageReads(const QString &conversation)
    {
        State &s = state();
        const QMutexLocker lock(&s.mutex);
        s.match = QStringLiteral("session_id='%1'").arg(conversation).toUtf8();
        s.onGui = s.offGui = 0;
        s.holding = s.timedOut = false;
    }
    ~PageReads() { release(); }
    void hold()
    {
        const QMutexLocker lock(&state().mutex);
        state().holding = true;
    }
    void release()
    {
        State &s = state();
        const QMutexLocker lock(&s.mutex);
        s.holding = false;
        s.changed.wakeAll();
    }
    int onGuiThread() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().onGui;
    }
    int offGuiThread() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().offGui;
    }
    // The writer waits at the start of a read.
    bool writerHeld() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().waiting;
    }
    bool timedOut() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().timedOut;
    }

private:
    struct State
    {
        QByteArray match;
        int onGui = 0;
        int offGui = 0;
        bool holding = false;
        bool waiting = false;
        bool timedOut = false;
        QMutex mutex;
        QWaitCondition changed;
    };
    static State &state()
    {
        static State reads;
        return reads;
    }
    static int load(sqlite3 *db, char **, const void *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &PageReads::traced, nullptr);
        return SQLITE_OK;
    }
    static int traced(unsigned, void *, void *statement, void *sql)
    {
        if (!sql || !std::strstr(static_cast<const char *>(sql), "FROM msg WHERE session_id="))
            return 0;
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        const QByteArray text(expanded);
        sqlite3_free(expanded);
        State &s = state();
        QMutexLocker lock(&s.mutex);
        if (s.match.isEmpty() || !text.contains(s.match))
            return 0;
        if (QThread::currentThread() == qApp->thread()) {
            ++s.onGui;
            return 0;
        }
        ++s.offGui;
        const QDeadlineTimer until(kTryLimitMs);
        s.waiting = s.holding;
        while (s.holding && !until.hasExpired())
            s.changed.wait(&s.mutex, until);
        s.timedOut = s.timedOut || s.holding;
        s.waiting = false;
        return 0;
    }
};

QStringList idsOf(const ChatLog &log)
{
    QStringList ids;
    for (const MessageInfo &m : log.records())
        ids << m.msgId;
    return ids;
}

int serial = 0;

} // namespace

class TestChatLogPage : public QObject
{
    Q_OBJECT

    QString m_chat;
    QString m_other;

private slots:
    void initTestCase()
    {
        // Before the store's first connection opens.
        PageReads::watch();
    }
    void init()
    {
        QVERIFY(testsupport::signInAfresh(service()));
        ++serial;
        m_chat = QStringLiteral("bo%1").arg(serial);
        m_other = QStringLiteral("cy%1").arg(serial);
        // Stored in an earlier run: nothing of it held in memory.
        MessageStore &store = MessageStore::instance();
        store.enqueue(peerRecord(m_chat, QStringLiteral("a"), QStringLiteral("a"), 10));
        store.enqueue(peerRecord(m_chat, QStringLiteral("long"), longText(), 20));
        store.enqueue(peerRecord(m_other, QStringLiteral("c"), QStringLiteral("c"), 30));
        store.flush();
    }

    void theStoresRowsAreReadOnItsWriterWhole()
    {
        PageReads reads(m_chat);
        std::unique_ptr<ChatLog> log = service()->messages()->openLog(m_chat, false);
        log->open();
        TRY_VERIFY(log->size() == 2);
        QCOMPARE(idsOf(*log), (QStringList{"a", "long"}));
        QVERIFY(log->at(1).content == longText());
        QCOMPARE(reads.onGuiThread(), 0);
        QCOMPARE(reads.offGuiThread(), 1);
    }

    // The page comes after a live message and an own send went in: each is held once, in order.
    void whatIsTakenWhileThePageIsReadGoesIntoIt()
    {
        PageReads reads(m_chat);
        reads.hold();
        std::unique_ptr<ChatLog> log = service()->messages()->openLog(m_chat, false);
        QStringList added;
        connect(log.get(), &ChatLog::added, this,
                [&](int first, int) { added << log->at(first).msgId; });
        log->open();
        TRY_VERIFY(reads.writerHeld());
        nim::testing::injectReceivedMessage(incoming(m_chat, QStringLiteral("x1")));
        QVERIFY(nim::testing::waitForIdle());
        const MessageInfo own = service()->messages()->send(m_chat, QStringLiteral("t1"),
                                                            MsgType::Text);
        QVERIFY(!own.msgId.isEmpty());
        QCOMPARE(added, (QStringList{"x1", own.msgId}));
        reads.release();
        TRY_VERIFY(log->size() == 4);
        QCOMPARE(idsOf(*log), (QStringList{"a", "long", "x1", own.msgId}));
        QVERIFY(!reads.timedOut());
        QVERIFY(log->ownSend(3));
    }

    // A chat left before its page came: the page is nobody's, and the next chat's is its own, be
    // it another or the same again.
    void aLogLetGoHearsNothingOfItsPage_data()
    {
        QTest::addColumn<bool>("sameChat");
        QTest::newRow("another chat next") << false;
        QTest::newRow("the same chat again") << true;
    }
    void aLogLetGoHearsNothingOfItsPage()
    {
        QFETCH(bool, sameChat);
        PageReads reads(m_chat);
        reads.hold();
        std::unique_ptr<ChatLog> left = service()->messages()->openLog(m_chat, false);
        int leftTold = 0;
        connect(left.get(), &ChatLog::reset, this, [&] { ++leftTold; });
        connect(left.get(), &ChatLog::added, this, [&] { ++leftTold; });
        left->open();
        TRY_VERIFY(reads.writerHeld());
        left.reset();
        const QString next = sameChat ? m_chat : m_other;
        std::unique_ptr<ChatLog> log = service()->messages()->openLog(next, false);
        log->open();
        reads.release();
        const QStringList expected =
            sameChat ? QStringList{"a", "long"} : QStringList{QStringLiteral("c")};
        TRY_VERIFY(log->size() == expected.size());
        // Whatever else was still to come has come: the left log's answer among it.
        MessageStore::instance().flush();
        QCoreApplication::processEvents();
        QCOMPARE(idsOf(*log), expected);
        QCOMPARE(leftTold, 0);
        QVERIFY(!reads.timedOut());
    }
};

NUVARIN_TEST_MAIN(TestChatLogPage)
#include "tst_chatlogpage.moc"
