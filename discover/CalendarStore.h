#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class BackendClient;
class QNetworkAccessManager;
class QNetworkReply;
class Session;

// One task of the calendar; the schedule reminder reads it too.
struct CalendarTask
{
    QString id;
    QString dateKey; // yyyy-MM-dd, first day
    QString title;
    QString time; // as entered ("HH:mm"); empty for an all-day task
    QString note;
    QString endDateKey; // last day of a multi-day task; empty for one day
    QString calendarId; // empty counts as the default calendar
    bool isDone = false;
    bool remind = false;
    double createdAt = 0; // seconds since the epoch
};

// A calendar of the user's own or a subscribed feed.
struct CalendarSource
{
    QString id;
    QString name;
    QString colorHex = QStringLiteral("6366F1"); // RRGGBB without "#"
    bool isVisible = true;
    bool isSystem = false;
    bool isSubscription = false;
};

// One day of the public-holiday table: a day off, or a working day that replaces one.
struct HolidayInfo
{
    QString name;
    bool isOffDay = false;
};

// The signed-in account's tasks and calendars, kept in one JSON file per account, and the
// public-holiday table that all accounts share (the holiday side lives in
// CalendarStore_holidays.cpp). GUI thread only; pages rebuild on `changed`.
class CalendarStore : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CalendarStore)

public:
    static inline const QString kDefaultCalendarId = QStringLiteral("cal_default");
    static inline const QString kHolidayCalendarId = QStringLiteral("cal_cn_holidays");
    // Dates are keyed as "yyyy-MM-dd"; longer texts are cut to this length.
    static constexpr int kDateKeyLength = 10;
    static QString dateKey(const QDate &date);

    // The one store, a child of the application object (built in
    // app/NimService_discover.cpp, from the program's services).
    static CalendarStore *instance();
    // Loads the signed-in account at once; tests build stores of their own. The account comes
    // from the session, the holiday feed on the back end's network manager.
    CalendarStore(Session *session, BackendClient *backend, QObject *parent = nullptr);

    // Reloads when the signed-in account changed or no source is loaded.
    void ensureLoaded();

    // Queries answer from the lists as loaded last.
    QList<CalendarTask> tasksForDate(const QDate &date) const;
    QList<CalendarSource> mySources() const;
    QList<CalendarSource> subscribedSources() const;
    CalendarSource sourceById(const QString &id) const;
    QString sourceColor(const QString &id) const;
    bool holidaysVisible() const;

    // Each mutator reloads if needed, changes the lists, writes the file and emits `changed`,
    // whether or not the id was found.
    void addTask(const CalendarTask &task);
    void updateTask(const CalendarTask &task);
    void setTaskDone(const QString &taskId, bool done);
    void removeTask(const QString &taskId);
    CalendarSource addSource(const QString &name, const QString &colorHex);
    void removeSource(const QString &sourceId);
    void toggleSourceVisible(const QString &sourceId);

    // Public holidays: reads the years' cache files and fetches the stale or missing ones.
    void ensureHolidays(const QSet<int> &years);
    QString holidayMark(const QDate &date) const; // "休", "班" or empty
    QString holidayName(const QDate &date) const;

    // The feed's origins ("scheme://host[:port]") and owner account; the build settings until a
    // deployment or a test sets others.
    static void setHolidayFeed(const QString &primaryOrigin, const QString &mirrorOrigin,
                               const QString &owner);

    // What the user is told of a file that could not be read and was kept aside, for the first
    // page that asks, so it is told once. Empty when nothing was kept aside since.
    QString takeKeptAsideNotice();

signals:
    void changed();
    void holidaysReady();

private:
    QString currentAccountId() const;
    QString dataFilePath() const;
    void load();
    void save();
    static QList<CalendarSource> defaultSources();
    QSet<QString> hiddenSourceIds() const;
    void commit();

    void requestHolidays(int year);
    void onHolidayReply(QNetworkReply *reply, int year, const QString &mirrorUrl,
                        QPointer<QNetworkAccessManager> manager);
    void onHolidayFallbackReply(QNetworkReply *reply, int year);
    bool acceptHolidayReply(QNetworkReply *reply, int year);
    bool parseHolidays(const QByteArray &body);
    static QString holidayCachePath(int year);
    static void saveHolidayCache(int year, const QByteArray &body);

    Session *const m_session;
    BackendClient *const m_backend;
    QList<CalendarTask> tasks;
    QList<CalendarSource> sources;
    QHash<QString, HolidayInfo> holidays;
    QSet<int> loadedYears;
    QSet<int> requestedYears;
    QString accountId;
    QString keptAside;
};
