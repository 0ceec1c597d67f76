#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <functional>

// The user's own messages of each conversation, handed to the IM layer in the order they were
// sent. A send may have to wait first (a picture, clip or file until its record is on disk, so
// that a kill during its upload leaves a row that goes out at the next start); every later send
// of its conversation waits behind it, and the caller holds such a send as a written row too. A
// send with nothing to wait for and nothing ahead of it goes at once.
class SendQueue
{
public:
    // `go` hands the message to the IM layer. It runs once nothing of the conversation is ahead
    // of it and done() has named the returned ticket `waits` times: at once when both hold now.
    quint64 add(const QString &conversationId, int waits, std::function<void()> go);
    // One of the send's waits is over.
    void done(quint64 ticket);
    // Whether a send of the conversation waits: one added now would wait behind it.
    bool holds(const QString &conversationId) const { return m_waiting.contains(conversationId); }
    // Every send still waiting goes now, in order within its conversation, whatever it waited
    // for: the IM sign-in it was sent in ends, and a send is never dropped unsent.
    void releaseAll();

private:
    struct Waiting
    {
        quint64 ticket = 0;
        int waits = 0;
        std::function<void()> go;
    };
    void release(const QString &conversationId);

    QHash<QString, std::deque<Waiting>> m_waiting;
    QHash<quint64, QString> m_conversationOf;
    quint64 m_lastTicket = 0;
};
