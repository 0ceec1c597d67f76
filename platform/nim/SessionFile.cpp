/*
 * Keeps each account's recent sessions in a JSON file and limits how often it is rewritten. A
 * change enters at saveSoon, which marks the client dirty and arms one task or timer. When that
 * runs, writeWhenDue drops it if a flush came first; otherwise writeFor clears the mark and save
 * copies the engine's state and replaces the file. saveMutex covers a whole save, while the
 * throttle's mutex covers only the bookkeeping and is released before a save begins. At login,
 * restore picks the starting list and sets the owner, without which save writes nothing.
 */
#include "platform/nim/SessionFile.h"

#include "platform/nim/Engine.h"
#include "platform/nim/QtText.h"
#include "platform/os/LocalFile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>

#include <json/reader.h>
#include <json/writer.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace nim::sessionfile {
namespace {

// Serialises writers, so the file always ends with the latest snapshot.
QMutex &saveMutex()
{
    static QMutex mutex;
    return mutex;
}

std::set<std::string> &writtenFiles()
{
    static std::set<std::string> files;
    return files;
}

// Atomic because writeCount reads it without saveMutex.
std::atomic<int> writes{0};

constexpr qint64 kWriteGapMs = 1000;

// Per engine client: when its file was last written and whether a change waits for the next
// write. `generation` tells a timer armed before a flush from the one armed after it.
struct Throttle
{
    // Starts one gap in the past, so a client's first change is due at once: -1000 + 1000 - now is
    // never above 0.
    qint64 lastWriteMs = -kWriteGapMs;
    bool dirty = false;
    bool armed = false;
    quint64 generation = 0;
};

// Never destroyed: the quit hook and a late timer may still reach it during exit.
struct ThrottleState
{
    QMutex mutex;
    std::map<int, Throttle> clients;
    QElapsedTimer clock;
    bool quitHooked = false;
};

ThrottleState &throttleState()
{
    static auto *state = new ThrottleState;
    return *state;
}

// The caller holds state.mutex, so two threads cannot both start the clock.
qint64 nowMs(ThrottleState &state)
{
    if (!state.clock.isValid())
        state.clock.start();
    return state.clock.elapsed();
}

// With no application object yet, quitHooked stays false and the next saveSoon tries again.
void hookQuit(ThrottleState &state)
{
    // Called with state.mutex held.
    if (state.quitHooked || !QCoreApplication::instance())
        return;
    state.quitHooked = true;
    // Direct, so flushAll has finished when the quit signal returns; a queued call might not run
    // once the event loop has ended.
    QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
        [] { flushAll(); }, Qt::DirectConnection);
}

// Where a due write runs: off the engine's thread, so a message that comes while a long list is
// written is not held back by it. One thread, so writes keep their order.
QThreadPool &writer()
{
    // Kept for the life of the process. A task on this pool must not call the flush functions:
    // waitForDone would wait for the task itself.
    static auto *pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
}

// Writes the client's sessions when a change is pending: here, or handed to the writer thread.
void writeFor(int client, bool offTheEngine = false)
{
    ThrottleState &state = throttleState();
    {
        // The marks are cleared and the generation raised before the write, in one locked step. A
        // change that comes during the write then finds armed false and arms a new one instead of
        // being lost.
        QMutexLocker lock(&state.mutex);
        Throttle &t = state.clients[client];
        if (!t.dirty)
            return;
        t.dirty = false;
        t.armed = false;
        ++t.generation;
        t.lastWriteMs = nowMs(state);
    }
    if (offTheEngine) {
        writer().start([client] {
            const ActingClient acting(client);
            save();
        });
        return;
    }
    const ActingClient acting(client);
    save();
}

// Runs for a task or timer that saveSoon armed. Say it was armed at generation 3 and a flush then
// wrote and raised it to 4: a later change arms again with 4, and the old timer, still carrying 3,
// returns here without writing early.
void writeWhenDue(int client, quint64 generation)
{
    {
        ThrottleState &state = throttleState();
        QMutexLocker lock(&state.mutex);
        const Throttle &t = state.clients[client];
        if (!t.armed || t.generation != generation)
            return;
    }
    writeFor(client, true);
}

// A missing key and a wrong type both give the empty string. The value must be an object or null,
// since JsonCpp refuses a lookup by key on other kinds; fromJson checks that first.
std::string str(const Json::Value &object, const char *key)
{
    const Json::Value &v = object[key];
    return v.isString() ? v.asString() : std::string();
}

// isInt also checks the range: 3000000000 does not fit and gives the fallback.
int int32(const Json::Value &object, const char *key, int fallback = 0)
{
    const Json::Value &v = object[key];
    return v.isInt() ? v.asInt() : fallback;
}

bool flag(const Json::Value &object, const char *key)
{
    const Json::Value &v = object[key];
    return v.isBool() && v.asBool();
}

bool parse(const QByteArray &bytes, Json::Value &out)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &out, &errors);
}

void keepAside(const QString &filePath)
{
    const QString target = localfile::keepAside(filePath);
    if (!target.isEmpty())
        qWarning().noquote() << "[NIM SDK] 会话文件无法读取，已另存为:" << target;
    else
        qWarning().noquote() << "[NIM SDK] 会话文件无法读取，另存失败:" << filePath;
}

// The sessions the acting client holds, the account they belong to and its data folder.
struct Snapshot
{
    std::string owner;
    std::string dataDir;
    std::vector<SessionData> sessions;
};

Snapshot snapshot()
{
    Engine &engine = Engine::instance();
    Snapshot s;
    s.dataDir = engine.clientState().dataDir;
    engine.updateLogState([&s](Engine::LogState &log) {
        s.owner = log.owner;
        s.sessions = log.sessions;
    });
    return s;
}

} // namespace

// Hashing gives a folder name of fixed form, so an account containing a slash or dots cannot
// change the path. An empty dataDir would put the file under the root, so restore and save check
// for it first.
std::string path(const std::string &dataDir, const std::string &account)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(account), QCryptographicHash::Md5)
            .toHex();
    return dataDir + "/" + digest.toStdString() + "/sessions.json";
}

Json::Value toJson(const SessionData &session)
{
    Json::Value v(Json::objectValue);
    v["id"] = session.id;
    v["type"] = session.type;
    v["unread_count"] = session.unread_count;
    v["msg_timetag"] = Json::Int64(session.msg_timetag);
    v["msg_type"] = session.msg_type;
    v["msg_content"] = session.msg_content;
    v["stick_top"] = session.stick_top;
    v["mute"] = session.mute;
    return v;
}

bool fromJson(const Json::Value &json, SessionData &session)
{
    if (!json.isObject() || str(json, "id").empty())
        return false;
    session = SessionData();
    session.id = str(json, "id");
    session.type = int32(json, "type", kSessionTypeP2P);
    session.unread_count = std::max(0, int32(json, "unread_count"));
    const Json::Value &time = json["msg_timetag"];
    session.msg_timetag = time.isIntegral() ? time.asInt64() : 0;
    session.msg_type = int32(json, "msg_type", kMessageTypeText);
    session.msg_content = str(json, "msg_content");
    session.stick_top = flag(json, "stick_top");
    session.mute = flag(json, "mute");
    return true;
}

std::vector<SessionData> listFrom(const Json::Value &array)
{
    std::vector<SessionData> sessions;
    if (!array.isArray())
        return sessions;
    for (const Json::Value &entry : array) {
        SessionData session;
        if (fromJson(entry, session))
            sessions.push_back(session);
    }
    return sessions;
}

Json::Value listJson(const std::vector<SessionData> &sessions)
{
    Json::Value array(Json::arrayValue);
    for (const SessionData &session : sessions)
        array.append(toJson(session));
    return array;
}

// Damaged covers JSON of the wrong shape too: {} is renamed aside, while {"sessions":[]} loads as
// an empty list. A bad entry inside the array is only skipped.
ReadResult read(const std::string &filePath, std::vector<SessionData> &sessions)
{
    sessions.clear();
    const QString name = text(filePath);
    QByteArray bytes;
    const localfile::Read found = localfile::read(name, &bytes);
    if (found == localfile::Read::Missing)
        return ReadResult::Missing;
    Json::Value root;
    // The order matters: a lookup by key is valid only once the root is known to be an object.
    const bool readable = found == localfile::Read::Whole && parse(bytes, root) &&
                          root.isObject() && root["sessions"].isArray();
    if (!readable) {
        keepAside(name);
        return ReadResult::Damaged;
    }
    sessions = listFrom(root["sessions"]);
    return ReadResult::Loaded;
}

bool write(const std::string &filePath, const std::vector<SessionData> &sessions)
{
    const QString name = text(filePath);
    QDir().mkpath(QFileInfo(name).absolutePath());
    Json::Value root(Json::objectValue);
    root["sessions"] = listJson(sessions);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    const QByteArray bytes = QByteArray::fromStdString(Json::writeString(builder, root));
    // QSaveFile writes to a temporary file and renames it at commit, so a failure before that
    // leaves the former file whole.
    QSaveFile file(name);
    // Unbuffered, so a short write shows here instead of passing at commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void restore(const std::string &account, const Json::Value &serverList)
{
    Engine &engine = Engine::instance();
    const Snapshot held = snapshot();
    std::vector<SessionData> sessions;
    bool replace = true;
    // An array from the server wins even when it is empty; the client's sessions are then cleared.
    if (serverList.isArray()) {
        sessions = listFrom(serverList);
    } else if (held.owner == account) {
        replace = false;
    } else {
        // With no file for the account, the outcome depends on the former owner. No owner yet:
        // sessions already held stay and become this account's. Another owner: replace is true
        // with an empty list, so that account's sessions go. A damaged file also replaces, with
        // nothing.
        const ReadResult result = held.dataDir.empty()
                                      ? ReadResult::Missing
                                      : read(path(held.dataDir, account), sessions);
        // Sessions given before any login stay; another account's go.
        replace = result != ReadResult::Missing || !held.owner.empty();
    }
    engine.updateLogState([&](Engine::LogState &log) {
        if (!log.owner.empty() && log.owner != account)
            log.messages.clear();
        if (replace)
            log.sessions = sessions;
        log.owner = account;
    });
    save();
}

void save()
{
    // Taken before the snapshot, not just around the write. Otherwise one thread could copy the
    // state, a second could copy and write a newer one, and the first would then put the older
    // list back.
    QMutexLocker lock(&saveMutex());
    const Snapshot held = snapshot();
    if (held.owner.empty() || held.dataDir.empty())
        return;
    const std::string filePath = path(held.dataDir, held.owner);
    if (write(filePath, held.sessions)) {
        writtenFiles().insert(filePath);
        ++writes;
    }
}

void saveSoon()
{
    const int client = ActingClient::current();
    ThrottleState &state = throttleState();
    qint64 waitMs = 0;
    quint64 generation = 0;
    {
        QMutexLocker lock(&state.mutex);
        hookQuit(state);
        Throttle &t = state.clients[client];
        t.dirty = true;
        // The armed task copies the state as it is when it runs, so it covers this change too.
        if (t.armed)
            return;
        // With the last write at 5000 and a change at 5300, the wait is 5000 + 1000 - 5300 = 700
        // ms; at 6200 it is -200, so due now.
        waitMs = t.lastWriteMs + kWriteGapMs - nowMs(state);
        t.armed = true;
        generation = t.generation;
    }
    // A write that is due still goes behind the notices already queued: a long list's write never
    // holds back the notice of the change that caused it.
    if (waitMs <= 0) {
        Engine::instance().post([client, generation] { writeWhenDue(client, generation); });
        return;
    }
    Engine::instance().postUnwaited([client, generation] { writeWhenDue(client, generation); },
                                    int(waitMs));
}

void flushActing()
{
    // A write already handed over has cleared dirty, so writeFor alone would return without
    // waiting for it. What is still pending is written on the calling thread.
    writer().waitForDone();
    writeFor(ActingClient::current());
}

void flushAll()
{
    // A write handed over has cleared its client's change; it ends before the process does.
    writer().waitForDone();
    // Collected first and written after the lock ends, because writeFor takes the same
    // non-recursive mutex.
    std::vector<int> clients;
    {
        ThrottleState &state = throttleState();
        QMutexLocker lock(&state.mutex);
        for (const auto &[client, throttle] : state.clients) {
            if (throttle.dirty)
                clients.push_back(client);
        }
    }
    for (int client : clients)
        writeFor(client);
}

bool waitForWrites(int timeoutMs)
{
    return writer().waitForDone(timeoutMs);
}

int writeCount()
{
    return writes;
}

void removeWrittenFiles()
{
    // This is the one place that holds both locks: saveMutex first, then the throttle's. Code
    // taking them the other way round could deadlock with it.
    QMutexLocker lock(&saveMutex());
    for (const std::string &filePath : writtenFiles())
        QFile::remove(text(filePath));
    writtenFiles().clear();
    // A fresh engine writes its first change at once.
    ThrottleState &state = throttleState();
    QMutexLocker throttleLock(&state.mutex);
    for (auto &[client, throttle] : state.clients) {
        // The generation goes on counting through the reset. Back at 0, it could reach a number
        // that a late timer still carries, and that timer would pass for a current one.
        const quint64 generation = throttle.generation + 1;
        throttle = Throttle();
        throttle.generation = generation;
    }
}

} // namespace nim::sessionfile
