#include "im/StoreWorker.h"

#include "im/MessageStoreMove.h"
#include "im/SearchIndex.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// The writer's file: its open and check, a damaged one set aside, one removed or replaced while
// open made again at its path.
namespace {

const char *const kConnectionName = "nuvarin_msg_writer";
const char *const kAsideSuffix = ".damaged-";
// What every SQLite file begins with.
const QByteArray kHeader = QByteArrayLiteral("SQLite format 3\0");
// SQLite's primary result codes of a file that is damaged or not a database.
constexpr int kCorrupt = 11;
constexpr int kNotADatabase = 26;
constexpr int kMoveLockWaitMs = 5000;
// Of what a file removed or replaced while open left: its log, and the copy of its rows.
const char *const kGoneSuffix = ".gone-";

int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

bool looksLikeADatabase(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return true; // the open that follows tells
    return file.read(kHeader.size()) == kHeader;
}

QString asideName(const QString &path)
{
    const QString base = path + QLatin1String(kAsideSuffix) +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base;
    for (int n = 2; QFile::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

StoreWorker::FileIdentity StoreWorker::identityOf(const QString &path)
{
    FileIdentity identity;
#ifdef Q_OS_UNIX
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        identity.known = true;
        identity.device = quint64(st.st_dev);
        identity.inode = quint64(st.st_ino);
    } else {
        identity.missing = errno == ENOENT;
    }
#else
    identity.missing = !QFile::exists(path);
#endif
    return identity;
}

QString StoreWorker::setAsideSuffix()
{
    return QLatin1String(kAsideSuffix);
}

StoreWorker::Opening StoreWorker::openAgain()
{
    int pause = kFirstPauseMs;
    for (;;) {
        if (!pauseAfterFailure(QStringLiteral("打开"), failure(), pause, true))
            return Opening::Failed;
        const Opening opening = openFile();
        if (opening != Opening::Failed) {
            notePassed();
            return opening;
        }
    }
}

bool StoreWorker::checkFile()
{
    QSqlQuery q(m_db);
    const bool checked = q.exec(QStringLiteral("PRAGMA quick_check"));
    const QString verdict = checked && q.next() ? q.value(0).toString() : QString();
    q.finish();
    if (verdict == QLatin1String("ok"))
        return true;
    const int code = primaryCode(q.lastError());
    if (!checked && code != kCorrupt && code != kNotADatabase) {
        // No verdict on the file: it is used as it is, and a write it fails is tried again.
        logFailure(QStringLiteral("检查"), q.lastError().text());
        return true;
    }
    closeConnection();
    setAside(checked ? verdict : q.lastError().text());
    return openConnection() && m_rules.ensureSchema(m_db);
}

bool StoreWorker::moveFile()
{
    // A move that fails is tried at the next start only: it waits out a longer lock.
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(kMoveLockWaitMs));
    const int moved = m_rules.move(m_db);
    storesql::applyWriterPragmas(m_db);
    const bool ok = moved >= 0 && m_rules.ensureSchema(m_db);
    if (ok)
        checkpoint(true);
    return ok;
}

bool StoreWorker::stillAtPath()
{
    const FileIdentity now = identityOf(m_path);
    if (!m_identity.known) {
        m_identity = now;
        return true;
    }
    return now.missing ? false : !now.known || now.same(m_identity);
}

void StoreWorker::reopenConnection()
{
    closeConnection();
    if (openConnection() && m_rules.ensureSchema(m_db))
        takeBackWhatWent();
}

void StoreWorker::remakeFile()
{
    qWarning().noquote() << "[MessageStore] 本地消息库文件已被移除或替换, 在原路径重新打开并补写:"
                         << m_path;
    copyWhatWent();
    closeConnection();
    // The log of the file that went must not be read into the one at the path now.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString log = m_path + QLatin1String(suffix);
        if (QFile::exists(log))
            QFile::rename(log, log + QLatin1String(kGoneSuffix) + stamp);
    }
    if (openConnection() && m_rules.ensureSchema(m_db))
        takeBackWhatWent();
    else
        closeConnection();
    report(Fare{Fare::Change::Remade, {}});
}

void StoreWorker::copyWhatWent()
{
    if (!m_db.isOpen())
        return;
    // Beside the store's file, or elsewhere when its folder went with it.
    const QFileInfo store(m_path);
    const QString folder = store.dir().exists() ? store.path() : QDir::tempPath();
    const QString base = folder + QLatin1Char('/') + store.fileName() + QLatin1String(kGoneSuffix) +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString copy = base;
    for (int n = 2; QFile::exists(copy); ++n)
        copy = base + QLatin1Char('-') + QString::number(n);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(copy);
    if (!q.exec()) {
        qWarning().noquote() << "[MessageStore] 被移除的本地消息库无法复制, 其中的消息将丢失:"
                             << q.lastError().text();
        QFile::remove(copy);
        return;
    }
    m_goneCopy = copy;
}

void StoreWorker::takeBackWhatWent()
{
    if (m_goneCopy.isEmpty())
        return;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS gone"));
    q.addBindValue(m_goneCopy);
    if (!q.exec()) {
        logFailure(QStringLiteral("补回被移除的消息"), q.lastError().text());
        return;
    }
    QStringList columns;
    if (q.exec(QStringLiteral("PRAGMA gone.table_info(msg)"))) {
        while (q.next())
            columns.append(QLatin1Char('"') + q.value(1).toString() + QLatin1Char('"'));
    }
    // The rows the file that went held stand over those of a file put in its place: they are
    // what the store last wrote.
    const QString list = columns.join(QLatin1Char(','));
    const bool copied =
        !columns.isEmpty() &&
        q.exec(QStringLiteral("INSERT OR REPLACE INTO main.msg (%1) SELECT %1 FROM gone.msg")
                   .arg(list));
    const QString error = q.lastError().text();
    q.finish();
    q.exec(QStringLiteral("DETACH DATABASE gone"));
    if (!copied) {
        // Tried again with the next connection; the copy stays beside the file meanwhile.
        logFailure(QStringLiteral("补回被移除的消息"), error);
        return;
    }
    // Left for the next write's transaction when it fails: a search reads them meanwhile.
    searchindex::catchUp(m_db);
    qWarning().noquote() << "[MessageStore] 被移除的本地消息库中的消息已补回:" << m_path;
    QFile::remove(m_goneCopy);
    m_goneCopy.clear();
}

StoreWorker::Opening StoreWorker::openFile()
{
    if (!looksLikeADatabase(m_path))
        setAside(QStringLiteral("不是数据库文件"));
    if (!openConnection())
        return Opening::Failed;
    // The schema alone is read here, whatever the file's size; the whole file is checked after
    // the open (checkFile), before anything else is done in it.
    QSqlQuery q(m_db);
    const bool read = q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && q.next();
    q.finish();
    if (!read) {
        const int code = primaryCode(q.lastError());
        if (code != kCorrupt && code != kNotADatabase) {
            noteOpenFailure(q.lastError().text());
            closeConnection();
            return Opening::Failed;
        }
        closeConnection();
        setAside(q.lastError().text());
        if (!openConnection())
            return Opening::Failed;
    }
    if (storemove::needed(m_db))
        return Opening::Moving;
    if (!m_rules.ensureSchema(m_db)) {
        noteOpenFailure(QStringLiteral("建表失败"));
        closeConnection();
        return Opening::Failed;
    }
    return Opening::Open;
}

bool StoreWorker::openConnection()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
    m_db.setDatabaseName(m_path);
    if (!m_db.open()) {
        noteOpenFailure(m_db.lastError().text());
        closeConnection();
        return false;
    }
    storesql::applyWriterPragmas(m_db);
    QSqlQuery q(m_db);
    // The log mode is the first thing to need the file: a read-only folder or file says so here.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        const int code = primaryCode(q.lastError());
        q.finish();
        if (code == kNotADatabase || code == kCorrupt)
            return true; // the schema's read sets it aside
        noteOpenFailure(q.lastError().text());
        closeConnection();
        return false;
    }
    m_identity = identityOf(m_path);
    const QMutexLocker lock(&m_mutex);
    ++m_opens;
    return true;
}

void StoreWorker::noteOpenFailure(const QString &error)
{
    qWarning().noquote() << "[MessageStore] 打开本地消息库失败:" << error;
    const QMutexLocker lock(&m_mutex);
    m_failure = error;
}

void StoreWorker::setAside(const QString &why)
{
    const QString aside = asideName(m_path);
    if (!QFile::rename(m_path, aside)) {
        qWarning().noquote() << "[MessageStore] 损坏的本地消息库无法另存:" << m_path;
        return;
    }
    for (const char *suffix : {"-wal", "-shm"}) {
        if (QFile::exists(m_path + QLatin1String(suffix)))
            QFile::rename(m_path + QLatin1String(suffix), aside + QLatin1String(suffix));
    }
    qWarning().noquote() << "[MessageStore] 本地消息库已损坏(" + why + "), 已另存为:" << aside;
    const QMutexLocker lock(&m_mutex);
    m_setAsideAs = aside;
    // What the open found is read when it returns; what the check after it finds is told.
    if (m_openTried)
        tell(Fare{Fare::Change::SetAside, aside});
}

void StoreWorker::closeConnection()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(kConnectionName));
}
