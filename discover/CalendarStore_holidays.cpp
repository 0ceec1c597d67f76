/*
 * Fills the store's table of holidays by date from one JSON document per year, taking the disk
 * cache first and the network when the cache is missing, unreadable or too old. ensureHolidays
 * decides year by year; a reply that acceptHolidayReply refuses from the first address leads to
 * one try at the mirror. Cache and network both end in parseHolidays, which merges into the one
 * table, while holidayMark and holidayName read it. loadedYears and requestedYears keep repeated
 * calls from reading or requesting the same year again.
 */
#include "discover/CalendarStore.h"

#include "core/AtomicFile.h"
#include "core/BackendClient.h"
#include "core/Paths.h"

#include <BuildConfig.h>

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// The public-holiday side of the store: one feed document per calendar year, cached on disk.

namespace {

constexpr int kFirstFeedYear = 2007;
// Set on the shared manager, so it also holds for every later request on it.
constexpr int kFeedTimeoutMs = 8000;
// The current and next year's cache is fetched again once it is this old.
constexpr qint64 kCacheMaxAgeSecs = 3 * 24 * 3600;

struct FeedTemplates
{
    QString primary;
    QString mirror;
};

// The year stays open as %1 until requestHolidays fills it in, so neither the origins nor the
// owner may contain a place marker. The origins are joined as they stand and must not end in a
// slash.
FeedTemplates makeTemplates(const QString &primaryOrigin, const QString &mirrorOrigin,
                            const QString &owner)
{
    return {primaryOrigin + QStringLiteral("/gh/") + owner +
                QStringLiteral("/holiday-cn@master/%1.json"),
            mirrorOrigin + QLatin1Char('/') + owner + QStringLiteral("/holiday-cn/master/%1.json")};
}

// Built at the first call and handed out by reference, so that setHolidayFeed can overwrite it. A
// request already under way keeps the mirror address it was started with.
FeedTemplates &feedTemplates()
{
    static FeedTemplates templates =
        makeTemplates(buildconfig::holidayPrimaryOrigin(), buildconfig::holidayMirrorOrigin(),
                      buildconfig::holidayFeedOwner());
    return templates;
}

} // namespace

void CalendarStore::setHolidayFeed(const QString &primaryOrigin, const QString &mirrorOrigin,
                                   const QString &owner)
{
    feedTemplates() = makeTemplates(primaryOrigin, mirrorOrigin, owner);
}

QString CalendarStore::holidayCachePath(int year)
{
    return paths::holidayCacheFile(year);
}

void CalendarStore::saveHolidayCache(int year, const QByteArray &body)
{
    // A failed write only costs a download at the next start.
    atomicfile::write(holidayCachePath(year), body);
}

void CalendarStore::ensureHolidays(const QSet<int> &years)
{
    ensureLoaded();
    const int current = QDate::currentDate().year();
    for (const int year : years) {
        // With 2025 as the current year, 2007 to 2026 pass. 2027 is dropped before either set
        // notes it, so it can still be loaded once the year has turned.
        if (year < kFirstFeedYear || year > current + 1)
            continue;
        // Stays true for a year handled by an earlier call; if its cache was unusable then,
        // requestedYears stops it below.
        bool cacheUsable = true;
        if (!loadedYears.contains(year)) {
            loadedYears.insert(year);
            // A damaged cache is fetched again rather than kept: a past year would never heal.
            QByteArray cache;
            cacheUsable =
                atomicfile::read(holidayCachePath(year), &cache) == atomicfile::Read::Whole &&
                parseHolidays(cache);
        }
        const QFileInfo info(holidayCachePath(year));
        if (cacheUsable && info.exists()) {
            const qint64 age =
                QDateTime::currentSecsSinceEpoch() - info.lastModified().toSecsSinceEpoch();
            // Three days are 259200 seconds: a cache of the current year aged 172800 is kept, one
            // aged 345600 goes on to the download. A past year's cache is kept at any age. Entries
            // already parsed from an old cache stay in use while the new document is on its way.
            if (age < kCacheMaxAgeSecs || year < current)
                continue;
        }
        if (requestedYears.contains(year))
            continue;
        // Noted before the request goes out, so a call made while it is pending does not send a
        // second one.
        requestedYears.insert(year);
        requestHolidays(year);
    }
}

void CalendarStore::requestHolidays(int year)
{
    QNetworkAccessManager *manager = m_backend->networkManager();
    manager->setTransferTimeout(kFeedTimeoutMs);
    const QString primaryUrl = feedTemplates().primary.arg(year);
    const QString mirrorUrl = feedTemplates().mirror.arg(year);
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(primaryUrl)));
    // The guard turns null if the manager is destroyed before the reply is handled, and the mirror
    // is then not tried. With this as the connection's context, the callback is dropped when the
    // store goes.
    QPointer<QNetworkAccessManager> guard(manager);
    connect(reply, &QNetworkReply::finished, this, [this, reply, year, mirrorUrl, guard] {
        onHolidayReply(reply, year, mirrorUrl, guard);
    });
}

void CalendarStore::onHolidayReply(QNetworkReply *reply, int year, const QString &mirrorUrl,
                                   QPointer<QNetworkAccessManager> manager)
{
    if (acceptHolidayReply(reply, year) || !manager)
        return;
    QNetworkReply *fallback = manager->get(QNetworkRequest(QUrl(mirrorUrl)));
    connect(fallback, &QNetworkReply::finished, this,
            [this, fallback, year] { onHolidayFallbackReply(fallback, year); });
}

void CalendarStore::onHolidayFallbackReply(QNetworkReply *reply, int year)
{
    // Given up until the next start when the mirror fails too.
    acceptHolidayReply(reply, year);
}

bool CalendarStore::acceptHolidayReply(QNetworkReply *reply, int year)
{
    const QByteArray body = reply->readAll();
    // Without an HTTP answer the attribute is empty and toInt gives 0, so a timeout fails the same
    // test as a 404.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    if (status != 200 || !parseHolidays(body))
        return false;
    // Saved after parsing, so a broken body cannot replace a good cache. The signal comes last:
    // the rebuild it starts calls ensureHolidays again, which finds the fresh file or, if the
    // write failed, the year in requestedYears, and sends nothing.
    saveHolidayCache(year, body);
    emit holidaysReady();
    return true;
}

// False leaves the table untouched. On success a date already known is overwritten and the other
// entries stay, which lets the documents of several years share the table.
bool CalendarStore::parseHolidays(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonArray days = doc.object().value(QLatin1String("days")).toArray();
    // A missing or empty list counts as a failure: a cache like that is fetched again, and a first
    // reply like that leads to the mirror.
    if (days.isEmpty())
        return false;
    for (const QJsonValue &value : days) {
        const QJsonObject day = value.toObject();
        const QString date = day.value(QLatin1String("date")).toString();
        // Keys must match dateKey: "2025-10-01T00:00" is cut to "2025-10-01", and a shorter text
        // is skipped without failing the document.
        if (date.size() < kDateKeyLength)
            continue;
        holidays.insert(date.left(kDateKeyLength),
                        HolidayInfo{day.value(QLatin1String("name")).toString(),
                                    day.value(QLatin1String("isOffDay")).toBool(false)});
    }
    return true;
}

// Empty both when the holiday calendar is hidden and when the day has no entry, so callers can't
// tell the two apart.
QString CalendarStore::holidayMark(const QDate &date) const
{
    if (!holidaysVisible())
        return QString();
    const auto entry = holidays.constFind(dateKey(date));
    if (entry == holidays.constEnd())
        return QString();
    return entry->isOffDay ? QStringLiteral("休") : QStringLiteral("班");
}

QString CalendarStore::holidayName(const QDate &date) const
{
    if (!holidaysVisible())
        return QString();
    return holidays.value(dateKey(date)).name;
}
