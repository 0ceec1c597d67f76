// The IM link built alone over a session, with stub seams: when a sign-in and a clean-up reach
// the services around it, which link hears the IM layer's connection notices and finished clips,
// and that a notice coming after its link is gone reaches nothing.
#include "core/BackendClient.h"
#include "core/Session.h"
#include "im/ConversationPreview.h"
#include "im/ImLink.h"
#include "im/MessageStore.h"
#include "platform/nim/Audio.h"
#include "platform/nim/testing.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDir>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QThread>

#include <memory>

namespace {

const QString kAppKey = QStringLiteral("0123456789abcdef0123456789abcdef");

QString threadName()
{
    return QThread::currentThread() == qApp->thread() ? QStringLiteral("gui")
                                                      : QStringLiteral("other");
}

// A link whose seams write what reaches them into `steps`, with what they saw at the time.
struct Alone
{
    explicit Alone(const std::function<ImLink *()> &programLink = {})
        : backend(BackendSeams{[] { return QString(); }})
        , session(&backend)
        , link(std::make_unique<ImLink>(&session, seams(programLink)))
    {
        link->setAppKey(kAppKey);
        session.user().accid = QStringLiteral("me");
        session.user().token = QStringLiteral("tok");
        QObject::connect(link.get(), &ImLink::nimSDKLoginSuccess,
                         [this] { steps << QStringLiteral("login success"); });
    }

    ImLinkSeams seams(const std::function<ImLink *()> &programLink)
    {
        ImLinkSeams s;
        s.programLink = programLink;
        s.storeOpened = [this](MessageStore *store) {
            steps << QStringLiteral("store open:%1 login asked:%2")
                         .arg(store->isOpen())
                         .arg(nim::testing::calls("nim_client_login").size());
        };
        s.signedIn = [this] { steps << QStringLiteral("signed in"); };
        s.clearState = [this] {
            steps << QStringLiteral("clear user:%1 store open:%2")
                         .arg(session.user().accid)
                         .arg(MessageStore::instance().isOpen());
        };
        s.messageReceived = [this](const nim::IMMessage &message, const QString &body) {
            steps << QStringLiteral("message %1 \"%2\" on %3")
                         .arg(QString::fromStdString(message.from_id), body, threadName());
        };
        s.sessionChanged = [this](int, const nim::SessionData &data, int) {
            sessions << QStringLiteral("session %1 of %2 bytes on %3")
                            .arg(QString::fromStdString(data.id))
                            .arg(data.msg_content.size())
                            .arg(threadName());
        };
        return s;
    }

    QStringList steps;
    QStringList sessions; // the session changes heard
    BackendClient backend;
    Session session;
    std::unique_ptr<ImLink> link;
};

nim::IMMessage messageFrom(const std::string &accid)
{
    nim::IMMessage message;
    message.from_id = accid;
    message.to_accid = "me";
    message.client_msg_id = "m-1";
    message.msg_body = "hi";
    return message;
}

} // namespace

class TestImLinkAlone : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        nim::testing::reset();
        MessageStore::instance().close();
    }

    // The store is read back before the IM layer is asked to sign in, the lists after the
    // success is heard; the clean-up empties the user record first and closes the store last.
    void signInAndCleanUpReachTheSeamsInOrder()
    {
        Alone a;
        a.link->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(a.steps,
                 QStringList({"store open:1 login asked:0", "login success", "signed in"}));

        a.steps.clear();
        nim::testing::injectReceivedMessage(messageFrom("bob"));
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(a.steps, QStringList{"message bob \"hi\" on gui"});

        a.steps.clear();
        a.link->cleanup();
        QCOMPARE(a.steps, QStringList{"clear user: store open:1"});
        QVERIFY(!MessageStore::instance().isOpen());
    }

    // A store file of the old layout opens after the sign-in once it was moved (here it waits
    // on the file's lock until then): it is read back then, and the services hear that.
    void storeMovedAfterTheSignInIsReadBackThen()
    {
        Alone a;
        a.session.user().accid = QStringLiteral("moved");
        QSignalSpy late(a.link.get(), &ImLink::storeOpenedAfterSignIn);
        {
            QSqlDatabase file = QSqlDatabase::addDatabase("QSQLITE", "old-file");
            file.setDatabaseName(testsupport::storeFilePath("moved"));
            QVERIFY(file.open());
            QSqlQuery q(file);
            QVERIFY(q.exec("PRAGMA journal_mode=WAL"));
            QVERIFY(q.exec(testsupport::kOldLayoutTable));
            QVERIFY(q.exec("INSERT INTO msg (id, session_id, seq) VALUES ('m1', 'amy', 1)"));
            QVERIFY(q.exec("BEGIN IMMEDIATE"));
            a.link->doSDKLogin();
            QVERIFY(nim::testing::waitForIdle());
            QCOMPARE(a.steps, QStringList({"login success", "signed in"}));
            QVERIFY(q.exec("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase("old-file");
        QTRY_COMPARE_WITH_TIMEOUT(late.size(), 1, 30000);
        QCOMPARE(a.steps,
                 QStringList({"login success", "signed in", "store open:1 login asked:1"}));
        a.link->cleanup();
    }

    // A store that did not open at the sign-in opens once its file can be made, with no sign-in
    // again: it is read back then, and the services hear that.
    void storeThatOpensAfterTheSignInIsReadBackThen()
    {
        Alone a;
        a.session.user().accid = QStringLiteral("latecomer");
        const QString path = testsupport::storeFilePath("latecomer");
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        QSignalSpy told(a.link.get(), &ImLink::storeUnavailable);
        QSignalSpy late(a.link.get(), &ImLink::storeOpenedAfterSignIn);
        a.link->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(a.steps, QStringList({"login success", "signed in"}));
        QCOMPARE(told.size(), 1);
        QVERIFY(QDir(path).removeRecursively());
        TRY_COMPARE(late.size(), 1);
        QCOMPARE(a.steps,
                 QStringList({"login success", "signed in", "store open:1 login asked:1"}));
        a.link->cleanup();
    }

    // A store that does not open: the sign-in goes on, nothing says the store opened, the
    // user is told once a run, and each sign-in tries the store again.
    void storeThatDoesNotOpenIsToldOnce()
    {
        Alone a;
        const QString path = testsupport::storeFilePath("unopenable");
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        QSignalSpy told(a.link.get(), &ImLink::storeUnavailable);
        for (int signIn = 0; signIn < 3; ++signIn) {
            if (signIn == 2)
                QVERIFY(QDir(path).removeRecursively());
            a.steps.clear();
            a.session.user().accid = QStringLiteral("unopenable");
            a.session.user().token = QStringLiteral("tok");
            a.link->doSDKLogin();
            QVERIFY(nim::testing::waitForIdle());
            const QStringList signedIn = {"login success", "signed in"};
            // The IM layer's calls add up over the sign-ins: two were asked before the third.
            QCOMPARE(a.steps,
                     signIn < 2 ? signedIn : QStringList{"store open:1 login asked:2"} + signedIn);
            QCOMPARE(told.size(), 1);
            a.link->cleanup();
        }
    }

    void signInRefused_data()
    {
        QTest::addColumn<QString>("accid");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("appKey");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no account") << ""
                                    << "tok" << kAppKey << "缺少IM账号信息";
        QTest::newRow("no token") << "me"
                                  << "" << kAppKey << "缺少IM账号信息";
        QTest::newRow("no application key") << "me"
                                            << "tok"
                                            << ""
                                            << "SDK初始化失败";
    }

    // Refused before the store or the IM layer is touched.
    void signInRefused()
    {
        QFETCH(QString, accid);
        QFETCH(QString, token);
        QFETCH(QString, appKey);
        QFETCH(QString, reason);
        Alone a;
        a.session.user().accid = accid;
        a.session.user().token = token;
        a.link->setAppKey(appKey);
        QSignalSpy failed(a.link.get(), &ImLink::nimSDKLoginFailed);
        a.link->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), reason);
        QVERIFY(a.steps.isEmpty());
        QVERIFY(nim::testing::callNames().isEmpty());
        QVERIFY(!MessageStore::instance().isOpen());
    }

    void noticesReachTheLinkNamed_data()
    {
        QTest::addColumn<bool>("namesAnother");
        QTest::newRow("no link named: its own") << false;
        QTest::newRow("another link named") << true;
    }

    // The notices come on the engine's thread; the link the seam names when each comes hears
    // it, on the GUI thread.
    void noticesReachTheLinkNamed()
    {
        QFETCH(bool, namesAnother);
        ImLink program(nullptr);
        Alone a(namesAnother ? std::function<ImLink *()>([&program] { return &program; })
                             : std::function<ImLink *()>());
        ImLink *named = namesAnother ? &program : a.link.get();
        ImLink *other = namesAnother ? a.link.get() : &program;
        a.link->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());

        QStringList heard;
        for (ImLink *link : {named, other}) {
            const QString who = link == named ? QStringLiteral("named") : QStringLiteral("other");
            connect(link, &ImLink::connectionStatusChanged, this, [&heard, who](bool on) {
                heard << QStringLiteral("%1 connected:%2 on %3").arg(who).arg(on).arg(threadName());
            });
            connect(link, &ImLink::voiceRecordFinished, this,
                    [&heard, who](const QString &path, int duration) {
                        heard << QStringLiteral("%1 clip %2 %3 on %4")
                                     .arg(who, path)
                                     .arg(duration)
                                     .arg(threadName());
                    });
        }
        nim::testing::injectDisconnect();
        QVERIFY(a.link->startVoiceCapture());
        nim::testing::finishCapture(nim::kResSuccess, "/tmp/clip.aac", 1200);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(heard,
                 QStringList({"named connected:0 on gui", "named clip /tmp/clip.aac 1200 on gui"}));
        a.link->cleanup();
    }

    // A session whose last text is megabytes reaches the GUI thread with a row's line of it: the
    // text is cut on the IM layer's thread, before the hop copies it.
    void sessionChangeCrossesWithARowsLine()
    {
        Alone a;
        a.link->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        a.sessions.clear();

        nim::SessionData session;
        session.id = "bob";
        session.msg_type = nim::kMessageTypeText;
        // Three bytes a character: the line is kRowPreviewChars characters, not bytes.
        session.msg_content.reserve(3 << 20);
        while (session.msg_content.size() < (3u << 20))
            session.msg_content += "长";
        nim::testing::injectSessionChange(session, 1);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(a.sessions,
                 QStringList{
                     QStringLiteral("session bob of %1 bytes on gui").arg(3 * kRowPreviewChars)});
        a.link->cleanup();
    }

    // A link destroyed before the hop to the GUI thread runs: its seams do not hear the message
    // on its way, and the disconnect on its way touches nothing of it (the sanitizer build
    // catches a use after free there).
    void noticeAfterTheLinkIsGoneReachesNothing()
    {
        Alone a;
        a.link->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        a.steps.clear();

        nim::testing::injectReceivedMessage(messageFrom("bob"));
        nim::testing::injectDisconnect();
        a.link.reset();
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(a.steps.isEmpty());
        MessageStore::instance().close();
    }
};

NUVARIN_TEST_MAIN(TestImLinkAlone)
#include "tst_imlinkalone.moc"
