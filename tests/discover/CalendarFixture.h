#pragma once

// A fresh calendar store over a holiday cache written by the test, a feed that answers nothing,
// and a chosen "today", for the calendar page tests.
#include "app/NimService.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "discover/CalendarStore.h"
#include "support/PortHold.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace calendarfixture {

// A Wednesday; 2025-10-06 is the Mid-Autumn Festival, 1-8 October are days off and the 11th is
// a make-up working day.
inline const QDate kToday(2025, 10, 15);

inline CalendarTask task(const QString &date, const QString &time, const QString &title,
                         const QString &calendarId = QString())
{
    CalendarTask t;
    t.id = QStringLiteral("t-%1-%2").arg(date, title);
    t.dateKey = date;
    t.time = time;
    t.title = title;
    t.calendarId = calendarId;
    return t;
}

inline void writeHolidayCache()
{
    QJsonArray days;
    for (int d = 1; d <= 8; ++d)
        days.append(QJsonObject{{"date", QStringLiteral("2025-10-0%1").arg(d)},
                                {"name", QStringLiteral("国庆节")},
                                {"isOffDay", true}});
    days.append(QJsonObject{
        {"date", "2025-10-11"}, {"name", QStringLiteral("国庆节")}, {"isOffDay", false}});
    const QString path = paths::holidayCacheFile(2025);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"year", 2025}, {"days", days}}).toJson());
}

// Points the feed at a port that refuses for the rest of the program and writes this year's
// cache: the holidays shown are the cache's, whatever tests run beside this one.
inline void quietHolidays()
{
    const quint16 refused = testsupport::refusedPort();
    QVERIFY(refused != 0);
    // Under "localhost", which the back end's failover does not count as its own.
    const QString nowhere = QStringLiteral("http://localhost:%1").arg(refused);
    CalendarStore::setHolidayFeed(nowhere, nowhere, QStringLiteral("nobody"));
    writeHolidayCache();
}

// A store over a fresh calendar file: the default calendars and no task.
// A store over the program's session and back end, as the discover glue builds it.
inline std::unique_ptr<CalendarStore> programStore()
{
    NimService *nim = NimService::instance();
    return std::make_unique<CalendarStore>(nim->session(), nim->backend());
}

inline std::unique_ptr<CalendarStore> freshStore()
{
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                  QStringLiteral("/calendar_guest.json"));
    return programStore();
}

inline QString sourceId(const CalendarStore &store, const QString &name)
{
    const QList<CalendarSource> all = store.mySources() + store.subscribedSources();
    for (const CalendarSource &source : all) {
        if (source.name == name)
            return source.id;
    }
    return QString();
}

// The visible widget of that name: a rebuild hides the old ones until their deletion.
template<typename T = QWidget>
T *shown(const QWidget *in, const QString &name)
{
    QCoreApplication::processEvents();
    for (T *widget : in->findChildren<T *>(name)) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

template<typename T = QWidget>
QList<T *> allShown(const QWidget *in, const QString &name)
{
    QCoreApplication::processEvents();
    QList<T *> out;
    for (T *widget : in->findChildren<T *>(name)) {
        if (widget->isVisible())
            out.append(widget);
    }
    return out;
}

} // namespace calendarfixture
