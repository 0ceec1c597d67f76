#pragma once

#include "core/Records.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// What a search reads: the store (on its writer, or on this thread), the held records, the IM
// layer's log, and what decides a log hit shows.
struct MessageSearchSeams
{
    using Hits = std::function<void(const QList<MessageInfo> &)>;
    // Starts the store's search on its writer; `found` comes later on the GUI thread. False when
    // no store is open.
    std::function<bool(const QString &keyword, int limit, QObject *context, Hits found)>
        searchStore = [](const QString &, int, QObject *, Hits) { return false; };
    // The local hits read on this thread: the open store's, else the held records'.
    std::function<QList<MessageInfo>(const QString &keyword, int limit)> searchHere =
        [](const QString &, int) { return QList<MessageInfo>(); };
    // Asks the IM layer's log; `found`, the hits that match, comes later on the GUI thread, or
    // never.
    std::function<void(const QString &keyword, int limit, Hits found)> searchLog =
        [](const QString &, int, Hits) {};
    // Whether a team is an ordinary one: a LAN room's messages are no chat's hits.
    std::function<bool(const QString &teamId)> ordinaryTeam = [](const QString &) { return true; };
    // What the user cleared of a conversation, up to this time.
    std::function<QDateTime(const QString &conversationId)> clearedUpTo = [](const QString &) {
        return QDateTime();
    };
};

// One keyword search at a time over the store and the IM layer's log: each answers later, on its
// own thread, and the merged hits, newest first, answer once both are in, or once the log was
// waited for long enough. A search started anew drops the answer of the one before.
class MessageSearch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageSearch)

public:
    explicit MessageSearch(const MessageSearchSeams &seams, QObject *parent = nullptr);

    // The ticket answered() names.
    quint64 start(const QString &keyword);
    // Starts the search as start() does, but reads the store on this thread, and returns the
    // local hits at once, newest first.
    QList<MessageInfo> searchHere(const QString &keyword);

    // How long a search waits for the log's answer, by the wait's own clock (core/Deadline),
    // before the local hits answer alone.
    static constexpr int kLogWaitMs = 3000;

signals:
    void answered(quint64 ticket, const QString &keyword, const QList<MessageInfo> &found);

private:
    quint64 begin(const QString &keyword, bool localHere);
    void takeLocalHits(quint64 ticket, const QList<MessageInfo> &hits);
    void takeLogHits(quint64 ticket, const QList<MessageInfo> &hits);
    void answer();

    const MessageSearchSeams m_seams;
    // The latest search: its ticket, whether it still waits for its answer, and its hits so far.
    quint64 m_ticket = 0;
    bool m_open = false;
    QString m_keyword;
    QList<MessageInfo> m_local;
    QList<MessageInfo> m_logHits;
    bool m_localIn = false;
    bool m_logIn = false;
    QTimer *m_logWait = nullptr;
};
