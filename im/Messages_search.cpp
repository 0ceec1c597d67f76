#include "im/Messages.h"

#include "core/GuiThread.h"
#include "core/SearchText.h"
#include "im/MessageConvert.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "platform/nim/MsgLog.h"

#include <QDateTime>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>

#include <algorithm>
#include <memory>

// Keyword search over the local store (or memory) and the IM SDK's local message log.

namespace {

constexpr int kStoreSearchLimit = 200;
constexpr int kSdkSearchLimit = 100;
constexpr int kSdkSearchWaitMs = 3000;

// Shared by the waiting search and the SDK's answer, which may come after the wait gave up.
// Once closed, an answer adds nothing.
struct SearchHits
{
    QMutex mutex;
    QList<MessageInfo> list;
    bool closed = false;
    QSemaphore answered;
};

// Runs on the SDK's thread. A hit is found by what it shows, as the store's are; one already
// listed (the same sender's message in the same conversation) is not repeated.
void addSdkHits(SearchHits &hits, int code, const std::string &talkId,
                const nim::QueryMsglogResult &result, const QString &folded,
                const std::string &ownAccid)
{
    const QString talk = QString::fromStdString(talkId);
    const std::size_t count = result.msglogs_.size();
    runOnGuiThread([code, talk, count] {
        qDebug().noquote() << "[searchMessages] SDK搜索回调: res_code=" << code
                           << "talk_id=" << talk << "msg_count=" << count;
    });
    if (code != nim::kResSuccess)
        return;
    QMutexLocker lock(&hits.mutex);
    if (hits.closed)
        return;
    for (const nim::IMMessage &m : result.msglogs_) {
        MessageInfo info;
        info.msgId = QString::fromStdString(m.client_msg_id);
        info.isSelf = m.from_id == ownAccid;
        info.senderId = QString::fromStdString(m.from_id);
        const bool team = m.to_type == nim::kSessionTypeTeam;
        info.sessionId = QString::fromStdString(team || info.isSelf ? m.to_accid : m.from_id);
        if (info.sessionId.isEmpty())
            info.sessionId = talk;
        info.time = QDateTime::fromMSecsSinceEpoch(m.time);
        fillMessageInfoFromSDK(m, info);
        if (!searchtext::matches(info, folded))
            continue;
        const QString key = MessageStore::rowKey(info);
        const bool known =
            std::any_of(hits.list.cbegin(), hits.list.cend(),
                        [&key](const MessageInfo &h) { return MessageStore::rowKey(h) == key; });
        if (!known)
            hits.list.append(info);
    }
}

} // namespace

QList<MessageInfo> Messages::searchMessages(const QString &keyword)
{
    if (keyword.isEmpty())
        return {};
    const QString folded = searchtext::folded(keyword);
    MessageStore *store = m_seams.messageStore();
    const QList<MessageInfo> local = store && store->isOpen()
                                         ? store->search(keyword, kStoreSearchLimit)
                                         : m_repository->matching(folded);

    auto hits = std::make_shared<SearchHits>();
    hits->list = local;
    nim::QueryMsgByKeywordParam param;
    param.search_content_ = keyword.toStdString();
    param.limit_count_ = kSdkSearchLimit;
    const std::string ownAccid = accid().toStdString();
    nim::MsgLog::QueryMsgByKeywordAsync(
        param, [hits, folded, ownAccid](int code, const std::string &id, int,
                                        const nim::QueryMsglogResult &result) {
            addSdkHits(*hits, code, id, result, folded, ownAccid);
            hits->answered.release();
        });
    hits->answered.tryAcquire(1, kSdkSearchWaitMs);

    QList<MessageInfo> found;
    {
        QMutexLocker lock(&hits->mutex);
        hits->closed = true;
        found = hits->list;
    }
    std::sort(found.begin(), found.end(),
              [](const MessageInfo &a, const MessageInfo &b) { return a.time > b.time; });
    qDebug().noquote() << "[searchMessages] 搜索完成, 关键词:" << keyword
                       << "结果数:" << found.size();
    return found;
}
