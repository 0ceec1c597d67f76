#include "app/Startup.h"
#include "core/BackendNetworkManager.h"
#include "core/DebugLog.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/ReplyGuard.h"
#include "core/ServerText.h"
#include "support/FakeDeadlines.h"
#include "support/LoginDialogFixture.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace testsupport;

namespace {

const QString kPhone = QStringLiteral("13900000000");
constexpr qint64 kFiftyMiB = 50LL * 1024 * 1024;
// How far the debug log may grow for one failed sign-in: a dozen lines, no reply body.
constexpr qint64 kLogGrowthLimit = 4096;
// The manager's transfer time-out for a server that falls silent: short, so the stalled row
// waits on the code's own timer for no longer than it must.
constexpr int kSilenceMs = 600;

// The dialog against the stand-in back end, fields filled, whose next sign-in gets `reply`.
struct Attempt
{
    explicit Attempt(const FakeReply &reply)
    {
        const FakeAccount account = accountFor(601, kPhone);
        fx.backend.addAccount(account);
        dialog.show();
        tickAgreement(dialog);
        fill(edit(&dialog, "accountEdit"), kPhone);
        fill(edit(&dialog, "passwordEdit"), account.password);
        fx.backend.injectFault("POST", "/login", reply);
    }
    void signIn() { QTest::mouseClick(button(&dialog, "loginButton"), Qt::LeftButton); }
    QLabel *status() const { return label(&dialog, "statusLabel"); }

    LoginDialogFixture fx;
    LoginDialog dialog{loginServices()};
};

qint64 logSize(const QString &path)
{
    debuglog::flushLogBuffer();
    return QFileInfo(path).size();
}

BackendNetworkManager *backendManager()
{
    return qobject_cast<BackendNetworkManager *>(NimService::instance()->networkManager);
}

} // namespace

class TestHostileLogin : public QObject
{
    Q_OBJECT

    QString logPath;

private slots:
    void initTestCase()
    {
        QDir().mkpath(paths::appHome());
        QVERIFY(startup::openDebugLog(paths::appHome()));
        logPath = startup::debugLogPath(paths::appHome());
    }

    void managerHasTransferTimeoutFromStart()
    {
        QCOMPARE(NimService::instance()->networkManager->transferTimeout(),
                 replyguard::kTransferTimeoutMs);
    }

    void hostileReply_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("status");

        const QString html = QStringLiteral(
            "<b style='color:#34d399'>登录成功</b><a href='https://evil.test'>点此</a>"
            "<img src='/etc/hostname'>");
        QTest::newRow("HTML msg") << FakeReply::envelope(401, html) << html;

        const QString huge(1024 * 1024, QChar(0x6211)); // 1 MiB characters of "我"
        QTest::newRow("1 MB msg") << FakeReply::envelope(500, huge)
                                  << QString(servertext::kMaxShownChars, QChar(0x6211)) +
                                         servertext::kEllipsis;

        const QString tooLarge = QStringLiteral("网络请求失败: 响应内容过大（超过 8 MiB）");
        const QByteArray head = QByteArrayLiteral("{\"code\":401,\"msg\":\"");
        QTest::newRow("50 MB body, announced")
            << FakeReply::streamed(head, kFiftyMiB, true) << tooLarge;
        QTest::newRow("50 MB body, streamed without length")
            << FakeReply::streamed(head, kFiftyMiB, false) << tooLarge;

        QTest::newRow("stall after headers")
            << FakeReply::stalledAfterHeaders() << QStringLiteral("网络请求失败: 请求超时");

        const QString unreadable = QStringLiteral("响应解析失败");
        QTest::newRow("numeric token")
            << FakeReply::ok(QJsonObject{{"token", 12345}, {"accid", "accid_601"}, {"userId", 601}})
            << unreadable;
        QTest::newRow("object user id")
            << FakeReply::ok(QJsonObject{
                   {"token", "tk"}, {"accid", "accid_601"}, {"userId", QJsonObject{{"id", 601}}}})
            << unreadable;
        QTest::newRow("invalid UTF-8")
            << FakeReply::httpStatus(200, "{\"code\":401,\"msg\":\"\xff\xfe\xc3\x28 bad\"}")
            << unreadable;
    }

    // Each hostile answer ends the sign-in in a clear failure, shown as plain text of bounded
    // length, without holding more than the reply cap and its read room (so without reading or
    // parsing more) and without flooding the log.
    void hostileReply()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, status);

        Attempt attempt(reply);
        LoginDialog &dialog = attempt.dialog;

        const qint64 logBefore = logSize(logPath);
        QSignalSpy failed(NimService::instance(), &NimService::loginFailed);
        QSignalSpy succeeded(NimService::instance(), &NimService::loginSuccess);
        // No deadline passes: the answer alone ends each attempt.
        FakeDeadlines deadlines;
        QNetworkAccessManager *manager = NimService::instance()->networkManager;
        const auto restore =
            qScopeGuard([manager] { manager->setTransferTimeout(replyguard::kTransferTimeoutMs); });
        if (reply.stallAfterHeaders)
            manager->setTransferTimeout(kSilenceMs);
        attempt.signIn();
        QVERIFY(!button(&dialog, "loginButton")->isEnabled());

        TRY_COMPARE(failed.count(), 1);
        QCOMPARE(succeeded.count(), 0);
        const int login = deadlines.indexOf(QStringLiteral("/login"));
        QVERIFY(login >= 0);
        const qint64 held = deadlines.peakBufferedBytes(login);
        QVERIFY2(held <= replyguard::kMaxReplyBytes + replyguard::kReadRoomBytes,
                 qPrintable(QString::number(held)));

        QLabel *line = attempt.status();
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(line->text(), status);
        QVERIFY(line->text().size() <= servertext::kMaxShownChars + 1);
        QVERIFY(line->styleSheet().contains(QLatin1String(palette::kError)));
        QVERIFY(button(&dialog, "loginButton")->isEnabled());
        QCOMPARE(button(&dialog, "loginButton")->text(), QStringLiteral("登 录"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(attempt.fx.requestCount("POST", "/login"), 1);

        const qint64 growth = logSize(logPath) - logBefore;
        QVERIFY2(growth < kLogGrowthLimit, qPrintable(QString::number(growth)));
    }

    // A server text that looks like markup is drawn as its characters, not as a green success.
    void markupStaysCharacters()
    {
        Attempt attempt(
            FakeReply::envelope(401, QStringLiteral("<h1 style='color:#00ff00'>OK</h1>")));
        QSignalSpy failed(NimService::instance(), &NimService::loginFailed);
        attempt.signIn();
        QVERIFY(failed.wait(3000));
        QLabel *line = attempt.status();
        const QImage shot = line->grab().toImage();
        shot.save(QDir::current().filePath(QStringLiteral("hostile_login_status.png")));
        bool green = false;
        for (int y = 0; y < shot.height() && !green; ++y) {
            for (int x = 0; x < shot.width() && !green; ++x) {
                const QColor c = shot.pixelColor(x, y);
                green = c.green() > 200 && c.red() < 80 && c.blue() < 80;
            }
        }
        QVERIFY(!green);
        // The markup's characters take far more room than the two letters it would render.
        QVERIFY(line->sizeHint().width() > line->fontMetrics().horizontalAdvance("OK") * 5);
    }

    // A reply that never falls silent long enough for the transfer time-out runs on until the
    // overall deadline passes, and is then read as a time-out.
    void dripFedReplyEndsAtTheDeadline()
    {
        constexpr int kDeadlineMs = 1500;
        BackendNetworkManager *manager = backendManager();
        QVERIFY(manager);
        manager->setDeadlines(kDeadlineMs, kDeadlineMs);
        const auto restore = qScopeGuard([manager] {
            manager->setDeadlines(replyguard::kRequestDeadlineMs, replyguard::kUploadDeadlineMs);
        });
        FakeDeadlines deadlines;
        // A byte every 300 ms: 300 bytes would take 90 s.
        constexpr int kDripMs = 300;
        Attempt attempt(FakeReply::dripped(QByteArray(300, ' '), kDripMs));
        QSignalSpy failed(NimService::instance(), &NimService::loginFailed);
        attempt.signIn();
        TRY_VERIFY(deadlines.indexOf(QStringLiteral("/login")) >= 0);
        const int login = deadlines.indexOf(QStringLiteral("/login"));
        QCOMPARE(deadlines.deadlineMs(login), kDeadlineMs);
        // Still running after a few bytes, however long they took to come.
        TRY_VERIFY(deadlines.receivedBytes(login) >= 3 || !failed.isEmpty());
        QVERIFY(failed.isEmpty());
        QVERIFY(!button(&attempt.dialog, "loginButton")->isEnabled());
        deadlines.pass(login);
        TRY_VERIFY(!failed.isEmpty());
        QCOMPARE(attempt.status()->text(), QStringLiteral("网络请求失败: 请求超时"));
        QVERIFY(button(&attempt.dialog, "loginButton")->isEnabled());
        QCOMPARE(attempt.fx.requestCount("POST", "/login"), 1);
    }
};

NUVARIN_TEST_MAIN(TestHostileLogin)
#include "tst_hostilelogin.moc"
