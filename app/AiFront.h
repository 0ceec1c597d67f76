#pragma once

#include <QList>
#include <QString>

class AiStream;
class MemoApi;
class QObject;
class Summaries;

// NimService's forwarders to memos, AI-circle posts, the AI bot stream and conversation
// summaries (app/NimService_memo.cpp, _diary.cpp, _ai.cpp, _summary.cpp).
class AiFront
{
public:
    AiFront(MemoApi *memos, AiStream *aiStream, Summaries *summaries)
        : m_memos(memos)
        , m_aiStream(aiStream)
        , m_summaries(summaries)
    {}

    // Memos (app/NimService_memo.cpp): a text saved as a memo; answers with memoSaved.
    void saveMemo(const QString &title, const QString &content);
    // Memo folders and memos. Loads answer only on success; changes answer with
    // memoOperationResult. A folder id of 0 or below lists memos of no particular folder.
    void fetchMemoFolders();
    void fetchMemoList(int pageNum, int pageSize, int folderId, const QString &keyWord);
    void fetchMemoDetail(int memoId);
    void addMemo(int folderId, const QString &title, const QString &summary, const QString &detail);
    void updateMemo(int memoId, int folderId, const QString &title, const QString &summary,
                    const QString &detail);
    void deleteMemo(int memoId);
    void addMemoFolder(const QString &folderName);
    void updateMemoFolder(int folderId, const QString &folderName);
    void deleteMemoFolder(int folderId);
    // AI-circle posts (app/NimService_diary.cpp): the list answers only on success; changes answer
    // with diaryOperationResult. A delete is sent once.
    void fetchDiaryList(int pageNum, int pageSize);
    void publishDiary(const QString &content, const QList<int> &imgIds);
    void replyDiary(int commentId, const QString &content);
    void deleteDiary(int id);
    // AI bot stream (app/NimService_ai.cpp): one stream for the whole program; a start ends the
    // running one without a signal. `owner` is the feature that starts it; the stream signals
    // speak for aiStreamOwner() until the next start.
    void startAiStream(const QString &prompt, QObject *owner = nullptr);
    void abortAiStream();
    QObject *aiStreamOwner() const;
    // The chat AI panel's scenes from the back end's dictionary; answered by aiDictListLoaded.
    void fetchAiScenes();
    // Conversation summaries (app/NimService_summary.cpp): one job at a time, a new call replaces
    // the running one, whose late answers are dropped. count is kept to 1 ... 1000; peerName
    // labels the peer's lines of a one-to-one conversation. Answers with summaryProgress and
    // summaryFinished.
    void summarizeConversation(const QString &conversationId, bool isTeam, int count,
                               const QString &peerName);
    // The conversation the summary signals currently speak for: the latest job's.
    QString summaryConversationId() const;

protected:
    MemoApi *const m_memos;
    AiStream *const m_aiStream;
    Summaries *const m_summaries;
};
