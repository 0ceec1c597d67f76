// Every kind of message on every surface that shows it: the bubble, its menu, the conversation
// row, a search hit, a notification, a reply quote and what a forward sends. Each record is
// made by the converters (the IM layer's message, or the user's own send), and the same record
// read back from the store after a restart gives the same answers.
#include "chatview/BubbleMenu.h"
#include "chatview/BubbleSpec.h"
#include "core/BackendClient.h"
#include "core/MessageKind.h"
#include "core/Session.h"
#include "im/ConversationPreview.h"
#include "im/MessageConvert.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "mainwindow/ReceiveRules.h"
#include "mainwindow/SearchRules.h"
#include "platform/nim/Client.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using BubbleKind = BubbleSpec::Kind;

// Received records use this for both the sender and the session, and the user's own sends go to
// the same session.
const QString kPeer = QStringLiteral("alice");

// Writes the message as JSON and lets the SDK's own parser build it, so the fields are filled in
// the way the parser does it. The client id is made from body and attachment: different contents
// get different ids in the shared store, and equal contents would get the same one.
nim::IMMessage imMessage(int type, const QString &body, const QString &attach)
{
    const QJsonObject json{{"msg_type", type},     {"msg_body", body},
                           {"msg_attach", attach}, {"client_msg_id", "m-" + body + attach},
                           {"from_id", kPeer},     {"time", 1700000000000LL},
                           {"server_msg_id", 77LL}};
    nim::IMMessage msg;
    nim::Talk::MessageFromJson(QJsonDocument(json).toJson().toStdString(), msg);
    return msg;
}

// A received message as the IM converter makes it.
MessageInfo received(int type, const QString &body, const QString &attach = QString())
{
    const nim::IMMessage msg = imMessage(type, body, attach);
    MessageInfo info;
    // Identity, time and status are set by hand, before the converter works on the same record and
    // draws the rest from the message.
    info.msgId = QString::fromStdString(msg.client_msg_id);
    info.sessionId = kPeer;
    info.senderId = kPeer;
    info.time = QDateTime::fromMSecsSinceEpoch(msg.time);
    info.status = msgstatus::kReceived;
    fillMessageInfoFromSDK(msg, info);
    return info;
}

// Compact text for an attachment, which travels as a string inside the outer message JSON.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What each surface shows of one record.
struct Surfaces
{
    int bubble = -1;
    QString menu;
    QString preview;
    QString search;
    QString notification;
    QString quote;
    QString forward; // "<MsgType> <has content>"
};

// Asks every surface for its answer to one record. The bubble is made first and reduced to a menu
// subject, which feeds the menu, the quote and the forward; the preview, the search hit and the
// notification are taken from the record itself. A difference between the two routes therefore
// shows up as a wrong string in the row.
Surfaces surfacesOf(const MessageInfo &m)
{
    Surfaces s;
    const BubbleSpec bubble = bubbleFor(m, BubbleSender{QStringLiteral("Alice"), QString()});
    s.bubble = int(bubble.kind);
    const bubblemenu::Subject subject = bubblemenu::subjectOf(bubble);
    // Tips and call pills open no menu.
    const bool menu = bubble.kind != BubbleKind::Tip && bubble.kind != BubbleKind::CallRecord;
    QStringList actions;
    if (menu) {
        // Separators become a bar and the entries are joined by spaces, so one string comparison
        // covers the entries, their order and their grouping, as in "reply memo multiselect |
        // delete".
        for (const bubblemenu::Entry &entry :
             bubblemenu::entries(subject.kind, m.isSelf, m.msgId, subject.content))
            actions << (entry.isSeparator() ? QStringLiteral("|") : entry.action);
        // Only kinds with a menu are quoted; for tips and call pills the quote stays empty, like
        // their menu.
        s.quote = receiverules::quoteText(subject.kind, subject.content);
    }
    s.menu = actions.join(QLatin1Char(' '));
    s.preview = messagePreview(m);
    s.search = searchrules::messagePreview(m);
    s.notification = receiverules::notificationText(m.kind, m.content);
    // Worked out for kinds without a menu as well, so their rows also state that nothing would be
    // sent.
    const messagekind::Forward forward = messagekind::forwardOf(subject.kind, subject.content);
    // The flag prints as 1 or 0: "2 1" is message type 2 with content, and "0 0" is a text with
    // nothing in it.
    s.forward = QStringLiteral("%1 %2").arg(int(forward.type)).arg(!forward.content.isEmpty());
    return s;
}

} // namespace

class TestKindSurfaces : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_ownFile; // a 48 KB file the user sends
    // The order of these members matters. The session holds a pointer to the backend, and Messages
    // gets pointers to the backend, the session and the repository. Members are destroyed in
    // reverse order, so each user goes before what it points to.
    BackendClient m_backend;
    Session m_session{&m_backend};
    MessageRepository m_repository;
    std::unique_ptr<Messages> m_messages;

    // The user's own sends, as the send converter holds them.
    MessageInfo ownFile()
    {
        return m_messages->send(kPeer, QStringLiteral("f.bin"), MsgType::File, m_ownFile);
    }
    // sendCallRecord gives no record back to the caller here, so its id is taken from the signal
    // that announces it. The spy must exist before the call to catch that signal.
    MessageInfo ownCallRecord()
    {
        QSignalSpy announced(m_messages.get(), &Messages::received);
        m_messages->sendCallRecord(kPeer, false, 4, 0);
        // Nothing announced gives an empty record, which the test then rejects by its missing id.
        if (announced.isEmpty())
            return MessageInfo();
        const QString id = announced.first().at(0).value<MessageInfo>().msgId;
        // The record as held, not as announced.
        return m_repository.find(kPeer, id);
    }

private slots:
    // Sets up one login that all rows share. The SDK state is reset before Init, and the login is
    // waited for before Messages is built on it. The SDK login, the session and the store all use
    // the same account name.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_ownFile = m_dir.filePath(QStringLiteral("f.bin"));
        QFile file(m_ownFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 48 × 1024 = 49,152 bytes, written and closed before any row sends the file.
        file.write(QByteArray(48 * 1024, 'x'));
        file.close();
        nim::testing::reset();
        QVERIFY(nim::Client::Init("key", m_dir.path().toStdString(), "", nim::SDKConfig()));
        nim::Client::Login("key", "me", "tok", nullptr);
        QVERIFY(nim::testing::waitForIdle());
        m_session.user().accid = QStringLiteral("me");
        MessagesSeams seams;
        // Tells Messages that the SDK is logged in without asking the client.
        seams.sdkLoggedIn = [] { return true; };
        m_messages = std::make_unique<Messages>(&m_backend, &m_session, &m_repository, seams);
        QVERIFY(MessageStore::instance().open(QStringLiteral("me")));
    }

    void cleanupTestCase()
    {
        // SDK work still under way has to finish while Messages exists, so the wait comes before
        // the reset. The store is closed last.
        QVERIFY(nim::testing::waitForIdle());
        m_messages.reset();
        MessageStore::instance().close();
    }

    // The first column chooses how the record is made; the others are what the surfaces must
    // answer, for the live record and the stored one alike.
    void everyKindOnEverySurface_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bubble");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("forward");

        // Shared by the chain and the check-in: they can be answered, kept and deleted, but not
        // copied, forwarded or saved.
        const QString peerMenu = QStringLiteral("reply memo multiselect | delete");
        const QString none = QStringLiteral("0 0"); // MsgType::Text, nothing to send
        QTest::newRow("text") << "text" << int(BubbleKind::Text)
                              << "copy reply forward memo multiselect | delete"
                              << "你好"
                              << "你好"
                              << "你好"
                              << "你好"
                              << "0 1";
        QTest::newRow("emoji text")
            << "emoji" << int(BubbleKind::Text) << "copy reply forward memo multiselect | delete"
            << "好的[奸笑]哈哈"
            << "好的[奸笑]哈哈"
            << "好的[奸笑]哈哈"
            << "好的[奸笑]哈哈"
            << "0 1";
        // The menu has no forward entry, and the forward column agrees that there would be nothing
        // to send.
        QTest::newRow("picture") << "image" << int(BubbleKind::RemoteImage)
                                 << "reply memo multiselect saveas | delete"
                                 << "[图片]"
                                 << "[图片]"
                                 << "[图片]"
                                 << "[图片]" << none;
        // The tag alone would not tell files apart, so the name follows it wherever text is shown.
        QTest::newRow("file") << "file" << int(BubbleKind::File)
                              << "reply forward memo multiselect saveas | delete"
                              << "[文件] note.txt"
                              << "[文件] note.txt"
                              << "[文件] note.txt"
                              << "[文件] note.txt"
                              << "2 1";
        // Differs from the received file in one entry: the user's own message can be recalled.
        QTest::newRow("own file") << "ownFile" << int(BubbleKind::File)
                                  << "reply forward memo multiselect saveas | recall delete"
                                  << "[文件] f.bin"
                                  << "[文件] f.bin"
                                  << "[文件] f.bin"
                                  << "[文件] f.bin"
                                  << "2 1";
        // The clip lasts 3000 ms by its attachment, but no text surface mentions the length.
        QTest::newRow("voice clip")
            << "audio" << int(BubbleKind::Voice) << "reply memo multiselect saveas | delete"
            << "[语音]"
            << "[语音]"
            << "[语音]"
            << "[语音]" << none;
        // Arrives as an ordinary text message, so this row checks that the marker at its start
        // turns it into a call record and that the raw text appears on no surface.
        QTest::newRow("call record")
            << "call" << int(BubbleKind::CallRecord) << QString() << "[通话]"
            << "[通话]"
            << "[通话]" << QString() << none;
        QTest::newRow("own call record")
            << "ownCall" << int(BubbleKind::CallRecord) << QString() << "[通话]"
            << "[通话]"
            << "[通话]" << QString() << none;
        // The count in the text comes from the items in the attachment, two here; the body holds
        // only the tag.
        QTest::newRow("chain") << "chain" << int(BubbleKind::Chain) << peerMenu
                               << "[接龙] 午饭（2条）"
                               << "[接龙] 午饭（2条）"
                               << "[接龙] 午饭（2条）"
                               << "[接龙] 午饭（2条）" << none;
        QTest::newRow("check-in") << "checkin" << int(BubbleKind::Checkin) << peerMenu << "[打卡]"
                                  << "[打卡]"
                                  << "[打卡]"
                                  << "[打卡]" << none;
        QTest::newRow("tip") << "tip" << int(BubbleKind::Tip) << QString() << "张三加入了群聊"
                             << "张三加入了群聊"
                             << "张三加入了群聊" << QString() << none;
        // Made from a text message, and every surface shows the notice, none the text that was
        // taken back.
        QTest::newRow("recall") << "recall" << int(BubbleKind::Tip) << QString()
                                << "对方撤回了一条消息"
                                << "对方撤回了一条消息"
                                << "对方撤回了一条消息" << QString() << none;
    }

    // Makes the record, sends it through the store, and puts the same questions to both versions.
    void everyKindOnEverySurface()
    {
        QFETCH(QString, kind);
        MessageInfo record;
        if (kind == "text")
            record = received(0, "你好");
        else if (kind == "emoji")
            record = received(0, "好的[奸笑]哈哈");
        else if (kind == "image")
            record = received(1, QString(),
                              json({{"url", "http://127.0.0.1:9/f/1"}, {"name", "cat.png"}}));
        else if (kind == "file")
            record = received(6, "note.txt",
                              json({{"url", "http://127.0.0.1:9/f/2"},
                                    {"name", "note.txt"},
                                    {"size", 11},
                                    {"ext", "txt"}}));
        else if (kind == "ownFile")
            record = ownFile();
        else if (kind == "audio")
            record =
                received(2, QString(), json({{"url", "http://127.0.0.1:9/f/3"}, {"dur", 3000}}));
        else if (kind == "call")
            record = received(0, "[CALL_RECORD]audio|4|0");
        else if (kind == "ownCall")
            record = ownCallRecord();
        else if (kind == "chain")
            record = received(
                100, "[接龙]",
                json({{"type", "chain"}, {"title", "午饭"}, {"items", QJsonArray{"a", "b"}}}));
        else if (kind == "checkin")
            record = received(100, "[打卡]", json({{"type", "checkin"}, {"date", "2026-03-07"}}));
        else if (kind == "tip")
            record = received(10, "张三加入了群聊");
        else if (kind == "recall")
            record = recallNoticeFor(received(0, "说错了"), "对方撤回了一条消息");
        // A kind that no branch knows, or a send that failed to give a record, leaves the id empty
        // and stops the row here.
        QVERIFY(!record.msgId.isEmpty());

        // Live, and read back from the store as after a restart.
        MessageStore &store = MessageStore::instance();
        store.enqueue(record);
        // Queued records must be written out before the page is read, or the search below could
        // miss this one.
        store.flush();
        MessageInfo stored;
        // The store stays open across the rows, so the page also holds records from earlier ones;
        // the right one is picked by its id. If it is missing, stored keeps its empty id and the
        // next comparison fails.
        for (const MessageInfo &m : store.loadPage(record.sessionId, -1, 200)) {
            if (m.msgId == record.msgId)
                stored = m;
        }
        QCOMPARE(stored.msgId, record.msgId);
        // Compared ahead of the surfaces, so a kind lost in the store is reported as such and not
        // as a wrong menu or preview.
        QCOMPARE(stored.kind, record.kind);

        QFETCH(int, bubble);
        QFETCH(QString, menu);
        QFETCH(QString, preview);
        QFETCH(QString, search);
        QFETCH(QString, notification);
        QFETCH(QString, quote);
        QFETCH(QString, forward);
        // The live record goes first: a failure on it points at the converters or the surfaces,
        // while one on the second pass alone points at what the store kept.
        for (const MessageInfo &m : {record, stored}) {
            const Surfaces s = surfacesOf(m);
            QCOMPARE(s.bubble, bubble);
            QCOMPARE(s.menu, menu);
            QCOMPARE(s.preview, preview);
            QCOMPARE(s.search, search);
            QCOMPARE(s.notification, notification);
            QCOMPARE(s.quote, quote);
            QCOMPARE(s.forward, forward);
        }
    }
};

NUVARIN_TEST_MAIN(TestKindSurfaces)
#include "tst_kindsurfaces.moc"
