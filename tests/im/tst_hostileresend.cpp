// A peer's file whose attachment names a file on this machine, received over the stand-in's IM
// service, forwarded while the service is away and sent again after a restart: nothing of this
// machine is uploaded or named in what travels, while the user's own picked file still goes up.
#include "app/NimService.h"
#include "core/MessageKind.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ImStandIn.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr int kBob = 1;
const QByteArray kSecret("TOP SECRET 4711: the user's private key");
const QByteArray kOwnBytes("my own notes, sent on purpose");

NimService *service()
{
    return NimService::instance();
}

Messages *messages()
{
    return service()->messages();
}

MessageStore &store()
{
    return MessageStore::instance();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file's bytes under `folder`.
QList<QByteArray> filesUnder(const QString &folder)
{
    QList<QByteArray> all;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all.append(bytesOf(it.next()));
    return all;
}

// An own file record as the earlier version of the program left it: its attachment held the
// path it was picked from, or, sent on, the peer's attachment word for word.
MessageInfo leftSending(const QString &id, const QString &content, qint64 time)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = QStringLiteral("bob");
    m.receiverId = QStringLiteral("bob");
    m.senderId = QStringLiteral("alice");
    m.isSelf = true;
    m.kind = MessageKind::File;
    m.content = content;
    m.time = QDateTime::fromMSecsSinceEpoch(time);
    m.status = msgstatus::kSending;
    return m;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestHostileResend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aPeersFileForwardedAndRestartedNeverReachesALocalFile();

private:
    bool signInAlice();
    void quit();

    std::unique_ptr<testsupport::ImStandIn> standIn;
    testsupport::Heard bob;
    testsupport::Heard bobAfterRestart;
    QTemporaryDir secrets;
};

bool TestHostileResend::signInAlice()
{
    qputenv("NUVARIN_IM_SERVER", standIn->url().toUtf8());
    service()->appKey = testsupport::kTestAppKey;
    service()->currentUser.accid = QStringLiteral("alice");
    service()->currentUser.token = QStringLiteral("tk-alice");
    service()->doSDKLogin();
    return QTest::qWaitFor([] { return service()->sdkLoggedIn; }, 10000);
}

void TestHostileResend::quit()
{
    service()->cleanup();
    nim::testing::restart();
}

void TestHostileResend::init()
{
    service()->cleanup();
    nim::testing::reset();
    nim::testing::setReconnectDelayUnit(50);
    // The last sign-out's writer ends before its folder goes: left running, it would find its
    // file gone and write its last rows into a new one, which this case then reads.
    MessageStore::instance().quit();
    QDir(MessageStore::folder()).removeRecursively();
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
    QVERIFY(secrets.isValid());
    QVERIFY(QDir(secrets.path()).mkpath("sub"));
    QVERIFY(writeFile(secrets.filePath("secret.txt"), kSecret));
    // Relative paths in a message resolve here.
    QVERIFY(QDir::setCurrent(secrets.path()));
}

void TestHostileResend::cleanup()
{
    service()->cleanup();
    nim::testing::reset();
    standIn.reset();
    qputenv("NUVARIN_IM_SERVER", QByteArray());
}

void TestHostileResend::aPeersFileForwardedAndRestartedNeverReachesALocalFile()
{
    const QString secret = secrets.filePath("secret.txt");
    const QString own = secrets.filePath("mine.txt");
    QVERIFY(writeFile(own, kOwnBytes));
    const QString address = QStringLiteral("http://127.0.0.1:1/f/report.pdf");
    // What a hostile peer can put in a file's attachment to name a file here.
    const QList<QJsonObject> hostile = {
        {{"name", "a.pdf"}, {"size", 10}, {"url", address}, {"path", secret}},
        {{"name", "b.pdf"}, {"url", address}, {"path", "file://" + secret}},
        {{"name", "c.pdf"}, {"url", address}, {"path", "secret.txt"}},
        {{"name", "d.pdf"}, {"url", address}, {"path", "sub/../secret.txt"}},
        {{"name", "e.pdf"}, {"url", address}, {"localPath", secret}, {"local_res_path", secret}},
        {{"name", secret}, {"url", address}, {"size", 1e300}, {"path", secret}},
        {{"name", "g.pdf"}, {"url", address}, {"size", -1}, {"path", secret}},
        {{"name", "h.pdf"}, {"url", address}, {"size", "NaN"}, {"path", secret}},
    };

    QVERIFY(signInAlice());
    QCOMPARE(testsupport::signInRemotely(kBob, standIn->url(), "bob", "tk-bob",
                                         standIn->dir.path() + "/bob", &bob),
             nim::kResSuccess);
    QSignalSpy arrived(messages(), &Messages::received);
    for (int i = 0; i < hostile.size(); ++i) {
        nim::IMMessage file =
            testsupport::outgoing("alice", "hostile-" + std::to_string(i), "report.pdf",
                                  nim::kSessionTypeP2P, nim::kMessageTypeFile);
        file.msg_attach = json(hostile.at(i)).toStdString();
        const nim::ActingClient acting(kBob);
        nim::Talk::SendMsg(file);
    }
    TRY_COMPARE(arrived.count(), hostile.size());
    QList<messagekind::Forward> forwards;
    for (const QList<QVariant> &signal : std::as_const(arrived)) {
        const MessageInfo record = signal.at(0).value<MessageInfo>();
        QVERIFY(record.localPath.isEmpty());
        QVERIFY2(!record.content.contains(secrets.path()) && !record.content.contains("path") &&
                     !record.content.contains("local"),
                 qPrintable(record.content));
        forwards.append(messagekind::forwardOf(MessageKind::File, record.content));
        QVERIFY(forwards.last().filePath.isEmpty());
    }

    // The service goes away: the forwards and an own file wait, and the program ends.
    const quint16 port = standIn->backend.port();
    QSignalSpy connection(service(), &NimService::connectionStatusChanged);
    standIn.reset();
    TRY_VERIFY(connection.contains(QVariantList{false}));
    QStringList forwarded;
    for (const messagekind::Forward &forward : std::as_const(forwards)) {
        const MessageInfo sent = messages()->send("bob", forward.content, forward.type);
        QCOMPARE(sent.status, msgstatus::kSending);
        forwarded << sent.msgId;
    }
    const MessageInfo mine = messages()->send("bob", "mine.txt", MsgType::File, own);
    QCOMPARE(mine.status, msgstatus::kSending);
    QVERIFY(nim::testing::waitForIdle());
    quit();
    // Rows the earlier version left sending: its forward kept the peer's path, its own file the
    // path it was picked from.
    QVERIFY(store().open("alice"));
    QJsonObject oldForward = hostile.first();
    oldForward.insert("name", "old.pdf");
    store().enqueueAll(
        {leftSending("old-forward", json(oldForward), 1000),
         leftSending(
             "old-own",
             json({{"name", "mine.txt"}, {"path", own}, {"size", double(kOwnBytes.size())}}),
             2000)});
    store().close();

    standIn = std::make_unique<testsupport::ImStandIn>(port);
    QVERIFY(standIn->ok);
    QSignalSpy marks(messages(), &Messages::sendStatusChanged);
    QVERIFY(signInAlice());
    const int expected = int(forwarded.size()) + 3;
    TRY_COMPARE(marks.count(), expected);
    for (const QList<QVariant> &mark : std::as_const(marks))
        QCOMPARE(mark.at(2).toString(), QString(msgstatus::kSent));

    // Only the user's own file went up, from its own path; nothing that went names a local file.
    const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
    QCOMPARE(sends.size(), expected);
    int uploads = 0;
    for (const nim::CallRecord &send : sends) {
        const QString path = send.args.value("local_res_path").toString();
        if (!path.isEmpty()) {
            QCOMPARE(QFileInfo(path).canonicalFilePath(), QFileInfo(own).canonicalFilePath());
            ++uploads;
        }
        const QString attach = send.args.value("msg_attach").toString();
        QVERIFY2(!attach.contains(secrets.path()) && !attach.contains("path"), qPrintable(attach));
    }
    QCOMPARE(uploads, 2);
    const QList<QByteArray> stored = filesUnder(standIn->im->filesFolder());
    QVERIFY(!stored.contains(kSecret));
    QVERIFY(stored.contains(kOwnBytes));

    // Bob gets each forward by its address alone, and the own file with its bytes.
    QCOMPARE(testsupport::signInRemotely(kBob, standIn->url(), "bob", "tk-bob",
                                         standIn->dir.path() + "/bob", &bobAfterRestart),
             nim::kResSuccess);
    TRY_COMPARE(bobAfterRestart.received().size(), expected);
    for (const nim::IMMessage &m : bobAfterRestart.received()) {
        QCOMPARE(m.msg_type, int(nim::kMessageTypeFile));
        const QJsonObject attach =
            QJsonDocument::fromJson(QByteArray::fromStdString(m.msg_attach)).object();
        for (const QString &key : attach.keys())
            QVERIFY2(QStringList({"name", "size", "url", "md5", "ext"}).contains(key),
                     qPrintable(key));
        QVERIFY(!QString::fromStdString(m.msg_attach).contains(secrets.path()));
    }
}

NUVARIN_TEST_MAIN(TestHostileResend)
#include "tst_hostileresend.moc"
