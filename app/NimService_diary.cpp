#include "app/NimService.h"

#include "ai/MemoApi.h"

// The AI circle's posts, answered by MemoApi (its signals are wired in app/NimService_memo.cpp).

void AiFront::fetchDiaryList(int pageNum, int pageSize)
{
    m_memos->fetchDiaryList(pageNum, pageSize);
}

void AiFront::publishDiary(const QString &content, const QList<int> &imgIds)
{
    m_memos->publishDiary(content, imgIds);
}

void AiFront::replyDiary(int commentId, const QString &content)
{
    m_memos->replyDiary(commentId, content);
}

void AiFront::deleteDiary(int id)
{
    m_memos->deleteDiary(id);
}
