// The ranking page as a user sees it, fed by the stand-in: the state pages, the content column
// and when it is rebuilt, the podium, the rank list, the user's own rank, tabs and chips, the
// pre-opening countdown, and screenshots of each with pixel samples.
#include "app/NimService.h"
#include "core/Clock.h"
#include "devserver/FakeBackend.h"
#include "discover/RankingDecorations.h"
#include "discover/RankingWidget.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QLabel>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>

using namespace rankingrules;
using rankingui::AvatarCircle;
using testsupport::colorAt;
using testsupport::saveScreenshot;
using testsupport::settlePosted;

namespace {

NimService *service()
{
    return NimService::instance();
}

// Splits coins so that the two parts add up to the total for odd numbers too: 995 gives 497
// recharged and 498 other. An empty user id makes a place that can't be clicked.
QJsonObject row(int rank, const QString &name, const QString &userId = QString(), int coins = 0)
{
    return {{"rank", rank},
            {"nickname", name},
            {"userId", userId},
            {"rechargeCoins", coins / 2},
            {"nonrechargeCoins", coins - coins / 2},
            {"totalCoins", coins}};
}

QJsonArray rows(int count)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(row(i, QStringLiteral("用户%1").arg(i), QString::number(20000 + i), 1000 - i));
    return list;
}

FakeReply board(const QJsonArray &list, const QJsonObject &meta = {})
{
    return FakeReply::ok(QJsonObject{{"meta", meta}, {"list", list}});
}

// One activity with usable defaults. QJsonObject::insert replaces the value of a key that is there
// already, so extra can override a default such as periodTypes as well as add fields.
QJsonObject activityWith(const QJsonObject &extra)
{
    QJsonObject activity{{"id", "act-1"},
                         {"name", "冬日金币冲榜"},
                         {"periodTypes", QJsonArray{"day", "week", "month"}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        activity.insert(it.key(), it.value());
    return activity;
}

// QColor::name() gives lower-case digits; the upper case makes the result comparable with the
// literals in the tests. Alpha is left out.
QString hex(const QColor &color)
{
    return color.name(QColor::HexRgb).toUpper();
}

} // namespace

// The backend serves the whole run, while each test opens a page of its own. A test sets its
// replies first and then opens the page, because showing the page is what starts the requests.
class TestRankingPage : public QObject
{
    Q_OBJECT

    FakeBackend backend;
    // Declared after the backend, so it is destroyed before it; cleanup() normally empties it
    // after each test.
    std::unique_ptr<RankingWidget> page;

    void openPage(QSize size = QSize(640, 1100))
    {
        page = std::make_unique<RankingWidget>(service()->backend(), service()->session());
        page->resize(size);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    // Every reply in: a reply's handler sends the requests that follow from it before the reply
    // goes, so no open reply means the page's chain of requests has ended.
    bool settle()
    {
        // The page's open replies are its descendants in the object tree, so an empty search means
        // nothing is in flight. On a time-out the result is false and the caller's QVERIFY fails.
        const bool done = QTest::qWaitFor(
            [this] { return page->findChildren<QNetworkReply *>().isEmpty(); }, kTryLimitMs);
        // Rebuilt widgets show and are laid out, and the old ones go.
        settlePosted();
        // Deferred deletes are handled only when asked for by type or when control is back in the
        // event loop. With this call, widgets given to deleteLater() are gone on return, so
        // QPointers to them read null and findChildren() no longer meets them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done;
    }

    // The content page with a board applied and every reply in.
    bool openBoard(QSize size = QSize(640, 1100))
    {
        openPage(size);
        // Both conditions are needed: before the first board nothing has been applied yet, and
        // later an old board can still be there while its successor loads. settle() then waits for
        // the replies that remain, such as the user's own rank.
        if (!QTest::qWaitFor(
                [this] { return page->board().hasBoard && !page->board().boardLoading; },
                kTryLimitMs))
            return false;
        return settle();
    }

    // Visibility is measured up to the page and not to the screen, so a widget inside a hidden
    // state page or a hidden card does not count. The order is that of the object tree, which need
    // not be the order from left to right.
    template<typename T = QWidget>
    QList<T *> shown(const QString &name) const
    {
        QList<T *> found;
        for (T *widget : page->findChildren<T *>(name)) {
            if (widget->isVisibleTo(page.get()))
                found.append(widget);
        }
        return found;
    }

    // Cards are found by their rankingRole property, since their object names carry a running
    // number that changes with each rebuild. The result is nullptr when no visible card has the
    // role, and tests use that to check for absence as well.
    QWidget *card(const QString &role) const
    {
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            if (widget->property("rankingRole").toString() == role &&
                widget->isVisibleTo(page.get()))
                return widget;
        }
        return nullptr;
    }

    // Gives an empty list when no such label is visible, so a comparison with QStringList() also
    // proves that the line is hidden or was never built.
    QStringList texts(const QString &name) const
    {
        QStringList found;
        for (QLabel *label : shown<QLabel>(name))
            found.append(label->text());
        return found;
    }

    // x and y count from the widget's own top left corner; the page is passed along to place the
    // widget within the shot.
    QColor pixel(const QImage &shot, const QWidget *widget, int x, int y) const
    {
        return colorAt(shot, page.get(), widget, x, y);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(backend.listenLocal(0));
        service()->setBaseUrls({backend.baseUrl()});
        RankingWidget::setOrigin(QStringLiteral("http://localhost:%1").arg(backend.port()));
        FakeAccount account;
        account.userId = 601;
        account.username = QStringLiteral("13900000601");
        account.token = QStringLiteral("ranking-token");
        backend.addAccount(account);
    }

    // Replies set by one test stay until they are replaced, so the demo set is installed again
    // before each test. The user is set again for the same reason: the service outlives the tests.
    void init()
    {
        backend.installDemoRanking();
        backend.clearRequests();
        backend.clearFaults();
        service()->currentUser.userId = QStringLiteral("601");
        service()->currentUser.token = QStringLiteral("ranking-token");
    }

    // The page goes before the clock is put back, so no open countdown sees the time jump. The
    // short wait lets the event loop deal with what the closed page left behind.
    void cleanup()
    {
        page.reset();
        clock::reset();
        QTest::qWait(30);
    }

    // Loading, then the error page with the body's text, then the empty page; screenshots of each.
    void statePages()
    {
        // The 400 ms delay keeps the loading page up long enough to be checked and photographed
        // before the failure arrives.
        backend.queueRankingReply(
            "activities", FakeReply::envelope(500, QStringLiteral("活动服务维护中")).delayed(400));
        openPage(QSize(640, 520));
        QCOMPARE(page->shownPage(), int(RankingWidget::LoadingPage));
        QImage shot = saveScreenshot(page.get(), QStringLiteral("ranking-loading"));
        QCOMPARE(hex(shot.pixelColor(5, 300)), QStringLiteral("#13151B"));
        QCOMPARE(shown<rankingui::ArcSpinner>(QString()).size(), 1);

        TRY_COMPARE(page->shownPage(), int(RankingWidget::ErrorPage));
        QCOMPARE(page->findChild<QLabel *>("rankingError")->text(), "活动服务维护中");
        shot = saveScreenshot(page.get(), QStringLiteral("ranking-error"));
        QPushButton *retry = page->findChild<QPushButton *>("rankingRetry");
        // Sampled 4 px below the top edge, where the button's fill shows, as a centred caption
        // would colour a sample from the middle.
        QCOMPARE(hex(pixel(shot, retry, retry->width() / 2, 4)), QStringLiteral("#4D7CFF"));

        backend.setRankingReply("activities", FakeReply::ok(QJsonArray{}));
        QTest::mouseClick(retry, Qt::LeftButton);
        // A plain compare without waiting: the click must switch to the loading page at once,
        // before the answer to the new request can be handled.
        QCOMPARE(page->shownPage(), int(RankingWidget::LoadingPage));
        TRY_COMPARE(page->shownPage(), int(RankingWidget::EmptyPage));
        shot = saveScreenshot(page.get(), QStringLiteral("ranking-empty"));
        QVERIFY(!shown<QLabel>(QString()).isEmpty());
        QStringList labels;
        for (QLabel *label : shown<QLabel>(QString()))
            labels.append(label->text());
        QVERIFY(labels.contains("当前没有进行中的冲榜活动"));
        QVERIFY(labels.contains("活动上线后会在这里展示"));
    }
    // The demo board: podium, the list from place 4, the user's own rank and the notes.
    void contentScreenshot()
    {
        QVERIFY(openBoard());
        QCOMPARE(page->shownPage(), int(RankingWidget::ContentPage));
        const QImage shot = saveScreenshot(page.get(), QStringLiteral("ranking-content"));
        QCOMPARE(hex(shot.pixelColor(4, shot.height() - 4)), QStringLiteral("#13151B"));
        QWidget *activity = card("activity");
        QVERIFY(activity);
        QCOMPARE(hex(pixel(shot, activity, 8, activity->height() / 2)), QStringLiteral("#1C1826"));
        QStringList bases;
        QList<QWidget *> baseWidgets = shown(QStringLiteral("podiumBase"));
        // Sorted by x on the page, so the colours below read from left to right whatever the order
        // of creation: second place, first place, third place. Index 1 is therefore the first
        // place's base.
        std::sort(baseWidgets.begin(), baseWidgets.end(), [this](QWidget *a, QWidget *b) {
            return a->mapTo(page.get(), QPoint()).x() < b->mapTo(page.get(), QPoint()).x();
        });
        for (QWidget *base : baseWidgets)
            bases.append(hex(pixel(shot, base, 4, base->height() - 4)));
        // Comparing the whole list also fixes the number of bases at three. A mismatch leaves the
        // test here, so the indexing further down can't run past the end. The extra parentheses
        // keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(bases, (QStringList{"#7E8593", "#E8A80C", "#8A6440"}));
        // The bases stand on one line; the first place's is the highest.
        QCOMPARE(baseWidgets[0]->mapTo(page.get(), QPoint(0, baseWidgets[0]->height())).y(),
                 baseWidgets[1]->mapTo(page.get(), QPoint(0, baseWidgets[1]->height())).y());
        QVERIFY(baseWidgets[1]->height() > baseWidgets[0]->height());
        QPushButton *day = nullptr;
        for (QPushButton *tab : shown<QPushButton>(QStringLiteral("rankingTab")))
            day = tab->property("period") == "day" ? tab : day;
        QVERIFY(day);
        QCOMPARE(hex(pixel(shot, day, day->width() / 2, 4)), QStringLiteral("#E8A80C"));
        QWidget *list = card("list");
        QVERIFY(list);
        QCOMPARE(hex(pixel(shot, list, list->width() - 6, 32)), QStringLiteral("#1A1D24"));
        QCOMPARE(texts("rankingTitle"), QStringList{"金币冲榜"});
        QCOMPARE(texts("rankingSubtitle"), QStringList{"冬日金币冲榜"});
        QVERIFY(card("myRank"));
        // The demo user has coins but no place on the board; the card still shows, with the
        // wording for that case.
        QCOMPARE(texts("myRankPlace"), QStringList{"未上榜"});
        // Nothing of the page reaches past the 600 px column.
        QVERIFY(page->findChild<QWidget *>("rankingContent")->width() <= 600);
    }
    // A board that looks the same keeps its widgets and scroll position, though avatar URLs and
    // recharge splits changed; a changed prize rebuilds the column, and card names count on.
    void unchangedFingerprintKeepsTheColumn()
    {
        // Eight rows that differ between calls only in what the arguments say. Names, places and
        // totals stay equal, and the prize goes to place 4 alone, the first one below the podium.
        const auto list = [](const QString &avatar, int recharge, const QString &prize) {
            QJsonArray out;
            for (int i = 1; i <= 8; ++i) {
                QJsonObject entry = row(i, QStringLiteral("用户%1").arg(i), QString(), 900 - i);
                entry.insert("avatar", avatar + QString::number(i));
                entry.insert("rechargeCoins", recharge);
                entry.insert("prize", i == 4 ? prize : QString());
                out.append(entry);
            }
            return out;
        };
        const QJsonObject meta{{"rankSize", 8}};
        backend.setRankingReply("board:day",
                                board(list("https://127.0.0.1:9/a", 10, "10 元"), meta));
        // The window is low on purpose: the column must be taller than the view, or there would be
        // no scroll position to keep.
        QVERIFY(openBoard(QSize(640, 500)));
        // QPointers turn null when their widget is destroyed. A raw pointer could not show that,
        // and a new card might even get the old address.
        QPointer<QWidget> activity = card("activity");
        QPointer<QWidget> rankList = card("list");
        QVERIFY(activity && rankList);
        QScrollBar *bar = page->findChild<QScrollArea *>("rankingScroll")->verticalScrollBar();
        // The range is set once the column has been laid out, hence the wait. A value set earlier
        // would be cut down to the old maximum.
        TRY_VERIFY(bar->maximum() > 150);
        bar->setValue(150);

        backend.setRankingReply("board:day",
                                board(list("https://127.0.0.1:9/b", 20, "10 元"), meta));
        page->reload();
        QVERIFY(settle());
        QCOMPARE(card("activity"), activity.data());
        QCOMPARE(card("list"), rankList.data());
        QCOMPARE(bar->value(), 150);
        // Shows that the second answer was really applied, with 20 in place of 10. Without this,
        // the unchanged widgets above could just as well mean that the reload did nothing. Index 3
        // is place 4.
        QCOMPARE(page->board().entries.at(3).rechargeCoins, 20);

        // "rankCard" has eight letters, so mid(8) leaves the number: "rankCard17" gives 17. It has
        // to be read now, because the reload below destroys the widget.
        const int lastName = activity->objectName().mid(8).toInt();
        backend.setRankingReply("board:day",
                                board(list("https://127.0.0.1:9/b", 20, "20 元"), meta));
        page->reload();
        QVERIFY(settle());
        // Null means deleted and not just hidden, which is how a rebuild is told from an update in
        // place. settle() has already run the deferred deletes.
        QVERIFY(!activity);
        QVERIFY(!rankList);
        // Five rows lie below the podium and only one has a prize, so a single entry also shows
        // that an empty prize makes no chip.
        QCOMPARE(texts("rankPrize"), QStringList{"20 元"});
        for (const QString &role : {"activity", "list", "myRank"}) {
            QVERIFY(card(role)->objectName().startsWith("rankCard"));
            QVERIFY2(card(role)->objectName().mid(8).toInt() > lastName, qPrintable(role));
        }
    }

    // A failed board refresh keeps the rows under the stale notice until a good one.
    void staleNotice()
    {
        QVERIFY(openBoard());
        QVERIFY(!card("stale"));
        // The dropped connection stays set for each later request of the day board, until
        // installDemoRanking() puts the good answer back at the end of the test.
        backend.setRankingReply("board:day", FakeReply::closeConnection());
        page->reload();
        TRY_VERIFY(card("stale"));
        QVERIFY(settle());
        const QImage shot = saveScreenshot(page.get(), QStringLiteral("ranking-stale"));
        QWidget *stale = card("stale");
        QCOMPARE(hex(pixel(shot, stale, 4, stale->height() / 2)), QStringLiteral("#2A2117"));
        QCOMPARE(stale->findChild<QLabel *>()->text(),
                 "最新数据没拉到，当前是上次结果 · 下拉可重试");
        QVERIFY(stale->mapTo(page.get(), QPoint()).y() <
                card("activity")->mapTo(page.get(), QPoint()).y());
        // The demo day board has eight places: three stand on the podium and the other five are
        // still in the list after the failure.
        QCOMPARE(shown(QStringLiteral("rankRow")).size(), 5);
        backend.installDemoRanking();
        page->reload();
        TRY_VERIFY(!card("stale"));
    }

    // With at least one entry the podium is filled up to three with placeholders, so one entry
    // gives two. List rows are the entries past the third, up to 100, and dividers stand between
    // rows, one fewer than the rows: 150 entries leave 147, cut to 100 rows and 99 dividers.
    void boardSizes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("placeholders");
        QTest::addColumn<int>("listRows");
        QTest::addColumn<int>("dividers");
        QTest::newRow("none") << 0 << 0 << 0 << 0;
        QTest::newRow("one") << 1 << 2 << 0 << 0;
        QTest::newRow("two") << 2 << 1 << 0 << 0;
        QTest::newRow("three") << 3 << 0 << 0 << 0;
        QTest::newRow("four") << 4 << 0 << 1 << 0;
        QTest::newRow("five") << 5 << 0 << 2 << 1;
        // Widget rows stop at a hundred below the podium.
        QTest::newRow("a hundred and fifty") << 150 << 0 << 100 << 99;
    }
    void boardSizes()
    {
        QFETCH(int, count);
        QFETCH(int, placeholders);
        QFETCH(int, listRows);
        QFETCH(int, dividers);
        backend.setRankingReply("board:day", board(rows(count)));
        QVERIFY(openBoard());
        QCOMPARE(shown(QStringLiteral("podiumPlaceholder")).size(), placeholders);
        QCOMPARE(shown(QStringLiteral("rankRow")).size(), listRows);
        QCOMPARE(shown(QStringLiteral("rankDivider")).size(), dividers);
        QCOMPARE(card("list") != nullptr, count > 3);
        QCOMPARE(texts("rankingNoRows"), count == 0 ? QStringList{"暂无上榜用户"} : QStringList());
        QCOMPARE(shown(QStringLiteral("rankingPodium")).size(), count > 0 ? 1 : 0);
        // Without entries there is no podium, and first() on the empty list below would assert.
        if (count == 0)
            return;
        // The first place stands in the middle, the second on its left.
        QWidget *podium = shown(QStringLiteral("rankingPodium")).first();
        // The horizontal centre in the podium's own coordinates, so the checks hold at whatever
        // width the podium gets.
        const auto centreX = [podium](QWidget *w) {
            return w->mapTo(podium, QPoint(w->width() / 2, 0)).x();
        };
        QVERIFY(qAbs(centreX(shown(QStringLiteral("podiumPlace1")).first()) - podium->width() / 2) <
                4);
        if (count >= 2)
            QVERIFY(centreX(shown(QStringLiteral("podiumPlace2")).first()) < podium->width() / 3);
        // Placeholders take the outer places and never the middle: each centre must be more than a
        // quarter of the podium's width away from the podium's centre.
        for (QWidget *placeholder : shown(QStringLiteral("podiumPlaceholder")))
            QVERIFY(qAbs(centreX(placeholder) - podium->width() / 2) > podium->width() / 4);
    }

    // Only places with a user id are clickable; a click reaches the back end's user lookup.
    void podiumClicks()
    {
        // The first place loses its user id while the others keep theirs, so both cases stand side
        // by side on one board. toObject() returns a copy, which is why the changed entry is
        // written back into the array.
        QJsonArray list = rows(3);
        QJsonObject first = list[0].toObject();
        first.insert("userId", QString());
        list[0] = first;
        backend.setRankingReply("board:day", board(list));
        QVERIFY(openBoard());
        QSignalSpy requested(page.get(), &RankingWidget::profileRequested);
        const auto clickOf = [this](int place) {
            return shown(QStringLiteral("podiumPlace%1").arg(place))
                .first()
                ->findChild<QWidget *>("podiumClick");
        };
        const auto avatarOf = [this](int place) {
            return shown(QStringLiteral("podiumPlace%1").arg(place))
                .first()
                ->findChild<AvatarCircle *>();
        };
        QVERIFY(!avatarOf(1)->showBadge());
        QCOMPARE(clickOf(1)->cursor().shape(), Qt::ArrowCursor);
        // Clicks both the widget that holds the avatar and the click area itself, since either
        // could have started a lookup.
        QTest::mouseClick(avatarOf(1)->parentWidget(), Qt::LeftButton);
        QTest::mouseClick(clickOf(1), Qt::LeftButton);
        // A request that must not come can't be waited for, so the test gives it 100 ms to show
        // up. With an empty id the lookup's path would end at the slash, which is the path counted
        // next.
        QTest::qWait(100);
        QCOMPARE(backend.requestsTo("GET", "/user/details/userid/").size(), 0);

        QVERIFY(avatarOf(2)->showBadge());
        QCOMPARE(avatarOf(2)->initial(), "用");
        QCOMPARE(clickOf(2)->cursor().shape(), Qt::PointingHandCursor);
        // Clicks at a point on the avatar, translated into the click area, to show that a click
        // there counts for the whole place.
        QTest::mouseClick(clickOf(2), Qt::LeftButton, {},
                          avatarOf(2)->mapTo(clickOf(2), QPoint(20, 20)));
        TRY_COMPARE(requested.size(), 1);
        // The user name comes from the back end's answer for user 20002, the nickname from the
        // board's row. The avatar URL is empty because rows() sets none.
        QCOMPARE(requested.first(), (QList<QVariant>{"demo_friend_a", "用户2", ""}));
        QCOMPARE(backend.requestsTo("GET", "/user/details/userid/20002").size(), 1);
    }

    // The list without avatars or recharge splits when the config says so; the podium keeps
    // its avatars; a prize shows as a chip.
    void listOptions_data()
    {
        QTest::addColumn<bool>("showAvatar");
        QTest::addColumn<bool>("showSplit");
        QTest::newRow("all") << true << true;
        QTest::newRow("no avatars") << false << true;
        QTest::newRow("no splits") << true << false;
    }
    void listOptions()
    {
        QFETCH(bool, showAvatar);
        QFETCH(bool, showSplit);
        backend.setRankingReply(
            "config",
            FakeReply::ok(QJsonObject{{"ui", QJsonObject{{"showAvatar", showAvatar},
                                                         {"showRechargeSplit", showSplit}}}}));
        QJsonArray list = rows(5);
        QJsonObject fourth = list[3].toObject();
        fourth.insert("prize", "50 元");
        list[3] = fourth;
        backend.setRankingReply("board:day", board(list));
        QVERIFY(openBoard());
        int listAvatars = 0;
        for (QWidget *rankRow : shown(QStringLiteral("rankRow")))
            listAvatars += rankRow->findChildren<AvatarCircle *>().size();
        // Five entries leave places 4 and 5 in the list, hence two avatars or none. The option
        // must not reach the podium, which is checked next.
        QCOMPARE(listAvatars, showAvatar ? 2 : 0);
        QCOMPARE(
            shown(QStringLiteral("rankingPodium")).first()->findChildren<AvatarCircle *>().size(),
            3);
        // Place 4 has 996 coins, split 498 and 498; place 5 has 995, split 497 and 498.
        QCOMPARE(texts("rankSplit"),
                 showSplit ? (QStringList{"充值 498 · 其他 498", "充值 497 · 其他 498"})
                           : QStringList());
        QCOMPARE(texts("rankPrize"), QStringList{"50 元"});
    }

    // Zero coins count as not ranked even with a place number, and only then is the link offered.
    // A ranked user without a number gets a general wording. The gap is the place minus the
    // board's size, 12 - 8 = 4, and is left out within the top N or when the size is 0. The place
    // is read from "rank" as well as "rankNo".
    void myRankCard_data()
    {
        QTest::addColumn<QJsonObject>("me");
        QTest::addColumn<int>("rankSize");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<bool>("link");
        QTest::newRow("ranked with 0 coins")
            << QJsonObject{{"ranked", true}, {"rankNo", 3}, {"totalCoins", 0}} << 8 << "未上榜"
            << "" << true;
        QTest::newRow("ranked without number")
            << QJsonObject{{"ranked", true}, {"totalCoins", 50}} << 8 << "已上榜"
            << "" << false;
        QTest::newRow("beyond the top N")
            << QJsonObject{{"ranked", true}, {"rankNo", 12}, {"totalCoins", 50}} << 8 << "第 12 名"
            << "距上榜还差 4 位，继续冲" << false;
        QTest::newRow("within the top N")
            << QJsonObject{{"ranked", true}, {"rank", 5}, {"totalCoins", 50}} << 8 << "第 5 名"
            << "" << false;
        QTest::newRow("top N of 0")
            << QJsonObject{{"ranked", true}, {"rankNo", 12}, {"totalCoins", 50}} << 0 << "第 12 名"
            << "" << false;
    }
    void myRankCard()
    {
        QFETCH(QJsonObject, me);
        QFETCH(int, rankSize);
        QFETCH(QString, place);
        QFETCH(QString, gap);
        QFETCH(bool, link);
        backend.setRankingReply("me", FakeReply::ok(me));
        backend.setRankingReply("board:day", board(rows(4), QJsonObject{{"rankSize", rankSize}}));
        QVERIFY(openBoard());
        QCOMPARE(texts("myRankPlace"), QStringList{place});
        QCOMPARE(texts("myRankGap"), gap.isEmpty() ? QStringList() : QStringList{gap});
        QList<QWidget *> links = shown(QStringLiteral("coinEarnLink"));
        QCOMPARE(links.size(), link ? 1 : 0);
        if (!link)
            return;
        QSignalSpy earn(page.get(), &RankingWidget::coinEarnRequested);
        // Aimed 10 px from the left edge at half height, inside the link whatever its width.
        QTest::mouseClick(links.first(), Qt::LeftButton, {},
                          QPoint(10, links.first()->height() / 2));
        QCOMPARE(earn.size(), 1);
    }
    // A board not open yet: the reason, the opening time in the board's zone and a countdown
    // that follows the clock; without a start instant neither line nor timer. No my-rank card.
    void preOpeningCard_data()
    {
        QTest::addColumn<QJsonObject>("meta");
        QTest::addColumn<QJsonObject>("activity");
        QTest::addColumn<bool>("countdown");
        // The same instant as in preOpeningCard(), and the two must stay equal: the start lies
        // 3723 seconds later, which is 1 hour, 2 minutes and 3 seconds, at 04:02:03 UTC.
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 0), Qt::UTC);
        const QString start = now.addSecs(3723).toString(Qt::ISODate);
        QTest::newRow("meta start")
            << QJsonObject{{"emptyReason", "月榜尚未开始"}, {"activityStartAt", start}}
            << QJsonObject{} << true;
        QTest::newRow("activity start") << QJsonObject{{"emptyReason", "月榜尚未开始"}}
                                        << QJsonObject{{"startAt", start}} << true;
        QTest::newRow("no start") << QJsonObject{{"emptyReason", "月榜尚未开始"}} << QJsonObject{}
                                  << false;
    }
    void preOpeningCard()
    {
        QFETCH(QJsonObject, meta);
        QFETCH(QJsonObject, activity);
        QFETCH(bool, countdown);
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 0), Qt::UTC);
        // Set before the page opens, so that the first countdown text is already worked out from
        // the fixed time and can be compared to the second.
        clock::setNow(now);
        backend.setRankingReply("activities", FakeReply::ok(QJsonArray{activityWith(activity)}));
        // The board brings five rows although it isn't open. The reason in the meta takes
        // precedence, so neither podium nor my-rank card may show.
        backend.setRankingReply("board:day", board(rows(5), meta));
        QVERIFY(openBoard());
        QVERIFY(card("preOpening"));
        QVERIFY(!card("myRank"));
        QVERIFY(shown(QStringLiteral("rankingPodium")).isEmpty());
        auto *timer = page->findChild<QTimer *>("rankingCountdownTimer");
        // The timer object is there in either case and only runs when a start instant is known.
        QCOMPARE(timer->isActive(), countdown);
        if (!countdown) {
            QVERIFY(texts("rankingOpensAt").isEmpty());
            QVERIFY(texts("rankingCountdown").isEmpty());
            return;
        }
        // 04:02:03 UTC shown at UTC+8. The meta names no time zone here, so the config's applies.
        QCOMPARE(texts("rankingOpensAt"), QStringList{"1月2日 12:02 开榜"});
        QCOMPARE(texts("rankingCountdown"), QStringList{"1 时 2 分 3 秒"});
        const QImage shot = saveScreenshot(page.get(), QStringLiteral("ranking-preopening"));
        QLabel *label = shown<QLabel>(QStringLiteral("rankingCountdown")).first();
        // Where the glyphs fall depends on the font, and their edges are blended with the
        // background. So the label is searched until one pixel has the exact text colour.
        bool gold = false;
        for (int x = 0; x < label->width() && !gold; ++x) {
            for (int y = 0; y < label->height() && !gold; ++y)
                gold = hex(pixel(shot, label, x, y)) == QLatin1String("#F5D06B");
        }
        QVERIFY(gold);
        // The clock moves by hand and the page's timer has to notice it, hence the wait. One
        // second later 3722 seconds are left.
        clock::setNow(now.addSecs(1));
        TRY_COMPARE(texts("rankingCountdown"), QStringList{"1 时 2 分 2 秒"});
        // Past the start the label hides; the timer goes on.
        clock::setNow(now.addSecs(3723));
        // Exactly at the start nothing is left to count, and the empty list means the label is
        // hidden rather than showing zeros.
        TRY_COMPARE(texts("rankingCountdown"), QStringList());
        QVERIFY(timer->isActive());
    }

    // While a board loads the board area turns, and the my-rank card waits for the board.
    void boardLoadingSpinner()
    {
        // The board answers 500 ms late, so the content page is up while its board is still on the
        // way.
        backend.queueRankingReply("board", board(rows(4)).delayed(500));
        openPage();
        TRY_COMPARE(page->shownPage(), int(RankingWidget::ContentPage));
        QCoreApplication::processEvents();
        QCOMPARE(shown(QStringLiteral("rankingBoardSpinner")).size(), 1);
        QVERIFY(shown(QStringLiteral("rankingBoardSpinner"))
                    .first()
                    ->findChild<rankingui::ArcSpinner *>()
                    ->ticking());
        QVERIFY(!card("myRank"));
        TRY_VERIFY(card("myRank"));
        QVERIFY(settle());
        QVERIFY(shown(QStringLiteral("rankingBoardSpinner")).isEmpty());

        // A period tab: the spinner in the board area alone; the tabs stay as they are until
        // the new board is in.
        QPointer<QWidget> activity = card("activity");
        // Two rows, so that the week's board can be told from the day's: it leaves one podium
        // placeholder, which the test later waits for as the sign that the new board is in.
        backend.queueRankingReply("board", board(rows(2)).delayed(500));
        const auto tabOf = [this](const char *period) {
            QPushButton *found = nullptr;
            for (QPushButton *tab : shown<QPushButton>(QStringLiteral("rankingTab")))
                found = tab->property("period") == period ? tab : found;
            return found;
        };
        // Guarded pointers, because applying the new board rebuilds the column and its tabs. Until
        // then they must still be the same buttons, with the gold on the day tab.
        QPointer<QPushButton> week = tabOf("week");
        QPointer<QPushButton> day = tabOf("day");
        QTest::mouseClick(week, Qt::LeftButton);
        // The chosen period changes at once with the click, ahead of the board and of the tabs'
        // colours.
        QCOMPARE(page->periodType(), "week");
        QCoreApplication::processEvents();
        QCOMPARE(shown(QStringLiteral("rankingBoardSpinner")).size(), 1);
        QCOMPARE(card("activity"), activity.data());
        QVERIFY(day->styleSheet().contains("#E8A80C"));
        QVERIFY(!week->styleSheet().contains("#E8A80C"));
        TRY_COMPARE(shown(QStringLiteral("podiumPlaceholder")).size(), 1);
        QVERIFY(computeContentSignature(*page).startsWith("week#"));
        // The tabs are looked up afresh here, as the buttons held in week and day belong to the
        // column before the rebuild.
        QVERIFY(tabOf("week")->styleSheet().contains("#E8A80C"));
        QVERIFY(!tabOf("day")->styleSheet().contains("#E8A80C"));
        QCOMPARE(backend.rankingRequests("board").last().query.queryItemValue("periodType"),
                 "week");
    }

    // An empty list falls back to the day tab alone. A period the page has no label for keeps its
    // key as its caption, and without "day" in the list the first period is the active one.
    void tabs_data()
    {
        QTest::addColumn<QJsonArray>("periods");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("active");
        QTest::newRow("three") << QJsonArray{"day", "week", "month"}
                               << QStringList{"日榜", "周榜", "月榜"} << "日榜";
        QTest::newRow("none") << QJsonArray{} << QStringList{"日榜"} << "日榜";
        QTest::newRow("unknown period")
            << QJsonArray{"season", "month"} << QStringList{"season", "月榜"} << "season";
    }
    void tabs()
    {
        QFETCH(QJsonArray, periods);
        QFETCH(QStringList, labels);
        QFETCH(QString, active);
        backend.setRankingReply(
            "activities", FakeReply::ok(QJsonArray{activityWith({{"periodTypes", periods}})}));
        // Set for "board" without a period, because the last data row opens on "season" and not on
        // the day board.
        backend.setRankingReply("board", board(rows(3)));
        QVERIFY(openBoard());
        QStringList shownLabels;
        QStringList activeLabels;
        // Collects the gold tabs in a list of their own, so a second active tab would fail the
        // comparison just as a missing one would.
        for (QPushButton *tab : shown<QPushButton>(QStringLiteral("rankingTab"))) {
            shownLabels.append(tab->text());
            if (tab->styleSheet().contains("#E8A80C"))
                activeLabels.append(tab->text());
        }
        QCOMPARE(shownLabels, labels);
        QCOMPARE(activeLabels, QStringList{active});
    }

    // A size in the meta overrides the activity's even when it is 0, and 0 gives no chip. The time
    // 03:04 UTC reads 11:04 in the config's zone. In New York, five hours behind UTC in January,
    // it is 22:04 on the day before, and the snapshot chip carries the date that shows it. A
    // snapshot without a time keeps the bare word.
    void chips_data()
    {
        QTest::addColumn<QJsonObject>("meta");
        QTest::addColumn<QJsonObject>("activity");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("activity size")
            << QJsonObject{} << QJsonObject{{"rankSize", 8}} << QStringList{"前 8 名"};
        QTest::newRow("meta size 0 does not fall back")
            << QJsonObject{{"rankSize", 0}} << QJsonObject{{"rankSize", 8}} << QStringList();
        QTest::newRow("updated, config zone")
            << QJsonObject{{"rankSize", 20}, {"computedAt", "2026-01-02T03:04:05Z"}}
            << QJsonObject{} << QStringList{"前 20 名", "更新于 11:04"};
        QTest::newRow("snapshot, board zone") << QJsonObject{{"computedAt", "2026-01-02T03:04:05Z"},
                                                             {"fromSnapshot", true},
                                                             {"timezone", "America/New_York"}}
                                              << QJsonObject{} << QStringList{"快照于 01-01 22:04"};
        QTest::newRow("snapshot without time")
            << QJsonObject{{"fromSnapshot", true}} << QJsonObject{} << QStringList{"快照"};
    }
    void chips()
    {
        QFETCH(QJsonObject, meta);
        QFETCH(QJsonObject, activity);
        QFETCH(QStringList, chips);
        backend.setRankingReply("activities", FakeReply::ok(QJsonArray{activityWith(activity)}));
        backend.setRankingReply("board:day", board(rows(3), meta));
        QVERIFY(openBoard());
        // The whole list is compared, so the order of the chips counts and an extra one fails the
        // test.
        QCOMPARE(texts("rankingChip"), chips);
    }
};

// The moc include has to follow: a Q_OBJECT class defined in a .cpp file needs its generated code
// in the same file, or the test would not link.
NUVARIN_TEST_MAIN(TestRankingPage)
#include "tst_rankingpage.moc"
