#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

#include <utility>

// What the open conversation's log decides about its pages, without the service.
namespace logrules {

// The messages a chat opens with: the cached ones first, then the local page; the first copy of
// a message (its sender and id) wins. An id-less message is one per time, side and text. Messages
// with an id come in sender and id order, then the id-less ones as taken, all then ordered by
// time.
QList<MessageInfo> openMessages(const QList<MessageInfo> &cached, const QList<MessageInfo> &local);

// The first page read while `taken` came and was shown: `openMessages` of the three, those taken
// kept as they came and after the rest, so what is shown already stays in place and the page goes
// above it. The second is how many records go above.
std::pair<QList<MessageInfo>, int> openAround(const QList<MessageInfo> &cached,
                                              const QList<MessageInfo> &local,
                                              const QList<MessageInfo> &taken);

void sortByTime(QList<MessageInfo> &messages);

// The older-page state of an open conversation's log. Opening a chat starts it afresh; one
// request is outstanding at a time and only the open conversation's answer counts.
class HistoryPaging
{
public:
    static constexpr int kFirstPageFull = 20;

    void open(const QString &conversationId);
    const QString &conversation() const { return m_conversation; }
    bool canRequest() const;
    // `anchor` (ms) is the time of the oldest message the log holds: the page asked for
    // lies before it.
    void requestSent(qint64 anchor);
    // A message of an older page at or after the anchor is shown already.
    bool isOlderThanAnchor(qint64 time) const { return m_anchor <= 0 || time < m_anchor; }
    // A first page for the open conversation settles the flags; another conversation's is ignored.
    bool firstPageArrived(const QString &conversationId, int pageSize);
    // True when the answer is the open conversation's outstanding request, to be drawn.
    bool olderPageArrived(const QString &conversationId, bool hasMore);
    bool loading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }

private:
    QString m_conversation;
    bool m_loading = false;
    bool m_hasMore = true;
    qint64 m_anchor = 0;
};

} // namespace logrules
