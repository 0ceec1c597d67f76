#include "devserver/FakeBackend.h"

#include <BuildConfig.h>

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The public-holiday feed: one document per year under the CDN path and the raw-file mirror
// path. Neither lies below the API prefix; the client reaches them under an origin of their own.

namespace {

QJsonObject feedDay(const QDate &date, const QString &name, bool offDay)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("isOffDay"), offDay}};
}

void addDays(QJsonArray &days, int year, int month, int firstDay, int count, const QString &name)
{
    for (int i = 0; i < count; ++i)
        days.append(feedDay(QDate(year, month, firstDay + i), name, true));
}

} // namespace

QString FakeBackend::holidayPrimaryPath(int year) const
{
    return QStringLiteral("/gh/%1/holiday-cn@master/%2.json").arg(holidayFeedOwner).arg(year);
}

QString FakeBackend::holidayMirrorPath(int year) const
{
    return QStringLiteral("/%1/holiday-cn/master/%2.json").arg(holidayFeedOwner).arg(year);
}

void FakeBackend::setHolidayYear(int year, const QByteArray &body)
{
    const bool routed = holidayBodies.contains(year);
    holidayBodies.insert(year, body);
    if (routed)
        return;
    const Handler serve = [this, year](const RecordedRequest &) {
        FakeReply reply;
        reply.body = holidayBodies.value(year);
        return reply;
    };
    route("GET", holidayPrimaryPath(year), serve);
    route("GET", holidayMirrorPath(year), serve);
}

QByteArray FakeBackend::demoHolidayYear(int year)
{
    // Fixed-date holidays only, with one make-up working day each for the long breaks.
    QJsonArray days;
    addDays(days, year, 1, 1, 1, QStringLiteral("元旦"));
    addDays(days, year, 4, 4, 3, QStringLiteral("清明节"));
    days.append(feedDay(QDate(year, 4, 27), QStringLiteral("劳动节"), false));
    addDays(days, year, 5, 1, 5, QStringLiteral("劳动节"));
    days.append(feedDay(QDate(year, 9, 28), QStringLiteral("国庆节"), false));
    addDays(days, year, 10, 1, 7, QStringLiteral("国庆节"));
    const QJsonObject document{{QStringLiteral("year"), year}, {QStringLiteral("days"), days}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}
