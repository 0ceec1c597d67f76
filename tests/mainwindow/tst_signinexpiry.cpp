#include "app/NimService.h"
#include "app/Startup.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

using namespace testsupport;

namespace {

// One refused or failed answer of the stand-in during a sign-in; no path: none.
struct Fault
{
    QByteArray method;
    QString path;
    int httpStatus = 0; // 0: the 401 envelope in an HTTP 200 answer
};
using Faults = QList<Fault>;

const QString kExpired = QStringLiteral("登录已过期，请重新登录");
const QString kExpiredNotice = QStringLiteral("提示|登录已过期，请重新登录");

Fault profile(int httpStatus)
{
    return {"GET", QStringLiteral("/user/details"), httpStatus};
}

Fault keepOnline(int httpStatus)
{
    return {"POST", QStringLiteral("/keep-online"), httpStatus};
}

} // namespace

Q_DECLARE_METATYPE(Fault)

// Signing in to a session the back end has already ended, through the login dialog and the
// window as start-up builds them (the window only after the dialog is accepted): while signing
// in, the dialog says so and no window comes; right after, the window gives the expiry notice at
// once, not at the first heartbeat a minute later.
class TestSignInExpiry : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    QStringList boxes; // "title|text"
    int restarts = 0;
    int quits = 0;

    FakeBackend &backend() { return fx->login.backend; }

    void inject(const Fault &fault)
    {
        backend().clearFaults();
        if (fault.path.isEmpty())
            return;
        backend().injectFault(fault.method, fault.path,
                              fault.httpStatus ? FakeReply::httpStatus(fault.httpStatus)
                                               : FakeReply::notSignedIn());
    }

    // A click on "登 录" that the back end refuses; the dialog's own status text afterwards.
    QString refusedSignIn(LoginDialog &dialog)
    {
        NimService *service = NimService::instance();
        QSignalSpy failed(service, &NimService::loginFailed);
        QSignalSpy succeeded(service, &NimService::loginSuccess);
        dialog.show();
        tickAgreement(dialog);
        fill(edit(&dialog, "accountEdit"), fx->account.username);
        fill(edit(&dialog, "passwordEdit"), fx->account.password);
        QTest::mouseClick(button(&dialog, "loginButton"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !failed.isEmpty(); }, kTryLimitMs))
            return QStringLiteral("<no failure>");
        if (!succeeded.isEmpty())
            return QStringLiteral("<signed in too>");
        return label(&dialog, "statusLabel")->text();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        MainWindowSeams seams;
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes << box.windowTitle() + "|" + box.text();
            return int(QMessageBox::Ok);
        };
        seams.restart = [this] { ++restarts; };
        seams.quit = [this] { ++quits; };
        seams.trayAvailable = [] { return true; };
        mainseams::set(seams);
    }
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        // As at a start: no heartbeat left from the case before.
        NimService::instance()->stopKeepOnline();
        boxes.clear();
        restarts = quits = 0;
    }
    void cleanup() { fx.reset(); }
    void cleanupTestCase() { mainseams::set({}); }

    void signIn_data()
    {
        QTest::addColumn<Faults>("refused");
        QTest::addColumn<Fault>("atSignIn");
        QTest::addColumn<QStringList>("notices");

        QTest::newRow("profile 401, then keep-online 401")
            << Faults{profile(401)} << keepOnline(401) << QStringList{kExpiredNotice};
        QTest::newRow("profile's 401 envelope, then a clean sign-in")
            << Faults{profile(0)} << Fault() << QStringList();
        QTest::newRow("twice refused, then keep-online's 401 envelope")
            << Faults{profile(401), profile(0)} << keepOnline(0) << QStringList{kExpiredNotice};
        QTest::newRow("keep-online 401 at the first sign-in")
            << Faults() << keepOnline(401) << QStringList{kExpiredNotice};
        // Only an ended session fails the sign-in: a profile that cannot be read does not.
        QTest::newRow("profile 500 still signs in") << Faults() << profile(500) << QStringList();
    }
    void signIn()
    {
        QFETCH(Faults, refused);
        QFETCH(Fault, atSignIn);
        QFETCH(QStringList, notices);
        NimService *service = NimService::instance();
        LoginDialog dialog(loginServices());
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        for (const Fault &fault : std::as_const(refused)) {
            inject(fault);
            QCOMPARE(refusedSignIn(dialog), kExpired);
            QVERIFY(dialog.isVisible());
            QVERIFY(button(&dialog, "loginButton")->isEnabled());
            // Nothing of the dead session goes on: no token, no heartbeat, no IM login.
            QVERIFY(service->currentUser.token.isEmpty());
            QVERIFY(!service->currentUser.loggedIn);
            QVERIFY(!service->keepOnlineTimer || !service->keepOnlineTimer->isActive());
            QCOMPARE(backend().requestsTo("POST", "/keep-online").size(), 0);
            QVERIFY(!service->sessionExpiredEmitted);
        }
        QCOMPARE(accepted.size(), 0);
        QVERIFY(boxes.isEmpty());

        inject(atSignIn);
        QCOMPARE(fx->signInThrough(dialog), int(QDialog::Accepted));
        QVERIFY(fx->createWindow());
        TRY_COMPARE(boxes, notices);
        QCOMPARE(restarts, notices.size());
        QCOMPARE(quits, notices.size());
        QCOMPARE(service->keepOnlineTimer->interval(), 60000);
        if (notices.isEmpty()) {
            QVERIFY(service->keepOnlineTimer->isActive());
            QVERIFY(!service->currentUser.token.isEmpty());
        } else {
            QVERIFY(!service->keepOnlineTimer->isActive());
            QVERIFY(service->currentUser.token.isEmpty());
        }
        // The notice is given once, by the window now up, and not again by a later one.
        fx->window.reset();
        QVERIFY(fx->createWindow());
        QTest::qWait(100);
        QCOMPARE(boxes, notices);
    }
};

NUVARIN_TEST_MAIN(TestSignInExpiry)
#include "tst_signinexpiry.moc"
