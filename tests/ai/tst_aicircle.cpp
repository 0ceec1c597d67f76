// The AI circle page on a signed-in window over the stand-in back end: what its tabs show, how
// they load, what a publish, reply or delete sends, the answers, and its screenshots.
#include "ai/AiCircleDiaryDelegate.h"
#include "ai/AiCircleDiaryModel.h"
#include "ai/AiCirclePage.h"
#include "ai/AiCirclePostModel.h"
#include "ai/MemoApi.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/BackendNetworkManager.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace testsupport;

// Makes FakeReply storable in a QVariant, which is how the "fault" column of
// failedPostLoadLeavesTheTabEmpty passes a whole reply to the test.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// Both board tabs load from this one path. Only the pageSize in the query tells their requests
// apart, and loads() counts by it.
const QString kBoard = QStringLiteral("/ai/comment/comments");

// Looks through all top-level widgets, so a toast is found whether it sits on the main window or
// on an open dialog.
QStringList toastTexts()
{
    QStringList texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QLabel *label : toastsOn(top))
            texts.append(label->text());
    }
    return texts;
}

// One role of a list's rows, row by row.
QStringList roleTexts(QListView *list, int role)
{
    // Each value goes through toString(), so a role the model leaves unset shows up as an empty
    // string rather than shortening the list.
    QStringList texts;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        texts.append(list->model()->index(i, 0).data(role).toString());
    return texts;
}

int rowsOf(QListView *list)
{
    return list->model()->rowCount();
}

// A page of `count` posts, the i-th with the content "第i条", newest month first; by "作者i"
// unless an author's account id is given.
QJsonObject boardPage(int count, int authorId = 0)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        // Row i has the id 5000 + i, so row 1999 is post 6999, the id in the delete path of
        // actingOnARowFarDown. All posts share one createTime, which puts them under a single
        // month header in the "日记" tab.
        QJsonObject post{{"commentId", 5000 + i},
                         {"userName", QStringLiteral("作者%1").arg(i)},
                         {"content", QStringLiteral("第%1条").arg(i)},
                         {"createTime", "2024-06-01T09:00:00"}};
        // With the default of 0 the key is left out altogether, so the posts carry no author
        // account.
        if (authorId > 0)
            post.insert("userId", authorId);
        list.append(post);
    }
    return {{"code", 200}, {"success", true}, {"data", QJsonObject{{"list", list}}}};
}

// The colour painted at the middle of a row's left padding, as the page shows it now.
QColor cardColourAt(QWidget *page, QListView *list, const QModelIndex &index)
{
    // The row must be scrolled into view first: visualRect() follows the scroll position, and a
    // row outside the viewport has no pixels in the grab. The point lies 14 pixels in from the
    // row's left edge at half its height.
    const QRect item = list->visualRect(index);
    return colorAt(page->grab().toImage(), page, list->viewport(), item.left() + 14,
                   item.center().y());
}

} // namespace

class TestAiCircle : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Assigned again by init() before each test. The accessors below look widgets up at every
    // call, so they follow the current window.
    MainWindow *w = nullptr;
    // One instance for the whole run, outliving each test. A test that changes its token or base
    // addresses has to put them back, or later tests run with the changed values.
    NimService *service = nullptr;
    // In the order they ran, so a confirmation comes before the failure message that follows it.
    // Emptied by init().
    QList<std::pair<QString, QString>> boxes; // title, text of each message box run
    // Returned for every message box, plain notices included. A test that wants another answer
    // sets it before the click, and init() returns it to Yes.
    int boxAnswer = QMessageBox::Yes;

    FakeBackend &backend() const { return fx->login.backend; }
    AiCirclePage *page() const { return w->aiCirclePage(); }
    QTabWidget *tabs() const { return fx->find<QTabWidget>("aiCircleTabs"); }
    QListView *posts() const { return fx->find<QListView>("aiCirclePostList"); }
    QListView *diaries() const { return fx->find<QListView>("aiCircleDiaryList"); }
    QPushButton *publishButton() const { return fx->find<QPushButton>("aiCirclePublishButton"); }
    // Board loads of one page size: 50 are the "动态" tab's own, 10 the service's.
    int loads(int pageSize) const
    {
        // Counts from the last clearRequests(), which init() calls at its end. After opening the
        // "日记" tab loads(10) is 1, and a reload makes it 2.
        int count = 0;
        // The comparison yields 0 or 1, so adding it counts the matching requests.
        for (const RecordedRequest &request : backend().requestsTo("GET", kBoard))
            count += request.query.queryItemValue("pageSize") == QString::number(pageSize);
        return count;
    }
    int sent(const QByteArray &method, const QString &path) const
    {
        return backend().requestsTo(method, path).size();
    }
    void openFromTile(int tag)
    {
        // Emits the tile's signal instead of clicking a tile: tag 0 leads to the "日记" tab, tag 20
        // to "动态". The QVERIFY here returns from this helper only. The test is marked failed, but
        // its own body carries on, as with the other helpers that check something.
        emit w->discoverPage()->appActivated(tag);
        QVERIFY(page());
    }
    // The "日记" tab, filled from the stand-in.
    void openDiary()
    {
        // The spy has to exist before the page opens, because opening starts the load and the spy
        // sees only signals emitted after its construction.
        QSignalSpy loaded(service, &NimService::diaryListLoaded);
        openFromTile(0);
        QVERIFY(loaded.wait(kTryLimitMs));
        settle(diaries());
    }
    // The "动态" tab, filled from the stand-in.
    void openPosts()
    {
        openFromTile(20);
        // Needs at least one post on the board and a load that succeeds. Tests that expect no
        // rows, or want to wait for an exact number, call openFromTile(20) themselves.
        TRY_VERIFY(rowsOf(posts()) > 0);
        settle(posts());
    }
    static void settle(QListView *list)
    {
        // Row rectangles mean something only once the list is visible and its pending layout has
        // run, so this comes before any visualRect(), click or grab.
        TRY_VERIFY(list->isVisible());
        QCoreApplication::processEvents();
    }
    // The "日记" tab's post row with that content; invalid when none shows it.
    QModelIndex diaryRowWith(const QString &content) const
    {
        // The kind is compared as well as the text, so a month header or the notice with the same
        // words never matches. The first match wins. A reload replaces the rows, so call this
        // again afterwards instead of keeping the index.
        QAbstractItemModel *model = diaries()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            if (index.data(AiCircleDiaryModel::KindRole).toInt() == AiCircleDiaryModel::PostRow &&
                index.data().toString() == content)
                return index;
        }
        return {};
    }
    // Scrolls the row into view and clicks the link where the list paints it.
    void clickLink(const QModelIndex &index, AiCircleDiaryDelegate::Link link)
    {
        // The scroll and the event round come before the rectangle is computed, since visualRect()
        // changes with the scroll position and a link computed earlier would be clicked in the
        // wrong place.
        diaries()->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect rect = AiCircleDiaryDelegate::linkRect(link, diaries()->visualRect(index),
                                                           diaries()->font(), index);
        // The whole link has to lie inside the viewport, otherwise the click would miss what the
        // list paints.
        QVERIFY(diaries()->viewport()->rect().contains(rect));
        QTest::mouseClick(diaries()->viewport(), Qt::LeftButton, {}, rect.center());
        // The question runs from the event loop, once the click is handled.
        QCoreApplication::processEvents();
    }
    void clickInRow(const QString &content, AiCircleDiaryDelegate::Link link)
    {
        const QModelIndex index = diaryRowWith(content);
        // Prints the content looked for, since a bare "isValid() is false" would not say which
        // post was missing.
        QVERIFY2(index.isValid(), qPrintable(content));
        clickLink(index, link);
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        // Signs in once for the whole run; init() then only replaces the window.
        QVERIFY(fx->signIn());
        service = NimService::instance();
        MainWindowSeams seams;
        // Records the box and answers it without ever running it, so a confirmation neither blocks
        // nor shows. It covers message boxes only: input dialogs and the publish dialog really
        // open and need a ModalDriver.
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes.append({box.windowTitle(), box.text()});
            return boxAnswer;
        };
        mainseams::set(seams);
    }
    void init()
    {
        const auto url = [this](const QString &name) { return backend().pictureUrl(name); };
        // There is no p2.png because the second picture of post 32 is an empty string, the gap its
        // thumbnails have to skip.
        for (const char *name : {"p1.png", "p3.png", "p4.png", "p5.png"})
            backend().setPicture(QLatin1String(name), FakeBackend::demoAvatar());
        FakeMemoBook &book = backend().memoBookOf(fx->account);
        // Starts from an empty book, so posts, replies and deletions left by the previous test are
        // gone.
        book = FakeMemoBook();
        // Oldest first: the board answers newest first.
        book.posts = {
            {31,
             fx->account.userId,
             fx->account.nickname,
             QStringLiteral("三月的"),
             QStringLiteral("2024-03-09T10:00:00"),
             {},
             {}},
            {32,
             0,
             QStringLiteral("小林"),
             QStringLiteral("五张图"),
             QStringLiteral("2024-05-02T18:20:30"),
             {url("p1.png"), QString(), url("p3.png"), url("p4.png"), url("p5.png")},
             {{QStringLiteral("小林"), QStringLiteral("好看")},
              {QStringLiteral("王老师"), QString()},
              {QString(), QStringLiteral("无名的回复")}}},
            {33, 0, QString(), QStringLiteral("没有名字的"), QStringLiteral("2024"), {}, {}},
        };
        // Removes injected answers the previous test did not use up, before the new window can run
        // into them.
        backend().clearFaults();
        boxes.clear();
        boxAnswer = QMessageBox::Yes;
        w = fx->freshWindow();
        QVERIFY(w);
        // Comes last, after the window is built, so that anything sent during setup does not count
        // in loads() or sent().
        backend().clearRequests();
    }
    // Waits for running requests to end, so that a late answer cannot reach the next test's window
    // or its request log.
    void cleanup() { TRY_VERIFY(noReplyRunning()); }

    void openingForATile_data()
    {
        // The tag is the tile's number, the tab its index in the tab widget: tile 20 opens tab 0
        // and tile 0 opens tab 1.
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("publishShown");
        QTest::newRow("0 diary") << 0 << 1 << "日记" << false;
        QTest::newRow("20 AI circle") << 20 << 0 << "AI圈" << true;
    }
    void openingForATile()
    {
        QFETCH(int, tag);
        QFETCH(int, tab);
        openFromTile(tag);
        QVERIFY(page()->isVisible());
        QCOMPARE(tabs()->currentIndex(), tab);
        QTEST(fx->find<QLabel>("aiCircleTitleLabel")->text(), "title");
        QTEST(publishButton()->isVisible(), "publishShown");
        // Exactly one load, of the tab that shows.
        TRY_COMPARE(loads(10) + loads(50), 1);
        // TRY_COMPARE stops at the first moment the count is 1. This pause gives a second load
        // time to show before the count is taken again.
        QTest::qWait(100);
        QCOMPARE(loads(tab == 1 ? 10 : 50), 1);
        QCOMPARE(loads(10) + loads(50), 1);
        if (tab == 1)
            QCOMPARE(backend().requestsTo("GET", kBoard).first().query.queryItemValue("pageNum"),
                     QStringLiteral("1"));
    }

    void postLoadGoesStraightToThePrimaryHost()
    {
        // The service has moved on to another base address: the posts still come from the first.
        const QStringList bases = service->baseUrls;
        // Nothing is expected to listen on port 1 of the local machine. A load that followed the
        // service there would fail, and openPosts() would time out with no rows.
        service->setBaseUrls(
            {bases.first(), QStringLiteral("http://127.0.0.1:1/app-prod/app-api")});
        service->switchToNextBaseUrl();
        openPosts();
        // Restored before the comparisons, because a failing QCOMPARE leaves the test at once. A
        // failed wait inside openPosts() returns only from that helper, so this line is still
        // reached.
        service->setBaseUrls(bases);
        const RecordedRequest request = backend().requestsTo("GET", kBoard).last();
        QCOMPARE(request.query.queryItemValue("pageNum"), QStringLiteral("1"));
        QCOMPARE(request.query.queryItemValue("pageSize"), QStringLiteral("50"));
        QCOMPARE(request.header("Authorization"), "Bearer " + service->currentUser.token.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        for (const char *name : {"x-sign", "x-date", "deviceInfo"})
            QVERIFY2(request.header(name).isEmpty(), name);
    }

    void postsTabShowsAuthorsAndTimes()
    {
        openPosts();
        QCOMPARE(rowsOf(posts()), 3);
        // The board answers newest first, so the order is 33, 32, 31, the reverse of init(). A
        // post without a name is shown as "匿名用户".
        QCOMPARE(roleTexts(posts(), AiCirclePostModel::AuthorRole),
                 QStringList({"匿名用户", "小林", "测试者"}));
        // The badge is the first character of the author text shown, so the nameless post gets "匿"
        // from its replacement name.
        QCOMPARE(roleTexts(posts(), AiCirclePostModel::BadgeRole), QStringList({"匿", "小", "测"}));
        // The time loses its seconds and its "T": "2024-05-02T18:20:30" becomes "2024-05-02
        // 18:20". A value too short for that, "2024", is shown unchanged.
        QCOMPARE(roleTexts(posts(), AiCirclePostModel::TimeRole),
                 QStringList({"2024", "2024-05-02 18:20", "2024-03-09 10:00"}));
        QCOMPARE(roleTexts(posts(), Qt::DisplayRole),
                 QStringList({"没有名字的", "五张图", "三月的"}));
    }

    void postTextIsPlain()
    {
        // Replaces all three posts of init() with one whose name and content would look different
        // if a label read them as rich text.
        backend().memoBookOf(fx->account).posts = {{41,
                                                    0,
                                                    QStringLiteral("<b>粗</b>"),
                                                    QStringLiteral("<img src='x'>&amp;"),
                                                    QStringLiteral("2024-05-01T08:00:00"),
                                                    {},
                                                    {}}};
        openPosts();
        // The rows are painted as text: what the board sent is what the row holds.
        QCOMPARE(roleTexts(posts(), AiCirclePostModel::AuthorRole), QStringList({"<b>粗</b>"}));
        // Still the first character of the raw name, here the bracket of the tag and not the "粗"
        // inside it.
        QCOMPARE(roleTexts(posts(), AiCirclePostModel::BadgeRole), QStringList({"<"}));
        QCOMPARE(roleTexts(posts(), Qt::DisplayRole), QStringList({"<img src='x'>&amp;"}));
    }

    void failedPostLoadLeavesTheTabEmpty_data()
    {
        QTest::addColumn<FakeReply>("fault");
        // Each row is a different way to fail: by status, by a body that does not parse, by the
        // success flag or by the connection itself.
        QTest::newRow("HTTP 503") << FakeReply::httpStatus(503);
        QTest::newRow("no JSON") << FakeReply::httpStatus(200, "<html>");
        QTest::newRow("success false")
            << FakeReply::json({{"code", 200}, {"success", false}, {"data", QJsonObject()}});
        // The list holds one post, so showing it would give a row. Zero rows therefore means the
        // answer was refused for its missing success flag, not that it was empty.
        QTest::newRow("no success, code 200") << FakeReply::envelope(
            200, "ok", QJsonObject{{"list", QJsonArray{QJsonObject{{"content", "x"}}}}});
        QTest::newRow("connection closed") << FakeReply::closeConnection();
    }
    void failedPostLoadLeavesTheTabEmpty()
    {
        QFETCH(FakeReply, fault);
        // Fills the tab with three rows first, so the zero at the end shows that a failed load
        // clears old posts.
        openPosts();
        // Twice: Qt itself sends a GET again once when the connection drops before an answer.
        backend().injectFault("GET", kBoard, fault, 2);
        page()->loadAiCirclePosts();
        // The first load came from openPosts(), so the failing one is at least the second. A
        // dropped connection may add one more, hence not an exact count.
        TRY_VERIFY(loads(50) >= 2);
        // Having sent the request is not enough: the rows are checked only once the manager has no
        // reply left, when the failure has been handled.
        TRY_VERIFY(page()->networkManager()->findChildren<QNetworkReply *>().isEmpty());
        QCOMPARE(rowsOf(posts()), 0);
        // A failed load stays silent; no message box comes up.
        QVERIFY(boxes.isEmpty());
    }

    void withoutATokenNothingIsSent()
    {
        // Kept so that it can be put back, as the service and its sign-in are shared with the
        // tests that follow.
        const QString token = service->currentUser.token;
        service->currentUser.token.clear();
        openFromTile(20);
        // Set up before the click, which does not return until the modal dialog has closed.
        ModalDriver driver([](QDialog *dialog) {
            dialog->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("发不出去"));
            dialog->accept();
        });
        QTest::mouseClick(publishButton(), Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        // A request that must not happen cannot be waited for, so the test allows a fixed time in
        // which it would have shown.
        QTest::qWait(100);
        // Put back ahead of the checks below, since a failing one would leave the test before
        // reaching it.
        service->currentUser.token = token;
        QCOMPARE(loads(50), 0);
        QCOMPARE(sent("POST", "/ai/comment/publish/comment"), 0);
        QCOMPARE(rowsOf(posts()), 0);
    }

    void publishingAPost_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sends");
        // The spaces at both ends and the line break have to arrive unchanged. Only the emptiness
        // check ignores white space, as the "blank" row shows. The publish dialog of the "日记" tab
        // does trim its text; see publishDialog().
        QTest::newRow("text, sent as typed") << " AI 写的诗\n第二行 " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " \n\t " << false;
    }
    void publishingAPost()
    {
        QFETCH(QString, text);
        QFETCH(bool, sends);
        openPosts();
        QStringList toasts;
        ModalDriver driver([&](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("发布动态"));
            // Has to hold before the static_cast in the next check may rely on it.
            QVERIFY(qobject_cast<QInputDialog *>(dialog));
            QCOMPARE(static_cast<QInputDialog *>(dialog)->labelText(),
                     QStringLiteral("分享你的AI发现:"));
            // A QInputDialog with multi-line text edits in a QPlainTextEdit; the one-line reply
            // dialog uses a QLineEdit, which is why those tests look for another class.
            dialog->findChild<QPlainTextEdit *>()->setPlainText(text);
            dialog->accept();
        });
        QTest::mouseClick(publishButton(), Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        if (!sends) {
            TRY_VERIFY2(toastTexts().contains(QStringLiteral("请输入内容")),
                        qPrintable(toastTexts().join('|')));
            // Leaves time for a request that should not come, then checks that none did.
            QTest::qWait(100);
            QCOMPARE(sent("POST", "/ai/comment/publish/comment"), 0);
            return;
        }
        // Whatever the answer, the posts load again.
        TRY_COMPARE(loads(50), 2);
        const RecordedRequest request =
            backend().requestsTo("POST", "/ai/comment/publish/comment").last();
        QCOMPARE(request.json(), QJsonObject({{"content", text}}));
        // Looks at the raw bytes, because the parsed comparison above cannot see layout: the body
        // is sent as indented JSON with four spaces.
        QVERIFY(request.body.contains("\n    \"content\""));
        QCOMPARE(request.header("Authorization"), "Bearer " + service->currentUser.token.toUtf8());
        TRY_COMPARE(rowsOf(posts()), 4);
    }

    void diaryTabGroupsByMonth()
    {
        openDiary();
        QStringList rows;
        QAbstractItemModel *model = diaries()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            rows.append(index.data().toString());
            const bool header =
                index.data(AiCircleDiaryModel::KindRole).toInt() == AiCircleDiaryModel::MonthRow;
            // Headers have no item flags at all, so they can be neither selected nor enabled; post
            // rows must have some. Comparing with the header flag checks both directions at once.
            QCOMPARE(model->flags(index) == Qt::NoItemFlags, header);
        }
        // Three posts in three groups give six rows. The time "2024" names no month, so that post
        // goes under "其他", first because the board lists it as the newest.
        QCOMPARE(rows, QStringList(
                           {"其他", "没有名字的", "2024年05月", "五张图", "2024年03月", "三月的"}));
    }

    void diaryRowShowsThumbnailsAndReplies()
    {
        // Pictures no earlier test fetched: each download shows in the request log.
        QStringList urls;
        // The empty name stands for a picture entry without an address. It keeps its place in the
        // list, second of five.
        for (const char *name : {"q1.png", "", "q3.png", "q4.png", "q5.png"}) {
            if (*name)
                backend().setPicture(QLatin1String(name), FakeBackend::demoAvatar());
            urls.append(*name ? backend().pictureUrl(QLatin1String(name)) : QString());
        }
        // Index 1 is post 32, "五张图", in the order init() stores them. The change has to come
        // before openDiary(), which loads it.
        backend().memoBookOf(fx->account).posts[1].imgPathList = urls;
        openDiary();
        const QModelIndex row = diaryRowWith(QStringLiteral("五张图"));
        QVERIFY(row.isValid());
        // Empty entries are skipped and three tiles are the limit, so entries 0, 2 and 3 are
        // shown.
        QCOMPARE(row.data(AiCircleDiaryModel::ThumbnailsRole).toStringList(),
                 QStringList({urls.at(0), urls.at(2), urls.at(3)}));
        // Five entries less the three shown gives 2, so the empty entry counts here although it
        // has no picture.
        QCOMPARE(row.data(AiCircleDiaryModel::MoreRole).toInt(), 2);
        // The first, third and fourth pictures come through the picture route and are painted on
        // their tiles; the fifth is never fetched.
        diaries()->scrollTo(row);
        // Computes the tile and grabs the viewport at every call, so repeated tries see the
        // current layout and painting.
        const auto tileColour = [&](int n) {
            const QRect tile = AiCircleDiaryDelegate::thumbnailRect(n, diaries()->visualRect(row),
                                                                    diaries()->font(), row);
            return diaries()->viewport()->grab().toImage().pixelColor(tile.center());
        };
        // "#1a1d26" is the tile's own colour while no picture is there. The downloads finish at
        // different times, so each tile is tried until it changes.
        for (int n = 0; n < 3; ++n)
            TRY_VERIFY(tileColour(n) != QColor("#1a1d26"));
        // There is no fourth tile: a position past the last thumbnail gives a null rectangle.
        QVERIFY(AiCircleDiaryDelegate::thumbnailRect(3, diaries()->visualRect(row),
                                                     diaries()->font(), row)
                    .isNull());
        // Exactly one request each, even though the tiles were painted many times while the loop
        // above waited.
        for (const char *name : {"/files/q1.png", "/files/q3.png", "/files/q4.png"})
            QCOMPARE(sent("GET", QLatin1String(name)), 1);
        QCOMPARE(sent("GET", "/files/q5.png"), 0);
        // Post 32 has three replies. The one without text is left out, and the one without a name
        // keeps its colon with nothing before it.
        QCOMPARE(row.data(AiCircleDiaryModel::RepliesRole).toStringList(),
                 QStringList({"小林：好看", "：无名的回复"}));
    }

    void emptyListShowsTheNotice()
    {
        openDiary();
        // Hands the tab an empty list through the signal a load would use, in place of the three
        // posts it already shows.
        emit service->memos()->diaryListLoaded(QJsonArray());
        QCOMPARE(rowsOf(diaries()), 1);
        const QModelIndex notice = diaries()->model()->index(0, 0);
        QCOMPARE(notice.data(AiCircleDiaryModel::KindRole).toInt(),
                 int(AiCircleDiaryModel::NoticeRow));
        QCOMPARE(notice.data().toString(), QStringLiteral("暂无动态，点击右上角发布"));
        // No card and no links: a click on the notice asks nothing.
        QCOMPARE(cardColourAt(page(), diaries(), notice), QColor("#13151b"));
        QTest::mouseClick(diaries()->viewport(), Qt::LeftButton, {},
                          diaries()->visualRect(notice).center());
        // A link's question would start from the event loop, so the events have to run before its
        // absence means anything.
        QCoreApplication::processEvents();
        QVERIFY(boxes.isEmpty());
    }

    // The board may answer with more posts than asked for: the tab shows every one, the last
    // painted as a card once scrolled to.
    void longPostListShowsEveryRow()
    {
        constexpr int count = 2000;
        // The fault mechanism serves here to give one ordinary, successful answer that is far
        // longer than the 50 posts asked for.
        backend().injectFault("GET", kBoard, FakeReply::json(boardPage(count)));
        openFromTile(20);
        TRY_COMPARE(rowsOf(posts()), count);
        settle(posts());
        const QModelIndex last = posts()->model()->index(count - 1, 0);
        QCOMPARE(last.data().toString(), QStringLiteral("第1999条"));
        QCOMPARE(last.data(AiCirclePostModel::AuthorRole).toString(), QStringLiteral("作者1999"));
        posts()->scrollToBottom();
        QCoreApplication::processEvents();
        // Tests the whole rectangle, so the last row must be fully visible and not cut off at the
        // lower edge.
        QVERIFY(posts()->viewport()->rect().contains(posts()->visualRect(last)));
        QCOMPARE(posts()->indexAt(posts()->visualRect(last).center()), last);
        // "#13151b" is the page background, so any other colour at that point means a card was
        // painted there.
        QVERIFY(cardColourAt(page(), posts(), last) != QColor("#13151b"));
        // Rows are painted by the list and not built from labels, so 2000 posts add no child
        // labels.
        QVERIFY(posts()->findChildren<QLabel *>().isEmpty());
    }

    // The post under the pointer is lighter; over a "日记" link the pointer is a hand.
    void pointerOverRows()
    {
        openPosts();
        const QModelIndex first = posts()->model()->index(0, 0);
        const QModelIndex second = posts()->model()->index(1, 0);
        const QColor plain = cardColourAt(page(), posts(), first);
        // Both rows start with the same colour, so a later difference can only come from the
        // pointer.
        QCOMPARE(cardColourAt(page(), posts(), second), plain);
        // Only the second row may change. The repaint follows the move, so its colour is tried
        // repeatedly, and the first row is compared after that.
        QTest::mouseMove(posts()->viewport(), posts()->visualRect(second).center());
        TRY_VERIFY(cardColourAt(page(), posts(), second).lightness() > plain.lightness());
        QCOMPARE(cardColourAt(page(), posts(), first), plain);

        QTabBar *bar = tabs()->tabBar();
        QSignalSpy loaded(service, &NimService::diaryListLoaded);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QVERIFY(loaded.wait(kTryLimitMs));
        settle(diaries());
        // The user's own post, because both links are needed and another author's post offers only
        // the reply.
        const QModelIndex row = diaryRowWith(QStringLiteral("三月的"));
        const QRect item = diaries()->visualRect(row);
        for (auto link : {AiCircleDiaryDelegate::ReplyLink, AiCircleDiaryDelegate::DeleteLink}) {
            const QRect rect = AiCircleDiaryDelegate::linkRect(link, item, diaries()->font(), row);
            QTest::mouseMove(diaries()->viewport(), rect.center());
            TRY_COMPARE(diaries()->viewport()->cursor().shape(), Qt::PointingHandCursor);
            // Same height as the link but 30 pixels from the row's left edge, where no link is:
            // the hand must give way to the arrow within the same row.
            QTest::mouseMove(diaries()->viewport(), QPoint(item.left() + 30, rect.center().y()));
            TRY_COMPARE(diaries()->viewport()->cursor().shape(), Qt::ArrowCursor);
        }
    }

    // Each link of a row far down the "日记" tab acts on that row's post.
    void actingOnARowFarDown_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // A reply names its post in the body and has a fixed path; a delete names it in the path,
        // here 5000 + 1999 = 6999.
        QTest::newRow("reply, row 1990")
            << int(AiCircleDiaryDelegate::ReplyLink) << 1990 << QByteArray("POST")
            << "/ai/comment/app-user/reply/comment";
        QTest::newRow("delete, the last row") << int(AiCircleDiaryDelegate::DeleteLink) << 1999
                                              << QByteArray("DELETE") << "/ai/comment/del/6999";
    }
    void actingOnARowFarDown()
    {
        QFETCH(int, link);
        QFETCH(int, row);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        openDiary();
        // Feeds 2000 posts straight into the tab, replacing what openDiary() loaded. They carry
        // the user's account id, since otherwise the rows would have no delete link.
        emit service->memos()->diaryListLoaded(
            boardPage(2000, fx->account.userId).value("data").toObject().value("list").toArray());
        // One month header, then every post.
        QCOMPARE(rowsOf(diaries()), 2001);
        // One further down than the post's number, because row 0 is the month header.
        const QModelIndex index = diaries()->model()->index(row + 1, 0);
        QCOMPARE(index.data().toString(), QStringLiteral("第%1条").arg(row));
        // Needed for the reply only. The delete asks through a message box, which the seam answers
        // with Yes.
        ModalDriver driver([](QDialog *dialog) {
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral("远处的回复"));
            dialog->accept();
        });
        clickLink(index, AiCircleDiaryDelegate::Link(link));
        TRY_COMPARE(sent(method, path), 1);
        if (link == AiCircleDiaryDelegate::ReplyLink) {
            QCOMPARE(driver.opened, 1);
            const QJsonObject body = backend().requestsTo(method, path).last().json();
            // Row 1990 must send 6990. An id taken from the list position without allowing for the
            // header would be one off.
            QCOMPARE(body.value("commentId").toInt(), 5000 + row);
            QCOMPARE(body.value("content").toString(), QStringLiteral("远处的回复"));
        } else {
            QCOMPARE(boxes.first().first, QStringLiteral("确认删除"));
        }
        // One request in total over both actions, so the click on one link did not set off the
        // other as well.
        QCOMPARE(sent("POST", "/ai/comment/app-user/reply/comment") +
                     sent("DELETE", "/ai/comment/del/" + QString::number(5000 + row)),
                 1);
    }

    void replying_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sends");
        QTest::newRow("text") << "说得好" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "   " << false;
    }
    void replying()
    {
        QFETCH(QString, text);
        QFETCH(bool, sends);
        openDiary();
        ModalDriver driver([&](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("回复"));
            // The reply is a single line, so the dialog's field is a QLineEdit.
            dialog->findChild<QLineEdit *>()->setText(text);
            dialog->accept();
        });
        clickInRow(QStringLiteral("三月的"), AiCircleDiaryDelegate::ReplyLink);
        QCOMPARE(driver.opened, 1);
        if (!sends) {
            TRY_VERIFY(toastTexts().contains(QStringLiteral("请输入内容")));
            QTest::qWait(100);
            QCOMPARE(sent("POST", "/ai/comment/app-user/reply/comment"), 0);
            return;
        }
        TRY_COMPARE(sent("POST", "/ai/comment/app-user/reply/comment"), 1);
        const QJsonObject body =
            backend().requestsTo("POST", "/ai/comment/app-user/reply/comment").last().json();
        // The id has to go out as a JSON number and not as a string.
        QVERIFY(body.value("commentId").isDouble());
        QCOMPARE(body.value("commentId").toInt(), 31);
        // Success reloads the tab, which now shows the reply.
        TRY_COMPARE(loads(10), 2);
        // Looks the row up again at every try, because the reload replaces the rows. Post 31
        // starts without replies, so a non-empty list means the new one arrived.
        TRY_VERIFY(!diaryRowWith(QStringLiteral("三月的"))
                        .data(AiCircleDiaryModel::RepliesRole)
                        .toStringList()
                        .isEmpty());
    }

    void deleting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No sends nothing") << int(QMessageBox::No);
        QTest::newRow("Yes deletes") << int(QMessageBox::Yes);
    }
    void deleting()
    {
        QFETCH(int, answer);
        // Set before the click, since the question is answered as soon as the click's events are
        // processed.
        boxAnswer = answer;
        openDiary();
        clickInRow(QStringLiteral("三月的"), AiCircleDiaryDelegate::DeleteLink);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first(),
                 std::make_pair(QStringLiteral("确认删除"), QStringLiteral("确定删除这条动态？")));
        const bool yes = answer == QMessageBox::Yes;
        TRY_COMPARE(sent("DELETE", "/ai/comment/del/31"), yes ? 1 : 0);
        if (yes)
            TRY_VERIFY(!diaryRowWith(QStringLiteral("三月的")).isValid());
        QTest::qWait(50);
        QCOMPARE(backend().memoBookOf(fx->account).posts.size(), yes ? 2 : 3);
    }

    void failedChangeShowsTheMessageAndKeepsTheTab()
    {
        // Only the delete is made to fail. The loads before it get ordinary answers, so the tab
        // fills normally.
        backend().injectFault("DELETE", "/ai/comment/del/31",
                              FakeReply::json(QJsonObject{{"code", 400},
                                                          {"success", false},
                                                          {"msg", QStringLiteral("日记不存在")}}));
        openDiary();
        clickInRow(QStringLiteral("三月的"), AiCircleDiaryDelegate::DeleteLink);
        // The first box is the confirmation, the second the failure with the message from the
        // answer's "msg".
        TRY_COMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(1),
                 std::make_pair(QStringLiteral("操作失败"), QStringLiteral("日记不存在")));
        QTest::qWait(50);
        // Still the one load from opening: a failed change does not reload, so the rows stay as
        // they were.
        QCOMPARE(loads(10), 1);
        QVERIFY(diaryRowWith(QStringLiteral("三月的")).isValid());
    }

    // "删除" is offered on the user's own posts only, known by the author's account: another's
    // post, one without an author or another account's under the user's nickname has a reply
    // link alone, at the right edge.
    void onlyOwnPostsOfferDelete_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("own");
        QTest::newRow("own") << "三月的" << true;
        // The counterpart of the nickname row further down: here the name differs and the account
        // matches, there it is the other way round. Only the account decides.
        QTest::newRow("own, under an earlier name") << "改名前写的" << true;
        QTest::newRow("another's") << "五张图" << false;
        QTest::newRow("another account, the user's nickname") << "同名的" << false;
        QTest::newRow("no author") << "没有名字的" << false;
    }
    void onlyOwnPostsOfferDelete()
    {
        QFETCH(QString, content);
        QFETCH(bool, own);
        // Another account under the user's nickname, and the user's post under a name the user
        // had before.
        backend().memoBookOf(fx->account).posts << FakePost{34,
                                                            fx->account.userId + 1,
                                                            fx->account.nickname,
                                                            QStringLiteral("同名的"),
                                                            QStringLiteral("2024-04-01T09:00:00"),
                                                            {},
                                                            {}}
                                                << FakePost{35,
                                                            fx->account.userId,
                                                            QStringLiteral("改名前"),
                                                            QStringLiteral("改名前写的"),
                                                            QStringLiteral("2024-04-02T09:00:00"),
                                                            {},
                                                            {}};
        // Opened after the two posts were added, so that the first load already includes them.
        openDiary();
        const QModelIndex row = diaryRowWith(content);
        QVERIFY(row.isValid());
        QCOMPARE(row.data(AiCircleDiaryModel::OwnRole).toBool(), own);
        const QRect item = diaries()->visualRect(row);
        const QRect remove = AiCircleDiaryDelegate::linkRect(AiCircleDiaryDelegate::DeleteLink,
                                                             item, diaries()->font(), row);
        const QRect reply = AiCircleDiaryDelegate::linkRect(AiCircleDiaryDelegate::ReplyLink, item,
                                                            diaries()->font(), row);
        // A link the row does not offer gets an empty rectangle, so the rectangle alone says
        // whether "删除" is there.
        QCOMPARE(remove.isEmpty(), !own);
        QVERIFY(!reply.isEmpty());
        if (own) {
            // On an own post the links stand side by side, with the reply to the left of "删除".
            QVERIFY(reply.right() < remove.left());
            return;
        }
        // The reply takes the right edge where an own post's "删除" is.
        const QModelIndex ownRow = diaryRowWith(QStringLiteral("三月的"));
        const QRect ownRemove = AiCircleDiaryDelegate::linkRect(AiCircleDiaryDelegate::DeleteLink,
                                                                diaries()->visualRect(ownRow),
                                                                diaries()->font(), ownRow);
        QCOMPARE(reply.right(), ownRemove.right());
    }

    void lateResultAfterATabSwitchReloadsTheDiary()
    {
        openDiary();
        // Holds the answer back for 400 ms, long enough to change the tab while the reply is still
        // under way.
        backend().injectFault("POST", "/ai/comment/app-user/reply/comment",
                              FakeReply::envelope(200, "回复成功").delayed(400));
        ModalDriver driver([](QDialog *dialog) {
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral("晚到的"));
            dialog->accept();
        });
        clickInRow(QStringLiteral("三月的"), AiCircleDiaryDelegate::ReplyLink);
        // The request must have left before the tab changes, otherwise the test would not have a
        // result that arrives late.
        TRY_COMPARE(sent("POST", "/ai/comment/app-user/reply/comment"), 1);
        QTabBar *bar = tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(tabs()->currentIndex(), 0);
        TRY_COMPARE(loads(50), 1);
        // The reply's answer is still pending here, so the only diary load is the one from
        // opening.
        QCOMPARE(loads(10), 1);
        TRY_COMPARE(loads(10), 2);
        // The reload happens behind the visible tab: it neither brings "日记" back nor loads the
        // posts a second time.
        QCOMPARE(tabs()->currentIndex(), 0);
        QVERIFY(publishButton()->isVisible());
        QCOMPARE(loads(50), 1);
    }

    void everyTabVisitReloads()
    {
        openPosts();
        // The third tab sends no board request, so its visits are counted by this signal.
        QSignalSpy localShown(page(), &AiCirclePage::localDiaryShown);
        QTabBar *bar = tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        TRY_COMPARE(loads(10), 1);
        QVERIFY(!publishButton()->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        QCOMPARE(localShown.size(), 1);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        TRY_COMPARE(loads(50), 2);
        // Opening again selects from code: one load, no change signal, the title kept or set.
        openFromTile(0);
        TRY_COMPARE(loads(10), 2);
        page()->open(AiCirclePage::LocalDiaryTab, QString());
        QCOMPARE(localShown.size(), 2);
        QCOMPARE(fx->find<QLabel>("aiCircleTitleLabel")->text(), QStringLiteral("日记"));
        // An index with no tab behind it leaves the selection where it was.
        page()->setAiCircleTab(7);
        QCOMPARE(tabs()->currentIndex(), 2);
        // Time for surplus loads to appear before the totals are checked: two of each kind, one
        // per visit to its tab.
        QTest::qWait(50);
        QCOMPARE(loads(10), 2);
        QCOMPARE(loads(50), 2);
        QTest::mouseClick(fx->find<QPushButton>("aiCircleBackButton"), Qt::LeftButton);
        QVERIFY(!page()->isVisible());
    }

    void publishDialog()
    {
        openDiary();
        bool stayedOpen = false;
        QStringList toasts;
        ModalDriver blank([&](QDialog *dialog) {
            dialog->findChild<QPlainTextEdit *>("aiCirclePublishField")->setPlainText(" \n ");
            QTest::mouseClick(dialog->findChild<QPushButton *>("aiCircleSendButton"),
                              Qt::LeftButton);
            // Read inside the driver, while the dialog is still running; after the click below
            // returns there is no open dialog left to ask. The toast texts are taken here for the
            // same reason.
            stayedOpen = dialog->isVisible();
            toasts = toastTexts();
        });
        QTest::mouseClick(fx->find<QPushButton>("aiCircleWriteButton"), Qt::LeftButton);
        QCOMPARE(blank.opened, 1);
        QVERIFY(stayedOpen);
        QVERIFY2(toasts.contains(QStringLiteral("请输入内容")), qPrintable(toasts.join('|')));

        // Neither Accepted (1) nor Rejected (0), so a driver that never ran cannot pass for a
        // result.
        int result = -1;
        ModalDriver written([&](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("发布动态"));
            dialog->findChild<QPlainTextEdit *>("aiCirclePublishField")
                ->setPlainText(QStringLiteral("  今天的日记 "));
            QTest::mouseClick(dialog->findChild<QPushButton *>("aiCircleSendButton"),
                              Qt::LeftButton);
            result = dialog->result();
        });
        QTest::mouseClick(fx->find<QPushButton>("aiCircleWriteButton"), Qt::LeftButton);
        QCOMPARE(result, int(QDialog::Accepted));
        TRY_COMPARE(sent("POST", "/ai/comment/publish/comment"), 1);
        const QJsonObject body =
            backend().requestsTo("POST", "/ai/comment/publish/comment").last().json();
        // This dialog trims: the two leading spaces and the trailing one are gone, unlike the text
        // published from the "动态" tab.
        QCOMPARE(body.value("content").toString(), QStringLiteral("今天的日记"));
        // Without pictures the key is still sent, as an empty array.
        QCOMPARE(body.value("imgIds").toArray(), QJsonArray());
        TRY_VERIFY(diaryRowWith(QStringLiteral("今天的日记")).isValid());
    }

    void screenshots()
    {
        openDiary();
        QImage shot = saveScreenshot(page(), "aicircle-diary");
        QVERIFY(!shot.isNull());
        // A point 4 pixels in from the lower right corner, where only the page background shows.
        QCOMPARE(colorAt(shot, page(), page(), page()->width() - 4, page()->height() - 4),
                 QColor("#13151b"));
        QTabBar *bar = tabs()->tabBar();
        const QRect selected = bar->tabRect(1);
        // The bottom pixel row of a tab carries the selection line: blue under the selected tab,
        // plain background under the other.
        QCOMPARE(colorAt(shot, page(), bar, selected.center().x(), selected.bottom()),
                 QColor("#4d7cff"));
        QCOMPARE(colorAt(shot, page(), bar, bar->tabRect(0).center().x(), bar->tabRect(0).bottom()),
                 QColor("#13151b"));

        // A picture that never comes leaves the thumbnail's own colour.
        backend()
            .memoBookOf(fx->account)
            .posts.append({51,
                           0,
                           QString(),
                           QStringLiteral("坏图"),
                           QStringLiteral("2024-07-01T08:00:00"),
                           {backend().pictureUrl("missing.png")},
                           {}});
        // Reloads the tab in place through the service. The new post was appended last, so it is
        // the newest and lands at the top, in view without scrolling.
        service->fetchDiaryList(1, 10);
        TRY_VERIFY(diaryRowWith(QStringLiteral("坏图")).isValid());
        settle(diaries());
        const QModelIndex broken = diaryRowWith(QStringLiteral("坏图"));
        const QRect tile = AiCircleDiaryDelegate::thumbnailRect(0, diaries()->visualRect(broken),
                                                                diaries()->font(), broken);
        // Waits until the picture has been asked for, so that the tile's colour is not just the
        // state before any attempt.
        TRY_COMPARE(sent("GET", "/files/missing.png"), 1);
        QVERIFY(noReplyRunning());
        shot = saveScreenshot(page(), "aicircle-diary-groups");
        // Inside the tile, 30 pixels from its upper left corner: its own colour remains, with no
        // picture painted over it.
        QCOMPARE(colorAt(shot, page(), diaries()->viewport(), tile.x() + 30, tile.y() + 30),
                 QColor("#1a1d26"));

        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        TRY_VERIFY(rowsOf(posts()) > 0);
        settle(posts());
        shot = saveScreenshot(page(), "aicircle-posts");
        QCOMPARE(colorAt(shot, page(), publishButton(), publishButton()->width() / 2, 3),
                 QColor("#4d7cff"));
        // The same point that was background in the first screenshot, now under the selected tab.
        QCOMPARE(colorAt(shot, page(), bar, bar->tabRect(0).center().x(), bar->tabRect(0).bottom()),
                 QColor("#4d7cff"));

        // Declared outside the driver because the picture is taken while the dialog is open and
        // checked after it has closed.
        QImage dialogShot;
        ModalDriver driver([&](QDialog *dialog) {
            dialog->findChild<QPlainTextEdit *>("aiCirclePublishField")->setPlainText("写点什么");
            dialogShot = saveScreenshot(dialog, "aicircle-publish");
        });
        // Opens the dialog by a direct call and returns only when it has closed, so dialogShot is
        // filled by the next line.
        page()->showPublishDiaryDialog();
        QVERIFY(!dialogShot.isNull());
        QCOMPARE(dialogShot.pixelColor(3, 3), QColor("#1a1d26"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below; without it the meta-object code would be missing at link time.
NUVARIN_TEST_MAIN(TestAiCircle)
#include "tst_aicircle.moc"
