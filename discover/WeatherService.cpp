/*
 * Fetches weather in a chain: refresh() asks where the IP address is, that answer picks an area
 * code, and two parallel requests then bring live weather and forecast. Each useful weather answer
 * updates the public fields, writes the settings cache and emits updated(). A busy flag spans the
 * chain and is cleared once both weather replies have been counted down, failed ones included. A
 * key must be set before refresh() will send anything.
 */
#include "discover/WeatherService.h"

#include "core/BackendClient.h"
#include "core/Clock.h"
#include "core/Session.h"

#include <BuildConfig.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUrl>

namespace {

// The first two settings hold plain strings, the other two JSON as text. A renamed key orphans the
// values already cached under it.
const char *const kCityKey = "amap/located/city";
const char *const kAdcodeKey = "amap/located/adcode";
const char *const kForecastKey = "amap/daily/forecast";
const char *const kLiveKey = "amap/live/weather";

// Year first and zero-padded, so comparing two keys as strings orders them by date, which pruning
// relies on. The pattern's length, 10, is also the length of a formatted date.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kWeatherPath = QStringLiteral("/v3/weather/weatherInfo");

struct Region
{
    const char *name;
    const char *adcode;
};

// Searched in this order when the IP address cannot be placed.
const Region kRegionAdcodes[] = {
    {"北京", "110000"}, {"上海", "310000"}, {"天津", "120000"}, {"重庆", "500000"},
    {"广东", "440100"}, {"江苏", "320100"}, {"浙江", "330100"}, {"山东", "370100"},
    {"四川", "510100"}, {"湖北", "420100"}, {"湖南", "430100"}, {"河南", "410100"},
    {"河北", "130100"}, {"福建", "350100"}, {"陕西", "610100"}, {"辽宁", "210100"},
};

// Both strings are UTF-8 and need fromUtf8 before they are compared or returned.
struct Category
{
    const char *characters; // any of them, tested in order
    const char *category;
};

// The order decides for mixed weather: "雷阵雨" holds both 雷 and 雨 and becomes 雷, and "雨夹雪" becomes 雪
// because that row precedes 雨.
const Category kCategories[] = {
    {"雷", "雷"}, {"雪冰", "雪"}, {"雨", "雨"}, {"雾霾", "雾"},
    {"沙尘风", "风"}, {"阴", "阴"}, {"云", "云"}, {"晴", "晴"},
};

// One origin shared by every service. The local static is read from the build setting at first
// use, and the returned reference lets setHost() replace it.
QString &hostOrigin()
{
    static QString origin = buildconfig::amapOrigin();
    return origin;
}

// Going through QVariant accepts numbers as well as strings: 25 and "25" both give "25". A missing
// name, an array or an object gives an empty string.
QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toVariant().toString();
}

// The reply's body as an object whose "status" is "1"; an empty object otherwise.
QJsonObject successBody(QNetworkReply *reply)
{
    // readAll() consumes the body, so call this once per reply. An empty or unparsable body also
    // ends as an empty object, so callers meet a failure as missing fields.
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    const QJsonObject body = doc.object();
    return text(body, "status") == QLatin1String("1") ? body : QJsonObject();
}

// "&" becomes "%26", for example. The result is pure ASCII, so the Latin-1 conversion loses
// nothing.
QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

// Loading here makes cached days available before the first refresh(). Session and back end are
// not owned and must outlive the service.
WeatherService::WeatherService(Session *session, BackendClient *backend, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_backend(backend)
{
    loadCache();
}

void WeatherService::setHost(const QString &origin)
{
    hostOrigin() = origin;
}

// A key of blanks becomes empty, which refresh() treats as no key.
void WeatherService::setKey(const QString &key)
{
    m_key = key.trimmed();
}

void WeatherService::refresh()
{
    loadCache();
    if (busy || m_key.isEmpty())
        return;
    const qint64 now = clock::now().toSecsSinceEpoch();
    // With a forecast stored at second 1000, a call at 2799 returns and one at 2800 fetches. The
    // stamp starts at 0, so days loaded from the cache don't hold back a run's first fetch.
    if (now - lastFetchSecs < kFreshSecs && !forecast.isEmpty())
        return;
    busy = true;
    requestIpLocation();
}

DailyForecast WeatherService::forecastFor(const QDate &date) const
{
    // An unknown day yields a record with empty fields; hasForecast() tells the two apart.
    return forecast.value(date.toString(kDateFormat));
}

bool WeatherService::hasForecast(const QDate &date) const
{
    return forecast.contains(date.toString(kDateFormat));
}

QString WeatherService::weatherCategory(const QString &weather)
{
    for (const Category &row : kCategories) {
        for (const QChar c : QString::fromUtf8(row.characters)) {
            if (weather.contains(c))
                return QString::fromUtf8(row.category);
        }
    }
    return QString();
}

void WeatherService::loadCache()
{
    // A second load would put older settings over values fetched since.
    if (cacheLoaded)
        return;
    cacheLoaded = true;
    QSettings settings;
    city = settings.value(QLatin1String(kCityKey)).toString();
    adcode = settings.value(QLatin1String(kAdcodeKey)).toString();
    const QJsonDocument days =
        QJsonDocument::fromJson(settings.value(QLatin1String(kForecastKey)).toString().toUtf8());
    const QJsonObject table = days.object();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QJsonObject day = it.value().toObject();
        forecast.insert(it.key(), {it.key(), text(day, "dayWeather"), text(day, "dayTemp"),
                                   text(day, "nightTemp")});
    }
    const QJsonArray live =
        QJsonDocument::fromJson(settings.value(QLatin1String(kLiveKey)).toString().toUtf8())
            .array();
    // Three entries are written together, so a shorter array is ignored as a whole.
    if (live.size() > 2) {
        liveCity = live.at(0).toVariant().toString();
        liveWeather = live.at(1).toVariant().toString();
        liveTemperature = live.at(2).toVariant().toString();
    }
}

void WeatherService::saveCache()
{
    // The whole table is rewritten, so days pruned from memory vanish from the settings too. City
    // and area code are saved separately, when the location arrives.
    QJsonObject table;
    for (const DailyForecast &day : std::as_const(forecast)) {
        table.insert(day.date, QJsonObject{{QStringLiteral("dayWeather"), day.dayWeather},
                                           {QStringLiteral("dayTemp"), day.dayTemp},
                                           {QStringLiteral("nightTemp"), day.nightTemp}});
    }
    const QJsonArray live{liveCity, liveWeather, liveTemperature};
    QSettings settings;
    settings.setValue(QLatin1String(kForecastKey),
                      QString::fromUtf8(QJsonDocument(table).toJson(QJsonDocument::Compact)));
    settings.setValue(QLatin1String(kLiveKey),
                      QString::fromUtf8(QJsonDocument(live).toJson(QJsonDocument::Compact)));
}

// The key and the area code are percent-encoded, so neither can add a query item of its own.
QNetworkReply *WeatherService::get(const QString &path, const QString &areaCode,
                                   const QString &extensions)
{
    // Without extensions the query is the key alone and areaCode is ignored; the location request
    // uses this. The extensions value goes in unencoded, so pass only fixed words such as "base"
    // or "all".
    QString query = QStringLiteral("key=") + percentEncoded(m_key);
    if (!extensions.isEmpty()) {
        query += QStringLiteral("&city=") + percentEncoded(areaCode) +
                 QStringLiteral("&extensions=") + extensions;
    }
    QUrl url(hostOrigin() + path);
    url.setQuery(query, QUrl::StrictMode);
    QNetworkReply *reply = m_backend->networkManager()->get(QNetworkRequest(url));
    // Released even when the service is gone before the answer.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

void WeatherService::requestIpLocation()
{
    // Set before get(), because a request takes the manager's timeout when it is created.
    m_backend->networkManager()->setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = get(QStringLiteral("/v3/ip"), QString(), QString());
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onIpLocationReply(reply); });
}

void WeatherService::onIpLocationReply(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    const QJsonObject body = successBody(reply);
    QString foundCity = text(body, "city");
    QString foundAdcode = text(body, "adcode");
    const bool usable = !foundCity.trimmed().isEmpty() && !foundAdcode.trimmed().isEmpty() &&
                        !foundCity.startsWith(QLatin1Char('['));
    // Only a located place reaches the members and settings. A fallback stays in the locals, so a
    // guess never replaces the last real location.
    if (usable) {
        city = foundCity;
        adcode = foundAdcode;
        QSettings settings;
        settings.setValue(QLatin1String(kCityKey), city);
        settings.setValue(QLatin1String(kAdcodeKey), adcode);
    } else {
        foundCity.clear();
        foundAdcode.clear();
        resolveFallbackLocation(foundCity, foundAdcode);
    }
    // One count for each request below. A failed reply also finishes and is counted, so busy can't
    // stay set because of an error.
    pendingRequests = 2;
    requestLiveWeather(foundCity, foundAdcode);
    requestForecast(foundAdcode);
}

// Tries the user's area by exact name, then the last located code, then Beijing, so both outputs
// are always filled. An area of "北京市" would not match the entry "北京".
void WeatherService::resolveFallbackLocation(QString &fallbackCity, QString &fallbackAdcode) const
{
    const QString area = m_session->user().area;
    for (const Region &region : kRegionAdcodes) {
        if (area == QString::fromUtf8(region.name)) {
            fallbackCity = area;
            fallbackAdcode = QString::fromLatin1(region.adcode);
            return;
        }
    }
    if (!adcode.isEmpty()) {
        fallbackAdcode = adcode;
        fallbackCity = city.isEmpty() ? QStringLiteral("当前位置") : city;
        return;
    }
    fallbackCity = QStringLiteral("北京");
    fallbackAdcode = QStringLiteral("110000");
}

void WeatherService::requestLiveWeather(const QString &requestCity, const QString &requestAdcode)
{
    QNetworkReply *reply = get(kWeatherPath, requestAdcode, QStringLiteral("base"));
    // The city is captured by value because the answer is labelled with the name asked for, not
    // one read from the reply.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, requestCity] { onLiveWeatherReply(reply, requestCity); });
}

void WeatherService::requestForecast(const QString &requestAdcode)
{
    QNetworkReply *reply = get(kWeatherPath, requestAdcode, QStringLiteral("all"));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onForecastReply(reply); });
}

void WeatherService::onLiveWeatherReply(QNetworkReply *reply, const QString &requestCity)
{
    reply->deleteLater();
    const QJsonArray lives = successBody(reply).value(QLatin1String("lives")).toArray();
    if (!lives.isEmpty()) {
        const QJsonObject live = lives.first().toObject();
        liveCity = requestCity.isEmpty() ? city : requestCity;
        liveWeather = text(live, "weather");
        liveTemperature = text(live, "temperature");
        saveCache();
        // Sent while busy is still set, so a directly connected slot that calls refresh() starts
        // nothing.
        emit updated();
    }
    decrementPending();
}

void WeatherService::onForecastReply(QNetworkReply *reply)
{
    reply->deleteLater();
    const QJsonArray forecasts = successBody(reply).value(QLatin1String("forecasts")).toArray();
    int stored = 0;
    if (!forecasts.isEmpty()) {
        const QJsonArray casts = forecasts.first().toObject().value(QLatin1String("casts")).toArray();
        for (const QJsonValue &value : casts) {
            const QJsonObject cast = value.toObject();
            const QString date = text(cast, "date");
            // Shorter dates can't form a key. Longer ones are cut: a 16-character date and time
            // keeps its first 10 characters, and a day already held is replaced.
            if (date.size() < kDateFormat.size())
                continue;
            const QString key = date.left(kDateFormat.size());
            forecast.insert(key, {key, text(cast, "dayweather"), text(cast, "daytemp"),
                                  text(cast, "nighttemp")});
            ++stored;
        }
    }
    // An answer without usable days leaves the stamp alone, so the next refresh() may try again at
    // once.
    if (stored > 0) {
        pruneOldForecasts();
        saveCache();
        lastFetchSecs = clock::now().toSecsSinceEpoch();
        emit updated();
    }
    decrementPending();
}

void WeatherService::pruneOldForecasts()
{
    // The limit day itself stays: a forecast 14 days old is kept, one 15 days old is erased.
    const QString oldest = clock::now().date().addDays(-kKeepDays).toString(kDateFormat);
    for (auto it = forecast.begin(); it != forecast.end();) {
        if (it.key() < oldest)
            it = forecast.erase(it);
        else
            ++it;
    }
}

void WeatherService::decrementPending()
{
    // Keeps the count from going below zero. From 2, the first reply leaves busy set and the
    // second clears it.
    if (pendingRequests <= 0)
        return;
    if (--pendingRequests == 0)
        busy = false;
}
