#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <functional>

// The user's own messages of each conversation, handed to the IM layer in the order they were
// sent. A send may have to wait first (a picture, clip or file until its record is on disk, so
// that a kill during its upload leaves a row that goes out at the next start); every later send
// of its conversation waits behind it. A send with nothing to wait for and nothing ahead of it
// goes at once.
class SendQueue
{
public:
    // `go` hands the message to the IM layer. It runs once nothing of the conversation is ahead
    // of it and done() has named the returned ticket `waits` times: at once when both hold now.
    quint64 add(const QString &conversationId, int waits, std::function<void()> go);
    // One of the send's waits is over.
    void done(quint64 ticket);
    // Sends still waiting are dropped unsent: the IM sign-in they were sent in has ended.
    void clear();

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
