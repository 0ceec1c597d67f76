#pragma once

#include "core/Records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The messages held in memory: each conversation's latest records, the latest records of all
// conversations (the duplicate check of a received message looks there), the store's last message
// of each conversation, and the older page last fetched of each conversation.
class MessageRepository : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageRepository)

public:
    // The records a conversation keeps, and how far back from its newest a put looks for the
    // copy it replaces.
    static constexpr int kPerConversation = 1500;
    static constexpr int kReplaceWindow = 300;
    // The latest records of all conversations kept for the duplicate check.
    static constexpr int kRecentCap = 3000;

    explicit MessageRepository(QObject *parent = nullptr);

    // The record takes the place of its copy (same row key) among its conversation's newest,
    // else joins the conversation's end; a record of no conversation is only noted as recent.
    void put(const MessageInfo &message);
    // Every copy of one sender's message takes the status and, when valid, the time; the last
    // copy changed, none when the message is not held.
    std::optional<MessageInfo> setStatus(const QString &conversationId, const QString &senderId,
                                         const QString &msgId, const QString &status,
                                         const QDateTime &sentAt);
    // Every copy of one sender's message becomes `record`, which keeps its key.
    void replace(const QString &conversationId, const QString &senderId, const QString &msgId,
                 const MessageInfo &record);
    // Every copy of the id in the conversation, whoever sent it; or only one sender's message.
    void remove(const QString &conversationId, const QString &msgId);
    void remove(const QString &conversationId, const QString &senderId, const QString &msgId);
    // The newest copy of a conversation's message, whoever sent it, or one sender's; an empty
    // msgId when none.
    MessageInfo find(const QString &conversationId, const QString &msgId) const;
    MessageInfo find(const QString &conversationId, const QString &senderId,
                     const QString &msgId) const;
    // A message with this id was put lately, whatever its conversation.
    bool isKnown(const QString &msgId) const;
    // This very message (conversation, sender and id) was put lately.
    bool isKnown(const MessageInfo &message) const;

    // The conversation's newest `count` records by time, one per row key: the conversation's
    // copy first, then the recent one, then `stored`'s.
    QList<MessageInfo> page(const QString &conversationId, int count,
                            const QList<MessageInfo> &stored) const;
    // History records merged into their conversations, which stay in time order: a copy held takes
    // the newcomer (keeping the send status it knows) unless it is a recall notice. Returns the
    // records taken.
    QList<MessageInfo> mergeHistory(const QList<MessageInfo> &messages);
    void keepOlderPage(const QString &conversationId, const QList<MessageInfo> &page);
    QList<MessageInfo> olderPage(const QString &conversationId) const;
    // The records held of one conversation, in the order they came.
    QList<MessageInfo> held(const QString &conversationId) const
    {
        return m_cache.value(conversationId);
    }
    // The held records whose search hit text (core/SearchText.h) holds `folded` (the keyword
    // already folded), one per row key, oldest first.
    QList<MessageInfo> matching(const QString &folded) const;
    // The newest record of the conversation that is no tip: the latest by time, of equal times
    // the first held (the conversation's own records before the latest of all). What its mention
    // mark reads. Kept as records are put, so a new message is weighed alone; found again by a
    // walk of the conversation after any other change.
    std::optional<MessageInfo> latestSaid(const QString &conversationId) const;
    // The records held: by conversation, the latest of all conversations, and the store's last
    // message of each conversation.
    const QMap<QString, QList<MessageInfo>> &byConversation() const { return m_cache; }
    const QList<MessageInfo> &recent() const { return m_recent; }
    const QHash<QString, MessageInfo> &storedLast() const { return m_storedLast; }
    // The store's last message of each conversation, read back at sign-in.
    void setStoredLast(const QHash<QString, MessageInfo> &lastMessages)
    {
        m_storedLast = lastMessages;
    }
    // A cleared chat: the conversation's records and its stored last message gone.
    void forgetConversation(const QString &conversationId);
    // Every record gone but the older pages, as a sign-out leaves them.
    void clear();

private:
    friend class NimService; // binds its named fields to this state

    // The id index follows m_recent through every change made here. Code that still rewrites the
    // list from outside (through the façade's field) changes its size, buffer or ends, and the
    // index is built again from the list at the next use.
    void removeWhere(const QString &conversationId, const QString &msgId,
                     const std::function<bool(const MessageInfo &)> &chosen);
    MessageInfo findWhere(const QString &conversationId, const QString &msgId,
                          const std::function<bool(const MessageInfo &)> &chosen) const;
    void syncIndex() const;
    void noteIndexed() const;
    void countIn(const MessageInfo &message) const;
    void countOut(const MessageInfo &message) const;
    // The memo of latestSaid: one conversation's entry, whether it still matches the lists, and
    // the entry weighed with a record just appended.
    struct Said
    {
        std::optional<MessageInfo> latest;
        const MessageInfo *listData = nullptr;
        qsizetype listSize = 0;
    };
    bool saidInStep(const QString &conversationId) const;
    void forgetSaid(const QString &conversationId);
    void noteSaid(const QString &conversationId, const MessageInfo &appended,
                  const MessageInfo *dropped, bool wasInStep);
    void stampRecentForSaid() const;

    QMap<QString, QList<MessageInfo>> m_cache;
    QList<MessageInfo> m_recent;
    QHash<QString, MessageInfo> m_storedLast;
    QMap<QString, QList<MessageInfo>> m_olderPages;

    // How many records of m_recent carry each id, and the list's shape when it was last counted.
    mutable QHash<QString, int> m_recentIds;
    mutable qsizetype m_indexedSize = 0;
    mutable const MessageInfo *m_indexedData = nullptr;
    mutable QString m_indexedFirst;
    mutable QString m_indexedLast;

    // Rewrites of the lists from outside change their shape and drop the memo.
    mutable QHash<QString, Said> m_said;
    mutable const MessageInfo *m_saidRecentData = nullptr;
    mutable qsizetype m_saidRecentSize = 0;
};
