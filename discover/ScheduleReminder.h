#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class CalendarStore;
struct CalendarTask;
class QDateTime;

// Raises the tray message for today's calendar tasks with a reminder when their time has come,
// at most once a day for each task while the program runs. The window's minute timer runs
// check() through MainWindow::checkScheduleReminders.
class ScheduleReminder : public QObject
{
    Q_OBJECT

public:
    // A task reminds at the first check up to this long after its time.
    static constexpr int kLateSecs = 600;
    static constexpr int kMessageMs = 8000;

    // Whether the window's tray icon exists and the desktop shows a tray.
    using TrayReady = std::function<bool()>;
    using ShowMessage = std::function<void(const QString &title, const QString &text, int ms)>;

    ScheduleReminder(CalendarStore *store, TrayReady trayReady, ShowMessage showMessage,
                     QObject *parent = nullptr);

    // Reminds every due task of today, in the calendar's order, by clock::now().
    void check();

    // Whether the task reminds at `now`: a reminder, not done, starting today at an "HH:mm" time
    // that is up to kLateSecs past.
    static bool isDue(const CalendarTask &task, const QDateTime &now);
    // The message text: "HH:mm · title".
    static QString messageText(const CalendarTask &task);

    // "yyyy-MM-dd|<task id>" of every reminder raised so far.
    const QSet<QString> &remindedKeys() const { return m_remindedKeys; }

private:
    CalendarStore *m_store = nullptr;
    TrayReady m_trayReady;
    ShowMessage m_showMessage;
    QSet<QString> m_remindedKeys;
};
