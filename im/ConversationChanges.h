#pragma once

#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <utility>

// Which conversation rows changed, in order, so a list that follows the service redraws only
// those. A reader keeps the revision it last read; a change of every row, or more changes than
// are kept, makes it read the whole list again. Whoever announces the changes hears of each note.
class ConversationChanges
{
public:
    explicit ConversationChanges(std::function<void()> noted = [] {})
        : m_noted(std::move(noted))
    {}

    struct Since
    {
        bool all = false; // every row may have changed
        QSet<QString> ids;
    };

    void note(const QString &conversationId);
    void noteAll();
    quint64 revision() const { return m_revision; }
    Since since(quint64 revision) const;

private:
    static constexpr size_t kKept = 512;

    std::function<void()> m_noted;
    quint64 m_revision = 0;
    quint64 m_allAt = 0;
    std::deque<std::pair<quint64, QString>> m_log;
};
