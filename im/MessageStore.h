#pragma once

#include "core/Records.h"
#include "im/MessageStoreSql.h"
#include "im/StoreWorker.h"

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

// The signed-in account's chat messages in a SQLite file of their own. Called on the GUI thread
// only: each public function checks it. Rows are queued here and handed to the store's one writer
// (im/StoreWorker.h) in one batch kHandOverDelayMs after the first, or sooner: before a search or a
// read on the writer, on close, at the quit, and at once by handOver() for a row that must be on
// disk first. The writer is a thread with one connection: its open job opens and checks the file
// and moves a file of an older layout in before anything asked after it; it also deletes,
// searches (reading beside it at the window's priority), fills in search texts, and queues
// checkpoints of its own behind the writes that call for them.
//
// The GUI thread reads through a read-only connection of its own and never waits for the writer
// or for a lock another process holds: a read lays what is queued and not yet written over what
// the file holds, deletes not yet applied taken out.
//
// At the quit, or when the writer a close let go is given up, the user's own messages it did not
// write are kept in a file beside the store's, and the next open writes them first after the kept
// deletes: a send still "sending" goes again at the next sign-in, under its id.
//
// whenKept() tells when what was queued is written and synced. A row or delete the writer could
// not write stays queued and is tried again: nothing after it is kept meanwhile. A store that did
// not open calls nothing kept; it tries again, reads as closed meanwhile and writes what was
// queued once it opens. While a file of an older layout is moved, the store reads as closed.
// Every delete and clear is kept in a file beside the store's before it is queued (deletesFileFor)
// and applied first at the next open.
class MessageStore : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageStore)

public:
    static constexpr int kHandOverDelayMs = 300;
    // The longest the quit waits for the writer.
    static constexpr int kQuitWaitMs = 1000;

    // A trouble of the store the user is told of, in the main window.
    enum class Trouble {
        None,
        NotOpened,     // the store did not open at the sign-in, and has not yet
        WritesFailing, // the writer has failed for some seconds
        SetAside,      // a damaged file was set aside and a fresh one made
        FileGone,      // the file was removed or replaced while open, and made again
        Count,
    };
    // What the log and the user are told of a trouble: the log's word and the notice (empty for
    // None; SetAside's takes where the file was kept as %1).
    struct TroubleWords
    {
        const char *logged;
        const char *notice;
    };
    static TroubleWords troubleWords(Trouble trouble);

    static MessageStore &instance();
    ~MessageStore() override;

    bool isOpen() const { return m_state == State::Open; }
    // The account's file is being moved into the current layout: not open yet.
    bool isMoving() const { return m_state == State::Moving; }
    QString account() const { return m_account; }
    // False also while the file is moved, or when it could not be opened: the writer tries
    // again then, the pause growing as after a failed write, and what is queued meanwhile waits
    // for it. opened() follows once it is open.
    bool open(const QString &account);
    // Hands what is queued to the writer, which finishes it on its own thread without anyone
    // waiting (the next open waits for it); nothing written from now on is reported kept, so what
    // the writer cannot write stays unacknowledged.
    void close();

    void enqueue(const MessageInfo &message);
    void enqueueAll(const QList<MessageInfo> &messages);
    // Hands what is queued to the writer and waits until it is written, unless the writer keeps
    // failing or `withinMs` went by (never, when negative): then what it did not write stays
    // unacknowledged. Also for a move still running, and opens the store then. For the quit
    // (within kQuitWaitMs) and tests.
    void flush(int withinMs = -1);
    // Hands what is queued to the writer now, without waiting for it (whenKept tells when it is
    // written): for a record that must be on disk before what follows it starts. What is queued
    // goes by itself kHandOverDelayMs after the first of it.
    void handOver();
    // The program quits: flush(kQuitWaitMs), then the store closes. Own messages the writer has
    // not written by then are kept in a file beside the store's (ownRowsFileFor), which the next
    // open writes after the kept deletes; the rest stays unacknowledged.
    void quit();
    // Queued rows not yet on disk.
    int pendingCount() const;
    // Runs `kept` once every write and delete asked before this call is on disk: at once when
    // none waits. Never while the store is not open (it keeps nothing), when it closes or its
    // move fails first, nor after a failed move: what it stands for was not kept.
    void whenKept(std::function<void()> kept);
    // Runs `go` as whenKept runs `kept`, or sooner: at once when the store keeps nothing or its
    // writes are failing, as soon as they start failing, and when it closes. For an own send,
    // which never waits on a store in trouble.
    void whenKeptOrFailing(std::function<void()> go);
    // The writer's tries have failed past its first retry, and none passed since: an own send
    // waits for the store no more.
    bool writesFailing() const;
    // What the user is told now; troubleChanged() follows each change. A trouble of the writing
    // ends when a write passes again, a damaged file set aside at the next open.
    Trouble trouble() const { return m_trouble.trouble; }
    // Where the damaged file was kept (SetAside).
    QString setAsideAs() const;

    QList<MessageInfo> loadPage(const QString &sessionId, qint64 beforeSeq, int limit);
    // The conversation's newest `limit` messages read on the writer's thread, after it wrote what
    // is queued now: a long text's row is read and decoded there. `answer` runs once, in a later
    // turn on this thread, with what is not written by then laid over it, unless `context` is
    // gone by then; with nothing when the store is closed meanwhile or was not open. A writer
    // whose writes fail reads nothing until they pass: failing at the ask, or before the writer
    // read it, the page is read here.
    void startLoadPage(const QString &sessionId, int limit, QObject *context,
                       std::function<void(const QList<MessageInfo> &)> answer);
    QHash<QString, MessageInfo> loadLastMessages();
    // The same on the writer's thread, after it wrote what is queued now: `answer` runs once,
    // in a later turn on this thread, with what is not written by then laid over it, unless
    // `context` is gone by then; with nothing when the store is closed meanwhile or was not open.
    void startLoadLastMessages(QObject *context,
                               std::function<void(const QHash<QString, MessageInfo> &)> answer);
    // The newest `limit` messages whose search hit text (core/SearchText.h) holds the keyword,
    // whatever its case; oldest first.
    QList<MessageInfo> search(const QString &keyword, int limit);
    // The same search in the writer's queue, after it wrote what is queued now, a slice of rows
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
    // A single-message delete of this run, or one an earlier run kept beside the file, takes the
    // message: the IM server may hand it on again until its push is acknowledged. Queued again,
    // such a message is dropped. Forgotten when the store closes.
    bool deletedByUser(const MessageInfo &message) const;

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
    // Every delete and clear asked, beside that file until the writer applied them.
    static QString deletesFileFor(const QString &databasePath);
    // Own messages not written when the store closed for good, beside that file until written.
    static QString ownRowsFileFor(const QString &databasePath);

signals:
    // The store opened late: once a move of its file was done, or a failed open passed on a
    // later try.
    void opened();
    // Rows of a batch the file did not hold before it, by rowKey(), once written.
    void freshRowsWritten(const QStringList &rowKeys);
    void troubleChanged();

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
        int keptInFile = 0;       // of `deletes`, those kept in the file beside the store's
        bool ownFromFile = false; // the rows of the own messages' file an earlier run kept
    };
    struct Asked
    {
        QPointer<QObject> context;
        std::function<void(const QList<MessageInfo> &)> answer;
        // What the writer has yet to write, laid over a read's rows when its answer is taken;
        // none for a search.
        std::function<QList<MessageInfo>(const QList<MessageInfo> &)> layOver;
        // The same read on this thread's connection, for when the writer's writes fail: it
        // reads nothing until they pass. None for a read only the writer makes.
        std::function<QList<MessageInfo>()> readHere;
    };
    struct KeptWaiter
    {
        quint64 stamp = 0; // rows queued before it have smaller stamps
        std::function<void()> kept;
        // An own send's (whenKeptOrFailing): also runs when the writes fail or the store closes.
        bool orFailing = false;
    };
    enum class State {
        Closed,
        Opening, // the open failed at the start: the writer tries it again, what is queued waiting
        Moving,  // a file of an older layout is moved
        Open,
        GaveUp, // the move or the fresh file failed: nothing is kept until the next open
    };
    // Whose outcomes takeDone() takes: the writer's at work, or one going (at a close, or the
    // writer a close let go, taken up at the next open or the quit).
    enum class Taking { Working, Closing, Settling };
    struct TroubleTold
    {
        Trouble trouble = Trouble::None;
        QString why; // for SetAside, where the damaged file was kept
    };

    MessageStore();

    bool onStoreThread(const char *function) const;
    static MessageInfo storedForm(MessageInfo message);
    static bool ensureSchema(QSqlDatabase &db);
    static int moveOlderLayout(QSqlDatabase &db);
    bool openReader();
    void finishMove(bool moved);
    // The writer's open job is done: the file is open, checked and in shape, or not `ok`.
    void finishOpen(bool ok, Taking taking);
    // Rows and deletes are queued: the store is open, or opening.
    bool takesRows() const
    {
        return m_state == State::Open || m_state == State::Moving || m_state == State::Opening;
    }
    // The writer's statement for a delete of the kind; its values bind in order.
    static QString deleteStatement(DeleteKind kind);
    void queueDelete(const KeptDelete &kept, bool keepInFile);
    void keepAndQueueDelete(const KeptDelete &kept);
    // The queued rows the delete matches leave the queue.
    void dropPending(const KeptDelete &kept);
    bool keepDeletes();
    static QList<KeptDelete> readKeptDeletes(const QString &path);
    // Whether the delete matches the row: the one rule of each kind, which the writer's statement
    // also follows.
    static bool deletes(const KeptDelete &kept, const MessageInfo &row);
    // The conversation the delete is in.
    static QString conversationOf(const KeptDelete &kept);
    // The delete is remembered until the store closes; a clear is not (the chat goes on).
    void rememberDelete(const KeptDelete &kept);
    bool isDeleted(const MessageInfo &row) const;
    void forgetAppliedDeletes(int count);
    void releaseKept();
    // Waits for the writer a close let go (for `withinMs` at most, when not negative), takes up
    // what it did and keeps the own messages it did not write.
    void settleRetired(int withinMs = -1);
    // The own messages handed to the writer and not reported written, but those a delete asked
    // after them removes, go to the file beside the store's, which goes when there are none: the
    // store closes for good.
    void keepUnwrittenOwn();
    // The own messages an earlier run kept go to the writer, in one batch.
    void queueKeptOwn(const QString &path);
    // Takes up a change in how the writer fares.
    void takeFare(const StoreWorker::Fare &fare);
    void setTrouble(Trouble trouble, const QString &why);
    // Sends waiting for what is kept go now.
    void releaseSends();
    void scheduleFlush();
    void takeDone(Taking taking = Taking::Working);
    void queue(const MessageInfo &message);
    void dropReader();
    void answerLater(const Asked &asked, const QList<MessageInfo> &hits);
    // The writer's writes fail: the reads asked of it that can be read here are, and answered.
    void readHereWhileFailing();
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
    // A page of the conversation: `disk` (rows a page's statement read) with what is queued laid
    // over it, the newest `limit` of those before `beforeSeq` (when above 0), oldest first.
    QList<MessageInfo> pageOf(const QList<MessageInfo> &disk, const QString &sessionId,
                              qint64 beforeSeq, int limit) const;
    // Each conversation's last message of `disk` (rows the file holds), with what the writer has
    // yet to change read again with it laid over.
    QHash<QString, MessageInfo> lastWithUnwritten(const QList<MessageInfo> &disk);

    QSqlDatabase m_reader;
    QString m_account;
    State m_state = State::Closed;
    storesql::QueuedRows m_pending;
    quint64 m_nextStamp = 1;
    // Oldest first.
    QList<KeptWaiter> m_waiters;
    TroubleTold m_trouble;
    QTimer *m_handOverTimer = nullptr;
    // The writer's open job, done once the file is checked and in shape.
    quint64 m_openJob = 0;
    StoreWorker *m_worker = nullptr;
    // The writer of the store closed last, finishing what it was given; until the next open.
    StoreWorker *m_retired = nullptr;
    std::deque<Unwritten> m_unwritten;
    // Deletes kept in the file beside the store's, oldest first, until applied.
    QList<KeptDelete> m_keptDeletes;
    // The single-message deletes of the run and the file's at the open, until the close: each
    // as the match of its kind's columns.
    QSet<QString> m_deletedByUser;
    QHash<quint64, Asked> m_asked;
};
