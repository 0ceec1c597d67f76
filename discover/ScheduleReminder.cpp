/*
 * Turns the store's tasks for the current day into tray messages. A check() reads the clock once,
 * filters the day's tasks through isDue, skips those whose key is already in m_remindedKeys and
 * hands the rest to the message callback. The key set lives in memory, so a restart empties it.
 */
#include "discover/ScheduleReminder.h"

#include "core/Clock.h"
#include "discover/CalendarStore.h"

#include <QDebug>
#include <QRegularExpression>

ScheduleReminder::ScheduleReminder(CalendarStore *store, TrayReady trayReady,
                                   ShowMessage showMessage, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_trayReady(std::move(trayReady))
    , m_showMessage(std::move(showMessage))
{}

bool ScheduleReminder::isDue(const CalendarTask &task, const QDateTime &now)
{
    if (!task.remind || task.isDone || task.time.isEmpty() ||
        task.dateKey != CalendarStore::dateKey(now.date()))
        return false;
    // Two digits each: "9:30" or "09:3" never reminds.
    static const QRegularExpression kHhMm(QStringLiteral("^\\d\\d:\\d\\d$"));
    const QTime at = QTime::fromString(task.time, QStringLiteral("HH:mm"));
    if (!kHhMm.match(task.time).hasMatch() || !at.isValid())
        return false;
    // Whole seconds, negative before the time. For 09:00, a check at 09:10:00 gives 600 and still
    // reminds; one at 09:10:01 gives 601 and does not.
    const int late = at.secsTo(now.time());
    return late >= 0 && late <= kLateSecs;
}

QString ScheduleReminder::messageText(const CalendarTask &task)
{
    return QStringLiteral("%1 · %2").arg(task.time, task.title);
}

void ScheduleReminder::check()
{
    // Without a tray nothing is recorded, so a task still due reminds once the tray is back.
    if (!m_trayReady())
        return;
    const QDateTime now = clock::now();
    const QString today = CalendarStore::dateKey(now.date());
    for (const CalendarTask &task : m_store->tasksForDate(now.date())) {
        if (!isDue(task, now))
            continue;
        const QString key = today + QLatin1Char('|') + task.id;
        if (m_remindedKeys.contains(key))
            continue;
        // Nothing removes a key, so a task that keeps its id stays silent for the day even if its
        // time moves later.
        m_remindedKeys.insert(key);
        m_showMessage(QStringLiteral("日程提醒"), messageText(task), kMessageMs);
        qDebug().noquote() << "[schedule] 到点提醒:" << task.time << task.title;
    }
}
