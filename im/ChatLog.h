#pragma once

#include "core/Records.h"
#include "im/ChatLogRules.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <set>

// What a conversation's log reads and asks of the message service, asked at each use.
struct ChatLogSeams
{
    // The records held in memory for the conversation.
    std::function<QList<MessageInfo>(const QString &conversationId)> held = [](const QString &) {
        return QList<MessageInfo>();
    };
    // The newest `count` records the store and memory hold.
    std::function<QList<MessageInfo>(const QString &conversationId, int count)> local =
        [](const QString &, int) { return QList<MessageInfo>(); };
    // The same read off this thread: `answer` runs once, at once or in a later turn, unless
    // `context` is gone by then.
    std::function<void(const QString &conversationId, int count, QObject *context,
                       std::function<void(const QList<MessageInfo> &)> answer)>
        localLater =
            [](const QString &, int, QObject *,
               const std::function<void(const QList<MessageInfo> &)> &answer) { answer({}); };
    // The IM sign-in has succeeded: the IM layer's log can be asked.
    std::function<bool()> signedIn = [] { return false; };
    std::function<void(const QString &conversationId, int count, bool team)> fetchFirst =
        [](const QString &, int, bool) {};
    std::function<void(const QString &conversationId, qint64 before, int count, bool team)>
        fetchOlder = [](const QString &, qint64, int, bool) {};
};

// The records of the open conversation in the order the chat shows them, with their paging: the
// first page, older pages in front, live and own records at the end, their statuses, recalls and
// late sender names, and the check-ins drawn. Messages makes one for each open and hands it what
// concerns its conversation only; the next open drops it with everything it held.
class ChatLog : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatLog)

public:
    static constexpr int kFirstPageCount = 50;
    static constexpr int kOlderPageCount = 20;

    ChatLog(const QString &conversationId, bool team, const ChatLogSeams &seams,
            QObject *parent = nullptr);

    const QString &conversationId() const { return m_conversationId; }
    bool isTeam() const { return m_team; }
    int size() const { return int(m_records.size()); }
    const MessageInfo &at(int index) const { return m_records.at(index); }
    const QList<MessageInfo> &records() const { return m_records; }
    // -1 when the log holds no such record; an empty sender matches the first with the id.
    int indexOf(const QString &senderId, const QString &msgId) const;

    // The first page: the held records, then the store's newest, one copy of each. The store's
    // are read off this thread (a long text's row takes a while): opened() tells when the page is
    // held, at once or in a later turn. Records taken meanwhile are kept after the page's own.
    void open();
    // open() asked for the store's newest and they have not come yet.
    bool opening() const { return m_opening; }
    // Only the store's newest `count` records, as a partner's chat opens with.
    void openNewest(int count);
    // Asks the IM layer for the first page once it is signed in; its answer comes as
    // firstPageLoaded.
    void fetchFirstPage();
    bool hasOlder() const { return m_paging.hasMore(); }
    bool loadingOlder() const { return m_paging.loading(); }
    // Asks for the page before the oldest record held; false when none is asked (one is on its
    // way, the first page is, there is none, or nothing is held to page from).
    bool loadOlder();

    // What the message service hands on, each for this conversation only.
    // The first page was read anew: when it holds more than the log, it takes its place (reset).
    void firstPageLoaded();
    void olderPageLoaded(const QList<MessageInfo> &page, bool hasMore);
    // A received record, or an own one the service made (a call record, a custom message): at the
    // end (added). A record held already is not taken again.
    void take(const MessageInfo &record);
    // An own send as Messages::send returned it, with what it drew from: its type and the file it
    // took from this machine.
    void takeOwnSend(const MessageInfo &record, MsgType type, const QString &file);
    void setStatus(const QString &msgId, const QString &status);
    void ownRecallAnswered(const QString &msgId, bool success);
    void remoteRecall(const QString &msgId, const QString &operatorNick, const QString &senderId);
    // The user cleared the conversation: the log starts afresh, empty (reset).
    void clear();
    // The user deleted the message: its row goes with the action that asked for it, silently.
    void forget(const QString &msgId);
    // The team's member names are known: every peer row may show another name.
    void sendersKnown();

    // What the own send at `index` drew from; null for any other record.
    struct OwnSend
    {
        MsgType type = MsgType::Text;
        QString file;
    };
    const OwnSend *ownSend(int index) const;
    // The recall notice at `index` stands for an own recall made here.
    bool recalledHere(int index) const;

    // Check-ins drawn since the open: conversation id + "|" + date -> {"accid", "name", "time"}.
    void recordCheckin(const QString &conversationId, const QString &content,
                       const QString &senderId, const QString &senderName, const QDateTime &time);
    QVariantList checkins(const QString &conversationId, const QString &date) const;

signals:
    // The first page open() asked for is held: its `above` first records go above what was taken
    // while it was read, which follow as they came.
    void opened(int above);
    // The records were replaced by a first page read anew.
    void reset();
    // The first page came again with nothing the log did not hold: names and pictures may have
    // come with it.
    void firstPageKept();
    void added(int first, int count);
    // An older page went in front: the records [0, count) are new.
    void prepended(int count);
    // The record at `index` changed: its status, its sender's name, or a recall.
    void changed(int index);
    // An own recall the IM service refused.
    void recallRefused(const QString &msgId);

private:
    static QString keyOf(const QString &senderId, const QString &msgId);
    qint64 oldestTime() const;
    // The records are these now: their keys follow.
    void hold(QList<MessageInfo> records);
    void storedPageRead(const QList<MessageInfo> &local);
    void replaceWithNotice(int index, const QString &notice);

    const QString m_conversationId;
    const bool m_team;
    const ChatLogSeams m_seams;
    QList<MessageInfo> m_records;
    // The keys (sender, id) of the records with an id: a burst asks for each whether it is held.
    // A tree, not a hash: a hash grown past its size moves every key in one step, and a long
    // chat's log holds tens of thousands.
    std::set<QString> m_keys;
    logrules::HistoryPaging m_paging;
    bool m_opening = false;
    QHash<QString, OwnSend> m_ownSends;
    QSet<QString> m_recalledHere;
    QMap<QString, QVariantList> m_checkins;
};
