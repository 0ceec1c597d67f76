// The open chat's log, built by the message service alone, without a window: one table of events
// (pages from memory and the store, older pages, live and own records, statuses, recalls, late
// names, deletes, a close and reopen) against what the log holds and what it tells its reader, and
// what the service announces.
// The first page of a chat that holds a long text is read where the text costs the window
// nothing: the store's rows come through its writer's connection, never the GUI thread's, which
// SQLite itself shows (testsupport::PageReads).
#include "app/NimService.h"
#include "core/MessageKind.h"
#include "im/ChatLog.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ForeignLock.h"
#include "support/HangLimit.h"
#include "support/PageReads.h"
#include "support/SdkSignIn.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>

using testsupport::PageReads;

namespace {

NimService *service()
{
    return NimService::instance();
}

constexpr qint64 kBase = 1700000000000LL;

// A record read in a table: its text, and for an own one its status ("t1/sent"); a recall notice
// as the notice reads; a custom payload as "custom".
QString label(const MessageInfo &m)
{
    QString text = m.content.startsWith(QLatin1Char('{')) ? QStringLiteral("custom") : m.content;
    if (m.isSelf)
        text += QLatin1Char('/') + m.status;
    return text;
}

// A peer's message as the IM layer hands it on; at `ms` after the base, or now.
nim::IMMessage incoming(const QString &from, const QString &id, const QString &ms = QString())
{
    nim::IMMessage m;
    m.from_id = from.toStdString();
    m.to_accid = "me";
    m.to_type = nim::kSessionTypeP2P;
    m.msg_body = id.toStdString();
    m.client_msg_id = id.toStdString();
    m.time = ms.isEmpty() ? QDateTime::currentMSecsSinceEpoch() : kBase + ms.toLongLong();
    return m;
}

// A peer's record of `conversation`: its id is its text.
MessageInfo peerRecord(const QString &conversation, const QString &text, qint64 ms)
{
    MessageInfo m;
    m.msgId = text;
    m.sessionId = conversation;
    m.senderId = conversation;
    m.receiverId = QStringLiteral("me");
    m.content = text;
    m.kind = MessageKind::Text;
    m.time = QDateTime::fromMSecsSinceEpoch(kBase + ms);
    m.status = msgstatus::kReceived;
    return m;
}

// One row's world: the chat's conversation, another one, the open log and what it told.
class Scene : public QObject
{
public:
    Scene(const QString &chat, const QString &other)
        : m_chat(chat)
        , m_other(other)
    {
        connect(service()->messages(), &Messages::newMessageArrived, this,
                [this](const MessageInfo &m) {
                    if (m.sessionId == m_chat || m.sessionId == m_other)
                        announced << (m.sessionId == m_other ? QStringLiteral("other ")
                                                             : QString()) +
                                         label(m);
                });
    }

    void run(const QString &step);
    QStringList records() const
    {
        QStringList held;
        if (m_log) {
            for (const MessageInfo &m : m_log->records())
                held << label(m);
        }
        return held;
    }

    QStringList told;
    QStringList announced;

private:
    void open(bool team);
    void hear(ChatLog *log, int generation);

    const QString m_chat;
    const QString m_other;
    std::unique_ptr<ChatLog> m_log;
    int m_generation = 0;
    MessageInfo m_lastOwn;
    QTemporaryDir m_files;
};

void Scene::hear(ChatLog *log, int generation)
{
    const QString g = QString::number(generation) + QLatin1Char(':');
    connect(log, &ChatLog::reset, this, [this, g] { told << g + "reset"; });
    connect(log, &ChatLog::firstPageKept, this, [this, g] { told << g + "kept"; });
    connect(log, &ChatLog::added, this, [this, g, log](int first, int count) {
        for (int i = first; i < first + count; ++i)
            told << g + "added " + label(log->at(i)) + (log->ownSend(i) ? " own" : " live");
    });
    connect(log, &ChatLog::prepended, this, [this, g, log](int count) {
        QStringList front;
        for (int i = 0; i < count; ++i)
            front << label(log->at(i));
        told << g + "prepended " + front.join(QLatin1Char(','));
    });
    connect(log, &ChatLog::changed, this, [this, g, log](int index) {
        told << g + "changed " + label(log->at(index)) +
                    (log->recalledHere(index) ? QStringLiteral(" here") : QString());
    });
    connect(log, &ChatLog::recallRefused, this, [this, g] { told << g + "refused"; });
}

void Scene::open(bool team)
{
    m_log = service()->messages()->openLog(m_chat, team);
    hear(m_log.get(), ++m_generation);
    m_log->open();
    // The store's rows come in a later turn.
    QVERIFY(QTest::qWaitFor([this] { return !m_log->opening(); }, kTryLimitMs));
    told << QString::number(m_generation) + ":open " + records().join(QLatin1Char(','));
}

void Scene::run(const QString &step)
{
    const QStringList words = step.split(QLatin1Char(' '));
    const QString op = words.at(0);
    const QString arg = words.value(1);
    Messages *messages = service()->messages();
    MessageStore &store = MessageStore::instance();
    if (op == QLatin1String("stored")) {
        store.enqueue(peerRecord(m_chat, arg, words.value(2).toLongLong()));
        store.flush();
    } else if (op == QLatin1String("held")) {
        service()->messageRepository()->put(peerRecord(m_chat, arg, words.value(2).toLongLong()));
    } else if (op == QLatin1String("fill")) {
        for (int i = 0; i < arg.toInt(); ++i)
            service()->messageRepository()->put(
                peerRecord(m_chat, QStringLiteral("f%1").arg(i), i));
    } else if (op == QLatin1String("firstPage")) {
        // What the service hands its open log once the IM layer's first page is merged.
        if (m_log)
            m_log->firstPageLoaded();
    } else if (op == QLatin1String("clear")) {
        messages->markCleared(m_chat, QDateTime());
    } else if (op == QLatin1String("open")) {
        open(false);
    } else if (op == QLatin1String("openTeam")) {
        open(true);
    } else if (op == QLatin1String("close")) {
        m_log.reset();
    } else if (op == QLatin1String("older")) {
        told << (m_log->loadOlder() ? QStringLiteral("asked") : QStringLiteral("not asked"));
    } else if (op == QLatin1String("answer")) {
        // The IM layer's answer to the page asked: "text:ms,...", oldest first.
        QList<MessageInfo> page;
        for (const QString &one : arg.split(QLatin1Char(','))) {
            const QStringList parts = one.split(QLatin1Char(':'));
            page << peerRecord(m_chat, parts.at(0), parts.at(1).toLongLong());
        }
        if (m_log)
            m_log->olderPageLoaded(page, true);
    } else if (op == QLatin1String("live") || op == QLatin1String("liveOther")) {
        nim::testing::injectReceivedMessage(
            incoming(op == QLatin1String("live") ? m_chat : m_other, arg, words.value(2)));
        QVERIFY(nim::testing::waitForIdle());
    } else if (op == QLatin1String("text") || op == QLatin1String("textOther")) {
        m_lastOwn =
            messages->send(op == QLatin1String("text") ? m_chat : m_other, arg, MsgType::Text);
    } else if (op == QLatin1String("picture")) {
        const QString path = m_files.filePath(QStringLiteral("pic.png"));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        m_lastOwn = messages->send(m_chat, QStringLiteral("[图片]"), MsgType::Image, path);
    } else if (op == QLatin1String("checkin")) {
        QVERIFY(messages->sendCustomMessage(m_chat, QStringLiteral("{\"type\":\"checkin\"}"),
                                            QStringLiteral("[打卡]")));
    } else if (op == QLatin1String("settle")) {
        QVERIFY(nim::testing::waitForIdle());
    } else if (op == QLatin1String("failNext")) {
        nim::testing::setNextResult("nim_talk_send_msg", 408);
    } else if (op == QLatin1String("refuseNext")) {
        nim::testing::setNextResult("nim_talk_recall_msg", 508);
    } else if (op == QLatin1String("recall")) {
        messages->recallMessage(m_chat, m_lastOwn.msgId, false);
        QVERIFY(nim::testing::waitForIdle());
    } else if (op == QLatin1String("recalled")) {
        nim::RecallMsgNotify notice;
        notice.operator_id = m_chat.toStdString();
        notice.from_id = m_chat.toStdString();
        notice.to_id = "me";
        notice.msg_id = arg.toStdString();
        notice.from_nick = "Bo";
        notice.session_type = nim::kSessionTypeP2P;
        nim::testing::injectRecallNotices({notice});
        QVERIFY(nim::testing::waitForIdle());
    } else if (op == QLatin1String("delete")) {
        messages->deleteMessage(m_chat, arg, false);
    } else if (op == QLatin1String("names")) {
        emit service()->teams()->teamMembersLoaded(m_chat, {});
    } else if (op == QLatin1String("checkinDrawn")) {
        m_log->recordCheckin(m_chat, QStringLiteral("{\"date\":\"2026-12-01\"}"),
                             QStringLiteral("member"), QStringLiteral("成员"),
                             QDateTime::fromMSecsSinceEpoch(kBase));
    } else if (op == QLatin1String("checkins")) {
        told << QStringLiteral("checkins %1")
                    .arg(m_log->checkins(m_chat, QStringLiteral("2026-12-01")).size());
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Long enough that its row spans hundreds of the file's pages; the size does not change where it
// is read.
QString longText()
{
    return QStringLiteral("很长的一段文字😀 with words\n").repeated(40000);
}

QStringList idsOf(const ChatLog &log)
{
    QStringList ids;
    for (const MessageInfo &m : log.records())
        ids << m.msgId;
    return ids;
}

int serial = 0;

} // namespace

class TestChatLog : public QObject
{
    Q_OBJECT

    QString m_chat;
    QString m_other;
    // A chat of a short message and a long text, stored in an earlier run: nothing of it held in
    // memory; and another chat.
    void storeLongChat()
    {
        ++serial;
        m_chat = QStringLiteral("bo%1").arg(serial);
        m_other = QStringLiteral("cy%1").arg(serial);
        MessageInfo text = peerRecord(m_chat, QStringLiteral("long"), 20);
        text.content = longText();
        MessageStore &store = MessageStore::instance();
        store.enqueueAll({peerRecord(m_chat, QStringLiteral("a"), 10), text,
                          peerRecord(m_other, QStringLiteral("c"), 30)});
        store.flush();
    }

private slots:
    void initTestCase()
    {
        // Before the store's first connection opens.
        PageReads::watch();
    }
    void init() { QVERIFY(testsupport::signInAfresh(service())); }
    void events_data();
    void events();

    void theStoresRowsAreReadOnItsWriterWhole()
    {
        storeLongChat();
        PageReads reads(m_chat);
        std::unique_ptr<ChatLog> log = service()->messages()->openLog(m_chat, false);
        log->open();
        TRY_VERIFY(log->size() == 2);
        QCOMPARE(idsOf(*log), (QStringList{"a", "long"}));
        QVERIFY(log->at(1).content == longText());
        QCOMPARE(reads.onGuiThread(), 0);
        QCOMPARE(reads.offGuiThread(), 1);
    }

    // The page comes after a live message and an own send went in: each is held once, after it.
    void whatIsTakenWhileThePageIsReadGoesIntoIt()
    {
        storeLongChat();
        PageReads reads(m_chat);
        reads.hold();
        std::unique_ptr<ChatLog> log = service()->messages()->openLog(m_chat, false);
        QStringList added;
        connect(log.get(), &ChatLog::added, this,
                [&](int first, int) { added << log->at(first).msgId; });
        QList<int> above;
        connect(log.get(), &ChatLog::opened, this, [&](int rows) { above << rows; });
        log->open();
        TRY_VERIFY(reads.writerHeld());
        nim::testing::injectReceivedMessage(incoming(m_chat, QStringLiteral("x1")));
        QVERIFY(nim::testing::waitForIdle());
        const MessageInfo own =
            service()->messages()->send(m_chat, QStringLiteral("t1"), MsgType::Text);
        QVERIFY(!own.msgId.isEmpty());
        QCOMPARE(added, (QStringList{"x1", own.msgId}));
        reads.release();
        TRY_VERIFY(log->size() == 4);
        QCOMPARE(idsOf(*log), (QStringList{"a", "long", "x1", own.msgId}));
        // The page goes above the two shown meanwhile.
        QCOMPARE(above, QList<int>{2});
        QVERIFY(!reads.timedOut());
        QVERIFY(log->ownSend(3));
    }

    // Another program holds the store's file: the writer, retrying its write, reads nothing until
    // it passes, so the page is read on the GUI thread's connection once the writes count as
    // failing, at the open or while the read waits behind the write; the writer's read, when it
    // comes, tells the log nothing more.
    void aFailingWriterLeavesThePageToTheGuiThread_data()
    {
        QTest::addColumn<bool>("failingAtTheOpen");
        QTest::newRow("failing at the open") << true;
        QTest::newRow("failing after it") << false;
    }
    void aFailingWriterLeavesThePageToTheGuiThread()
    {
        QFETCH(bool, failingAtTheOpen);
        storeLongChat();
        MessageStore &store = MessageStore::instance();
        PageReads reads(m_chat);
        auto lock =
            std::make_unique<testsupport::ForeignLock>(testsupport::storeFilePath(store.account()));
        QVERIFY(lock->held());
        store.enqueue(peerRecord(m_other, QStringLiteral("d"), 40));
        store.handOver();
        if (failingAtTheOpen)
            TRY_VERIFY(store.writesFailing());
        // Else the open comes before the writer's second try, but for a thread stopped that long.
        const bool failingThen = store.writesFailing();
        std::unique_ptr<ChatLog> log = service()->messages()->openLog(m_chat, false);
        int opened = 0;
        connect(log.get(), &ChatLog::opened, this, [&] { ++opened; });
        log->open();
        TRY_VERIFY(log->size() == 2);
        QVERIFY(store.writesFailing());
        QCOMPARE(idsOf(*log), (QStringList{"a", "long"}));
        QCOMPARE(reads.onGuiThread(), 1);
        lock.reset();
        // A flush waits for a failing writer only so long.
        TRY_VERIFY(!store.writesFailing());
        store.flush();
        QCoreApplication::processEvents();
        QCOMPARE(reads.offGuiThread(), failingThen ? 0 : 1);
        QCOMPARE(opened, 1);
        QCOMPARE(idsOf(*log), (QStringList{"a", "long"}));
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
        storeLongChat();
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

void TestChatLog::events_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QStringList>("announced");

    QTest::newRow("first page from memory, the store's copy behind it")
        << QStringList{"stored b 20", "held a 10", "held b 20", "open"} << QStringList{"a", "b"}
        << QStringList{"1:open a,b"} << QStringList();
    QTest::newRow("first page from the store")
        << QStringList{"stored b 20", "stored a 10", "open"} << QStringList{"a", "b"}
        << QStringList{"1:open a,b"} << QStringList();
    QTest::newRow("nothing held: nothing to page from")
        << QStringList{"open", "older"} << QStringList() << QStringList{"1:open ", "not asked"}
        << QStringList();
    QStringList filled;
    for (int i = 0; i < 20; ++i)
        filled << QStringLiteral("f%1").arg(i);
    QTest::newRow("a first page read anew with more: in place of what was held, more may come")
        << QStringList{"held x 100", "open", "fill 20", "firstPage", "older"}
        << filled + QStringList{"x"} << QStringList{"1:open x", "1:reset", "asked"}
        << QStringList();
    QTest::newRow("a first page read anew short of full: nothing older")
        << QStringList{"open", "fill 19", "firstPage", "older"} << filled.mid(0, 19)
        << QStringList{"1:open ", "1:reset", "not asked"} << QStringList();
    QTest::newRow("a first page read anew with nothing more: kept")
        << QStringList{"held a 10", "open", "firstPage"} << QStringList{"a"}
        << QStringList{"1:open a", "1:kept"} << QStringList();
    QTest::newRow("a clear: the log starts afresh")
        << QStringList{"held a 10", "open", "clear", "live b"} << QStringList{"b"}
        << QStringList{"1:open a", "1:reset", "1:added b live"} << QStringList{"b"};
    QTest::newRow("an older page goes in front; one asked at a time")
        << QStringList{"held c 30", "open", "older", "older", "answer a:10,b:20"}
        << QStringList{"a", "b", "c"}
        << QStringList{"1:open c", "asked", "not asked", "1:prepended a,b"} << QStringList();
    QTest::newRow("an older page's rows at or after the oldest held are held already")
        << QStringList{"held c 30", "held d 40", "open", "older", "answer b:20,c:30,d:40"}
        << QStringList{"b", "c", "d"} << QStringList{"1:open c,d", "asked", "1:prepended b"}
        << QStringList();
    QTest::newRow("an older page nobody asked for")
        << QStringList{"held c 30", "open", "answer a:10"} << QStringList{"c"}
        << QStringList{"1:open c"} << QStringList();
    QTest::newRow("a live message for this chat and for another")
        << QStringList{"open", "live x1", "liveOther y1"} << QStringList{"x1"}
        << QStringList{"1:open ", "1:added x1 live"} << QStringList{"x1", "other y1"};
    QTest::newRow("an own text, sent")
        << QStringList{"open", "text t1", "textOther u1", "settle"} << QStringList{"t1/sent"}
        << QStringList{"1:open ", "1:added t1/sending own", "1:changed t1/sent"} << QStringList();
    QTest::newRow("an own text, failed")
        << QStringList{"open", "failNext", "text t1", "settle"} << QStringList{"t1/failed"}
        << QStringList{"1:open ", "1:added t1/sending own", "1:changed t1/failed"} << QStringList();
    QTest::newRow("an own picture waits for its record on disk")
        << QStringList{"open", "text t1", "picture"} << QStringList{"t1/sending", "pic.png/sending"}
        << QStringList{"1:open ", "1:added t1/sending own", "1:added pic.png/sending own"}
        << QStringList();
    QTest::newRow("an own custom message: taken live, announced at its making, sent once answered")
        << QStringList{"open", "checkin", "settle"} << QStringList{"custom/sent"}
        << QStringList{"1:open ", "1:added custom/sending live", "1:changed custom/sent"}
        << QStringList{"custom/sending"};
    QTest::newRow("an own recall")
        << QStringList{"open", "text t1", "settle", "recall"}
        << QStringList{"你撤回了一条消息/received"}
        << QStringList{"1:open ", "1:added t1/sending own", "1:changed t1/sent",
                       "1:changed 你撤回了一条消息/received here"}
        << QStringList();
    QTest::newRow("an own recall refused")
        << QStringList{"open", "text t1", "settle", "refuseNext", "recall"}
        << QStringList{"t1/sent"}
        << QStringList{"1:open ", "1:added t1/sending own", "1:changed t1/sent", "1:refused"}
        << QStringList();
    QTest::newRow("a remote recall")
        << QStringList{"held a 10", "open", "recalled a"} << QStringList{"Bo撤回了一条消息"}
        << QStringList{"1:open a", "1:changed Bo撤回了一条消息"} << QStringList();
    QTest::newRow("a delete: the log lets the record go without a word")
        << QStringList{"held a 10", "held b 20", "open", "delete a"} << QStringList{"b"}
        << QStringList{"1:open a,b"} << QStringList();
    QTest::newRow("a sender name arriving late: every peer row")
        << QStringList{"held a 10", "held b 20", "openTeam", "names"} << QStringList{"a", "b"}
        << QStringList{"1:open a,b", "1:changed a", "1:changed b"} << QStringList();
    QTest::newRow("a message handed on again after a restart: held and announced once")
        << QStringList{"stored a 10", "open", "live a", "live b"} << QStringList{"a", "b"}
        << QStringList{"1:open a", "1:added b live"} << QStringList{"b"};
    QTest::newRow("a close and reopen: nothing of the first log in the second")
        << QStringList{"held a 10",  "open", "checkinDrawn", "text t1", "older",     "close",
                       "live x1 50", "open", "checkins",     "older",   "answer z:1"}
        << QStringList{"z", "a", "x1", "t1/sent"}
        << QStringList{"1:open a",     "1:added t1/sending own",
                       "asked",        "2:open a,x1,t1/sent",
                       "checkins 0",   "asked",
                       "2:prepended z"}
        << QStringList{"x1"};
}

void TestChatLog::events()
{
    QFETCH(QStringList, steps);
    ++serial;
    const QString chat = QStringLiteral("bo%1").arg(serial);
    Scene scene(chat, QStringLiteral("cy%1").arg(serial));
    for (const QString &step : std::as_const(steps)) {
        scene.run(step);
        if (QTest::currentTestFailed())
            return;
    }
    QTEST(scene.records(), "records");
    QTEST(scene.told, "told");
    // Announcements come in the order the messages came, once the store wrote them: a last one
    // from elsewhere closes the row.
    nim::testing::injectReceivedMessage(
        incoming(QStringLiteral("cy%1").arg(serial), QStringLiteral("end")));
    QVERIFY(nim::testing::waitForIdle());
    MessageStore::instance().flush();
    TRY_VERIFY(scene.announced.contains(QStringLiteral("other end")));
    QStringList announced = scene.announced;
    announced.removeAll(QStringLiteral("other end"));
    QTEST(announced, "announced");
}

NUVARIN_TEST_MAIN(TestChatLog)
#include "tst_chatlog.moc"
