#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>

class BackendClient;
class Session;
class QNetworkReply;

// One day of the forecast.
struct DailyForecast
{
    QString date; // yyyy-MM-dd
    QString dayWeather;
    QString dayTemp;   // degrees Celsius, as text
    QString nightTemp; // degrees Celsius, as text
};

// The Discover page's weather: locates the user's city by IP address through the map web
// service, fetches its live weather and forecast on the IM service's shared network manager, and
// keeps both in memory and in the default settings store. GUI thread only.
class WeatherService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WeatherService)

public:
    // A refresh within this many seconds of a stored forecast does nothing.
    static constexpr qint64 kFreshSecs = 1800;
    // Forecast days older than this many days before today are dropped.
    static constexpr int kKeepDays = 14;
    // Set on the shared manager, so it also holds for every later request on it.
    static constexpr int kTransferTimeoutMs = 8000;

    // The program's service, a child of the application object (built in
    // app/NimService_discover.cpp, from the program's services).
    static WeatherService *instance();
    // Reads the settings cache at once; tests build services of their own. The user's area
    // comes from the session, the requests go on the back end's network manager.
    WeatherService(Session *session, BackendClient *backend, QObject *parent = nullptr);

    // The web service's origin ("scheme://host[:port]"); the build setting until a deployment or
    // a test sets another.
    static void setHost(const QString &origin);
    // The web-service key. Without one nothing is requested and only cached data is shown.
    void setKey(const QString &key);

    void refresh();
    DailyForecast forecastFor(const QDate &date) const;
    bool hasForecast(const QDate &date) const;
    // One character naming the kind of weather of the text ("雷", "雪", "雨", "雾", "风", "阴",
    // "云", "晴"), or empty.
    static QString weatherCategory(const QString &weather);

    QHash<QString, DailyForecast> forecast; // by yyyy-MM-dd
    QString city;
    QString adcode;
    QString liveCity;
    QString liveWeather;
    QString liveTemperature;
    qint64 lastFetchSecs = 0; // when a forecast was last stored; never persisted
    int pendingRequests = 0;
    bool cacheLoaded = false;
    bool busy = false;

signals:
    void updated();

private:
    void loadCache();
    void saveCache();
    void requestIpLocation();
    void requestLiveWeather(const QString &requestCity, const QString &requestAdcode);
    void requestForecast(const QString &requestAdcode);
    void onIpLocationReply(QNetworkReply *reply);
    void onLiveWeatherReply(QNetworkReply *reply, const QString &requestCity);
    void onForecastReply(QNetworkReply *reply);
    void resolveFallbackLocation(QString &fallbackCity, QString &fallbackAdcode) const;
    void pruneOldForecasts();
    void decrementPending();
    QNetworkReply *get(const QString &path, const QString &areaCode, const QString &extensions);

    Session *m_session = nullptr;
    BackendClient *m_backend = nullptr;
    QString m_key;
};
