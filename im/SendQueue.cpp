/*
 * Keeps a line of waiting sends for each conversation and lets a line move only from its front,
 * once the front has no waits left. add() files a send and done() takes one wait off the send its
 * ticket names; both then call release(), which hands sends on until it meets one that still
 * waits. A line is erased once empty, so a mere entry in m_waiting means that something is ahead.
 */
#include "im/SendQueue.h"

#include <algorithm>
#include <utility>

quint64 SendQueue::add(const QString &conversationId, int waits, std::function<void()> go)
{
    const quint64 ticket = ++m_lastTicket;
    // A send that goes at once is never recorded, so a later done() with its ticket finds nothing
    // and returns.
    if (waits <= 0 && !m_waiting.contains(conversationId)) {
        go();
        return ticket;
    }
    // With a picture queued at one wait and a text behind it at zero, release() stops at the
    // picture; the done() that brings it to zero lets both go in one pass.
    m_waiting[conversationId].push_back({ticket, std::max(0, waits), std::move(go)});
    m_conversationOf.insert(ticket, conversationId);
    release(conversationId);
    return ticket;
}

void SendQueue::done(quint64 ticket)
{
    const auto owner = m_conversationOf.constFind(ticket);
    if (owner == m_conversationOf.constEnd())
        return;
    const QString conversationId = owner.value();
    for (Waiting &waiting : m_waiting[conversationId]) {
        if (waiting.ticket == ticket) {
            waiting.waits = std::max(0, waiting.waits - 1);
            break;
        }
    }
    release(conversationId);
}

void SendQueue::releaseAll()
{
    // Taken out first: a send handed on may queue another, which then goes at once.
    const QHash<QString, std::deque<Waiting>> waiting = std::exchange(m_waiting, {});
    m_conversationOf.clear();
    for (const std::deque<Waiting> &line : waiting) {
        for (const Waiting &send : line)
            send.go();
    }
}

void SendQueue::release(const QString &conversationId)
{
    // Each send is taken out before it goes: handing it on may queue another.
    for (;;) {
        // Looked up afresh each round, since go() may have changed the hash and left an older
        // iterator invalid.
        const auto line = m_waiting.find(conversationId);
        if (line == m_waiting.end() || line->empty() || line->front().waits > 0) {
            if (line != m_waiting.end() && line->empty())
                m_waiting.erase(line);
            return;
        }
        Waiting next = std::move(line->front());
        line->pop_front();
        if (line->empty())
            m_waiting.erase(line);
        m_conversationOf.remove(next.ticket);
        next.go();
    }
}
