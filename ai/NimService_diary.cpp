#include "core/NimService.h"

#include "ai/MemoApi.h"

// The AI circle's posts, answered by MemoApi (its signals are wired in ai/NimService_memo.cpp).

void NimService::fetchDiaryList(int pageNum, int pageSize)
{
    m_memos->fetchDiaryList(pageNum, pageSize);
}

void NimService::publishDiary(const QString &content, const QList<int> &imgIds)
{
    m_memos->publishDiary(content, imgIds);
}

void NimService::replyDiary(int commentId, const QString &content)
{
    m_memos->replyDiary(commentId, content);
}

void NimService::deleteDiary(int id)
{
    m_memos->deleteDiary(id);
}
