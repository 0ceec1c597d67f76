#include "app/NimService.h"
#include "core/Clock.h"
#include "core/GuiThread.h"
#include "core/MessageKind.h"
#include "devserver/FakeBackend.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ForeignLock.h"
#include "support/HangLimit.h"
#include "support/SdkSignIn.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <utility>

Q_DECLARE_METATYPE(MsgType)

namespace {

NimService *service()
{
    return NimService::instance();
}

QVariantMap lastSend()
{
    return nim::testing::calls("nim_talk_send_msg").value(0).args;
}

QJsonObject object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The ids of the messages handed to the IM layer, in order; a custom message's as "card".
QStringList handedOn()
{
    QStringList ids;
    for (const nim::CallRecord &call : nim::testing::calls("nim_talk_send_msg")) {
        ids << (call.args.value("msg_type").toInt() == nim::kMessageTypeCustom
                    ? QStringLiteral("card")
                    : call.args.value("client_msg_id").toString());
    }
    return ids;
}

MessageInfo findRecent(const QString &msgId)
{
    for (const MessageInfo &m : service()->recentMessages) {
        if (m.msgId == msgId)
            return m;
    }
    return MessageInfo();
}

MessageInfo stored(const QString &sessionId, const QString &msgId)
{
    for (const MessageInfo &m : MessageStore::instance().loadPage(sessionId, 0, 100)) {
        if (m.msgId == msgId)
            return m;
    }
    return MessageInfo();
}

MessageInfo plain(const QString &id, const QString &session, const QString &content = "x")
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = session;
    m.content = content;
    m.time = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
    return m;
}

ConversationInfo conversation(const QString &id, bool team)
{
    ConversationInfo c;
    c.conversationId = id;
    c.isTeam = team;
    return c;
}

// Every thread of the global pool kept busy until release() or the end of the scope: a picture
// sent meanwhile waits for its copy.
class BusyPool
{
public:
    BusyPool()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_busy.acquire(); });
    }
    ~BusyPool() { release(); }
    void release()
    {
        m_busy.release(std::exchange(m_threads, 0));
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    QSemaphore m_busy;
    int m_threads;
};

// While it lives, the store's writer writes no message row until the test lets that message
// through: each row write off the GUI thread waits as it begins, through SQLite's own seams (an
// extension loaded into each connection opened after watch(), tracing its statements). A row held
// past kTryLimitMs goes on, and timedOut() says so.
class HeldRows
{
public:
    static void watch() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&HeldRows::load)); }
    HeldRows()
    {
        State &held = state();
        const QMutexLocker lock(&held.mutex);
        held.holding = true;
        held.timedOut = false;
        held.through.clear();
        held.waitingAt.clear();
    }
    ~HeldRows() { release(); }
    HeldRows(const HeldRows &) = delete;
    HeldRows &operator=(const HeldRows &) = delete;

    // The message whose row the writer waits at; empty when it waits at none.
    QString waitingAt() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().waitingAt;
    }
    // That message's rows are written from now on.
    void letThrough(const QString &msgId)
    {
        const QMutexLocker lock(&state().mutex);
        state().through.insert(msgId);
        state().changed.wakeAll();
    }
    // Every row is written from now on.
    void release()
    {
        const QMutexLocker lock(&state().mutex);
        state().holding = false;
        state().changed.wakeAll();
    }
    bool timedOut() const
    {
        const QMutexLocker lock(&state().mutex);
        return state().timedOut;
    }

private:
    struct State
    {
        QMutex mutex;
        QWaitCondition changed;
        bool holding = false;
        bool timedOut = false;
        QSet<QString> through;
        QString waitingAt;
    };
    static State &state()
    {
        static State held;
        return held;
    }
    static int load(sqlite3 *db, char **, const void *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &HeldRows::traced, nullptr);
        return SQLITE_OK;
    }
    // The message's id is the row's first value.
    static QString idOf(sqlite3_stmt *statement)
    {
        char *expanded = sqlite3_expanded_sql(statement);
        const QString sql = QString::fromUtf8(expanded);
        sqlite3_free(expanded);
        const qsizetype from = sql.indexOf(QLatin1String("VALUES ('"));
        if (from < 0)
            return {};
        const qsizetype start = from + 9;
        return sql.mid(start, sql.indexOf(QLatin1Char('\''), start) - start);
    }
    static int traced(unsigned, void *, void *statement, void *sql)
    {
        static const char kRowWrite[] = "INSERT INTO msg (";
        if (!sql ||
            std::strncmp(static_cast<const char *>(sql), kRowWrite, sizeof(kRowWrite) - 1) != 0 ||
            QThread::currentThread() == qApp->thread())
            return 0;
        State &held = state();
        QMutexLocker lock(&held.mutex);
        if (!held.holding)
            return 0;
        lock.unlock();
        const QString id = idOf(static_cast<sqlite3_stmt *>(statement));
        lock.relock();
        const QDeadlineTimer until(kTryLimitMs);
        while (held.holding && !held.through.contains(id) && !until.hasExpired()) {
            held.waitingAt = id;
            held.changed.wait(&held.mutex, until);
        }
        held.timedOut = held.timedOut || (held.holding && !held.through.contains(id));
        held.waitingAt.clear();
        return 0;
    }
};

} // namespace

class TestMessageSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void emptyArgumentsRefused();
    void sessionType_data();
    void sessionType();
    void sdkMessageAndRecord_data();
    void sdkMessageAndRecord();
    void serverExtensionLayers_data();
    void serverExtensionLayers();
    void noExtensionWithoutExtras();
    void acknowledgementSetsStatus_data();
    void acknowledgementSetsStatus();
    void acknowledgementOfLanRoomTeam();
    void answerMarksOnlyTheOwnMessage_data();
    void answerMarksOnlyTheOwnMessage();
    void sentMessageEntersEngineLog();
    void sendsInOneMillisecondKeepTheirOrder();
    void aClockSetBackStampsFromNow();
    void anOwnMessageFromTheLogIsSent();
    void laterSendsWaitBehindAMediaRecord_data();
    void laterSendsWaitBehindAMediaRecord();
    void aSendStillWaitingAtSignOutGoesBeforeIt();
    void aCardHeldBehindAPictureIsSendingUntilItLeaves();
    void sendsLeaveWhileTheStoreCannotWrite();
    void signOutLeavesTheWriterToFinish();
    void customMessage();
    void tipFollowsSessionRule();
    void callRecord();
    void cacheReplacementWindow();
    void cachePerConversationCap();
    void recentMessagesCap();
    void httpModeSend();
    void httpModeReplyWithoutSuccess_data();
    void httpModeReplyWithoutSuccess();
    void httpModeNetworkError();
    void httpModeRefusesMedia_data();
    void httpModeRefusesMedia();
};

void TestMessageSend::initTestCase()
{
    // Before the store's first connection opens.
    HeldRows::watch();
}

void TestMessageSend::init()
{
    QVERIFY(testsupport::signInAfresh(service()));
    service()->currentUser.userId = QStringLiteral("42");
    service()->conversationList.clear();
}

void TestMessageSend::emptyArgumentsRefused()
{
    QVERIFY(!service()->sendMessage("", "hi", MsgType::Text));
    QVERIFY(!service()->sendMessage("bob", "", MsgType::Image, "/tmp/a.png"));
    QVERIFY(!service()->sendCustomMessage("bob", "", "x"));
    service()->sendTipMessage("bob", "");
    service()->sendCallRecord("", true, 1, 3);
    QVERIFY(nim::testing::calls("nim_talk_send_msg").isEmpty());
    QVERIFY(service()->recentMessages.isEmpty());
}

void TestMessageSend::sessionType_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<ConversationInfo>>("list");
    QTest::addColumn<int>("toType");
    const QList<ConversationInfo> none;
    QTest::newRow("digits not listed") << "123456" << none << 1;
    QTest::newRow("letters not listed") << "bob1" << none << 0;
    QTest::newRow("letters marked team") << "bob1" << QList{conversation("bob1", true)} << 1;
    QTest::newRow("first row decides the mark")
        << "bob1" << QList{conversation("bob1", false), conversation("bob1", true)} << 0;
    QTest::newRow("digits listed as one-to-one still team")
        << "777" << QList{conversation("777", false)} << 1;
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢٣") << none << 1;
    QTest::newRow("list mark") << "12." << none << 0;
    QTest::newRow("minus sign") << "-12" << none << 0;
}

void TestMessageSend::sessionType()
{
    QFETCH(QString, id);
    QFETCH(QList<ConversationInfo>, list);
    service()->conversationList = list;
    QVERIFY(service()->sendMessage(id, "hi", MsgType::Text));
    QTEST(lastSend().value("to_type").toInt(), "toType");
    QCOMPARE(lastSend().value("to_accid").toString(), id);
}

void TestMessageSend::sdkMessageAndRecord_data()
{
    QTest::addColumn<MsgType>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("msgType");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QJsonObject>("attach");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("recordContent");
    QTest::addColumn<int>("duration");

    const QString img = "/data/pics/a.png";
    QTest::newRow("text") << MsgType::Text << "hello"
                          << "" << 0 << "hello" << QJsonObject() << "text"
                          << "hello" << 0;
    QTest::newRow("image") << MsgType::Image << "[图片]" << img << 1 << ""
                           << QJsonObject{{"url", img},
                                          {"w", 0},
                                          {"h", 0},
                                          {"upload_tag", "nim_default_im"}}
                           << "image"
                           << "a.png" << 0;
    QTest::newRow("audio") << MsgType::Audio << "duration:7"
                           << "/v/clip.aac" << 2 << ""
                           << QJsonObject{{"url", "/v/clip.aac"},
                                          {"dur", 7},
                                          {"upload_tag", "nim_default_im"}}
                           << "audio"
                           << "clip.aac" << 7;
    QTest::newRow("audio duration not a number")
        << MsgType::Audio << "duration:x"
        << "/v/clip.aac" << 2 << ""
        << QJsonObject{{"url", "/v/clip.aac"}, {"dur", 0}, {"upload_tag", "nim_default_im"}}
        << "audio"
        << "clip.aac" << 0;
    QTest::newRow("file") << MsgType::File << "[文件]"
                          << "/docs/r.pdf" << 6 << "r.pdf" << QJsonObject() << "file"
                          << R"({"name":"r.pdf"})" << 0;
    QTest::newRow("image without path is text") << MsgType::Image << "[图片]"
                                                << "" << 0 << "[图片]" << QJsonObject() << "image"
                                                << "" << 0;
}

void TestMessageSend::sdkMessageAndRecord()
{
    QFETCH(MsgType, type);
    QFETCH(QString, content);
    QFETCH(QString, path);
    QString given;
    QVERIFY(service()->sendMessage("bob", content, type, path, {}, {}, {}, false, &given));
    // The bubble's record, held at once with its pending mark.
    const MessageInfo record = service()->messageCache.value("bob").value(0);
    // A picture, clip or file goes up once its record is on disk: a kill before leaves a row
    // that goes out at the next start.
    if (!path.isEmpty()) {
        QVERIFY(nim::testing::calls("nim_talk_send_msg").isEmpty());
        TRY_VERIFY(!nim::testing::calls("nim_talk_send_msg").isEmpty());
        QCOMPARE(testsupport::rowsWithId(MessageStore::instance().account(), given).size(), 1);
    }

    const QVariantMap sent = lastSend();
    QTEST(sent.value("msg_type").toInt(), "msgType");
    QTEST(sent.value("msg_body").toString(), "body");
    QTEST(object(sent.value("msg_attach").toString()), "attach");
    QCOMPARE(sent.value("local_res_path").toString(), path);
    QCOMPARE(sent.value("from_id").toString(), QString("me"));
    const QString id = sent.value("client_msg_id").toString();
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(id)
                .hasMatch());

    QCOMPARE(record.msgId, id);
    QCOMPARE(given, id);
    QFETCH(QString, kind);
    QCOMPARE(record.kind, messagekind::fromName(kind));
    QTEST(record.content, "recordContent");
    QTEST(record.duration, "duration");
    QCOMPARE(record.senderId, QString("me"));
    QCOMPARE(record.receiverId, QString("bob"));
    QVERIFY(record.isSelf);
    QCOMPARE(record.status, QString("sending"));
}

void TestMessageSend::serverExtensionLayers_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QStringList>("mentions");
    QTest::addColumn<bool>("mentionAll");
    QTest::addColumn<QJsonObject>("flat");   // without "serverExtension"
    QTest::addColumn<QJsonObject>("nested"); // parsed "serverExtension"

    const QJsonObject reply{{"msgId", "m1"}, {"from", "bob"}, {"content", "q"}, {"extra", 1}};
    QTest::newRow("everything")
        << "slam" << reply << QStringList{"a", "", "b"} << false
        << QJsonObject{{"effect", "slam"},
                       {"mention", QJsonArray{"a", "b"}},
                       {"reply", QJsonObject{{"msgId", "m1"}, {"from", "bob"}, {"content", "q"}}}}
        << QJsonObject{{"effect", "slam"}, {"mention", QJsonArray{"a", "b"}}, {"reply", reply}};
    QTest::newRow("mentionAll only")
        << "" << QJsonObject() << QStringList() << true << QJsonObject{{"mentionAll", true}}
        << QJsonObject{{"mentionAll", true}};
    QTest::newRow("only empty mentions")
        << "" << QJsonObject() << QStringList{"", ""} << false
        << QJsonObject{{"mention", QJsonArray()}} << QJsonObject{{"mention", QJsonArray()}};
}

void TestMessageSend::serverExtensionLayers()
{
    QFETCH(QString, effect);
    QFETCH(QJsonObject, reply);
    QFETCH(QStringList, mentions);
    QFETCH(bool, mentionAll);
    QVERIFY(service()->sendMessage("bob", "hi", MsgType::Text, "", effect, reply, mentions,
                                   mentionAll));
    QJsonObject ext = object(lastSend().value("server_ext").toString());
    const QString nestedText = ext.take("serverExtension").toString();
    QTEST(ext, "flat");
    QTEST(object(nestedText), "nested");
    QVERIFY(!nestedText.contains('\n'));
    // The local record keeps the mentions as given.
    QCOMPARE(service()->messageCache.value("bob").value(0).mentioned, mentions);
}

void TestMessageSend::noExtensionWithoutExtras()
{
    QVERIFY(service()->sendMessage("bob", "hi", MsgType::Text));
    QCOMPARE(lastSend().value("server_ext").toString(), QString());
}

void TestMessageSend::acknowledgementSetsStatus_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("accepted") << 200 << "sent";
    QTest::newRow("refused") << 416 << "failed";
}

void TestMessageSend::acknowledgementSetsStatus()
{
    QFETCH(int, code);
    QFETCH(QString, status);
    nim::testing::setNextResult("nim_talk_send_msg", code);
    QSignalSpy changed(service(), &NimService::sendStatusChanged);
    QString sentId;
    QVERIFY(service()->sendMessage("bob", "hi", MsgType::Text, QString(), QString(), QJsonObject(),
                                   {}, false, &sentId));
    QCOMPARE(changed.size(), 0); // the answer comes later, from the IM layer's thread
    const QString id = lastSend().value("client_msg_id").toString();
    QVERIFY(nim::testing::waitForIdle());
    QTEST(service()->messageCache.value("bob").value(0).status, "status");
    QTEST(findRecent(id).status, "status");
    QTEST(stored("bob", id).status, "status");
    // Announced once, on the GUI thread, under the id the caller got back.
    QList<QVariantList> forThisSend;
    for (const QVariantList &args : changed) {
        if (args.at(1).toString() == sentId)
            forThisSend.append(args);
    }
    QCOMPARE(forThisSend, (QList<QVariantList>{{"bob", sentId, status}}));
}

void TestMessageSend::acknowledgementOfLanRoomTeam()
{
    IntranetService::addIntranetTeamId("me", "777");
    QSignalSpy spy(service(), &NimService::teamMessageSendResult);
    nim::testing::setNextResult("nim_talk_send_msg", 500);
    QVERIFY(service()->sendMessage("777", "a", MsgType::Text));
    QVERIFY(service()->sendMessage("888", "b", MsgType::Text)); // a team, not a LAN room
    QVERIFY(service()->sendMessage("777", "c", MsgType::Text));
    QVERIFY(nim::testing::waitForIdle());
    const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), (QVariantList{"777", sends.at(0).args.value("client_msg_id"), false}));
    QCOMPARE(spy.at(1), (QVariantList{"777", sends.at(2).args.value("client_msg_id"), true}));
}

void TestMessageSend::answerMarksOnlyTheOwnMessage_data()
{
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("a friend's message, send accepted") << "bob"
                                                       << "bob" << 200 << "sent";
    QTest::newRow("a friend's message, send refused") << "bob"
                                                      << "bob" << 416 << "failed";
    QTest::newRow("a team member's message, send accepted") << "900"
                                                            << "carol" << 200 << "sent";
    QTest::newRow("a team member's message, send refused") << "900"
                                                           << "carol" << 416 << "failed";
}

// A peer sends under the id of the user's message still waiting for its answer, in the same
// chat. The answer marks the user's message alone: the peer's keeps its status and its time,
// held and stored.
void TestMessageSend::answerMarksOnlyTheOwnMessage()
{
    QFETCH(QString, chat);
    QFETCH(QString, peer);
    QFETCH(int, code);
    QFETCH(QString, status);
    const bool team = chat == QLatin1String("900");
    nim::testing::neverAnswer("nim_talk_send_msg");
    QString id;
    QVERIFY(service()->sendMessage(chat, "mine", MsgType::Text, QString(), QString(), QJsonObject(),
                                   {}, false, &id));
    QVERIFY(!id.isEmpty());
    nim::IMMessage forged;
    forged.from_id = peer.toStdString();
    forged.to_accid = team ? chat.toStdString() : "me";
    forged.to_type = team ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    forged.client_msg_id = id.toStdString();
    forged.msg_body = "theirs";
    forged.time = 1000;
    nim::testing::injectReceivedMessage(forged);
    QVERIFY(nim::testing::waitForIdle());

    nim::SendMessageArc answer;
    answer.talk_id = chat.toStdString();
    answer.msg_id = id.toStdString();
    answer.rescode = code;
    answer.msg_timetag = 5000;
    nim::testing::inject(nim::Talk::kSendAckKey, answer);
    QVERIFY(nim::testing::waitForIdle());

    const MessageRepository *held = service()->messageRepository();
    const MessageInfo theirs = held->find(chat, peer, id);
    QCOMPARE(theirs.content, QStringLiteral("theirs"));
    QCOMPARE(theirs.status, QStringLiteral("received"));
    QCOMPARE(theirs.time.toMSecsSinceEpoch(), 1000);
    QCOMPARE(held->find(chat, "me", id).status, status);
    QStringList rows;
    for (const MessageInfo &m : MessageStore::instance().loadPage(chat, 0, 100)) {
        if (m.msgId == id)
            rows.append(m.senderId + '|' + m.content + '|' + m.status + '|' +
                        QString::number(m.time.toMSecsSinceEpoch()));
    }
    rows.sort();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), peer + "|theirs|received|1000");
    QVERIFY2(rows.at(1).startsWith("me|mine|" + status + '|'), qPrintable(rows.at(1)));
    if (code == 200)
        QCOMPARE(rows.at(1), QStringLiteral("me|mine|sent|5000"));
}

void TestMessageSend::sentMessageEntersEngineLog()
{
    QVERIFY(service()->sendMessage("bob", "hi", MsgType::Text));
    QVERIFY(nim::testing::waitForIdle());
    const auto log = nim::testing::messageLog();
    QCOMPARE(int(log.size()), 1);
    QCOMPARE(log.front().msg_body, std::string("hi"));
    QVERIFY(log.front().time > 0);
    const auto sessions = nim::testing::sessions();
    QCOMPARE(int(sessions.size()), 1);
    QCOMPARE(sessions.front().id, std::string("bob"));
    QCOMPARE(sessions.front().unread_count, 0);
}

// A file and the text after it sent in the same millisecond: the text stays the newer, held, in
// the IM layer's log and in the session the row reads, whichever of them is answered last.
void TestMessageSend::sendsInOneMillisecondKeepTheirOrder()
{
    const QDateTime frozen = QDateTime::currentDateTime();
    clock::setNow(frozen);
    const MessageInfo file =
        service()->messages()->send("bob", "plan.txt", MsgType::File, "/tmp/plan.txt");
    const MessageInfo text = service()->messages()->send("bob", "看完告诉我", MsgType::Text);
    clock::reset();
    QVERIFY(file.time < text.time);
    TRY_COMPARE(nim::testing::calls("nim_talk_send_msg").size(), 2);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(findRecent(file.msgId).time, file.time);
    QCOMPARE(findRecent(text.msgId).time, text.time);
    for (const nim::IMMessage &m : nim::testing::messageLog()) {
        const MessageInfo &own = m.client_msg_id == file.msgId.toStdString() ? file : text;
        QCOMPARE(m.time, own.time.toMSecsSinceEpoch());
    }
    const auto sessions = nim::testing::sessions();
    QCOMPARE(int(sessions.size()), 1);
    QVERIFY(sessions.front().msg_timetag <= text.time.toMSecsSinceEpoch());
}

// The clock set back a day: the next own message is stamped from the clock, not a day ahead
// of it, and sends within one millisecond after it keep their order.
void TestMessageSend::aClockSetBackStampsFromNow()
{
    const QDateTime today = QDateTime::currentDateTime();
    clock::setNow(today);
    const MessageInfo before = service()->messages()->send("bob", "今天", MsgType::Text);
    const QDateTime yesterday = today.addDays(-1);
    clock::setNow(yesterday);
    const MessageInfo first = service()->messages()->send("bob", "昨天一", MsgType::Text);
    const MessageInfo second = service()->messages()->send("bob", "昨天二", MsgType::Text);
    clock::reset();
    QVERIFY(before.time >= today);
    QVERIFY(first.time >= yesterday);
    QVERIFY(first.time.toMSecsSinceEpoch() <= yesterday.toMSecsSinceEpoch() + 1);
    QVERIFY(second.time > first.time);
    QVERIFY(second.time.toMSecsSinceEpoch() <= yesterday.toMSecsSinceEpoch() + 2);
}

// The IM log answers an own message the server numbered: it reads as sent, not as a peer's
// received message; a peer's stays received.
void TestMessageSend::anOwnMessageFromTheLogIsSent()
{
    nim::IMMessage own;
    own.from_id = service()->currentUser.accid.toStdString();
    own.to_accid = "bob";
    own.client_msg_id = "logged-own";
    own.server_msg_id = 77;
    own.time = 1700000000000LL;
    own.msg_body = "发过的";
    nim::IMMessage peer = own;
    peer.from_id = "bob";
    peer.to_accid = own.from_id;
    peer.client_msg_id = "logged-peer";
    QCOMPARE(service()->messages()->historyMessageInfo(own, "bob").status,
             QString(msgstatus::kSent));
    QCOMPARE(service()->messages()->historyMessageInfo(peer, "bob").status,
             QString(msgstatus::kReceived));
}

void TestMessageSend::laterSendsWaitBehindAMediaRecord_data()
{
    QTest::addColumn<MsgType>("type");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("path");
    QTest::newRow("picture") << MsgType::Image << "[图片]"
                             << "/data/pics/a.png";
    QTest::newRow("file") << MsgType::File << "[文件]"
                          << "/docs/r.pdf";
    QTest::newRow("voice clip") << MsgType::Audio << "duration:4"
                                << "/v/clip.aac";
}

// What follows a picture, clip or file in its chat (a text, a card, an earlier text sent again)
// reaches the IM layer after it, each once its own row is on disk; another chat's text goes at
// once. The store's writer writes a row only when the test lets it, so what waits for which row is
// the code's decision, not the writer's speed: the media waits for its row (a picture with its
// copy made), the text behind it for its own row once the IM layer has answered the media.
void TestMessageSend::laterSendsWaitBehindAMediaRecord()
{
    QFETCH(MsgType, type);
    QFETCH(QString, content);
    QFETCH(QString, path);
    const MessageInfo earlier = service()->messages()->send("bob", "早些的", MsgType::Text);
    QCOMPARE(nim::testing::calls("nim_talk_send_msg").size(), 1);
    // Its answer in and its rows written: every row the writer takes from now on is this test's.
    QVERIFY(nim::testing::waitForIdle());
    MessageStore::instance().flush();
    nim::testing::clearCalls();

    HeldRows held;
    const MessageInfo media = service()->messages()->send("bob", content, type, path);
    const MessageInfo text = service()->messages()->send("bob", "看完告诉我", MsgType::Text);
    QVERIFY(
        service()->sendCustomMessage("bob", R"({"type":"checkin","date":"2026-12-12"})", "[打卡]"));
    service()->messages()->resend(earlier, MsgType::Text);
    const MessageInfo elsewhere = service()->messages()->send("carol", "别处", MsgType::Text);
    QCOMPARE(handedOn(), QStringList{elsewhere.msgId});
    TRY_COMPARE(held.waitingAt(), media.msgId);
    // A picture's copy is made: only its row, not on disk yet, holds it and what follows it.
    QThreadPool::globalInstance()->waitForDone();
    guithread::runQueuedHops();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(handedOn(), QStringList{elsewhere.msgId});

    held.letThrough(media.msgId);
    TRY_VERIFY(handedOn().contains(media.msgId));
    // The IM layer answered the media: the text still waits for its own row.
    QVERIFY(nim::testing::waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(handedOn(), (QStringList{elsewhere.msgId, media.msgId}));

    held.release();
    TRY_COMPARE(handedOn().size(), 5);
    QCOMPARE(handedOn(),
             (QStringList{elsewhere.msgId, media.msgId, text.msgId, "card", earlier.msgId}));
    QVERIFY(!held.timedOut());
    QCOMPARE(testsupport::rowsWithId(MessageStore::instance().account(), media.msgId).size(), 1);
    // The peer orders them by the times they carry: the media first.
    QVERIFY(media.time < text.time);
}

// Signed out while a picture still waits for its copy: it goes before the sign-out, the text
// behind it after it, never dropped unsent; the next sign-in does not hand them on again, and the
// chat's next text goes at once.
void TestMessageSend::aSendStillWaitingAtSignOutGoesBeforeIt()
{
    BusyPool busy;
    const MessageInfo picture =
        service()->messages()->send("bob", "[图片]", MsgType::Image, "/data/pics/a.png");
    const MessageInfo behind = service()->messages()->send("bob", "在图后", MsgType::Text);
    QVERIFY(!picture.msgId.isEmpty() && !behind.msgId.isEmpty());
    QVERIFY(handedOn().isEmpty());
    service()->cleanup();
    QCOMPARE(handedOn(), (QStringList{picture.msgId, behind.msgId}));
    QVERIFY(testsupport::signInAfresh(service()));

    const MessageInfo text = service()->messages()->send("bob", "新的", MsgType::Text);
    QCOMPARE(handedOn(), QStringList{text.msgId});
    busy.release();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(handedOn(), QStringList{text.msgId});
}

// A check-in held behind a picture that waits for its copy has not left: its row reads sending,
// so the next start sends it again, and it turns sent only once the IM layer answered it.
void TestMessageSend::aCardHeldBehindAPictureIsSendingUntilItLeaves()
{
    BusyPool busy;
    MessageStore &store = MessageStore::instance();
    QSignalSpy marks(service()->messages(), &Messages::sendStatusChanged);
    const MessageInfo picture =
        service()->messages()->send("bob", "[图片]", MsgType::Image, "/data/pics/a.png");
    QVERIFY(
        service()->sendCustomMessage("bob", R"({"type":"checkin","date":"2026-12-12"})", "[打卡]"));
    store.flush();
    QVERIFY(handedOn().isEmpty());
    QStringList sending;
    for (const MessageInfo &m : store.loadSending(50))
        sending << (m.msgId == picture.msgId ? QStringLiteral("picture")
                                             : messagekind::name(m.kind));
    QCOMPARE(sending, (QStringList{"picture", "checkin"}));
    QCOMPARE(marks.count(), 0);

    busy.release();
    TRY_COMPARE(handedOn(), (QStringList{picture.msgId, "card"}));
    TRY_COMPARE(marks.count(), 2);
    store.flush();
    QVERIFY(store.loadSending(50).isEmpty());
}

// Another program holds the store's file: a picture and the text behind it leave once the
// writer's retry failed too, not when the lock goes; their rows stay queued, shown as they are,
// and reach the file with their answers once it can be written.
void TestMessageSend::sendsLeaveWhileTheStoreCannotWrite()
{
    MessageStore &store = MessageStore::instance();
    QVERIFY(store.isOpen());
    const QString path = testsupport::storeFilePath(store.account());
    store.enqueue(plain("before", "bob"));
    store.flush();
    auto lock = std::make_unique<testsupport::ForeignLock>(path);
    QVERIFY(lock->held());
    const MessageInfo picture =
        service()->messages()->send("bob", "[图片]", MsgType::Image, "/data/pics/a.png");
    const MessageInfo text = service()->messages()->send("bob", "锁住时发的", MsgType::Text);
    TRY_VERIFY(store.writesFailing());
    // The store takes the writer's turn to failing; the sends it held go then.
    QCoreApplication::processEvents();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(handedOn(), (QStringList{picture.msgId, text.msgId}));
    QVERIFY(testsupport::rowsWithId(store.account(), text.msgId).isEmpty());
    TRY_COMPARE(stored("bob", text.msgId).status, QString(msgstatus::kSent));

    lock.reset();
    store.flush();
    QVERIFY(!store.writesFailing());
    QCOMPARE(testsupport::rowsWithId(store.account(), picture.msgId).size(), 1);
    QCOMPARE(testsupport::rowsWithId(store.account(), text.msgId).size(), 1);
    QCOMPARE(stored("bob", text.msgId).status, QString(msgstatus::kSent));
}

// Signed out while another program holds the store's file: the sign-out does not wait for the
// writer (the lock goes only in a later turn of the loop, and the writer is not left to fail as
// often as it does before the user is told), which writes the text's row on its own once it
// can; the next sign-in finds it.
void TestMessageSend::signOutLeavesTheWriterToFinish()
{
    MessageStore &store = MessageStore::instance();
    const QString name = store.account();
    auto lock = std::make_unique<testsupport::ForeignLock>(testsupport::storeFilePath(name));
    QVERIFY(lock->held());
    const MessageInfo text = service()->messages()->send("bob", "锁住时登出", MsgType::Text);
    store.handOver();
    TRY_VERIFY(store.writesFailing());
    QList<MessageStore::Trouble> told;
    const QMetaObject::Connection watch =
        connect(&store, &MessageStore::troubleChanged, this, [&] { told.append(store.trouble()); });
    QTimer::singleShot(0, [&] { lock.reset(); });
    service()->cleanup();
    disconnect(watch);
    QVERIFY(!told.contains(MessageStore::Trouble::WritesFailing));
    QCoreApplication::processEvents();
    QVERIFY(testsupport::signInAfresh(service()));
    QCOMPARE(store.account(), name);
    QCOMPARE(testsupport::rowsWithId(name, text.msgId).size(), 1);
}

void TestMessageSend::customMessage()
{
    QSignalSpy spy(service(), &NimService::messageReceived);
    const QString payload = "{\"type\":\"checkin\",\"date\":\"2026-12-12\",\"note\":\"\"}";
    QVERIFY(service()->sendCustomMessage("123", payload, "[打卡]"));
    const QVariantMap sent = lastSend();
    QCOMPARE(sent.value("msg_type").toInt(), 100);
    QCOMPARE(sent.value("msg_body").toString(), QString("[打卡]"));
    QCOMPARE(sent.value("msg_attach").toString(), payload);
    QCOMPARE(sent.value("to_type").toInt(), 1);
    const QString id = sent.value("client_msg_id").toString();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0), (QVariantList{"123", payload, "checkin", 0, true, id, "me", QString(),
                                      QJsonObject()}));
    QCOMPARE(service()->messageCache.value("123").value(0).status, QString("sending"));
    TRY_COMPARE(service()->messageCache.value("123").value(0).status, QString("sent"));

    // A payload without a string "type" is kept as text; without the SDK nothing is sent.
    QVERIFY(service()->sendCustomMessage("bob", "[1]", "x"));
    QCOMPARE(spy.at(1).at(2).toString(), QString("text"));
    service()->sdkLoggedIn = false;
    QVERIFY(!service()->sendCustomMessage("bob", payload, "[打卡]"));
    QCOMPARE(nim::testing::calls("nim_talk_send_msg").size(), 2);
}

void TestMessageSend::tipFollowsSessionRule()
{
    service()->sendTipMessage("123", "当心诈骗");
    service()->sendTipMessage("bob", "当心诈骗");
    const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
    QCOMPARE(sends.size(), 2);
    QCOMPARE(sends.at(0).args.value("to_type").toInt(), 1);
    QCOMPARE(sends.at(1).args.value("to_type").toInt(), 0);
    QCOMPARE(sends.at(0).args.value("msg_type").toInt(), 10);
    QCOMPARE(sends.at(0).args.value("msg_body").toString(), QString("当心诈骗"));
    const MessageInfo record = service()->messageCache.value("123").value(0);
    QCOMPARE(record.msgId, sends.at(0).args.value("client_msg_id").toString());
    QCOMPARE(record.kind, MessageKind::Tip);
    QCOMPARE(record.status, QString("sending"));

    service()->sdkLoggedIn = false;
    service()->sendTipMessage("bob", "x");
    QCOMPARE(nim::testing::calls("nim_talk_send_msg").size(), 2);
}

void TestMessageSend::callRecord()
{
    QSignalSpy spy(service(), &NimService::messageReceived);
    service()->sendCallRecord("bob", true, 1, 65);
    QCOMPARE(lastSend().value("msg_body").toString(), QString("[CALL_RECORD]video|1|65"));
    QCOMPARE(spy.size(), 1);
    // Announced as a call with its length, under the id and sender of the record held.
    const MessageInfo record = service()->messageCache.value("bob").value(0);
    QCOMPARE(spy.at(0), (QVariantList{"bob", "[CALL_RECORD]video|1|65", "call", 65, true,
                                      record.msgId, record.senderId, QString(), QJsonObject()}));
    QVERIFY(!record.msgId.isEmpty());
    // Held as a call too: the caller's search and list read it as the callee's do.
    QCOMPARE(record.kind, MessageKind::Call);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(stored("bob", record.msgId).status, QString("sent"));
}

void TestMessageSend::cacheReplacementWindow()
{
    for (int i = 0; i < 400; ++i)
        service()->cacheMessage(plain(QString("m%1").arg(i), "c"));
    MessageInfo newer = plain("m100", "c", "in window");
    MessageInfo older = plain("m99", "c", "outside window");
    service()->cacheMessage(newer);
    service()->cacheMessage(older);
    const QList<MessageInfo> &list = service()->messageCache["c"];
    QCOMPARE(list.size(), 401);
    QCOMPARE(list.at(100).content, QString("in window"));
    QCOMPARE(list.at(99).content, QString("x"));
    QCOMPARE(list.last().content, QString("outside window"));
    QCOMPARE(service()->recentMessages.size(), 402);

    // Without an id the key is made of time, content and sender.
    service()->cacheMessage(plain("", "d", "same"));
    service()->cacheMessage(plain("", "d", "same"));
    service()->cacheMessage(plain("", "d", "other"));
    QCOMPARE(service()->messageCache["d"].size(), 2);
}

void TestMessageSend::cachePerConversationCap()
{
    for (int i = 0; i < 1502; ++i)
        service()->cacheMessage(plain(QString("m%1").arg(i), "c"));
    const QList<MessageInfo> &list = service()->messageCache["c"];
    QCOMPARE(list.size(), 1500);
    QCOMPARE(list.first().msgId, QString("m2"));
    QCOMPARE(list.last().msgId, QString("m1501"));
    // A message without a conversation enters only the recent list.
    service()->cacheMessage(plain("lonely", ""));
    QVERIFY(!service()->messageCache.contains(""));
    QCOMPARE(service()->recentMessages.last().msgId, QString("lonely"));
}

void TestMessageSend::recentMessagesCap()
{
    for (int i = 0; i < 3001; ++i)
        service()->cacheMessage(plain(QString("m%1").arg(i), QString("c%1").arg(i % 3)));
    QCOMPARE(service()->recentMessages.size(), 3001);
    service()->cacheMessage(plain("next", "c0"));
    QCOMPARE(service()->recentMessages.size(), 3001);
    QCOMPARE(service()->recentMessages.first().msgId, QString("m1"));
    QCOMPARE(service()->recentMessages.last().msgId, QString("next"));
}

namespace {

struct HttpFixture
{
    FakeBackend backend;
    HttpFixture()
    {
        service()->cleanup();
        nim::testing::reset();
        QVERIFY(backend.listenLocal());
        FakeAccount account;
        account.userId = 42;
        account.username = "u";
        account.token = "http-token";
        backend.addAccount(account);
        service()->setBaseUrls({backend.baseUrl()});
        service()->currentUser.userId = "42";
        service()->currentUser.accid = "me";
        service()->currentUser.token = "http-token";
        MessageStore::instance().open("me");
    }
};

} // namespace

void TestMessageSend::httpModeSend()
{
    HttpFixture fx;
    QSignalSpy received(service(), &NimService::messageReceived);
    QString given;
    QVERIFY(service()->sendMessage("bob", "hello 你好", MsgType::Text, "", "slam", {}, {}, false,
                                   &given));
    QVERIFY(nim::testing::calls("nim_talk_send_msg").isEmpty());
    const MessageInfo record = service()->recentMessages.value(0);
    QCOMPARE(given, record.msgId);
    QCOMPARE(record.senderId, QString("42"));
    QCOMPARE(record.status, QString("sending"));
    QCOMPARE(record.effect, QString());

    TRY_COMPARE(findRecent(record.msgId).status, QString("sent"));
    QCOMPARE(service()->messageCache.value("bob").value(0).status, QString("sent"));
    QCOMPARE(stored("bob", record.msgId).status, QString("sent"));
    QCOMPARE(received.size(), 0);

    const RecordedRequest request = fx.backend.requestsTo("POST", "/friend-msg/send").value(0);
    QCOMPARE(request.json(),
             (QJsonObject{{"msgContent", "hello 你好"}, {"toAccid", "bob"}, {"templateId", 0}}));
    QVERIFY(request.json().value("templateId").isDouble());
    QVERIFY(request.body.contains('\n'));
    QCOMPARE(request.bearerToken(), QString("http-token"));
    QCOMPARE(fx.backend.friendMessages().value(0).toAccid, QString("bob"));
}

void TestMessageSend::httpModeReplyWithoutSuccess_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no success key") << QByteArray("{\"code\":200,\"msg\":\"ok\"}");
    QTest::newRow("success false") << QByteArray("{\"success\":false,\"msg\":\"拒收\"}");
    QTest::newRow("success as text") << QByteArray("{\"success\":\"true\"}");
    QTest::newRow("not json") << QByteArray("<html>");
}

void TestMessageSend::httpModeReplyWithoutSuccess()
{
    QFETCH(QByteArray, body);
    HttpFixture fx;
    FakeReply reply;
    reply.body = body;
    fx.backend.injectFault("POST", "/friend-msg/send", reply);
    QSignalSpy changed(service(), &NimService::sendStatusChanged);
    QString id;
    QVERIFY(service()->sendMessage("bob", "hello", MsgType::Text, QString(), QString(),
                                   QJsonObject(), {}, false, &id));
    QCOMPARE(id, service()->recentMessages.value(0).msgId);
    TRY_COMPARE(findRecent(id).status, QString("failed"));
    QCOMPARE(stored("bob", id).status, QString("failed"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0), (QVariantList{"bob", id, "failed"}));
}

void TestMessageSend::httpModeNetworkError()
{
    HttpFixture fx;
    fx.backend.injectFault("POST", "/friend-msg/send", FakeReply::closeConnection(), -1);
    QVERIFY(service()->sendMessage("bob", "hello", MsgType::Text));
    const QString id = service()->recentMessages.value(0).msgId;
    QTRY_COMPARE_WITH_TIMEOUT(findRecent(id).status, QString("failed"), 15000);
    QCOMPARE(stored("bob", id).status, QString("failed"));
}

void TestMessageSend::httpModeRefusesMedia_data()
{
    QTest::addColumn<MsgType>("type");
    QTest::newRow("image") << MsgType::Image;
    QTest::newRow("file") << MsgType::File;
    QTest::newRow("voice clip") << MsgType::Audio;
}

void TestMessageSend::httpModeRefusesMedia()
{
    QFETCH(MsgType, type);
    HttpFixture fx;
    QString id;
    QVERIFY(!service()->sendMessage("bob", "duration:7", type, "/v/clip.aac", QString(),
                                    QJsonObject(), {}, false, &id));
    const MessageInfo record = service()->recentMessages.value(0);
    QCOMPARE(record.status, QString("failed"));
    // The caller gets the failed record's id, so it can draw it as failed.
    QCOMPARE(id, record.msgId);
    QCOMPARE(stored("bob", record.msgId).status, QString("failed"));
    // A text sent afterwards is the only request the back-end ever sees.
    QVERIFY(service()->sendMessage("bob", "after", MsgType::Text, ""));
    const QString after = service()->recentMessages.last().msgId;
    TRY_COMPARE(findRecent(after).status, QString("sent"));
    const QList<RecordedRequest> requests = fx.backend.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().json().value("msgContent").toString(), QString("after"));
}

NUVARIN_TEST_MAIN(TestMessageSend)
#include "tst_messagesend.moc"
