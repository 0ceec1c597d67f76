// The public-holiday feed against the stand-in: which years are fetched, cache freshness, the
// mirror fallback, the parse rules, the visibility rule, and that feed failures leave the back
// end's failover and session handling alone.
#include "app/NimService.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"
#include "discover/CalendarStore.h"
#include "support/PortHold.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

namespace {

// The program's session and back end, which a store built here reads.
Session *programSession()
{
    return NimService::instance()->session();
}

BackendClient *programBackend()
{
    return NimService::instance()->backend();
}

// Three days in seconds, 3 × 86400. The freshness rows sit on either side of it: a cache aged
// 259199 s is still used, one aged 259200 s is fetched again.
constexpr qint64 kThreeDays = 259200;

// Expected years are derived from the local date at each call, so the year window and the age
// rules are tested relative to today instead of to fixed years.
int thisYear()
{
    return QDate::currentDate().year();
}

// Builds the same compact bytes for the server and for cache files. The tests compare a cache file
// byte for byte with what was served, so both sides have to come from one formatter.
QByteArray feedBody(const QJsonArray &days)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("days"), days}})
        .toJson(QJsonDocument::Compact);
}

// One entry of the feed's days array. An offDay of true is expected to show as the mark 休, false
// as 班.
QJsonObject day(const QString &date, const QString &name, bool offDay)
{
    return {{QStringLiteral("date"), date},
            {QStringLiteral("name"), name},
            {QStringLiteral("isOffDay"), offDay}};
}

// A feed document for the year with one day off on 1 October.
QByteArray yearBody(int year, const QString &name = QStringLiteral("国庆节"))
{
    // For 2007 the only entry is dated 2007-10-01, which is why the tests query 1 October of
    // whichever year they load.
    return feedBody({day(QStringLiteral("%1-10-01").arg(year), name, true)});
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty bytes, so a comparison with a real
    // body fails cleanly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a cache file in place before a store is built. A positive ageSecs moves the modification
// time back by that much; with zero the file counts as just written.
void writeCache(int year, const QByteArray &body, qint64 ageSecs = 0)
{
    const QString path = paths::holidayCacheFile(year);
    // init() deletes the whole data directory, so the cache folder has to be created again before
    // the file can be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
    file.flush(); // a later flush would stamp the file anew
    if (ageSecs > 0) {
        // Ages are whole seconds: start early in a second so the store reads the same one.
        while (QDateTime::currentMSecsSinceEpoch() % 1000 > 200)
            QThread::msleep(10);
        // With an age of 259199 s, crossing into the next second before the store looks would make
        // it 259200 s and turn a fresh cache into a stale one. Starting within the first 200 ms of
        // a second leaves about 800 ms for the test to reach the store.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(now - ageSecs),
                                 QFileDevice::FileModificationTime));
    }
}

QNetworkAccessManager *manager()
{
    return NimService::instance()->networkManager;
}

// Replies the feed has open on the shared manager (they are its children until released).
int openReplies()
{
    // The count rises as soon as a request is issued, without running the event loop, so a test
    // can check right after ensureHolidays() whether anything was sent.
    return manager()->findChildren<QNetworkReply *>().size();
}

QString origin(quint16 port)
{
    return QStringLiteral("http://localhost:%1").arg(port);
}

} // namespace

// Lets FakeReply be a test data column and be read back with QFETCH. The macro has to stand
// outside any namespace, ahead of the first use of the type in either role.
Q_DECLARE_METATYPE(FakeReply)

class TestHolidayFeed : public QObject
{
    Q_OBJECT

private:
    // One server plays the back end, the CDN and the mirror for every test here. init() clears its
    // faults and recorded requests, so the counts cover the current test row only.
    FakeBackend feed;

    // Years asked for through the CDN path, in request order.
    QList<int> primaryYears() const
    {
        // The year is the last path segment up to its first dot: a path ending in /2007.json gives
        // 2007. Paths that do not start with /gh/ are left out.
        QList<int> years;
        for (const RecordedRequest &request : feed.requests()) {
            if (request.path.startsWith(QLatin1String("/gh/")))
                years.append(request.path.section(QLatin1Char('/'), -1)
                                 .section(QLatin1Char('.'), 0, 0)
                                 .toInt());
        }
        return years;
    }

    int requestsTo(const QString &path) const { return feed.requestsTo("GET", path).size(); }

    // Waits until every feed reply has finished and been released.
    bool settle()
    {
        // Runs the event loop while waiting, so replies can finish and be released. If some are
        // still open at the limit the result is false, and the caller's QVERIFY reports it.
        const bool done = QTest::qWaitFor([] { return openReplies() == 0; }, kTryLimitMs);
        // One more turn of the loop handles events queued while the last reply was going away,
        // before the caller reads its spies and request counts.
        QCoreApplication::processEvents();
        return done;
    }

private slots:
    void initTestCase()
    {
        // Port 0 lets the system choose a free port, so feed.port() and feed.baseUrl() are usable
        // only after this call.
        QVERIFY(feed.listenLocal(0));
        // The back end lives on 127.0.0.1; the feed under "localhost", as in the demo.
        NimService::instance()->setBaseUrls({feed.baseUrl()});
    }

    void init()
    {
        // A cache file left by an earlier test would decide whether the next one sends a request.
        QDir(paths::appDataDir()).removeRecursively();
        // Set again for each row, because feedFailureLeavesTheBackEndAlone() points the feed at
        // other origins.
        CalendarStore::setHolidayFeed(origin(feed.port()), origin(feed.port()),
                                      feed.holidayFeedOwner);
        // The served years reach beyond the ones the store may ask for. A wrong request for 2006
        // or for the year after next would be answered and recorded, so yearWindow() would see it.
        for (int year = 2000; year <= thisYear() + 3; ++year)
            feed.setHolidayYear(year, yearBody(year));
        feed.clearFaults();
        feed.clearRequests();
    }

    // A reply still open here would be counted by openReplies() in the next test, where exact
    // counts are expected.
    void cleanup() { QVERIFY(settle()); }

    void yearWindow()
    {
        const int now = thisYear();
        CalendarStore store(programSession(), programBackend());
        QSignalSpy ready(&store, &CalendarStore::holidaysReady);
        // Six years are asked for and three should be fetched. 2007 is the earliest accepted and
        // next year the latest, so 2005, 2006 and now + 2 are dropped.
        store.ensureHolidays({2005, 2006, 2007, now, now + 1, now + 2});
        TRY_COMPARE(ready.size(), 3);
        QVERIFY(settle());
        QList<int> years = primaryYears();
        // Only the set of years matters here, not the order in which the requests arrived.
        std::sort(years.begin(), years.end());
        QCOMPARE(years, (QList<int>{2007, now, now + 1}));
        // Checked again after settling, since the wait above stops at three signals and would miss
        // a fourth that came later.
        QCOMPARE(ready.size(), 3); // once per year
        for (const int year : {2007, now, now + 1}) {
            QCOMPARE(readBytes(paths::holidayCacheFile(year)), yearBody(year));
            QCOMPARE(store.holidayMark(QDate(year, 10, 1)), QStringLiteral("休"));
        }
        QVERIFY(!QFileInfo::exists(paths::holidayCacheFile(2006)));
        // In milliseconds. The "timed out" row further down delays its answer by 9000 ms to exceed
        // this limit.
        QCOMPARE(NimService::instance()->networkManager->transferTimeout(), 8000);
    }

    void cacheFreshness_data()
    {
        QTest::addColumn<int>("yearOffset"); // from this year
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("this year, just fresh") << 0 << kThreeDays - 1 << false;
        QTest::newRow("this year, three days old") << 0 << kThreeDays << true;
        QTest::newRow("next year, just fresh") << 1 << kThreeDays - 1 << false;
        QTest::newRow("next year, three days old") << 1 << kThreeDays << true;
        // Years before the current one have no age limit: about five years, 157680000 s, still
        // counts as fresh. The LL suffix gives the value the column's qint64 type, which QTest
        // checks for each row.
        QTest::newRow("last year, years old") << -1 << 5 * 365 * 86400LL << false;
        QTest::newRow("a past year, new") << -10 << 0LL << false;
    }

    void cacheFreshness()
    {
        QFETCH(int, yearOffset);
        QFETCH(qint64, age);
        QFETCH(bool, fetched);
        const int year = thisYear() + yearOffset;
        // The cached holiday has another name than the served one, so the name the store returns
        // tells which of the two it came from.
        writeCache(year, yearBody(year, QStringLiteral("缓存")), age);
        CalendarStore store(programSession(), programBackend());
        store.ensureHolidays({year});
        // The cache is read either way.
        QCOMPARE(store.holidayName(QDate(year, 10, 1)), QStringLiteral("缓存"));
        // Read before the event loop runs again, so a stale cache must already have its request
        // open when ensureHolidays() returns, and a fresh one must have none.
        QCOMPARE(openReplies(), fetched ? 1 : 0);
        QVERIFY(settle());
        QCOMPARE(primaryYears().size(), fetched ? 1 : 0);
        // For a stale cache the old name is shown first and the fetched document then replaces it.
        if (fetched)
            QCOMPARE(store.holidayName(QDate(year, 10, 1)), QStringLiteral("国庆节"));
    }

    // A cache that does not parse is fetched again, whatever its age.
    void damagedCacheIsFetchedAgain_data()
    {
        QTest::addColumn<int>("yearOffset");
        QTest::addColumn<QByteArray>("cache");
        QTest::newRow("past year, not JSON") << -3 << QByteArray("{\"days\": [");
        // Well-formed JSON with an empty days list counts as damaged too, so a past year is not
        // left without holidays for good.
        QTest::newRow("past year, no days") << -3 << QByteArray("{\"days\": []}");
        QTest::newRow("this year, fresh, not JSON") << 0 << QByteArray("garbage");
    }

    void damagedCacheIsFetchedAgain()
    {
        QFETCH(int, yearOffset);
        QFETCH(QByteArray, cache);
        const int year = thisYear() + yearOffset;
        // Written with no age, so the file's date alone would never cause a fetch; only its
        // content can.
        writeCache(year, cache);
        CalendarStore store(programSession(), programBackend());
        QSignalSpy ready(&store, &CalendarStore::holidaysReady);
        store.ensureHolidays({year});
        QVERIFY(ready.wait(kTryLimitMs));
        QCOMPARE(readBytes(paths::holidayCacheFile(year)), yearBody(year));
        QCOMPARE(store.holidayMark(QDate(year, 10, 1)), QStringLiteral("休"));
    }

    void oneRequestPerYearPerRun()
    {
        const int year = thisYear();
        CalendarStore store(programSession(), programBackend());
        QSignalSpy ready(&store, &CalendarStore::holidaysReady);
        store.ensureHolidays({year});
        // The second call comes before the event loop has run, so the first request is still open
        // and the store has to recognise the year as already asked for.
        store.ensureHolidays({year});
        QVERIFY(ready.wait(kTryLimitMs));
        QVERIFY(settle());
        // Even a stale cache is not fetched twice in one run.
        writeCache(year, yearBody(year), kThreeDays * 2);
        // The file is now six days old, 518400 s, which would make a new store fetch it. This
        // store has already asked for the year and sends nothing.
        store.ensureHolidays({year});
        QVERIFY(settle());
        QCOMPARE(primaryYears(), QList<int>{year});
        QCOMPARE(ready.size(), 1);
    }

    void primaryFailureFallsBackToTheMirror_data()
    {
        QTest::addColumn<FakeReply>("primary");
        // The 404 carries a complete, valid year, so the row passes only if the HTTP status is
        // enough to reject an answer.
        QTest::newRow("404") << FakeReply::httpStatus(404, yearBody(thisYear()));
        QTest::newRow("500") << FakeReply::httpStatus(500);
        // From here to the JSON array row the status is 200 and the body holds no usable days.
        // Such an answer has to lead to the mirror just as an HTTP error does.
        QTest::newRow("empty days") << FakeReply::httpStatus(200, "{\"days\":[]}");
        QTest::newRow("days missing") << FakeReply::httpStatus(200, "{\"year\":2025}");
        QTest::newRow("not JSON") << FakeReply::httpStatus(200, "<html>rate limited</html>");
        QTest::newRow("JSON array") << FakeReply::httpStatus(200, "[{\"date\":\"2025-01-01\"}]");
        QTest::newRow("connection closed") << FakeReply::closeConnection();
    }

    void primaryFailureFallsBackToTheMirror()
    {
        QFETCH(FakeReply, primary);
        const int year = thisYear();
        // The mirror's own holiday name shows that the stored and displayed data came from there
        // and not from the CDN path.
        const QByteArray mirrorBody = yearBody(year, QStringLiteral("镜像"));
        feed.injectFault("GET", feed.holidayPrimaryPath(year), primary, -1);
        feed.injectFault("GET", feed.holidayMirrorPath(year),
                         FakeReply::httpStatus(200, mirrorBody));
        CalendarStore store(programSession(), programBackend());
        QSignalSpy ready(&store, &CalendarStore::holidaysReady);
        store.ensureHolidays({year});
        QVERIFY(ready.wait(kTryLimitMs));
        QVERIFY(settle());
        // Qt itself resends once a request whose connection closed without an answer.
        const int primaryRequests = requestsTo(feed.holidayPrimaryPath(year));
        QVERIFY(primaryRequests == 1 || (primary.closeWithoutAnswer && primaryRequests == 2));
        QCOMPARE(requestsTo(feed.holidayMirrorPath(year)), 1);
        QCOMPARE(ready.size(), 1);
        // The mirror's answer goes into the same per-year cache file as a primary one, byte for
        // byte.
        QCOMPARE(readBytes(paths::holidayCacheFile(year)), mirrorBody);
        QCOMPARE(store.holidayName(QDate(year, 10, 1)), QStringLiteral("镜像"));
    }

    void bothFailingIsNotRetried()
    {
        const int year = thisYear() + 1;
        feed.injectFault("GET", feed.holidayPrimaryPath(year), FakeReply::httpStatus(404));
        feed.injectFault("GET", feed.holidayMirrorPath(year),
                         FakeReply::httpStatus(200, "not json"));
        CalendarStore store(programSession(), programBackend());
        QSignalSpy ready(&store, &CalendarStore::holidaysReady);
        store.ensureHolidays({year});
        // The mirror is asked only after the primary has failed, so its first request shows that
        // the fallback is under way.
        TRY_COMPARE(requestsTo(feed.holidayMirrorPath(year)), 1);
        QVERIFY(settle());
        // The failed year stays marked as asked for: this call must leave both request counts at
        // one.
        store.ensureHolidays({year});
        QVERIFY(settle());
        QCOMPARE(requestsTo(feed.holidayPrimaryPath(year)), 1);
        QCOMPARE(requestsTo(feed.holidayMirrorPath(year)), 1);
        QCOMPARE(ready.size(), 0);
        // The unusable mirror body must not reach the disk, where a later store would find a
        // damaged cache.
        QVERIFY(!QFileInfo::exists(paths::holidayCacheFile(year)));
        QVERIFY(store.holidayMark(QDate(year, 10, 1)).isEmpty());
    }

    // Parsing, seen through a past year's cache (read, never fetched).
    void parsing_data()
    {
        QTest::addColumn<QJsonArray>("days");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mark");
        QTest::newRow("day off") << QJsonArray{day("2020-10-01", "国庆节", true)}
                                 << QDate(2020, 10, 1) << "国庆节"
                                 << "休";
        QTest::newRow("make-up working day")
            << QJsonArray{day("2020-09-27", "国庆节", false)} << QDate(2020, 9, 27) << "国庆节"
            << "班";
        // Both entries are for 8 October. The second replaces name and kind together, so the
        // result is 调休 with 班, not a mix of the two.
        QTest::newRow("later duplicate wins")
            << QJsonArray{day("2020-10-08", "国庆节", true), day("2020-10-08", "调休", false)}
            << QDate(2020, 10, 8) << "调休"
            << "班";
        // The date has 13 characters; the first ten, 2020-10-01, are parsed and the rest is
        // dropped.
        QTest::newRow("date cut to ten characters")
            << QJsonArray{day("2020-10-01xyz", "国庆节", true)} << QDate(2020, 10, 1) << "国庆节"
            << "休";
        // 2020-1-1 has only eight characters and is skipped. The valid second entry keeps the list
        // from being empty, so the document as a whole is still accepted.
        QTest::newRow("short date ignored")
            << QJsonArray{day("2020-1-1", "元旦", true), day("2020-10-01", "国庆节", true)}
            << QDate(2020, 1, 1) << QString() << QString();
        QTest::newRow("isOffDay missing means working day")
            << QJsonArray{QJsonObject{{"date", "2020-05-09"}, {"name", "劳动节"}}}
            << QDate(2020, 5, 9) << "劳动节"
            << "班";
        QTest::newRow("day not listed") << QJsonArray{day("2020-10-01", "国庆节", true)}
                                        << QDate(2020, 10, 2) << QString() << QString();
    }

    void parsing()
    {
        QFETCH(QJsonArray, days);
        QFETCH(QDate, date);
        QFETCH(QString, name);
        QFETCH(QString, mark);
        writeCache(2020, feedBody(days));
        CalendarStore store(programSession(), programBackend());
        store.ensureHolidays({2020});
        // A past year's cache that failed to parse would be fetched again, so no open reply means
        // the document was accepted as it stands.
        QCOMPARE(openReplies(), 0);
        QCOMPARE(store.holidayName(date), name);
        QCOMPARE(store.holidayMark(date), mark);
    }

    void marksFollowTheSubscription()
    {
        writeCache(2020, feedBody({day("2020-10-01", "国庆节", true)}));
        CalendarStore store(programSession(), programBackend());
        store.ensureHolidays({2020});
        const QDate national(2020, 10, 1);
        QCOMPARE(store.holidayMark(national), QStringLiteral("休"));
        // Hiding the source empties both mark and name, although the year stays loaded.
        store.toggleSourceVisible(CalendarStore::kHolidayCalendarId);
        QVERIFY(!store.holidaysVisible());
        QVERIFY(store.holidayMark(national).isEmpty());
        QVERIFY(store.holidayName(national).isEmpty());
        // Removing the hidden source makes the holidays visible again, and the names return
        // without another ensureHolidays() call.
        store.removeSource(CalendarStore::kHolidayCalendarId);
        QVERIFY(store.holidaysVisible());
        QCOMPARE(store.holidayName(national), QStringLiteral("国庆节"));
    }

    void marksSurviveARestart()
    {
        const int year = thisYear();
        {
            // The inner scope destroys the first store, so the second one can get its data only
            // from the cache file.
            CalendarStore store(programSession(), programBackend());
            QSignalSpy ready(&store, &CalendarStore::holidaysReady);
            store.ensureHolidays({year});
            QVERIFY(ready.wait(kTryLimitMs));
        }
        QVERIFY(settle());
        feed.clearRequests();
        CalendarStore restarted(programSession(), programBackend());
        restarted.ensureHolidays({year});
        // This year's file was written moments ago, well under three days, so the new store reads
        // it and sends nothing.
        QCOMPARE(openReplies(), 0);
        QCOMPARE(restarted.holidayMark(QDate(year, 10, 1)), QStringLiteral("休"));
    }

    // A failing feed is not the back end: no switch of base URL, no session expiry, even while
    // signed in and answered 401.
    void feedFailureLeavesTheBackEndAlone_data()
    {
        QTest::addColumn<QString>("primaryOrigin");
        QTest::addColumn<QString>("mirrorOrigin");
        QTest::addColumn<FakeReply>("primary"); // on the stand-in, when it is used
        QTest::addColumn<FakeReply>("mirror");
        const QString refused = origin(testsupport::refusedPort());
        const QString live = origin(feed.port());
        QTest::newRow("refused") << refused << refused << FakeReply() << FakeReply();
        // The delayed body is valid, so only the 8000 ms transfer timeout makes the primary fail.
        // The mirror's refused connection then ends the attempt.
        QTest::newRow("timed out, then refused")
            << live << refused << FakeReply::httpStatus(200, yearBody(thisYear())).delayed(9000)
            << FakeReply();
        const FakeReply expired =
            FakeReply::envelope(401, QStringLiteral("登录已过期，请重新登录"));
        // The primary answers with HTTP status 401 as well as the 401 envelope; the mirror gets
        // the envelope as built.
        FakeReply expired401 = expired;
        expired401.status = 401;
        QTest::newRow("401 answers") << live << live << expired401 << expired;
    }

    void feedFailureLeavesTheBackEndAlone()
    {
        QFETCH(QString, primaryOrigin);
        QFETCH(QString, mirrorOrigin);
        QFETCH(FakeReply, primary);
        QFETCH(FakeReply, mirror);
        NimService *service = NimService::instance();
        // A second base URL gives the failover somewhere to go. With a single one, an unchanged
        // index would prove nothing.
        const QStringList bases{feed.baseUrl(),
                                QStringLiteral("http://127.0.0.1:9/app-prod/app-api")};
        service->setBaseUrls(bases);
        // A token makes the service count as signed in, the state in which a 401 could be taken
        // for an expired session.
        service->currentUser.token = QStringLiteral("tk-1");
        service->sessionExpiredEmitted = false;
        CalendarStore::setHolidayFeed(primaryOrigin, mirrorOrigin, feed.holidayFeedOwner);
        const int year = thisYear();
        feed.injectFault("GET", feed.holidayPrimaryPath(year), primary);
        feed.injectFault("GET", feed.holidayMirrorPath(year), mirror);

        CalendarStore store(programSession(), programBackend());
        QSignalSpy expiredSpy(service, &NimService::sessionExpired);
        QSignalSpy ready(&store, &CalendarStore::holidaysReady);
        store.ensureHolidays({year});
        // The timeout row needs at least eight seconds here, so kTryLimitMs has to be longer than
        // that.
        QVERIFY(settle());
        QCOMPARE(ready.size(), 0);
        QCOMPARE(expiredSpy.size(), 0);
        // URL, index and switch counter are checked separately, so a switch that was made and then
        // undone would still show in the counter.
        QCOMPARE(service->baseUrl, bases.first());
        QCOMPARE(service->baseUrlIndex, 0);
        QCOMPARE(service->consecutiveBaseSwitches, 0);
        // The service is shared by the whole program and init() does not reset it, so the token
        // and the two-URL list are taken back here.
        service->currentUser.token.clear();
        service->setBaseUrls({feed.baseUrl()});
    }
};

NUVARIN_TEST_MAIN(TestHolidayFeed)
#include "tst_holidayfeed.moc"
