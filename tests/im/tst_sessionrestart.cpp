// The conversation list after a restart of the program: rows, pins, mutes and unread counts come
// back from the IM layer's session file, previews from the message store, and a damaged file
// gives an empty list instead of a failed start.
#include "app/NimService.h"
#include "core/MessageKind.h"
#include "platform/nim/SessionFile.h"
#include "platform/nim/testing.h"
#include "support/ProcessIo.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

constexpr qint64 kBaseTime = 1700000000000LL;

NimService *service()
{
    return NimService::instance();
}

void receive(const std::string &from, const std::string &to, int type, qint64 time,
             const std::string &body)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = to;
    m.to_type = type;
    m.time = kBaseTime + time;
    m.msg_body = body;
    m.client_msg_id = from + "-" + std::to_string(time);
    nim::testing::injectReceivedMessage(m);
}

// A team text that @-mentions `mentioned`.
void receiveMention(const std::string &from, const std::string &team, qint64 time,
                    const std::string &body, const std::string &mentioned)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = team;
    m.to_type = nim::kSessionTypeTeam;
    m.time = kBaseTime + time;
    m.msg_body = body;
    m.client_msg_id = from + "-" + std::to_string(time);
    m.server_ext["mention"].append(mentioned);
    nim::testing::injectReceivedMessage(m);
}

void receiveText(const std::string &from, qint64 time, const std::string &body)
{
    receive(from, "me", nim::kSessionTypeP2P, time, body);
}

void receivePicture(const std::string &from, qint64 time)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = "me";
    m.msg_type = nim::kMessageTypeImage;
    m.time = kBaseTime + time;
    m.msg_body = "cat.png";
    m.client_msg_id = from + "-" + std::to_string(time);
    nim::testing::injectReceivedMessage(m);
}

void recallByThePeer(const std::string &peer, const std::string &msgId, const std::string &nick)
{
    nim::RecallMsgNotify notice;
    notice.operator_id = peer;
    notice.from_id = peer;
    notice.to_id = "me";
    notice.msg_id = msgId;
    notice.from_nick = nick;
    nim::testing::injectRecallNotices({notice});
}

// "id kind content" of the chat's local messages, oldest first.
QStringList localMessages(const QString &conversationId)
{
    QStringList shown;
    for (const MessageInfo &m : NimService::instance()->getLocalMessages(conversationId, 50))
        shown << m.msgId + ' ' + messagekind::name(m.kind) + ' ' + m.content;
    return shown;
}

const ConversationInfo *row(const QString &id)
{
    for (const ConversationInfo &c : service()->conversationList) {
        if (c.conversationId == id)
            return &c;
    }
    return nullptr;
}

QStringList rowIds()
{
    QStringList ids;
    for (const ConversationInfo &c : service()->conversationList)
        ids.append(c.conversationId);
    return ids;
}

// The program ends and starts again on the same data folder: nothing of the service or the IM
// engine stays in memory.
bool restartAndSignIn()
{
    service()->cleanup();
    nim::testing::restart();
    return testsupport::signInToSdk(service());
}

constexpr qint64 kHugeFileBytes = 100 * 1000 * 1000;

enum class Damage { CutShort, Huge, Fifo };

// Puts a damaged file, one far over the cap (sparse: it costs no disk) or a FIFO in the place of
// the session file.
bool damage(const QString &path, Damage what)
{
    if (what == Damage::Fifo)
        return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("{\"sessions\":[{\"id\":\"amy\",");
    return what != Damage::Huge || file.resize(kHugeFileBytes);
}

QString sessionFileOfMe()
{
    return QString::fromStdString(
        nim::sessionfile::path(nim::testing::clientState().dataDir, "me"));
}

} // namespace

class TestSessionRestart : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        service()->cleanup();
        nim::testing::reset();
        QVERIFY(testsupport::signInToSdk(service()));
    }

    void rowsPinsMutesAndUnreadCountsComeBack()
    {
        receiveText("amy", 10, "a1");
        receiveText("amy", 20, "a2");
        receiveText("amy", 30, "a3");
        receiveText("bo", 40, "b1");
        receiveText("cy", 50, "c1");
        receive("dan", "900", nim::kSessionTypeTeam, 70, "t1");
        QVERIFY(nim::testing::waitForIdle());
        service()->stickTopConversation("bo", true, false);
        service()->setConversationDoNotDisturb("amy", true, false);
        service()->deleteConversation("cy", false);
        QVERIFY(nim::testing::waitForIdle());

        QVERIFY(restartAndSignIn());
        QCOMPARE(rowIds(), (QStringList{"bo", "900", "amy"}));
        QVERIFY(row("bo")->isStickTop);
        QCOMPARE(row("bo")->unreadCount, 1);
        QCOMPARE(row("bo")->lastMessage, QStringLiteral("b1"));
        QVERIFY(row("900")->isTeam);
        QCOMPARE(row("900")->unreadCount, 1);
        QCOMPARE(row("amy")->unreadCount, 3);
        QVERIFY(row("amy")->isMuted);
        QVERIFY(!row("amy")->isStickTop);
        QCOMPARE(row("amy")->lastMessage, QStringLiteral("a3"));
        QCOMPARE(row("amy")->time, QDateTime::fromMSecsSinceEpoch(kBaseTime + 30));

        // Unpinning, unmuting and reading last as well.
        service()->stickTopConversation("bo", false, false);
        service()->setConversationDoNotDisturb("amy", false, false);
        service()->markConversationRead("amy");
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(restartAndSignIn());
        QCOMPARE(rowIds(), (QStringList{"900", "bo", "amy"}));
        QVERIFY(!row("amy")->isMuted);
        QCOMPARE(row("amy")->unreadCount, 0);
    }

    // A chat whose last message is a tip (the anti-fraud one after an own text) has nothing to
    // show from the session itself once the cache is gone: its last stored message that is no
    // tip stands in, never "no message" nor the tip.
    void aChatWithStoredMessagesShowsItsLastMessage()
    {
        receiveText("gus", 10, "早上好");
        QVERIFY(nim::testing::waitForIdle());
        service()->sendTipMessage("gus", QStringLiteral("对方已开启好友验证"));
        QVERIFY(nim::testing::waitForIdle());

        QVERIFY(restartAndSignIn());
        QVERIFY(row("gus"));
        QCOMPARE(row("gus")->lastMessage, QStringLiteral("早上好"));
    }

    // A recalled message leaves its notice in its place: the chat's messages hold it where the
    // message was, and a row whose last message it was reads it, before and after a restart.
    void aRecallStaysInPlaceAcrossARestart()
    {
        receiveText("eve", 10, "先说一句");
        receivePicture("eve", 20);
        receiveText("fay", 30, "b1");
        receiveText("fay", 40, "b2");
        receiveText("fay", 50, "b3");
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(row("eve") && row("fay"));
        recallByThePeer("eve", "eve-20", "艾米");
        recallByThePeer("fay", "fay-40", "");
        QVERIFY(nim::testing::waitForIdle());

        const QStringList eve{"eve-10 text 先说一句", "eve-20 recall 艾米撤回了一条消息"};
        const QStringList fay{"fay-30 text b1", "fay-40 recall 对方撤回了一条消息",
                              "fay-50 text b3"};
        QCOMPARE(localMessages("eve"), eve);
        QCOMPARE(localMessages("fay"), fay);
        TRY_VERIFY(row("eve") && row("fay"));
        TRY_COMPARE(row("eve")->lastMessage, QStringLiteral("艾米撤回了一条消息"));
        TRY_COMPARE(row("fay")->lastMessage, QStringLiteral("b3"));

        QVERIFY(restartAndSignIn());
        QCOMPARE(localMessages("eve"), eve);
        QCOMPARE(localMessages("fay"), fay);
        QVERIFY(row("eve") && row("fay"));
        QCOMPARE(row("eve")->lastMessage, QStringLiteral("艾米撤回了一条消息"));
        QCOMPARE(row("fay")->lastMessage, QStringLiteral("b3"));
        // The session list merged again keeps it; a newer message ends it.
        service()->fetchConversationList();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(row("eve")->lastMessage, QStringLiteral("艾米撤回了一条消息"));
        receiveText("eve", 60, "再来");
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(row("eve")->lastMessage, QStringLiteral("再来"));
    }

    // The "[有人@我]" mark of a chat whose newest message names the user is rebuilt from the
    // store after a restart, for the row and for the list that reads it; a chat whose newest
    // message names someone else, or none, stays without it.
    void theMentionMarkComesBackAfterARestart()
    {
        receiveText("ann", 10, "a1");
        receiveMention("dan", "930", 20, "@小林 提醒 M-1", "me");
        receiveMention("dan", "930", 30, "@小林 提醒 M-2", "me");
        receiveMention("dan", "931", 40, "@别人 看看", "eve");
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(row("930") && row("931") && row("ann"));
        TRY_VERIFY(row("930")->hasMention);
        QVERIFY(service()->isMentionedInLatestMessage("930"));

        QVERIFY(restartAndSignIn());
        QVERIFY(row("930") && row("931") && row("ann"));
        QCOMPARE(row("930")->lastMessage, QStringLiteral("@小林 提醒 M-2"));
        QCOMPARE(row("930")->unreadCount, 2);
        QVERIFY(row("930")->hasMention);
        QVERIFY(service()->isMentionedInLatestMessage("930"));
        QCOMPARE(service()->mentionedConversations(), QSet<QString>{"930"});
        QVERIFY(!row("931")->hasMention);
        QVERIFY(!row("ann")->hasMention);
        QVERIFY(!service()->isMentionedInLatestMessage("931"));

        // A newer message that names nobody ends it, as before the restart.
        receive("dan", "930", nim::kSessionTypeTeam, 50, "散会");
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!row("930")->hasMention);
        QVERIFY(!service()->isMentionedInLatestMessage("930"));
    }

    // Whatever stands in the file's place, damaged, far too large or not a file at all, is kept
    // aside unread and the list starts empty.
    void aDamagedSessionFileGivesAnEmptyList_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("cut short") << int(Damage::CutShort);
        QTest::newRow("100 MB") << int(Damage::Huge);
        QTest::newRow("a FIFO") << int(Damage::Fifo);
    }

    void aDamagedSessionFileGivesAnEmptyList()
    {
        QFETCH(int, what);
        receiveText("amy", 10, "a1");
        QVERIFY(nim::testing::waitForIdle());
        const QString file = sessionFileOfMe();
        QVERIFY(QFileInfo(file).isFile());
        service()->cleanup();
        const QDir folder = QFileInfo(file).dir();
        const QStringList asideName{QFileInfo(file).fileName() + ".unreadable-*"};
        for (const QString &left : folder.entryList(asideName, QDir::Files | QDir::System))
            QFile::remove(folder.filePath(left));
        QVERIFY(damage(file, Damage(what)));
        const qint64 size = QFileInfo(file).size();

        // The file is never read whole: the restart reads a small part of its size at most.
        const qint64 before = testsupport::bytesReadByProcess();
        QVERIFY(before >= 0);
        QVERIFY(restartAndSignIn());
        const qint64 read = testsupport::bytesReadByProcess() - before;
        QVERIFY2(read < kHugeFileBytes / 4, qPrintable(QStringLiteral("read %1 bytes").arg(read)));
        QCOMPARE(rowIds(), QStringList());
        const QStringList aside = folder.entryList(asideName, QDir::Files | QDir::System);
        QCOMPARE(aside.size(), 1);
        const QFileInfo kept(folder.filePath(aside.first()));
        QCOMPARE(kept.isFile(), Damage(what) != Damage::Fifo);
        if (kept.isFile())
            QCOMPARE(kept.size(), size);
        QFile::remove(kept.filePath());

        // New messages make rows again, and a fresh file keeps them.
        receiveText("bo", 20, "b1");
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(restartAndSignIn());
        QCOMPARE(rowIds(), QStringList{"bo"});
    }
};

NUVARIN_TEST_MAIN(TestSessionRestart)
#include "tst_sessionrestart.moc"
