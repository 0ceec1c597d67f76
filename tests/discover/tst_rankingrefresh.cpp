// The ranking page's requests against the stand-in: full refresh and board loads, the serial rule
// that drops late batches, what failures keep, the refresh timer, and the profile lookup.
#include "app/NimService.h"
#include "devserver/FakeBackend.h"
#include "discover/RankingWidget.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QLabel>
#include <QNetworkReply>

using namespace rankingrules;

namespace {

NimService *service()
{
    return NimService::instance();
}

QJsonObject activity(const QString &id, const QJsonArray &periods = {"day", "week", "month"})
{
    return {{"id", id}, {"name", "冲榜"}, {"periodTypes", periods}};
}

FakeReply boardReply(const QString &period, int rows)
{
    QJsonArray list;
    for (int i = 1; i <= rows; ++i)
        list.append(QJsonObject{{"rank", i}, {"nickname", QStringLiteral("用户%1").arg(i)},
                                {"userId", QString::number(900 + i)}, {"totalCoins", 100 - i}});
    return FakeReply::ok(QJsonObject{{"meta", QJsonObject{{"periodType", period}}}, {"list", list}});
}

QStringList toasts(QWidget *page)
{
    QStringList texts;
    for (QLabel *label : page->window()->findChildren<QLabel *>(QStringLiteral("ToastLabel")))
        texts.append(label->text());
    return texts;
}

} // namespace

class TestRankingRefresh : public QObject
{
    Q_OBJECT

    FakeBackend backend;
    std::unique_ptr<RankingWidget> page;

    void openPage()
    {
        page = std::make_unique<RankingWidget>(service()->backend(), service()->session());
        page->resize(600, 500);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    int openReplies() const
    {
        return page ? page->findChildren<QNetworkReply *>().size() : 0;
    }

    // Every reply in: a reply's handler sends the requests that follow from it before the reply
    // goes, so no open reply means the page's chain of requests has ended.
    bool settle()
    {
        return QTest::qWaitFor([this] { return openReplies() == 0; }, kTryLimitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(backend.listenLocal(0));
        // The back end under 127.0.0.1, the ranking service under "localhost", as in the demo.
        service()->setBaseUrls({backend.baseUrl()});
        RankingWidget::setOrigin(QStringLiteral("http://localhost:%1").arg(backend.port()));
        FakeAccount account;
        account.userId = 601;
        account.username = QStringLiteral("13900000601");
        account.token = QStringLiteral("ranking-token");
        backend.addAccount(account);
    }

    void init()
    {
        backend.installDemoRanking();
        backend.clearRequests();
        backend.clearFaults();
        service()->currentUser.userId = QStringLiteral("601");
        service()->currentUser.token = QStringLiteral("ranking-token");
    }

    void cleanup()
    {
        page.reset();
        QTest::qWait(50);
    }

    void firstShowLoadsTheBoard()
    {
        openPage();
        QCOMPARE(page->shownPage(), int(RankingWidget::LoadingPage));
        TRY_COMPARE(page->shownPage(), int(RankingWidget::ContentPage));
        TRY_COMPARE(page->board().entries.size(), 8);
        QVERIFY(page->board().hasBoard);
        QCOMPARE(page->board().myRank.totalCoins, 120);
        QCOMPARE(page->periodType(), "day");
        QVERIFY(page->refreshTimerActive());
        for (const RecordedRequest &request : backend.requests())
            QCOMPARE(request.header("User-Agent"), "Nuvarin-PC/1.0");
        QCOMPARE(backend.rankingRequests("me").size(), 1);
        QCOMPARE(backend.rankingRequests("me").first().query.queryItemValue("userId"), "601");
        page->hide();
        QVERIFY(!page->refreshTimerActive());
        page->show();
        QVERIFY(page->refreshTimerActive());
    }

    // Ids and the period go percent-encoded: no value adds a query item of its own.
    void valuesEncoded()
    {
        backend.setRankingReply("activities", FakeReply::ok(QJsonArray{activity("a b&n=9")}));
        service()->currentUser.userId = QStringLiteral("6 01&periodType=x");
        openPage();
        TRY_COMPARE(page->board().entries.size(), 8);
        QVERIFY(settle());
        const RecordedRequest me = backend.rankingRequests("me").first();
        QCOMPARE(me.query.queryItemValue("userId", QUrl::FullyDecoded), "6 01&periodType=x");
        QCOMPARE(me.query.allQueryItemValues("periodType"), QStringList{"day"});
        const RecordedRequest top = backend.rankingRequests("top").first();
        QCOMPARE(top.query.allQueryItemValues("n"), QStringList{"3"});
        QVERIFY(top.path.contains("a b&n=9/top"));
    }

    void noUserIdNoMeRequest_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::newRow("empty") << "";
        QTest::newRow("0") << "0";
    }
    void noUserIdNoMeRequest()
    {
        QFETCH(QString, userId);
        service()->currentUser.userId = userId;
        openPage();
        TRY_COMPARE(page->board().entries.size(), 8);
        QVERIFY(settle());
        QVERIFY(backend.rankingRequests("me").isEmpty());
        QVERIFY(!page->board().myRank.ranked);
    }

    // Two quick full refreshes: the first batch answers last and is dropped.
    void laterBatchWins()
    {
        backend.queueRankingReply("activities",
                                  FakeReply::ok(QJsonArray{activity("old")}).delayed(400));
        backend.queueRankingReply("activities", FakeReply::ok(QJsonArray{activity("new")}));
        openPage(); // the first full refresh
        page->refreshAll();
        TRY_COMPARE(page->shownPage(), int(RankingWidget::ContentPage));
        QVERIFY(settle());
        for (const RecordedRequest &request : backend.rankingRequests("board"))
            QVERIFY(request.path.endsWith("/new"));
        QCOMPARE(backend.rankingRequests("board").size(), 1);
    }

    // showEvent starts a full refresh, reload another before either answered: the second wins.
    void reloadBeforeBootstrap()
    {
        backend.queueRankingReply("activities",
                                  FakeReply::ok(QJsonArray{activity("first")}).delayed(300));
        backend.queueRankingReply("activities", FakeReply::ok(QJsonArray{activity("second")}));
        openPage();
        page->reload();
        TRY_COMPARE(page->board().entries.size(), 8);
        QVERIFY(settle());
        QCOMPARE(backend.rankingRequests("board").size(), 1);
        QVERIFY(backend.rankingRequests("board").first().path.endsWith("/second"));
    }

    void periodSwitchDropsTheOlderBoard()
    {
        openPage();
        TRY_COMPARE(page->board().entries.size(), 8);
        QVERIFY(settle());
        backend.queueRankingReply("board", boardReply("week", 2).delayed(400));
        page->selectPeriod("week");
        QVERIFY(page->board().boardLoading);
        page->selectPeriod("month");
        TRY_VERIFY(!page->board().boardLoading);
        QVERIFY(settle());
        QCOMPARE(page->board().meta.periodType, "month");
        QCOMPARE(page->board().meta.emptyReason, "月榜尚未开始，敬请期待");
        QVERIFY(page->board().entries.isEmpty());
    }

    void activityWithoutDay()
    {
        backend.setRankingReply("activities",
                                FakeReply::ok(QJsonArray{activity("w", {"week", "month"})}));
        openPage();
        TRY_COMPARE(page->board().entries.size(), 5);
        QCOMPARE(page->periodType(), "week");
        QVERIFY(backend.rankingRequests("board").first().query.queryItemValue("periodType") ==
                "week");
    }

    // A failure before any board: the error page with the body's text; after a board, the board
    // stays, with the stale notice for a failed board refresh until a good one.
    void failures()
    {
        backend.setRankingReply("activities",
                                FakeReply::envelope(500, QStringLiteral("活动服务维护中")));
        openPage();
        TRY_COMPARE(page->shownPage(), int(RankingWidget::ErrorPage));
        QCOMPARE(page->findChild<QLabel *>("rankingError")->text(), "活动服务维护中");

        backend.installDemoRanking();
        page->refreshAll();
        QCOMPARE(page->shownPage(), int(RankingWidget::LoadingPage));
        TRY_COMPARE(page->board().entries.size(), 8);
        QCOMPARE(page->shownPage(), int(RankingWidget::ContentPage));

        backend.setRankingReply("board:day", FakeReply::closeConnection());
        page->reload();
        TRY_COMPARE(page->board().staleNotice, "最新数据没拉到，当前是上次结果 · 下拉可重试");
        QCOMPARE(page->board().entries.size(), 8);
        QCOMPARE(page->shownPage(), int(RankingWidget::ContentPage));

        backend.setRankingReply("activities", FakeReply::httpStatus(503));
        page->refreshAll();
        TRY_COMPARE(page->shownPage(), int(RankingWidget::ContentPage));
        QVERIFY(settle());
        QCOMPARE(page->board().entries.size(), 8);

        backend.installDemoRanking();
        page->reload();
        TRY_COMPARE(page->board().staleNotice, QString());
    }

    // Failing ranking and profile requests leave the back end's base and session alone.
    void failuresKeepTheBackEnd()
    {
        service()->setBaseUrls({backend.baseUrl(), QStringLiteral("http://127.0.0.1:9/app-prod")});
        const QString base = service()->baseUrl;
        backend.setRankingReply("activities", FakeReply::closeConnection());
        backend.injectFault("GET", "/user/details/userid/901", FakeReply::closeConnection(), -1);
        openPage();
        TRY_COMPARE(page->shownPage(), int(RankingWidget::ErrorPage));
        RankEntry entry;
        entry.userId = QStringLiteral("901");
        page->resolveProfile(entry);
        TRY_COMPARE(toasts(page.get()), QStringList{"暂时无法查看对方资料"});
        QCOMPARE(service()->baseUrl, base);
        QCOMPARE(service()->currentUser.token, "ranking-token");
        service()->setBaseUrls({backend.baseUrl()});
    }

    // A server that never finishes its answer ends the load all the same: by the transfer
    // time-out when it falls silent, by the deadline however it trickles.
    void stalledRepliesEnd_data()
    {
        QTest::addColumn<int>("transferMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("transfer time-out") << 300 << 30000;
        QTest::newRow("deadline") << 30000 << 300;
    }
    void stalledRepliesEnd()
    {
        QFETCH(int, transferMs);
        QFETCH(int, deadlineMs);
        openPage();
        // The first load under the usual limits: a slow machine may take longer than these.
        TRY_COMPARE(page->board().entries.size(), 8);
        page->setTimeLimits(transferMs, deadlineMs);
        backend.setRankingReply("board:week", FakeReply::stalledAfterHeaders());
        page->selectPeriod("week");
        QVERIFY(page->board().boardLoading);
        TRY_VERIFY(!page->board().boardLoading);
        QCOMPARE(page->board().staleNotice, "最新数据没拉到，当前是上次结果 · 下拉可重试");
        // A profile lookup past the limit fails and frees the clicks.
        backend.injectFault("GET", "/user/details/userid/20001", FakeReply::stalledAfterHeaders(), 1);
        RankEntry entry;
        entry.userId = QStringLiteral("20001");
        page->resolveProfile(entry);
        TRY_COMPARE(toasts(page.get()), QStringList{"暂时无法查看对方资料"});
        QSignalSpy requested(page.get(), &RankingWidget::profileRequested);
        page->resolveProfile(entry);
        TRY_COMPARE(requested.size(), 1);
    }

    void profileLookup()
    {
        openPage();
        QSignalSpy requested(page.get(), &RankingWidget::profileRequested);
        RankEntry entry;
        entry.userId = QStringLiteral("20002");
        entry.nickname = QStringLiteral("晚风");
        entry.avatarUrl = QStringLiteral("https://a.test/2.png");
        page->resolveProfile(entry);
        page->resolveProfile(entry); // dropped while the first is out
        TRY_COMPARE(requested.size(), 1);
        QCOMPARE(requested.first(), (QList<QVariant>{"demo_friend_a", "晚风", "https://a.test/2.png"}));
        const QList<RecordedRequest> lookups = backend.requestsTo("GET", "/user/details/userid/20002");
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups.first().bearerToken(), "ranking-token");
        // Unknown user: the toast, and clicks work again.
        entry.userId = QStringLiteral("777");
        page->resolveProfile(entry);
        TRY_COMPARE(toasts(page.get()), QStringList{"暂时无法查看对方资料"});
        entry.userId = QStringLiteral("20002");
        page->resolveProfile(entry);
        TRY_COMPARE(requested.size(), 2);
        // No user id: nothing is asked.
        entry.userId.clear();
        page->resolveProfile(entry);
        QTest::qWait(50);
        QCOMPARE(backend.requestsTo("GET", "/user/details/userid/").size(), 0);
    }
};

NUVARIN_TEST_MAIN(TestRankingRefresh)
#include "tst_rankingrefresh.moc"
