/*
 * Imitates two endpoints of a map service with values set on the FakeBackend. Each handler first
 * checks the request's key, then builds on success() or answers with refusal(). The location
 * answer depends on the located city and adcode; the weather answer branches on "extensions" into
 * live weather or forecast, each with its own delay. Having no data is still a success, told by
 * empty arrays.
 */
#include "devserver/FakeBackend.h"

#include <QJsonArray>

// The map web service: IP location, live weather and forecast. Its answers carry "status" "1" on
// success and "0" with an "info" text otherwise.

namespace {

QJsonObject refusal(const QString &info)
{
    return {{QStringLiteral("status"), QStringLiteral("0")},
            {QStringLiteral("info"), info},
            {QStringLiteral("infocode"), QStringLiteral("10001")}};
}

QJsonObject success()
{
    return {{QStringLiteral("status"), QStringLiteral("1")},
            {QStringLiteral("info"), QStringLiteral("OK")},
            {QStringLiteral("infocode"), QStringLiteral("10000")}};
}

// Percent escapes are decoded, so a key sent escaped still compares equal to weatherKey; a missing
// parameter gives an empty string.
QString queryValue(const RecordedRequest &request, const QString &name)
{
    return request.query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

QString FakeBackend::weatherPath()
{
    return QStringLiteral("/v3/weather/weatherInfo");
}

// Weather, day and night temperature cycle with periods 4, 3 and 2: the fifth day (i = 4) gets the
// first weather again, 18 + 1 = 19 by day and 9 + 0 = 9 by night. Nights stay below days, and a
// days of 0 gives an empty list.
QList<FakeBackend::FakeWeatherDay> FakeBackend::demoForecast(const QDate &first, int days)
{
    static const char *const kWeathers[] = {"晴", "多云", "小雨", "阴"};
    QList<FakeWeatherDay> forecast;
    for (int i = 0; i < days; ++i) {
        forecast.append({first.addDays(i).toString(QStringLiteral("yyyy-MM-dd")),
                         QString::fromUtf8(kWeathers[i % 4]), QString::number(18 + i % 3),
                         QString::number(9 + i % 2)});
    }
    return forecast;
}

void FakeBackend::installWeatherRoutes()
{
    route("GET", QStringLiteral("/v3/ip"), [this](const RecordedRequest &request) {
        // With no weatherKey set every request is refused; without that test a request lacking its
        // key would match the empty one.
        if (weatherKey.isEmpty() || queryValue(request, QStringLiteral("key")) != weatherKey)
            return FakeReply::json(refusal(QStringLiteral("INVALID_USER_KEY")));
        QJsonObject body = success();
        // Unless both values are set, the fields below are empty arrays instead of strings, so a
        // client must check the type before reading them.
        const bool placed = !locatedCity.isEmpty() && !locatedAdcode.isEmpty();
        const QJsonValue none = QJsonArray();
        body.insert(QStringLiteral("province"), placed ? QJsonValue(locatedCity) : none);
        body.insert(QStringLiteral("city"), placed ? QJsonValue(locatedCity) : none);
        body.insert(QStringLiteral("adcode"), placed ? QJsonValue(locatedAdcode) : none);
        body.insert(QStringLiteral("rectangle"), placed ? QJsonValue(QString()) : none);
        return FakeReply::json(body);
    });
    route("GET", weatherPath(), [this](const RecordedRequest &request) {
        if (weatherKey.isEmpty() || queryValue(request, QStringLiteral("key")) != weatherKey)
            return FakeReply::json(refusal(QStringLiteral("INVALID_USER_KEY")));
        // The parameter is called city but is treated as an adcode and echoed as such.
        const QString adcode = queryValue(request, QStringLiteral("city"));
        const QString extensions = queryValue(request, QStringLiteral("extensions"));
        if (adcode.isEmpty())
            return FakeReply::json(refusal(QStringLiteral("INVALID_PARAMS")));
        QJsonObject body = success();
        if (extensions == QLatin1String("base")) {
            QJsonArray lives;
            if (!liveWeatherText.isEmpty()) {
                lives.append(QJsonObject{{QStringLiteral("adcode"), adcode},
                                         {QStringLiteral("weather"), liveWeatherText},
                                         {QStringLiteral("temperature"), liveTemperature}});
            }
            body.insert(QStringLiteral("lives"), lives);
            // The delay belongs to the live answer alone; refusals carry none.
            return FakeReply::json(body).delayed(liveWeatherDelayMs);
        }
        if (extensions != QLatin1String("all"))
            return FakeReply::json(refusal(QStringLiteral("INVALID_PARAMS")));
        QJsonArray casts;
        for (const FakeWeatherDay &day : std::as_const(forecastDays)) {
            casts.append(QJsonObject{{QStringLiteral("date"), day.date},
                                     {QStringLiteral("dayweather"), day.dayWeather},
                                     {QStringLiteral("daytemp"), day.dayTemp},
                                     {QStringLiteral("nighttemp"), day.nightTemp}});
        }
        QJsonArray forecasts;
        // No forecast days means an empty forecasts array, not an entry with empty casts.
        if (!casts.isEmpty())
            forecasts.append(QJsonObject{{QStringLiteral("adcode"), adcode},
                                         {QStringLiteral("casts"), casts}});
        body.insert(QStringLiteral("forecasts"), forecasts);
        return FakeReply::json(body).delayed(forecastDelayMs);
    });
}
