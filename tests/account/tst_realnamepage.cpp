#include "account/MePage.h"
#include "account/QrCode.h"
#include "account/RealNameAuthPage.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/Clock.h"
#include "core/DebugLog.h"
#include "core/Paths.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

using namespace testsupport;

namespace {

const QString kName = QStringLiteral("王小五");
const QString kIdNo = QStringLiteral("11010119900101123X");
const QString kResultPath = QStringLiteral("/user/alipay-auth-result");
const QString kInitPath = QStringLiteral("/user/alipay-auth-init");
constexpr int kPollMs = 40;

bool near(const QColor &colour, const char *name)
{
    const QColor want = QColor::fromString(QLatin1String(name));
    return qAbs(colour.red() - want.red()) < 6 && qAbs(colour.green() - want.green()) < 6 &&
           qAbs(colour.blue() - want.blue()) < 6;
}

} // namespace

// The real-name verification page against the stand-in back end, and the gate that leads to it.
class TestRealNamePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QString logPath;

    FakeBackend &backend() { return fx->login.backend; }
    FakeAccount *me() { return backend().accountByUsername(fx->account.username); }
    FakeAccountSettings &settings() { return backend().settingsOf(*me()); }
    UserInfo &user() { return NimService::instance()->currentUser; }
    QWidget *content() const
    {
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    RealNameAuthPage *page() const { return qobject_cast<RealNameAuthPage *>(content()); }
    template<typename T>
    T *find(const QString &name) const
    {
        return content()->findChild<T *>(name);
    }
    int queries() { return backend().requestsTo("GET", kResultPath).size(); }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Opens the page and starts a check with the typed texts.
    void startWith(const QString &name, const QString &idNo)
    {
        w->openSettingsItem(QStringLiteral("real_name_auth"));
        find<QLineEdit>(QStringLiteral("realNameEdit"))->setText(name);
        find<QLineEdit>(QStringLiteral("idNumberEdit"))->setText(idNo);
        click(find<QPushButton>(QStringLiteral("startAuthButton")));
    }
    // A started check, its code shown and its polling running.
    bool started()
    {
        startWith(kName, kIdNo);
        return QTest::qWaitFor([this] { return page() && page()->polling(); }, kTryLimitMs);
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(paths::appHome());
        QVERIFY(startup::openDebugLog(paths::appHome()));
        logPath = startup::debugLogPath(paths::appHome());
        RealNameAuthPage::setPollInterval(kPollMs);
        startup::mapWindowsFonts();
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        w->resize(1200, 900);
    }
    void cleanupTestCase() { fx.reset(); }
    void init()
    {
        TRY_VERIFY(noReplyRunning());
        backend().clearFaults();
        backend().clearRequests();
        clock::reset();
        me()->approveStatus = false;
        settings().realNamePassed = false;
        settings().realNamePassAfterPolls = 0;
        user().approveStatus = false;
        user().riskValue = 0;
    }

    void blanksAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("idNo");
        QTest::newRow("no name") << "" << kIdNo;
        QTest::newRow("name of blanks") << " \t " << kIdNo;
        QTest::newRow("ID number of blanks") << kName << "   ";
    }
    void blanksAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, idNo);
        ToastWatch toasts(w);
        startWith(name, idNo);
        QCOMPARE(toasts.texts(), QStringList{"请填写姓名和身份证号"});
        QTest::qWait(50);
        QCOMPARE(backend().requestsTo("GET", kInitPath).size(), 0);
        QVERIFY(find<QPushButton>(QStringLiteral("startAuthButton"))->isEnabled());
    }

    void failedStart_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused") << FakeReply::envelope(500, QStringLiteral("身份证号格式错误"))
                                 << "身份证号格式错误";
        QTest::newRow("connection closed") << FakeReply::closeConnection() << "认证初始化失败";
    }
    void failedStart()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, toast);
        // Every time: Qt sends a GET again once when the server closes without an answer.
        backend().injectFault("GET", kInitPath, reply, -1);
        ToastWatch toasts(w);
        startWith(kName, kIdNo);
        auto *start = find<QPushButton>(QStringLiteral("startAuthButton"));
        QCOMPARE(start->text(), QStringLiteral("认证中..."));
        QVERIFY(!start->isEnabled());
        TRY_COMPARE(toasts.texts(), QStringList{toast});
        QVERIFY(start->isEnabled());
        QCOMPARE(start->text(), QStringLiteral("开始认证"));
        QVERIFY(start->isVisible());
        QVERIFY(!find<QLabel>(QStringLiteral("authCodeLabel"))->isVisible());
        QCOMPARE(find<QLineEdit>(QStringLiteral("realNameEdit"))->text(), kName);
        QVERIFY(!page()->polling());
    }

    // The start shows the link's code in place of the start button; polls follow every interval
    // until the back end passes the check, which rebuilds the page as verified.
    void startPollAndPass()
    {
        w->switchMainPage(MainWindow::MePage);
        TRY_VERIFY(w->mePage()->isBuilt());
        click(w->findChild<QPushButton *>(QStringLiteral("meRow_real_name_auth")));
        QCOMPARE(content()->objectName(), QStringLiteral("realNameAuthPage"));
        QVERIFY(started());
        QPointer<RealNameAuthPage> waiting = page();
        QVERIFY(!find<QPushButton>(QStringLiteral("startAuthButton"))->isVisible());
        QVERIFY(find<QPushButton>(QStringLiteral("authDoneButton"))->isVisible());
        QVERIFY(find<QLabel>(QStringLiteral("scanHintLabel"))->isVisible());
        auto *code = find<QLabel>(QStringLiteral("authCodeLabel"));
        QVERIFY(code->isVisible());
        QCOMPARE(decodeQrCodeText(code->pixmap().toImage()),
                 QStringLiteral("https://auth.example.invalid/certify?id=cert-%1")
                     .arg(fx->account.userId));
        const QImage shot = saveScreenshot(w, QStringLiteral("account_realname_code"));
        // Toasts of the earlier tests may still lie over the code's left part.
        QVERIFY(near(colorAt(shot, w, code, 237, 237), "#ffffff"));
        int dark = 0;
        for (int x = 60; x < code->width(); ++x)
            dark += near(colorAt(shot, w, code, x, code->height() / 2), "#0d0f14") ? 1 : 0;
        QVERIFY(dark > 20);
        QVERIFY(near(colorAt(shot, w, content(), 10, content()->height() - 10), "#0d0f14"));
        auto *done = find<QPushButton>(QStringLiteral("authDoneButton"));
        QVERIFY(near(colorAt(shot, w, done, 40, done->height() / 2), "#4d7cff"));

        QCOMPARE(content()->findChild<QTimer *>(QStringLiteral("authPollTimer"))->interval(),
                 kPollMs);
        TRY_VERIFY(queries() >= 3);
        const QList<RecordedRequest> asked = backend().requestsTo("GET", kResultPath);
        QCOMPARE(asked.first().query.queryItemValue("name", QUrl::FullyDecoded), kName);
        QCOMPARE(asked.first().query.queryItemValue("idno", QUrl::FullyDecoded), kIdNo);

        ToastWatch toasts(w);
        settings().realNamePassed = true;
        TRY_VERIFY(!waiting);
        QCOMPARE(toasts.texts(), QStringList{"实名认证成功"});
        QVERIFY(user().approveStatus);
        QCOMPARE(find<QLabel>(QStringLiteral("verifiedLabel"))->text(),
                 QStringLiteral("✓ 您已完成实名认证"));
        QVERIFY(!find<QLineEdit>(QStringLiteral("realNameEdit")));
        const int polled = queries();
        QTest::qWait(5 * kPollMs);
        QCOMPARE(queries(), polled);
        const QImage verified = saveScreenshot(w, QStringLiteral("account_realname_verified"));
        QVERIFY(near(colorAt(verified, w, content(), 10, content()->height() - 10), "#0d0f14"));
        auto *mark = find<QLabel>(QStringLiteral("verifiedLabel"));
        int green = 0;
        for (int x = 0; x < 80; ++x) {
            for (int y = 0; y < mark->height(); ++y)
                green += near(colorAt(verified, w, mark, x, y), "#00b42a") ? 1 : 0;
        }
        QVERIFY(green > 10);
    }

    // As in the demo: the stand-in passes the check at its third query.
    void passesAfterAFewPolls()
    {
        settings().realNamePassAfterPolls = 3;
        QVERIFY(started());
        QPointer<RealNameAuthPage> waiting = page();
        TRY_VERIFY(!waiting);
        // A query may have left before the third one's answer came.
        QVERIFY(queries() >= 3);
        QVERIFY(find<QLabel>(QStringLiteral("verifiedLabel")));
        QVERIFY(me()->approveStatus);
    }

    void formScreenshot()
    {
        w->openSettingsItem(QStringLiteral("real_name_auth"));
        // The earlier cases' toasts would lie over the form.
        qDeleteAll(w->findChildren<QLabel *>(QStringLiteral("ToastLabel")));
        const QImage shot = saveScreenshot(w, QStringLiteral("account_realname_form"));
        auto *name = find<QLineEdit>(QStringLiteral("realNameEdit"));
        QVERIFY(near(colorAt(shot, w, name, name->width() / 2, name->height() / 2), "#13151b"));
        auto *start = find<QPushButton>(QStringLiteral("startAuthButton"));
        QVERIFY(near(colorAt(shot, w, start, 40, start->height() / 2), "#4d7cff"));
        QVERIFY(!find<QPushButton>(QStringLiteral("authDoneButton"))->isVisible());
        QVERIFY(!find<QLabel>(QStringLiteral("authCodeLabel"))->isVisible());
    }

    void doneButtonAsksAtOnce()
    {
        RealNameAuthPage::setPollInterval(60000);
        const bool ok = started();
        RealNameAuthPage::setPollInterval(kPollMs);
        QVERIFY(ok);
        QCOMPARE(queries(), 0);
        click(find<QPushButton>(QStringLiteral("authDoneButton")));
        TRY_COMPARE(queries(), 1);
    }

    // Polling lives only while the page is shown: another item ends the page, another side-bar
    // page hides it.
    void leavingStopsPolling_data()
    {
        QTest::addColumn<bool>("otherItem");
        QTest::newRow("another item") << true;
        QTest::newRow("another side-bar page") << false;
    }
    void leavingStopsPolling()
    {
        QFETCH(bool, otherItem);
        QVERIFY(started());
        QPointer<RealNameAuthPage> waiting = page();
        TRY_VERIFY(queries() >= 1);
        if (otherItem)
            w->openSettingsItem(QStringLiteral("about"));
        else
            w->switchMainPage(MainWindow::ChatsPage);
        if (otherItem)
            TRY_VERIFY(!waiting);
        else
            QVERIFY(!waiting->polling());
        TRY_VERIFY(noReplyRunning());
        const int polled = queries();
        QTest::qWait(5 * kPollMs);
        QCOMPARE(queries(), polled);
    }

    void pollingEndsAfterTenMinutes()
    {
        QVERIFY(started());
        TRY_VERIFY(queries() >= 1);
        clock::setNow(QDateTime::currentDateTime().addSecs(10 * 60 + 1));
        TRY_VERIFY(!page()->polling());
        TRY_VERIFY(noReplyRunning());
        const int polled = queries();
        QTest::qWait(5 * kPollMs);
        QCOMPARE(queries(), polled);
        click(find<QPushButton>(QStringLiteral("authDoneButton")));
        TRY_COMPARE(queries(), polled + 1);
    }

    // The back end knows the person already: the record is marked verified and the page rebuilt.
    void alreadyVerifiedAtStart()
    {
        me()->approveStatus = true;
        ToastWatch toasts(w);
        startWith(kName, kIdNo);
        QPointer<QWidget> form = content();
        TRY_VERIFY(!form);
        QCOMPARE(toasts.texts(), QStringList{"实名认证已完成"});
        QVERIFY(user().approveStatus);
        QVERIFY(find<QLabel>(QStringLiteral("verifiedLabel")));
        QCOMPARE(queries(), 0);
    }

    // A late answer to a start whose page has gone only toasts.
    void startAnsweredAfterThePageWent()
    {
        backend().injectFault("GET", kInitPath,
                              FakeReply::envelope(500, QStringLiteral("稍后再试")).delayed(200));
        ToastWatch toasts(w);
        startWith(kName, kIdNo);
        w->openSettingsItem(QStringLiteral("about"));
        TRY_COMPARE(toasts.texts(), QStringList{"稍后再试"});
        QCOMPARE(find<QLabel>(QStringLiteral("itemTitle"))->text(), QStringLiteral("关于Nuvarin"));
    }

    // Tile 8 of the Discover page goes through the gate.
    void wishTileGate_data()
    {
        QTest::addColumn<int>("riskValue");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("toast");
        QTest::newRow("risk 65") << 65 << "realNameAuthPage"
                                 << "请先完成实名认证";
        QTest::newRow("no risk value") << -1 << "realNameAuthPage"
                                       << "请先完成实名认证";
        QTest::newRow("passed") << 64 << ""
                                << "心愿 PC 端开发中，请先在手机端使用";
    }
    void wishTileGate()
    {
        QFETCH(int, riskValue);
        QFETCH(QString, page);
        QFETCH(QString, toast);
        w->openSettingsItem(QStringLiteral("about"));
        w->switchMainPage(MainWindow::DiscoverPage);
        const QWidget *before = content();
        user().riskValue = riskValue;
        ToastWatch toasts(w);
        emit w->discoverPage()->appActivated(8);
        QCOMPARE(toasts.texts(), QStringList{toast});
        if (page.isEmpty())
            QCOMPARE(content(), before);
        else
            QCOMPARE(content()->objectName(), page);
    }

    // Run last: everything above typed the name and ID number.
    void logHoldsNeitherNameNorIdNumber()
    {
        debuglog::flushLogBuffer();
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("[MainWindow]") || text.contains("[NimService]"));
        for (const QString &secret : {kName, kIdNo}) {
            QVERIFY2(!text.contains(secret.toUtf8()), qPrintable(secret));
            QVERIFY(!text.contains(QUrl::toPercentEncoding(secret)));
        }
    }
};

NUVARIN_TEST_MAIN(TestRealNamePage)
#include "tst_realnamepage.moc"
