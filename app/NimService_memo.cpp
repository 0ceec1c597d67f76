/*
 * Hands folder and memo requests to m_memos and re-emits its signals from the service. Lists,
 * details and the results of changes come back as signals, since none of the request methods
 * returns a value. The wiring here also covers the diary signals, so the diary methods depend on
 * wireMemos having run.
 */
#include "app/NimService.h"

#include "ai/MemoApi.h"

// Memo folders, memos and saved texts, answered by MemoApi, which also holds the AI circle's
// posts (app/NimService_diary.cpp).

void NimService::wireMemos()
{
    connect(m_memos, &MemoApi::memoSaved, this, &NimService::memoSaved);
    connect(m_memos, &MemoApi::memoFoldersLoaded, this, &NimService::memoFoldersLoaded);
    connect(m_memos, &MemoApi::memoListLoaded, this, &NimService::memoListLoaded);
    connect(m_memos, &MemoApi::memoDetailLoaded, this, &NimService::memoDetailLoaded);
    connect(m_memos, &MemoApi::memoOperationResult, this, &NimService::memoOperationResult);
    // Without these three connections the requests in app/NimService_diary.cpp would still go out,
    // but nobody listening to the service would hear their results.
    connect(m_memos, &MemoApi::diaryListLoaded, this, &NimService::diaryListLoaded);
    connect(m_memos, &MemoApi::diaryDetailLoaded, this, &NimService::diaryDetailLoaded);
    connect(m_memos, &MemoApi::diaryOperationResult, this, &NimService::diaryOperationResult);
}

void AiFront::fetchMemoFolders()
{
    m_memos->fetchMemoFolders();
}

// Paging and folder are three ints in a row, in the order page number, page size, folder. The call
// (1, 20, 5, keyWord) asks for page 1 with 20 entries from folder 5.
void AiFront::fetchMemoList(int pageNum, int pageSize, int folderId, const QString &keyWord)
{
    m_memos->fetchMemoList(pageNum, pageSize, folderId, keyWord);
}

void AiFront::fetchMemoDetail(int memoId)
{
    m_memos->fetchMemoDetail(memoId);
}

void AiFront::addMemo(int folderId, const QString &title, const QString &summary,
                      const QString &detail)
{
    m_memos->addMemo(folderId, title, summary, detail);
}

// Memo id first, folder id second, both int, so a swap compiles and would address a different
// memo. addMemo starts with the folder id instead, as there is no memo id yet.
void AiFront::updateMemo(int memoId, int folderId, const QString &title, const QString &summary,
                         const QString &detail)
{
    m_memos->updateMemo(memoId, folderId, title, summary, detail);
}

void AiFront::deleteMemo(int memoId)
{
    m_memos->deleteMemo(memoId);
}

void AiFront::addMemoFolder(const QString &folderName)
{
    m_memos->addMemoFolder(folderName);
}

void AiFront::updateMemoFolder(int folderId, const QString &folderName)
{
    m_memos->updateMemoFolder(folderId, folderName);
}

void AiFront::deleteMemoFolder(int folderId)
{
    m_memos->deleteMemoFolder(folderId);
}

// Takes no folder and no summary, unlike addMemo, so a caller that cares where the memo is filed
// has to use addMemo.
void AiFront::saveMemo(const QString &title, const QString &content)
{
    m_memos->saveMemo(title, content);
}
