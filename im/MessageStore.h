#pragma once

#include "core/Records.h"
#include "im/MessageStoreSql.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <deque>
#include <functional>

class QSqlQuery;
class QTimer;
class StoreWorker;

// The signed-in account's chat messages in a SQLite file of their own. Called on the GUI thread
// only: each public function checks it. Rows are queued here and handed in one batch 300 ms after
// the first, before a search, on close and at aboutToQuit to the store's one writer
// (im/StoreWorker.h), a thread with one connection that also deletes, searches, fills in search
// texts, checkpoints, and moves a file of an older layout as its first job after an open.
//
// The GUI thread reads through a read-only connection of its own and never waits for the writer
// or for a lock another process holds: a read lays what is queued and not yet written over what
// the file holds, deletes not yet applied taken out.
//
// whenKept() tells when what was queued is written and synced. A row or delete the writer could
// not write stays queued and is tried again: nothing after it is kept meanwhile. A store that did
// not open keeps nothing. While a file of an older layout is moved, the store reads as closed;
// deletes asked meanwhile, and every clear, are kept in a file beside the store's until applied.
class MessageStore : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageStore)

public:
    static constexpr int kFlushDelayMs = 300;

    static MessageStore &instance();
    ~MessageStore() override;

    bool isOpen() const { return m_open; }
    // The account's file is being moved into the current layout: not open yet.
    bool isMoving() const { return m_moving; }
    QString account() const { return m_account; }
    // False also while the file is moved; opened() follows.
    bool open(const QString &account);
    // Writes what is queued as flush() does; what the writer could not write was never
    // reported kept.
    void close();

    void enqueue(const MessageInfo &message);
    void enqueueAll(const QList<MessageInfo> &messages);
    // Hands what is queued to the writer and waits until it is written, unless the writer keeps
    // failing (then what it could not write stays unacknowledged); also for a move still
    // running, and opens the store then. For the quit, the sign-out and tests.
    void flush();
    // Hands what is queued to the writer now, without waiting for it (whenKept tells when it is
    // written): for a record that must be on disk before what follows it starts.
    void writeNow();
    // Queued rows not yet on disk.
    int pendingCount() const;
    // Runs `kept` once every write and delete asked before this call is on disk: at once when
    // none waits. Never while the store is not open (it keeps nothing), when it closes or its
    // move fails first, nor after a failed move: what it stands for was not kept.
    void whenKept(std::function<void()> kept);

    QList<MessageInfo> loadPage(const QString &sessionId, qint64 beforeSeq, int limit);
    QHash<QString, MessageInfo> loadLastMessages();
    // The same on the writer's thread, after it wrote what is queued now: `answer` runs once,
    // in a later turn on this thread, with what is not written by then laid over it, unless
    // `context` is gone by then; with nothing when the store is closed meanwhile or was not open.
    void startLoadLastMessages(QObject *context,
                               std::function<void(const QHash<QString, MessageInfo> &)> answer);
    // The newest `limit` messages whose search hit text (core/SearchText.h) holds the keyword,
    // whatever its case; oldest first.
    QList<MessageInfo> search(const QString &keyword, int limit);
    // The same search on the writer's thread, after it wrote what is queued now, a slice of rows
    // at a time with what is asked meanwhile passing between slices: a row written after it is
    // not found, one deleted before its slice comes is not either. `answer` runs once, in a
    // later turn on this thread, unless `context` is gone by then; with nothing found when the
    // store is closed meanwhile or was not open.
    void startSearch(const QString &keyword, int limit, QObject *context,
                     std::function<void(const QList<MessageInfo> &)> answer);
    // Own messages still "sending", oldest first: their answers never came.
    QList<MessageInfo> loadSending(int limit);

    // Every copy of the id in the conversation, whoever sent it (the user's own delete).
    void deleteMessage(const QString &sessionId, const QString &msgId);
    // One sender's message of the conversation.
    void deleteMessage(const QString &sessionId, const QString &senderId, const QString &msgId);
    // False when the store is closed or the clear could not be kept in its file beside the
    // store's; true once it is, so it holds after a restart whatever becomes of the writer.
    bool clearSession(const QString &sessionId);

    static QString messageKey(const MessageInfo &message);
    // What tells one message from another: its conversation, its sender and its message key. Ids
    // are chosen by senders, so two senders' messages may share one.
    static QString rowKey(const MessageInfo &message);
    // The IM log answers every message as received; an own message keeps the send status it
    // had here (sent or failed).
    static void keepSendStatus(MessageInfo &incoming, const MessageInfo &known);
    // A row a storesql::readSql statement read; on any of the store's connections.
    static MessageInfo readMessageRow(const QSqlQuery &query);
    // File name of an account's database, without the folder.
    static QString fileNameFor(const QString &account);
    static QString folder();
    // Deletes asked while the store's file was moved, beside that file until they are applied.
    static QString deletesFileFor(const QString &databasePath);

signals:
    // The store opened once a move of its file was done.
    void opened();
    // Rows of a batch the file did not hold before it, by rowKey(), once written.
    void freshRowsWritten(const QStringList &rowKeys);

private:
    enum class DeleteKind { AllCopies, OneSender, Conversation };
    struct KeptDelete
    {
        DeleteKind kind;
        QVariantList values;
    };
    // What was handed to the writer and not yet reported done, oldest first.
    struct Unwritten
    {
        quint64 job = 0;
        quint64 stamp = 0; // the smallest stamp of what it holds
        storesql::QueuedRows rows;
        QList<KeptDelete> deletes;
        int keptInFile = 0; // of `deletes`, those kept in the file beside the store's
    };
    struct Asked
    {
        QPointer<QObject> context;
        std::function<void(const QList<MessageInfo> &)> answer;
    };
    struct KeptWaiter
    {
        quint64 stamp = 0; // rows queued before it have smaller stamps
        std::function<void()> kept;
    };

    MessageStore();

    bool onStoreThread(const char *function) const;
    static MessageInfo storedForm(MessageInfo message);
    static bool ensureSchema(QSqlDatabase &db);
    static int moveOlderLayout(QSqlDatabase &db);
    bool openReader();
    void finishMove(bool moved);
    void queueDelete(DeleteKind kind, const QVariantList &values, bool keepInFile);
    bool keepDeletes();
    static QList<KeptDelete> readKeptDeletes(const QString &path);
    static bool deletes(const KeptDelete &kept, const MessageInfo &row);
    void forgetAppliedDeletes(int count);
    void releaseKept();
    void scheduleFlush();
    void handOver();
    void takeDone();
    void queue(const MessageInfo &message);
    void dropReader();
    void answerLater(const Asked &asked, const QList<MessageInfo> &hits);
    // The searches asked so far end; each asker hears nothing found.
    void retireSearches();
    // What a read finds once the queue is written: `disk` (rows the reader found) with what is
    // queued laid over it and the deletes not yet applied taken out; only rows `wanted` keeps.
    QList<MessageInfo> overlaid(const QList<MessageInfo> &disk,
                                const std::function<bool(const MessageInfo &)> &wanted) const;
    // Rows queued or deletes not yet applied that touch the conversation.
    int unwrittenIn(const QString &sessionId) const;
    QList<MessageInfo> readRows(const QString &sql, const QVariantMap &binds,
                                const char *failure) const;
    // Each conversation's last message of `disk` (rows the file holds), with what the writer has
    // yet to change read again with it laid over.
    QHash<QString, MessageInfo> lastWithUnwritten(const QList<MessageInfo> &disk);

    QSqlDatabase m_reader;
    QString m_account;
    bool m_open = false;
    storesql::QueuedRows m_pending;
    quint64 m_nextStamp = 1;
    QList<KeptWaiter> m_keptWaiters;
    QTimer *m_flushTimer = nullptr;
    bool m_moving = false;
    bool m_moveFailed = false; // until the next open
    bool m_closing = false;
    quint64 m_moveJob = 0;
    StoreWorker *m_worker = nullptr;
    std::deque<Unwritten> m_unwritten;
    // Deletes kept in the file beside the store's, oldest first, until applied.
    QList<KeptDelete> m_keptDeletes;
    QHash<quint64, Asked> m_asked;
    // Of m_asked, the reads of the last messages: laid over when their answer is taken.
    QSet<quint64> m_lastReads;
};
