/*
 * Keeps one account's calendar tasks and sources in memory and mirrors them in that account's JSON
 * file. ensureLoaded ties the lists to the signed-in account: it reads the file when the account
 * has changed and fills in default sources when there are none. Every edit calls it first, changes
 * the lists, then ends in commit, which writes the file and emits changed. The const readers do
 * not reload, so after an account switch they show the old lists until ensureLoaded or an edit has
 * run.
 */
#include "discover/CalendarStore.h"

#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "core/Session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

const QString kGuestAccount = QStringLiteral("guest");
// Written without "#", as the stored colours are.
const QString kDefaultColor = QStringLiteral("6366F1");
const QString kDefaultCalendarName = QStringLiteral("默认");
// Sorts all-day tasks after every "HH:mm" time.
const QString kAllDaySortTime = QStringLiteral("99:99");

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

CalendarTask taskFromJson(const QJsonObject &o)
{
    CalendarTask task;
    task.id = o.value(QLatin1String("id")).toString();
    // The new id exists only in memory until the next save; before that, each load gives the task
    // a different one.
    if (task.id.isEmpty())
        task.id = newId();
    // Cut to the length of a day key, so that a longer date text still compares as a plain day in
    // tasksForDate.
    task.dateKey = o.value(QLatin1String("dateKey")).toString().left(CalendarStore::kDateKeyLength);
    task.title = o.value(QLatin1String("title")).toString();
    task.time = o.value(QLatin1String("time")).toString();
    task.note = o.value(QLatin1String("note")).toString();
    task.endDateKey = o.value(QLatin1String("endDateKey")).toString();
    task.calendarId = o.value(QLatin1String("calendarId")).toString();
    task.isDone = o.value(QLatin1String("isDone")).toBool(false);
    task.remind = o.value(QLatin1String("remind")).toBool(false);
    task.createdAt = o.value(QLatin1String("createdAt")).toDouble(0);
    return task;
}

QJsonObject taskToJson(const CalendarTask &task)
{
    QJsonObject o{
        {QStringLiteral("id"), task.id},         {QStringLiteral("dateKey"), task.dateKey},
        {QStringLiteral("title"), task.title},   {QStringLiteral("isDone"), task.isDone},
        {QStringLiteral("remind"), task.remind}, {QStringLiteral("createdAt"), task.createdAt}};
    // Empty optional fields are left out; taskFromJson reads a missing key back as an empty
    // string, so nothing is lost.
    const auto putIfSet = [&o](const char *key, const QString &value) {
        if (!value.isEmpty())
            o.insert(QLatin1String(key), value);
    };
    putIfSet("time", task.time);
    putIfSet("note", task.note);
    putIfSet("endDateKey", task.endDateKey);
    putIfSet("calendarId", task.calendarId);
    return o;
}

CalendarSource sourceFromJson(const QJsonObject &o)
{
    CalendarSource source;
    source.id = o.value(QLatin1String("id")).toString();
    source.name = o.value(QLatin1String("name")).toString();
    const QString color = o.value(QLatin1String("colorHex")).toString();
    source.colorHex = color.isEmpty() ? kDefaultColor : color;
    // A source without this key counts as visible, so its tasks do not vanish.
    source.isVisible = o.value(QLatin1String("isVisible")).toBool(true);
    source.isSystem = o.value(QLatin1String("isSystem")).toBool(false);
    source.isSubscription = o.value(QLatin1String("isSubscription")).toBool(false);
    return source;
}

QJsonObject sourceToJson(const CalendarSource &source)
{
    return {{QStringLiteral("id"), source.id},
            {QStringLiteral("name"), source.name},
            {QStringLiteral("colorHex"), source.colorHex},
            {QStringLiteral("isVisible"), source.isVisible},
            {QStringLiteral("isSystem"), source.isSystem},
            {QStringLiteral("isSubscription"), source.isSubscription}};
}

CalendarSource makeSource(const QString &id, const QString &name, const QString &color,
                          bool isSystem, bool isSubscription)
{
    CalendarSource source;
    source.id = id;
    source.name = name;
    source.colorHex = color;
    source.isSystem = isSystem;
    source.isSubscription = isSubscription;
    return source;
}

// The pointer leads into the list itself, so edits through it are stored at once, but it must not
// be kept past the next change to the list.
template<typename Record>
Record *findById(QList<Record> &list, const QString &id)
{
    for (Record &record : list) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

template<typename Record>
void removeFirstById(QList<Record> &list, const QString &id)
{
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&id](const Record &record) { return record.id == id; });
    if (found != list.end())
        list.erase(found);
}

} // namespace

QString CalendarStore::dateKey(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

CalendarStore::CalendarStore(Session *session, BackendClient *backend, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_backend(backend)
{
    // The changed signal sent from here reaches nobody, as nothing can be connected yet; the
    // creator has to read the first state itself.
    ensureLoaded();
}

QString CalendarStore::currentAccountId() const
{
    const QString accid = m_session->user().accid.trimmed();
    return accid.isEmpty() ? kGuestAccount : accid;
}

QString CalendarStore::dataFilePath() const
{
    // Uses the account whose lists are in memory, not the one signed in now, so a save cannot
    // write one account's tasks into another's file.
    return paths::calendarFile(accountId);
}

void CalendarStore::ensureLoaded()
{
    const QString account = currentAccountId();
    // An empty source list counts as not loaded. If the last source is removed, the next call
    // reads the file again and puts the defaults back.
    if (account == accountId && !sources.isEmpty())
        return;
    // Set before load, which takes its file path from it.
    accountId = account;
    tasks.clear();
    sources.clear();
    load();
    // Tasks that were read stay in place here, and the save writes them back along with the
    // default sources.
    if (sources.isEmpty()) {
        sources = defaultSources();
        save();
    }
    // The account and sources are already set, so a listener that calls ensureLoaded again returns
    // at once instead of looping.
    emit changed();
}

void CalendarStore::load()
{
    // The defaults are about to be written over a damaged file; it is kept aside first.
    const atomicfile::JsonRead read = atomicfile::readJson(dataFilePath(), QJsonValue::Object);
    // Replaced only by a newer kept file, so a notice not yet taken survives loading another
    // account.
    if (!read.keptAs.isEmpty())
        keptAside = read.keptAs;
    const QJsonObject root = read.document.object();
    for (const QJsonValue &value : root.value(QLatin1String("tasks")).toArray()) {
        const CalendarTask task = taskFromJson(value.toObject());
        // Entries without a day or a title are skipped, and the next save drops them from the file
        // as well.
        if (!task.dateKey.isEmpty() && !task.title.isEmpty())
            tasks.append(task);
    }
    for (const QJsonValue &value : root.value(QLatin1String("sources")).toArray()) {
        const CalendarSource source = sourceFromJson(value.toObject());
        if (!source.id.isEmpty() && !source.name.isEmpty())
            sources.append(source);
    }
}

QString CalendarStore::takeKeptAsideNotice()
{
    // Reading the name also clears it, so the notice is given once and later calls return an empty
    // text.
    const QString keptAs = std::exchange(keptAside, QString());
    return keptAs.isEmpty() ? QString()
                            : atomicfile::keptAsideText(QStringLiteral("日程文件"), keptAs);
}

// Rewrites the whole file from the two lists; keys that the records do not know are not carried
// over.
void CalendarStore::save()
{
    QJsonArray taskArray;
    for (const CalendarTask &task : std::as_const(tasks))
        taskArray.append(taskToJson(task));
    QJsonArray sourceArray;
    for (const CalendarSource &source : std::as_const(sources))
        sourceArray.append(sourceToJson(source));
    const QJsonObject root{{QStringLiteral("tasks"), taskArray},
                           {QStringLiteral("sources"), sourceArray}};
    atomicfile::write(dataFilePath(), QJsonDocument(root).toJson(QJsonDocument::Indented));
}

QList<CalendarSource> CalendarStore::defaultSources()
{
    // The two system calendars have fixed ids because other code looks them up: tasks without a
    // calendar belong to the first, and holidaysVisible searches for the last. The other two get
    // fresh ids.
    return {makeSource(kDefaultCalendarId, kDefaultCalendarName, kDefaultColor, true, false),
            makeSource(newId(), QStringLiteral("工作"), QStringLiteral("10B981"), false, false),
            makeSource(newId(), QStringLiteral("个人"), QStringLiteral("F59E0B"), false, false),
            makeSource(kHolidayCalendarId, QStringLiteral("中国节假日"), QStringLiteral("EF4444"),
                       true, true)};
}

QSet<QString> CalendarStore::hiddenSourceIds() const
{
    QSet<QString> hidden;
    for (const CalendarSource &source : sources) {
        // Subscriptions are left out, so switching off the holidays hides no tasks;
        // holidaysVisible reports that switch instead.
        if (!source.isVisible && !source.isSubscription)
            hidden.insert(source.id);
    }
    return hidden;
}

QList<CalendarTask> CalendarStore::tasksForDate(const QDate &date) const
{
    const QString key = dateKey(date);
    const QSet<QString> hidden = hiddenSourceIds();
    QList<CalendarTask> shown;
    for (const CalendarTask &task : tasks) {
        const QString &end = task.endDateKey.isEmpty() ? task.dateKey : task.endDateKey;
        // Plain text comparison works because zero-padded "yyyy-MM-dd" keys sort in date order.
        // Both ends are included: a task from 2025-03-07 to 2025-03-09 is listed on all three
        // days.
        if (task.dateKey > key || key > end)
            continue;
        const QString &calendar = task.calendarId.isEmpty() ? kDefaultCalendarId : task.calendarId;
        // Only ids known to be hidden are refused, so a task whose calendar no longer exists is
        // still shown.
        if (!hidden.contains(calendar))
            shown.append(task);
    }
    const auto sortTime = [](const CalendarTask &task) -> const QString & {
        return task.time.isEmpty() ? kAllDaySortTime : task.time;
    };
    // "09:00" comes before "10:30", and all-day tasks come last. The stable sort keeps tasks with
    // equal times in their stored order.
    std::stable_sort(shown.begin(), shown.end(),
                     [&sortTime](const CalendarTask &a, const CalendarTask &b) {
                         return sortTime(a) < sortTime(b);
                     });
    return shown;
}

QList<CalendarSource> CalendarStore::mySources() const
{
    QList<CalendarSource> result;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(result),
                 [](const CalendarSource &source) { return !source.isSubscription; });
    return result;
}

QList<CalendarSource> CalendarStore::subscribedSources() const
{
    QList<CalendarSource> result;
    std::copy_if(sources.begin(), sources.end(), std::back_inserter(result),
                 [](const CalendarSource &source) { return source.isSubscription; });
    return result;
}

CalendarSource CalendarStore::sourceById(const QString &id) const
{
    const QString lookup = id.isEmpty() ? kDefaultCalendarId : id;
    for (const CalendarSource &source : sources) {
        if (source.id == lookup)
            return source;
    }
    // An unknown id gets a source made on the spot, with that id and the default name and colour.
    // It is not added to the list.
    return makeSource(lookup, kDefaultCalendarName, kDefaultColor, false, false);
}

QString CalendarStore::sourceColor(const QString &id) const
{
    const QString color = sourceById(id).colorHex;
    // addSource stores the colour as given, even an empty one, so the default is applied here too.
    return color.isEmpty() ? kDefaultColor : color;
}

bool CalendarStore::holidaysVisible() const
{
    for (const CalendarSource &source : sources) {
        if (source.id == kHolidayCalendarId)
            return source.isVisible;
    }
    // Holidays stay on when their calendar is not in the list.
    return true;
}

void CalendarStore::commit()
{
    // Saved before the signal, so listeners run after the write. Edits whose id matched nothing
    // also come through here and still save and signal.
    save();
    emit changed();
}

void CalendarStore::addTask(const CalendarTask &task)
{
    ensureLoaded();
    // The id is taken as given and must be unique, since later edits and removals reach only the
    // first match.
    tasks.append(task);
    commit();
}

void CalendarStore::updateTask(const CalendarTask &task)
{
    ensureLoaded();
    if (CalendarTask *stored = findById(tasks, task.id))
        *stored = task;
    commit();
}

void CalendarStore::setTaskDone(const QString &taskId, bool done)
{
    ensureLoaded();
    if (CalendarTask *stored = findById(tasks, taskId))
        stored->isDone = done;
    commit();
}

void CalendarStore::removeTask(const QString &taskId)
{
    ensureLoaded();
    removeFirstById(tasks, taskId);
    commit();
}

CalendarSource CalendarStore::addSource(const QString &name, const QString &colorHex)
{
    ensureLoaded();
    const CalendarSource source = makeSource(newId(), name, colorHex, false, false);
    sources.append(source);
    commit();
    // Returned so that the caller learns the new id.
    return source;
}

void CalendarStore::removeSource(const QString &sourceId)
{
    ensureLoaded();
    removeFirstById(sources, sourceId);
    // Its tasks fall back to the default calendar.
    for (CalendarTask &task : tasks) {
        // An empty calendar id means the default calendar in tasksForDate and sourceById, so the
        // tasks then follow its visibility and colour.
        if (task.calendarId == sourceId)
            task.calendarId.clear();
    }
    commit();
}

void CalendarStore::toggleSourceVisible(const QString &sourceId)
{
    ensureLoaded();
    if (CalendarSource *source = findById(sources, sourceId))
        source->isVisible = !source->isVisible;
    commit();
}
