#include "core/BackendNetworkManager.h"
#include "core/DebugLog.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/ReplyGuard.h"
#include "core/ServerText.h"
#include "core/Startup.h"
#include "support/LoginDialogFixture.h"
#include "support/ServiceFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QDir>
#include <QElapsedTimer>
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
// The most CPU time the window's thread may spend at a stretch while a reply streams in.
constexpr qint64 kMaxStallMs = 200 * testsupport::kSlowdown;
// How much longer than its bound an attempt may take on a busy machine before it counts as hung.
constexpr int kBusyMachineAllowance = 4;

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
        QTest::addColumn<int>("boundMs");

        const QString html = QStringLiteral(
            "<b style='color:#34d399'>登录成功</b><a href='https://evil.test'>点此</a>"
            "<img src='/etc/hostname'>");
        QTest::newRow("HTML msg") << FakeReply::envelope(401, html) << html << 3000;

        const QString huge(1024 * 1024, QChar(0x6211)); // 1 MiB characters of "我"
        QTest::newRow("1 MB msg") << FakeReply::envelope(500, huge)
                                  << QString(servertext::kMaxShownChars, QChar(0x6211)) +
                                         servertext::kEllipsis
                                  << 3000;

        const QString tooLarge = QStringLiteral("网络请求失败: 响应内容过大（超过 8 MiB）");
        const QByteArray head = QByteArrayLiteral("{\"code\":401,\"msg\":\"");
        QTest::newRow("50 MB body, announced")
            << FakeReply::streamed(head, kFiftyMiB, true) << tooLarge << 5000;
        QTest::newRow("50 MB body, streamed without length")
            << FakeReply::streamed(head, kFiftyMiB, false) << tooLarge << 5000;

        QTest::newRow("stall after headers")
            << FakeReply::stalledAfterHeaders() << QStringLiteral("网络请求失败: 请求超时")
            << replyguard::kTransferTimeoutMs + 3000;

        const QString unreadable = QStringLiteral("响应解析失败");
        QTest::newRow("numeric token")
            << FakeReply::ok(QJsonObject{{"token", 12345}, {"accid", "accid_601"}, {"userId", 601}})
            << unreadable << 3000;
        QTest::newRow("object user id")
            << FakeReply::ok(QJsonObject{
                   {"token", "tk"}, {"accid", "accid_601"}, {"userId", QJsonObject{{"id", 601}}}})
            << unreadable << 3000;
        QTest::newRow("invalid UTF-8")
            << FakeReply::httpStatus(200, "{\"code\":401,\"msg\":\"\xff\xfe\xc3\x28 bad\"}")
            << unreadable << 3000;
    }

    // Each hostile answer ends the sign-in in a clear failure, shown as plain text of bounded
    // length, without freezing the window or flooding the log.
    void hostileReply()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, status);
        QFETCH(int, boundMs);

        Attempt attempt(reply);
        LoginDialog &dialog = attempt.dialog;

        const qint64 logBefore = logSize(logPath);
        QSignalSpy failed(NimService::instance(), &NimService::loginFailed);
        QSignalSpy succeeded(NimService::instance(), &NimService::loginSuccess);
        TurnCpuMeter meter;
        attempt.signIn();
        QVERIFY(!button(&dialog, "loginButton")->isEnabled());

        // The work is bounded in CPU time, which other programs on the machine do not stretch;
        // the wall clock only tells a hung attempt.
        QTest::qWaitFor([&] { return failed.count() > 0; }, boundMs * kBusyMachineAllowance);
        QCOMPARE(failed.count(), 1);
        QVERIFY2(meter.totalMs() < boundMs, qPrintable(QString::number(meter.totalMs())));
        QVERIFY2(meter.longestMs() < kMaxStallMs, qPrintable(QString::number(meter.longestMs())));
        QCOMPARE(succeeded.count(), 0);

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

    // A reply that never falls silent long enough for the transfer time-out still ends at the
    // overall deadline, read as a time-out.
    void dripFedReplyEndsAtTheDeadline()
    {
        constexpr int kDeadlineMs = 1500;
        auto *manager =
            qobject_cast<BackendNetworkManager *>(NimService::instance()->networkManager);
        QVERIFY(manager);
        manager->setDeadlines(kDeadlineMs, kDeadlineMs);
        const auto restore = qScopeGuard([manager] {
            manager->setDeadlines(replyguard::kRequestDeadlineMs, replyguard::kUploadDeadlineMs);
        });
        // A byte every 300 ms: 300 bytes would take 90 s.
        Attempt attempt(FakeReply::dripped(QByteArray(300, ' '), 300));
        QSignalSpy failed(NimService::instance(), &NimService::loginFailed);
        QElapsedTimer clock;
        clock.start();
        attempt.signIn();
        QVERIFY(failed.wait(kDeadlineMs + 3000));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= kDeadlineMs - 100, qPrintable(QString::number(elapsed)));
        QCOMPARE(attempt.status()->text(), QStringLiteral("网络请求失败: 请求超时"));
        QVERIFY(button(&attempt.dialog, "loginButton")->isEnabled());
        QCOMPARE(attempt.fx.requestCount("POST", "/login"), 1);
    }
};

NUVARIN_TEST_MAIN(TestHostileLogin)
#include "tst_hostilelogin.moc"
