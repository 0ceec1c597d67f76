#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class BackendClient;

// Memo folders and memos on the back end, a text saved as a memo (the chat's message action and
// the conversation summary), and the AI circle's posts on the back end's comment board. Loads
// answer only on success; changes answer with their operation result.
class MemoApi : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MemoApi)

public:
    explicit MemoApi(BackendClient *backend, QObject *parent = nullptr);

    // Answers with memoSaved.
    void saveMemo(const QString &title, const QString &content);
    // A folder id of 0 or below lists memos of no particular folder.
    void fetchMemoFolders();
    void fetchMemoList(int pageNum, int pageSize, int folderId, const QString &keyWord);
    // How many memos there are in all, in folders or none: the total of the list of every memo.
    void fetchMemoCount();
    void fetchMemoDetail(int memoId);
    void addMemo(int folderId, const QString &title, const QString &summary, const QString &detail);
    void updateMemo(int memoId, int folderId, const QString &title, const QString &summary,
                    const QString &detail);
    void deleteMemo(int memoId);
    void addMemoFolder(const QString &folderName);
    void updateMemoFolder(int folderId, const QString &folderName);
    void deleteMemoFolder(int folderId);
    // AI-circle posts. A delete is sent once.
    void fetchDiaryList(int pageNum, int pageSize);
    void publishDiary(const QString &content, const QList<int> &imgIds);
    void replyDiary(int commentId, const QString &content);
    void deleteDiary(int id);

signals:
    void memoSaved(bool success, const QString &message);
    void memoFoldersLoaded(const QJsonArray &folders);
    void memoListLoaded(const QJsonArray &memos);
    void memoCountLoaded(int count);
    void memoDetailLoaded(const QJsonObject &memo);
    void memoOperationResult(bool success, const QString &msg);
    void diaryListLoaded(const QJsonArray &diaries);
    // Declared for the post detail; nothing asks for it.
    void diaryDetailLoaded(const QJsonObject &diary);
    void diaryOperationResult(bool success, const QString &msg);

private:
    BackendClient *const m_backend;
};
