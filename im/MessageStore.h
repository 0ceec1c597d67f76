#pragma once

#include "core/Records.h"

#include <QHash>
#include <QList>
#include <QObject>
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
// at aboutToQuit; whenKept() tells when what was queued is on disk. GUI thread only.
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
    int pendingCount() const { return int(m_pending.size()); }
    // Runs `kept` once every write and delete asked before this call is on disk: at once when
    // none waits, or when the store is closed and keeps nothing. Never when the store closes or
    // its move fails first, nor after a failed move: what it stands for was not kept.
    void whenKept(std::function<void()> kept);

    QList<MessageInfo> loadPage(const QString &sessionId, qint64 beforeSeq, int limit);
    QHash<QString, MessageInfo> loadLastMessages();
    // The newest `limit` messages whose search hit text (core/SearchText.h) holds the keyword,
    // whatever its case; oldest first.
    QList<MessageInfo> search(const QString &keyword, int limit);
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
    struct PendingRow
    {
        MessageInfo message;
        quint64 stamp = 0; // when the key was first queued since its last write
    };
    struct KeptWaiter
    {
        quint64 stamp = 0; // rows queued before it have smaller stamps
        std::function<void()> kept;
    };

    MessageStore();

    static void applyPragmas(const QSqlDatabase &db);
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
    void queue(const MessageInfo &message);
    void dropConnection();
    static MessageInfo readMessageRow(const QSqlQuery &query);

    QSqlDatabase m_db;
    QString m_account;
    bool m_open = false;
    QHash<QString, PendingRow> m_pending;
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
};
