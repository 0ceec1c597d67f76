#pragma once

#include "core/Records.h"
#include "im/MessageStoreSql.h"
#include "im/StoreCheckpointer.h"
#include "im/StoreSearcher.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlQuery;
class QThread;
class QTimer;

// The signed-in account's chat messages in a SQLite file of their own. Writes are queued and go
// out in one transaction 300 ms after the first queued message, before every read, on close and
// at aboutToQuit; whenKept() tells when what was queued is on disk. Called on the GUI thread only.
//
// A keyword search started with startSearch() runs on a thread and a connection of its own
// (im/StoreSearcher.h): it takes what is queued and writes it first, so it finds it; the GUI
// thread's writes and deletes that follow wait for those rows, in the order queued.
//
// A file of an older layout is moved into the current one on a thread of its own, its own
// connection in one transaction. Meanwhile the store reads as closed and writes wait for it in
// memory; deletes are kept in a file beside the store's, applied once a move is done, so a move
// that fails keeps them for the next. When the move is done the store opens and says so with
// opened().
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
    // Waits for a move still running, so what was queued meanwhile is written.
    void close();

    void enqueue(const MessageInfo &message);
    void enqueueAll(const QList<MessageInfo> &messages);
    // Also waits for a move still running, and opens the store.
    void flush();
    // Queued rows not yet on disk, those a search writes included.
    int pendingCount() const;
    // Runs `kept` once every write and delete asked before this call is on disk: at once when
    // none waits, or when the store is closed and keeps nothing. Never when the store closes or
    // its move fails first, nor after a failed move: what it stands for was not kept.
    void whenKept(std::function<void()> kept);

    QList<MessageInfo> loadPage(const QString &sessionId, qint64 beforeSeq, int limit);
    QHash<QString, MessageInfo> loadLastMessages();
    // The newest `limit` messages whose search hit text (core/SearchText.h) holds the keyword,
    // whatever its case; oldest first.
    QList<MessageInfo> search(const QString &keyword, int limit);
    // The same search on the search thread, after it wrote what is queued now. `answer` runs
    // once, in a later turn on this thread, unless `context` is gone by then; with nothing found
    // when the store is closed meanwhile or was not open.
    void startSearch(const QString &keyword, int limit, QObject *context,
                     std::function<void(const QList<MessageInfo> &)> answer);
    // Tests only: runs on the thread of a search startSearch() began, just before its query.
    // `retired` tells whether the store closed since the search was asked.
    using SearchHook = std::function<void(const std::function<bool()> &retired)>;
    static void setSearchHook(SearchHook hook);
    // Own messages still "sending", oldest first: their answers never came.
    QList<MessageInfo> loadSending(int limit);

    // Every copy of the id in the conversation, whoever sent it (the user's own delete).
    void deleteMessage(const QString &sessionId, const QString &msgId);
    // One sender's message of the conversation.
    void deleteMessage(const QString &sessionId, const QString &senderId, const QString &msgId);
    // False when the store is closed or the delete failed; while the file moves, true once the
    // delete is kept on disk for the move's end.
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

private:
    enum class DeleteKind { AllCopies, OneSender, Conversation };
    struct KeptDelete
    {
        DeleteKind kind;
        QVariantList values;
    };
    // Rows a search writes, until their outcome is settled here.
    struct HandedOver
    {
        std::shared_ptr<StoreSearcher::Batch> batch;
        quint64 oldest = 0; // the smallest stamp among them
        int count = 0;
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

    bool ensureSchema();
    void startMove(const QString &account);
    void finishMove(bool announce);
    bool execDelete(DeleteKind kind, const QVariantList &values);
    bool runDelete(const KeptDelete &kept);
    bool keepDeletes();
    // Applies the deletes kept beside the file, in one transaction, and removes their file.
    bool applyKeptDeletes();
    static QList<KeptDelete> readKeptDeletes(const QString &path);
    void releaseKept();
    void scheduleFlush();
    void scheduleSearchTexts();
    void fillSearchTexts();
    void flushSlice();
    // Writes the queued rows in one transaction: all of them, or (sliced) as many as the turn's
    // budget leaves time for, one at least.
    void writePending(bool sliced);
    void logWritten(const storesql::WriteOutcome &outcome);
    // Rows changed on this connection since the last checkpoint; past a bound, one starts.
    void noteChanged(int rows);
    void logRolledBack();
    void queue(const MessageInfo &message);
    void dropConnection();
    StoreSearcher &searcher();
    // Safe from any thread: `answer` runs on this one.
    void answerLater(quint64 ask, const QList<MessageInfo> &hits);
    void answer(quint64 ask, const QList<MessageInfo> &hits);
    // The searches asked so far end; each asker hears nothing found.
    void retireSearches();
    // True while rows handed to a search are not written yet.
    bool searchWritesWaiting();
    // Takes in what became of the rows handed to searches, oldest first: those written so far,
    // or (wait) all of them once written. Work put off for them goes on.
    void settleHandedOver(bool wait);
    void settleBatch(const storesql::QueuedRows &rows, const storesql::WriteOutcome &outcome);

    QSqlDatabase m_db;
    QString m_account;
    bool m_open = false;
    storesql::QueuedRows m_pending;
    quint64 m_nextStamp = 1;
    QList<KeptWaiter> m_keptWaiters;
    QTimer *m_flushTimer = nullptr;
    bool m_moving = false;
    bool m_moveFailed = false; // until the next open
    QThread *m_mover = nullptr;
    std::shared_ptr<int> m_moved;
    int m_moveRun = 0;
    QList<KeptDelete> m_deletesAfterMove;
    QTimer *m_searchTextTimer = nullptr;
    std::unique_ptr<StoreSearcher> m_searcher;
    StoreCheckpointer m_checkpointer;
    int m_sinceCheckpoint = 0;
    QList<HandedOver> m_handedOver;
    QHash<quint64, Asked> m_asked;
    quint64 m_lastAsk = 0;
    // Put off while rows handed to a search were not written yet.
    bool m_flushDeferred = false;
    bool m_searchTextsDeferred = false;
};
