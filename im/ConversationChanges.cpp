/*
 * Gives each change the next revision number and answers a reader's last revision with the ids
 * noted since, or with all.
 */
#include "im/ConversationChanges.h"

void ConversationChanges::note(const QString &conversationId)
{
    m_log.emplace_back(++m_revision, conversationId);
    if (m_log.size() > kKept)
        m_log.pop_front();
    m_noted();
}

void ConversationChanges::noteAll()
{
    m_allAt = ++m_revision;
    m_log.clear();
    m_noted();
}

ConversationChanges::Since ConversationChanges::since(quint64 revision) const
{
    Since changes;
    if (revision >= m_revision)
        return changes;
    const quint64 oldestKept = m_log.empty() ? m_revision + 1 : m_log.front().first;
    // With a log starting at 5, a reader at 4 gets ids; one at 3 missed 4 and gets all.
    if (m_allAt > revision || oldestKept > revision + 1) {
        changes.all = true;
        return changes;
    }
    for (auto it = m_log.crbegin(); it != m_log.crend() && it->first > revision; ++it)
        changes.ids.insert(it->second);
    return changes;
}
