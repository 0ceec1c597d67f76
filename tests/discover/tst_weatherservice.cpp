// The weather service against the stand-in's map web service: location and its fallbacks, the
// freshness gate, reply order, the settings cache and its pruning, and that the service keeps to
// its own host and key.
#include "app/NimService.h"
#include "core/Clock.h"
#include "devserver/FakeBackend.h"
#include "discover/WeatherService.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// Offsets in days and ages in seconds are counted from this moment, which init() puts on the clock
// before each test.
const QDateTime kNow(QDate(2026, 6, 10), QTime(9, 0));

// The date in the form used for forecast keys, with negative offsets for past days; day(-14) is
// 2026-05-27.
QString day(int offset)
{
    return kNow.date().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

// Gives each offset the same weather, so tests tell days apart by date. An empty list makes a
// forecast without days, which the service treats as a failed one.
QList<FakeBackend::FakeWeatherDay> castsFrom(const QList<int> &offsets)
{
    QList<FakeBackend::FakeWeatherDay> casts;
    for (const int offset : offsets)
        casts.append({day(offset), QStringLiteral("小雨"), QStringLiteral("18"),
                      QStringLiteral("12")});
    return casts;
}

// A missing key reads as an empty string, so comparing with "" also covers a value that was never
// stored.
QString setting(const char *key)
{
    return QSettings().value(QLatin1String(key)).toString();
}

// Reads the days from the stored JSON instead of the service's table, so a test can check the two
// separately. A missing or broken value gives an empty list.
QStringList cachedDates()
{
    QStringList dates =
        QJsonDocument::fromJson(setting("amap/daily/forecast").toUtf8()).object().keys();
    dates.sort();
    return dates;
}

// A QHash has no fixed order, so the keys are sorted before lists are compared. In the yyyy-MM-dd
// form, text order is date order.
QStringList sortedKeys(const QHash<QString, DailyForecast> &table)
{
    QStringList keys = table.keys();
    keys.sort();
    return keys;
}

NimService *service()
{
    return NimService::instance();
}

// Replies are children of the network manager until they are deleted, so this also counts finished
// ones that still wait for deletion.
int openReplies()
{
    return service()->networkManager->findChildren<QNetworkReply *>().size();
}

} // namespace

// Lets a FakeReply be a column of a data table and be read back with QFETCH.
Q_DECLARE_METATYPE(FakeReply)

class TestWeatherService : public QObject
{
    Q_OBJECT

private:
    FakeBackend backend;

    // Both weather requests use the same path and differ in this query item: "base" asks for the
    // live weather, "all" for the forecast.
    QList<RecordedRequest> weatherRequests(const QString &extensions) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : backend.requestsTo("GET", FakeBackend::weatherPath()))
            if (request.query.queryItemValue(QStringLiteral("extensions")) == extensions)
                found.append(request);
        return found;
    }

    // A fetch begins by asking for the location, so the tests count fetches by these requests.
    int ipRequests() const { return backend.requestsTo("GET", QStringLiteral("/v3/ip")).size(); }

    // Refreshes and waits until both weather replies were handled and released.
    bool fetch(WeatherService &weather)
    {
        // A refresh that sends nothing leaves busy false, and the wait below then ends at once
        // with true. A true result therefore doesn't prove that anything was fetched.
        weather.refresh();
        // Busy clears in the handler of the second reply, while reply objects may still wait for
        // deletion. Waiting for both keeps one fetch from running into the next.
        const bool done =
            QTest::qWaitFor([&] { return !weather.busy && openReplies() == 0; }, kTryLimitMs);
        QCoreApplication::processEvents();
        return done;
    }

private slots:
    void initTestCase()
    {
        // Port 0 lets the system pick a free port, which port() reports below.
        QVERIFY(backend.listenLocal(0));
        // The back end on 127.0.0.1, the map service under "localhost", as in the demo.
        service()->setBaseUrls({backend.baseUrl()});
        WeatherService::setHost(QStringLiteral("http://localhost:%1").arg(backend.port()));
    }

    void init()
    {
        // Removes the whole group: place, live weather and forecast. It has to happen before a
        // test builds its service, because the constructor reads the cache.
        QSettings().remove(QStringLiteral("amap"));
        clock::setNow(kNow);
        // The profile's area is one of the fallback places, so a leftover value would change where
        // the next test asks for weather.
        service()->currentUser.area.clear();
        backend.weatherKey = kKey;
        backend.locatedCity = QStringLiteral("广州市");
        backend.locatedAdcode = QStringLiteral("440100");
        backend.liveWeatherText = QStringLiteral("雷阵雨");
        backend.liveTemperature = QStringLiteral("27");
        backend.forecastDays = castsFrom({0, 1, 2, 3});
        backend.liveWeatherDelayMs = 0;
        backend.forecastDelayMs = 0;
        // A fault left from an earlier test would answer this one's requests.
        backend.clearFaults();
        backend.clearRequests();
    }

    void cleanupTestCase() { clock::reset(); }

    void weatherCategory_data()
    {
        QTest::addColumn<QString>("weather");
        QTest::addColumn<QString>("category");
        // Several texts hold more than one sign, and the rows fix which one wins: thunder before
        // rain and hail, snow before rain, cloud before clear. Hail without thunder counts as
        // snow, sand and dust as wind, haze as fog. Unknown and empty texts give an empty
        // category.
        const QList<QPair<const char *, const char *>> rows = {
            {"雷阵雨", "雷"}, {"雷阵雨伴有冰雹", "雷"}, {"雨夹雪", "雪"}, {"冰雹", "雪"},
            {"小雨", "雨"},   {"霾", "雾"},             {"大雾", "雾"},   {"扬沙", "风"},
            {"浮尘", "风"},   {"大风", "风"},           {"多云", "云"},   {"阴", "阴"},
            {"晴", "晴"},     {"晴间多云", "云"},       {"未知", ""},     {"", ""}};
        for (const auto &row : rows)
            QTest::newRow(row.first) << QString::fromUtf8(row.first) << QString::fromUtf8(row.second);
    }
    void weatherCategory()
    {
        QFETCH(QString, weather);
        QTEST(WeatherService::weatherCategory(weather), "category");
    }

    // Located, both weather requests for the area code, everything stored and cached.
    void locatedFetch()
    {
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        QSignalSpy updated(&weather, &WeatherService::updated);
        QVERIFY(fetch(weather));
        QCOMPARE(ipRequests(), 1);
        QCOMPARE(weatherRequests("base").size(), 1);
        QCOMPARE(weatherRequests("all").size(), 1);
        // The query item is called city, but it carries the area code.
        QCOMPARE(weatherRequests("all").first().query.queryItemValue("city"), "440100");
        // One signal for the live weather and one for the forecast.
        QCOMPARE(updated.size(), 2);
        QCOMPARE(weather.liveCity, "广州市");
        QCOMPARE(weather.liveWeather, "雷阵雨");
        QCOMPARE(weather.liveTemperature, "27");
        QCOMPARE(weather.forecast.size(), 4);
        const DailyForecast today = weather.forecastFor(kNow.date());
        QCOMPARE(today.date, day(0));
        QCOMPARE(today.dayWeather, "小雨");
        QCOMPARE(today.dayTemp, "18");
        QCOMPARE(today.nightTemp, "12");
        // The forecast covers offsets 0 to 3, so day 4 is the first without an entry. Looking it
        // up gives an entry whose date is empty.
        QVERIFY(!weather.hasForecast(kNow.date().addDays(4)));
        QCOMPARE(weather.forecastFor(kNow.date().addDays(4)).date, QString());
        // The time comes from the chosen clock, which is what lets the freshness tests move it.
        QCOMPARE(weather.lastFetchSecs, kNow.toSecsSinceEpoch());
        QCOMPARE(setting("amap/located/city"), "广州市");
        QCOMPARE(setting("amap/located/adcode"), "440100");
        // The live weather is cached as an array in the order city, weather, temperature.
        QCOMPARE(setting("amap/live/weather"), "[\"广州市\",\"雷阵雨\",\"27\"]");
        QCOMPARE(cachedDates(), (QStringList{day(0), day(1), day(2), day(3)}));
        QCOMPARE(service()->networkManager->transferTimeout(), 8000);

        // A new service reads it all back.
        WeatherService again(service()->session(), service()->backend());
        // This service has no key and never refreshes, so its values can come only from the
        // settings.
        QCOMPARE(again.liveCity, "广州市");
        QCOMPARE(again.city, "广州市");
        QCOMPARE(again.adcode, "440100");
        QCOMPARE(sortedKeys(again.forecast), sortedKeys(weather.forecast));
        QCOMPARE(again.forecastFor(kNow.date()).nightTemp, "12");
        // The fetch time isn't cached. With 0 here, cached days don't keep a new service from
        // fetching.
        QCOMPARE(again.lastFetchSecs, 0);
    }

    // When the address can't be placed, the profile's area is tried first, then the stored place,
    // then Beijing with 110000. Each row removes or spoils one of these steps and names the code
    // and city that must result.
    void fallbackLocation_data()
    {
        QTest::addColumn<FakeReply>("ipReply"); // a null body: the stand-in's own answer
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("storedCity");
        QTest::addColumn<QString>("storedAdcode");
        QTest::addColumn<QString>("adcode");
        QTest::addColumn<QString>("liveCity");

        const FakeReply own;
        // The answer has status 1 and a usable code, but its city is the text "[]". The whole
        // answer is dropped: the code asked for is 110000, not 110101.
        const FakeReply unknownCity = FakeReply::json(
            {{"status", "1"}, {"city", "[]"}, {"adcode", "110101"}});
        // Holds a complete place under a refusing status, so using it would show up as 310000.
        const FakeReply refused = FakeReply::json({{"status", "0"}, {"city", "上海市"},
                                                   {"adcode", "310000"}});
        QTest::newRow("area 广东") << own << "广东" << "" << "" << "440100" << "广东";
        // With both present, 广东 gives 440100 and the stored 330100 is passed over.
        QTest::newRow("area before the stored place")
            << own << "广东" << "杭州市" << "330100" << "440100" << "广东";
        QTest::newRow("unknown area, stored place")
            << own << "火星" << "杭州市" << "330100" << "330100" << "杭州市";
        // A code alone is enough to ask for weather; the missing name is replaced by 当前位置.
        QTest::newRow("stored code without city") << own << "" << "" << "320100" << "320100"
                                                  << "当前位置";
        QTest::newRow("nothing at all") << own << "" << "" << "" << "110000" << "北京";
        // The area has to match a known name exactly: 广东 is found in the rows above, 广东省 is not.
        QTest::newRow("area not exact") << own << "广东省" << "" << "" << "110000" << "北京";
        QTest::newRow("city text starting with [")
            << unknownCity << "" << "" << "" << "110000" << "北京";
        QTest::newRow("status not 1") << refused << "湖南" << "" << "" << "430100" << "湖南";
        QTest::newRow("connection closed")
            << FakeReply::closeConnection() << "陕西" << "" << "" << "610100" << "陕西";
        QTest::newRow("HTTP 502") << FakeReply::httpStatus(502) << "" << "" << "" << "110000"
                                  << "北京";
    }
    void fallbackLocation()
    {
        QFETCH(FakeReply, ipReply);
        QFETCH(QString, area);
        QFETCH(QString, storedCity);
        QFETCH(QString, storedAdcode);
        QFETCH(QString, adcode);
        QFETCH(QString, liveCity);
        // The stand-in cannot place the address: empty arrays.
        backend.locatedCity.clear();
        backend.locatedAdcode.clear();
        if (!ipReply.body.isNull() || ipReply.closeWithoutAnswer || ipReply.status != 200)
            backend.injectFault("GET", "/v3/ip", ipReply);
        service()->currentUser.area = area;
        QSettings settings;
        if (!storedCity.isEmpty())
            settings.setValue("amap/located/city", storedCity);
        if (!storedAdcode.isEmpty())
            settings.setValue("amap/located/adcode", storedAdcode);

        // The stored place is read while the service is built, so the settings must be written
        // before this line.
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        QVERIFY(fetch(weather));
        QCOMPARE(weatherRequests("base").first().query.queryItemValue("city"), adcode);
        QCOMPARE(weatherRequests("all").first().query.queryItemValue("city"), adcode);
        QCOMPARE(weather.liveCity, liveCity);
        QCOMPARE(weather.forecast.size(), 4);
        // The fallback serves this fetch only.
        QCOMPARE(weather.city, storedCity);
        // In the row with 广东 over a stored 杭州市, the requests carry 440100 while the remembered
        // code stays 330100. Keeping the fallback would hide the real stored place from later
        // fetches.
        QCOMPARE(weather.adcode, storedAdcode);
        QCOMPARE(setting("amap/located/city"), storedCity);
        QCOMPARE(setting("amap/located/adcode"), storedAdcode);
    }

    // When a refresh fetches again: a forecast stored within 1800 s keeps the data, unless the
    // table is empty; a failed forecast leaves the time of the last stored one.
    void freshnessGate_data()
    {
        QTest::addColumn<QList<int>>("firstCasts"); // day offsets of the first fetch's forecast
        QTest::addColumn<int>("secondAfter");        // seconds after the first fetch
        QTest::addColumn<bool>("fetchedAgain");
        QTest::newRow("10 minutes after") << QList<int>{0, 1} << 600 << false;
        // One second decides: at an age of 1799 s the data is kept, at 1800 s it is fetched again.
        QTest::newRow("1799 s after") << QList<int>{0, 1} << 1799 << false;
        QTest::newRow("30 minutes after") << QList<int>{0, 1} << 1800 << true;
        // No forecast was stored, so there is no fetch time to count from and 600 s later the gate
        // is open.
        QTest::newRow("forecast failed") << QList<int>{} << 600 << true;
        // Stored, then pruned at once: the table is empty although the fetch was just now.
        QTest::newRow("stored days all too old") << QList<int>{-20, -15} << 600 << true;
    }
    void freshnessGate()
    {
        QFETCH(QList<int>, firstCasts);
        QFETCH(int, secondAfter);
        QFETCH(bool, fetchedAgain);
        backend.forecastDays = castsFrom(firstCasts);
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        QVERIFY(fetch(weather));
        QCOMPARE(ipRequests(), 1);
        // Moved after the first fetch is over, so that fetch is stamped with kNow and the age is
        // exactly secondAfter.
        clock::setNow(kNow.addSecs(secondAfter));
        QVERIFY(fetch(weather));
        // The location count tells the cases apart, since fetch() also succeeds when the gate
        // holds the refresh back.
        QCOMPARE(ipRequests(), fetchedAgain ? 2 : 1);
    }

    // A run whose forecast fails leaves the last stored forecast's time: 10 minutes later the
    // data is 40 minutes old and fetched again.
    void failedForecastKeepsItsTime()
    {
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        QVERIFY(fetch(weather));
        // Exactly at the limit, so the second fetch is let through, to meet a forecast without
        // days.
        clock::setNow(kNow.addSecs(1800));
        backend.forecastDays.clear();
        QVERIFY(fetch(weather));
        QCOMPARE(weather.lastFetchSecs, kNow.toSecsSinceEpoch());
        // The failed forecast leaves the four stored days in the table.
        QCOMPARE(weather.forecast.size(), 4);
        clock::setNow(kNow.addSecs(2400));
        QVERIFY(fetch(weather));
        // Had the failed run stored its own time, the data would count as 600 s old at 2400 s and
        // the third fetch would be held back. Counted from the first fetch it is 2400 s old.
        QCOMPARE(ipRequests(), 3);
    }

    void replyOrder_data()
    {
        QTest::addColumn<int>("liveDelay");
        QTest::addColumn<int>("forecastDelay");
        // The 300 ms between the two answers fix the order in which they are handled.
        QTest::newRow("live first") << 0 << 300;
        QTest::newRow("forecast first") << 300 << 0;
    }
    void replyOrder()
    {
        QFETCH(int, liveDelay);
        QFETCH(int, forecastDelay);
        backend.liveWeatherDelayMs = liveDelay;
        backend.forecastDelayMs = forecastDelay;
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        QList<QPair<bool, bool>> seen; // (busy, live stored) at each signal
        connect(&weather, &WeatherService::updated, this, [&] {
            seen.append({weather.busy, !weather.liveWeather.isEmpty()});
        });
        QVERIFY(fetch(weather));
        // With the forecast first, the first signal finds no live weather and the pairs are (true,
        // false), (true, true). Busy is true at both signals, so the second one is sent before the
        // fetch counts as over.
        const bool liveFirst = liveDelay < forecastDelay;
        QCOMPARE(seen, (QList<QPair<bool, bool>>{{true, liveFirst}, {true, true}}));
        // Busy clears once the second reply is handled.
        QVERIFY(!weather.busy);
        QCOMPARE(weather.pendingRequests, 0);
        QCOMPARE(weather.forecast.size(), 4);
        QCOMPARE(setting("amap/live/weather"), "[\"广州市\",\"雷阵雨\",\"27\"]");
        QCOMPARE(cachedDates().size(), 4);
    }

    void oneFetchInFlight()
    {
        // Holds the forecast reply back, so the fetch is still open for the third refresh below.
        backend.forecastDelayMs = 200;
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        weather.refresh();
        QVERIFY(weather.busy);
        // Comes while the fetch has only just started. The refresh further down comes when the
        // weather requests are already out, and both must be ignored.
        weather.refresh();
        // Waits until the forecast request has arrived, so the next refresh meets the later stage
        // of the fetch.
        TRY_COMPARE(weatherRequests("all").size(), 1);
        weather.refresh();
        TRY_VERIFY(!weather.busy);
        QCOMPARE(ipRequests(), 1);
        QCOMPARE(weatherRequests("base").size(), 1);
    }

    // Casts whose date is shorter than yyyy-MM-dd are skipped; longer dates are cut.
    void shortCasts_data()
    {
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QStringList>("stored");
        // A date needs ten characters: "2026-6-10" has nine and "20260610" has eight. The row
        // below also has a longer one, "2026-06-11 00:00", which is cut to its first ten.
        QTest::newRow("all short") << QStringList{"2026-6-10", "", "20260610"} << QStringList{};
        QTest::newRow("one good among short")
            << QStringList{"2026-6-1", "2026-06-11 00:00"} << QStringList{"2026-06-11"};
    }
    void shortCasts()
    {
        QFETCH(QStringList, dates);
        QFETCH(QStringList, stored);
        backend.liveWeatherText.clear(); // no live weather: only the forecast could signal
        backend.forecastDays.clear();
        for (const QString &date : dates)
            backend.forecastDays.append({date, QStringLiteral("晴"), "20", "10"});
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        QSignalSpy updated(&weather, &WeatherService::updated);
        QVERIFY(fetch(weather));
        QCOMPARE(sortedKeys(weather.forecast), stored);
        // A forecast without one usable date counts as failed: no signal, no fetch time and no
        // cache entry.
        QCOMPARE(updated.size(), stored.isEmpty() ? 0 : 1);
        QCOMPARE(weather.lastFetchSecs, stored.isEmpty() ? 0 : kNow.toSecsSinceEpoch());
        QCOMPARE(QSettings().contains("amap/daily/forecast"), !stored.isEmpty());
        // The live weather was empty in both rows, yet its key exists once a forecast was stored:
        // storing writes both cache entries together.
        QCOMPARE(QSettings().contains("amap/live/weather"), !stored.isEmpty());
    }

    // Entries dated before today − 14 days go, from memory and from the cache; newer ones stay.
    void pruning()
    {
        QJsonObject cached;
        // The limit lies between -15 and -14. Fourteen days before June 10 is May 27, which stays;
        // May 26 goes.
        for (const int offset : {-30, -15, -14, -1}) {
            cached.insert(day(offset), QJsonObject{{"dayWeather", "阴"},
                                                   {"dayTemp", "5"},
                                                   {"nightTemp", "1"}});
        }
        // Has to be in the settings before the service below is built and loads them.
        QSettings().setValue("amap/daily/forecast",
                             QString::fromUtf8(QJsonDocument(cached).toJson(QJsonDocument::Compact)));
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        // Loading alone prunes nothing. The two old days are still here and go with the fetch that
        // follows.
        QCOMPARE(weather.forecast.size(), 4);
        QVERIFY(fetch(weather));
        const QStringList kept{day(-14), day(-1), day(0), day(1), day(2), day(3)};
        QCOMPARE(sortedKeys(weather.forecast), kept);
        QCOMPARE(cachedDates(), kept);
        // Yesterday isn't part of the fetched forecast, so its cached entry must come through the
        // merge unchanged.
        QCOMPARE(weather.forecastFor(kNow.date().addDays(-1)).dayWeather, "阴");
    }

    void cacheOnLoad_data()
    {
        QTest::addColumn<QString>("live");
        QTest::addColumn<QString>("forecast");
        QTest::addColumn<QString>("liveCity");
        QTest::addColumn<int>("days");
        // A cached day may lack its temperatures and still counts.
        QTest::newRow("three elements") << "[\"北京\",\"晴\",\"3\"]"
                                        << "{\"2026-06-10\":{\"dayWeather\":\"晴\"}}" << "北京" << 1;
        // The live weather needs three elements; a shorter array is ignored as a whole, so even
        // its city stays empty.
        QTest::newRow("two elements") << "[\"北京\",\"晴\"]" << "{}" << "" << 0;
        // Both texts are cut off before their closing bracket.
        QTest::newRow("not JSON") << "[\"北京\",\"晴\",\"3\"" << "{\"2026-06-10\":" << "" << 0;
        // Both are valid JSON of the wrong kind: an object where an array belongs, and the
        // reverse.
        QTest::newRow("wrong shapes") << "{\"0\":\"北京\"}" << "[1,2,3]" << "" << 0;
    }
    void cacheOnLoad()
    {
        QFETCH(QString, live);
        QFETCH(QString, forecast);
        QSettings settings;
        settings.setValue("amap/live/weather", live);
        settings.setValue("amap/daily/forecast", forecast);
        WeatherService weather(service()->session(), service()->backend());
        // Set even when nothing usable was found.
        QVERIFY(weather.cacheLoaded);
        QTEST(weather.liveCity, "liveCity");
        // The cast gives the value the same type as the int column it is compared with.
        QTEST(int(weather.forecast.size()), "days");
    }

    // Without a key nothing goes out; the cache is still read and shown.
    void noKeyNoRequest()
    {
        QSettings().setValue("amap/live/weather", "[\"北京\",\"晴\",\"3\"]");
        WeatherService weather(service()->session(), service()->backend());
        // A key of blanks counts as no key.
        weather.setKey(QStringLiteral("  "));
        weather.refresh();
        QVERIFY(!weather.busy);
        QTest::qWait(100);
        QVERIFY(backend.requests().isEmpty());
        QCOMPARE(weather.liveWeather, "晴");
    }

    // The key and the area code are sent percent-encoded: neither adds or changes a query item.
    void urlValuesEncoded()
    {
        // Holds characters with a meaning in a URL. Sent raw, & would start a second city item and
        // # would end the query.
        const QString key = QStringLiteral("k&city=110000#x y+%");
        backend.weatherKey = key;
        // The location answer gives a code that would, sent raw, add a second extensions item to
        // the weather requests.
        backend.injectFault("GET", "/v3/ip",
                            FakeReply::json({{"status", "1"},
                                             {"city", "某市"},
                                             {"adcode", "440100&extensions=base"}}));
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(key);
        QVERIFY(fetch(weather));
        for (const RecordedRequest &request : backend.requests()) {
            // Fully decoded, the item must equal the key character for character.
            QCOMPARE(request.query.queryItemValue("key", QUrl::FullyDecoded), key);
            QCOMPARE(request.query.allQueryItemValues("key").size(), 1);
        }
        const QList<RecordedRequest> all = weatherRequests("all");
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().query.queryItemValue("city", QUrl::FullyDecoded),
                 "440100&extensions=base");
        // A single item shows that the text inside the code stayed part of the city value.
        QCOMPARE(all.first().query.allQueryItemValues("extensions"), QStringList{"all"});
    }

    // A weather request that fails stores nothing, signals nothing, and leaves the back end's
    // base address where it was.
    void failingWeatherKeepsBackendBase_data()
    {
        QTest::addColumn<FakeReply>("fault");
        QTest::newRow("connection closed") << FakeReply::closeConnection();
        QTest::newRow("HTTP 500") << FakeReply::httpStatus(500, "{\"status\":\"1\"}");
        QTest::newRow("wrong key")
            << FakeReply::json({{"status", "0"}, {"info", "INVALID_USER_KEY"}});
    }
    void failingWeatherKeepsBackendBase()
    {
        QFETCH(FakeReply, fault);
        // With a second address on the list, a failure counted against the back end could move the
        // base to it. The comparison below would then differ.
        service()->setBaseUrls({backend.baseUrl(), QStringLiteral("http://127.0.0.1:9/app-prod")});
        const QString base = service()->baseUrl;
        // The location request fails too, so the weather requests go out for a fallback place and
        // then fail themselves.
        backend.injectFault("GET", "/v3/ip", fault, -1);
        backend.injectFault("GET", FakeBackend::weatherPath(), fault, -1);
        WeatherService weather(service()->session(), service()->backend());
        weather.setKey(kKey);
        QSignalSpy updated(&weather, &WeatherService::updated);
        QVERIFY(fetch(weather));
        // A connection closed before the answer is sent again once, by the network manager.
        QVERIFY(!weatherRequests("base").isEmpty());
        QVERIFY(!weatherRequests("all").isEmpty());
        QCOMPARE(updated.size(), 0);
        QVERIFY(weather.forecast.isEmpty());
        // Still 0, so the failure doesn't hold back the next refresh.
        QCOMPARE(weather.lastFetchSecs, 0);
        QCOMPARE(service()->baseUrl, base);
        // The service is shared by the whole run, so the second address is taken out again.
        service()->setBaseUrls({backend.baseUrl()});
    }
};

NUVARIN_TEST_MAIN(TestWeatherService)
#include "tst_weatherservice.moc"
