/*
 * Turns each call into one back-end request and answers later through a signal, so callers connect
 * first and then call. Loads take the reply's "data" apart and emit it, while changes report
 * success and the server's message through memoOperationResult or diaryOperationResult. saveMemo()
 * goes its own way, with its own request helper and the memoSaved signal. The signals carry no
 * mark of the request behind them: with two loads of the same kind under way, a listener cannot
 * tell from the signal which one was answered. No loaded data is kept here.
 */
#include "ai/MemoApi.h"

#include "core/BackendClient.h"
#include "core/LogCategories.h"
#include "core/RestCall.h"
#include "core/ServerText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>

// Memo folders and memos on the back end, and a text saved as a memo for the chat's message
// action and the conversation summary.

namespace {

// Counted in QString's UTF-16 units, not in visible characters.
constexpr int kMemoSummaryChars = 100;

// The path must end in a slash, as the id is simply put behind it: "/memo/memo-detail/" with 7
// gives "/memo/memo-detail/7".
QString withId(const char *path, int id)
{
    return QLatin1String(path) + QString::number(id);
}

using ResultSignal = void (MemoApi::*)(bool, const QString &);

// A change's outcome, told by `result`.
std::function<void(bool, const QString &)> resultBy(MemoApi *memos, ResultSignal result)
{
    // Calls the signal through a member pointer, so one lambda serves both result signals. It
    // holds a bare pointer, so the MemoApi has to be alive when the outcome arrives.
    return [memos, result](bool ok, const QString &msg) { emit(memos->*result)(ok, msg); };
}

// Memo and folder changes share this signal, so a listener learns that something changed but not
// which operation it was.
std::function<void(bool, const QString &)> memoResult(MemoApi *memos)
{
    return resultBy(memos, &MemoApi::memoOperationResult);
}

// Kept apart from the memo signal, so that memo pages do not react to the outcome of a post.
std::function<void(bool, const QString &)> diaryResult(MemoApi *memos)
{
    return resultBy(memos, &MemoApi::diaryOperationResult);
}

} // namespace

MemoApi::MemoApi(BackendClient *backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{}

void MemoApi::fetchMemoFolders()
{
    m_backend->sendBackendLoad(
        QStringLiteral("/memo/folder-list"), [this](const QJsonObject &json) {
            // A reply whose "data" is missing or not an array gives an empty list, and the signal
            // is still emitted.
            emit memoFoldersLoaded(json.value(QLatin1String("data")).toArray());
        });
}

void MemoApi::fetchMemoList(int pageNum, int pageSize, int folderId, const QString &keyWord)
{
    // Page 1 of size 20 in folder 3 gives "/memo/memo-list?pageNum=1&pageSize=20&folderId=3".
    QString path =
        QStringLiteral("/memo/memo-list?pageNum=%1&pageSize=%2").arg(pageNum).arg(pageSize);
    // Zero or a negative folder means no folder filter: the parameter is left out, not sent as 0.
    if (folderId > 0)
        path += QStringLiteral("&folderId=%1").arg(folderId);
    // Encoded because characters such as "&" or "#" in the keyword would otherwise end the
    // parameter early.
    if (!keyWord.isEmpty())
        path += QStringLiteral("&keyWord=") + restcall::encoded(keyWord);
    m_backend->sendBackendLoad(path, [this](const QJsonObject &json) {
        // The entries lie one level deeper than for folders, in "list" within "data". If either is
        // missing, an empty list is emitted.
        const QJsonObject data = json.value(QLatin1String("data")).toObject();
        emit memoListLoaded(data.value(QLatin1String("list")).toArray());
    });
}

void MemoApi::fetchMemoCount()
{
    // Asks for a page of one memo, since only the "total" beside the list is needed.
    m_backend->sendBackendLoad(
        QStringLiteral("/memo/memo-list?pageNum=1&pageSize=1"), [this](const QJsonObject &json) {
            const QJsonValue total =
                json.value(QLatin1String("data")).toObject().value(QLatin1String("total"));
            // Without a usable number no signal is sent, so listeners keep the count they had. A
            // total of 0 is passed on, whereas -1, a missing value or the text "12" is not.
            if (total.isDouble() && total.toDouble() >= 0)
                emit memoCountLoaded(total.toInt());
        });
}

void MemoApi::fetchMemoDetail(int memoId)
{
    m_backend->sendBackendLoad(
        withId("/memo/memo-detail/", memoId), [this](const QJsonObject &json) {
            // Without an object in "data" the signal carries an empty one, so listeners must be
            // ready for missing members.
            emit memoDetailLoaded(json.value(QLatin1String("data")).toObject());
        });
}

void MemoApi::addMemo(int folderId, const QString &title, const QString &summary,
                      const QString &detail)
{
    // The summary is sent as the caller gives it; unlike in saveMemo(), it is not cut from the
    // detail here.
    const QJsonObject body{{QStringLiteral("folderId"), folderId},
                           {QStringLiteral("memoTitle"), title},
                           {QStringLiteral("memoSummary"), summary},
                           {QStringLiteral("memoDetail"), detail}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/memo/add-memo"), restcall::indented(body), true,
                                 memoResult(this));
}

void MemoApi::updateMemo(int memoId, int folderId, const QString &title, const QString &summary,
                         const QString &detail)
{
    // The body holds all the fields, not just the changed ones, so the caller has to pass the
    // current values of those it leaves alone.
    const QJsonObject body{{QStringLiteral("memoId"), memoId},
                           {QStringLiteral("folderId"), folderId},
                           {QStringLiteral("memoTitle"), title},
                           {QStringLiteral("memoSummary"), summary},
                           {QStringLiteral("memoDetail"), detail}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/memo/update-memo"), restcall::indented(body),
                                 true, memoResult(this));
}

void MemoApi::deleteMemo(int memoId)
{
    // The id travels in the path, so the body is empty.
    m_backend->sendBackendChange(QNetworkAccessManager::DeleteOperation,
                                 withId("/memo/delete-memo/", memoId), QByteArray(), true,
                                 memoResult(this));
}

void MemoApi::addMemoFolder(const QString &folderName)
{
    const QJsonObject body{{QStringLiteral("folderName"), folderName}};
    // The name goes out twice, encoded in the query and as it is in the JSON body; a change to one
    // has to be made to the other.
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/memo/add-folder?folderName=") +
                                     restcall::encoded(folderName),
                                 restcall::indented(body), true, memoResult(this));
}

void MemoApi::updateMemoFolder(int folderId, const QString &folderName)
{
    const QJsonObject body{{QStringLiteral("folderId"), folderId},
                           {QStringLiteral("folderName"), folderName}};
    // arg() works on the literal alone and the encoded name is added afterwards, so percent signs
    // in the name are not taken for place markers.
    m_backend->sendBackendChange(
        QNetworkAccessManager::PostOperation,
        QStringLiteral("/memo/update-folder?folderId=%1&folderName=").arg(folderId) +
            restcall::encoded(folderName),
        restcall::indented(body), true, memoResult(this));
}

void MemoApi::deleteMemoFolder(int folderId)
{
    m_backend->sendBackendChange(QNetworkAccessManager::DeleteOperation,
                                 withId("/memo/delete-folder/", folderId), QByteArray(), true,
                                 memoResult(this));
}

// Sends no folderId, as the callers have only a text to offer. The summary is the start of the
// content: 250 units are cut to the first 100, while 40 are used whole.
void MemoApi::saveMemo(const QString &title, const QString &content)
{
    const QJsonObject body{{QStringLiteral("memoTitle"), title},
                           {QStringLiteral("memoDetail"), content},
                           {QStringLiteral("memoSummary"), content.left(kMemoSummaryChars)}};
    restcall::call(
        m_backend, this, QNetworkAccessManager::PostOperation, QStringLiteral("/memo/add-memo"),
        restcall::compact(body), [this](const QJsonObject &reply) {
            // A "code" that is missing or not a number reads as 0 before it is compared.
            const bool ok = reply.value(QLatin1String("code")).toInt() == restcall::kCodeOk;
            const QString message = reply.value(QLatin1String("msg")).toString();
            // The log gets the message through servertext::logged(), while the signal carries it
            // unaltered.
            qCDebug(lcMemoApi).noquote() << "[NimService] 保存备忘录" << (ok ? "成功" : "失败")
                                         << servertext::logged(message);
            emit memoSaved(ok, message);
        });
}

// The AI circle's posts on the back end's comment board.

void MemoApi::fetchDiaryList(int pageNum, int pageSize)
{
    m_backend->sendBackendLoad(
        QStringLiteral("/ai/comment/comments?pageNum=%1&pageSize=%2").arg(pageNum).arg(pageSize),
        [this](const QJsonObject &json) {
            // Has the same shape as the memo list, so a missing "data" or "list" likewise emits an
            // empty list.
            const QJsonObject data = json.value(QLatin1String("data")).toObject();
            emit diaryListLoaded(data.value(QLatin1String("list")).toArray());
        });
}

void MemoApi::publishDiary(const QString &content, const QList<int> &imgIds)
{
    // Built element by element because the body needs a JSON array. A post without pictures sends
    // an empty array, so the "imgIds" member is present either way.
    QJsonArray ids;
    for (int id : imgIds)
        ids.append(id);
    const QJsonObject body{{QStringLiteral("content"), content},
                           {QStringLiteral("imgIds"), ids},
                           {QStringLiteral("latitude"), QString()},
                           {QStringLiteral("longitude"), QString()}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/ai/comment/publish/comment"),
                                 restcall::indented(body), true, diaryResult(this));
}

void MemoApi::replyDiary(int commentId, const QString &content)
{
    // The id of the post being answered goes in the body, unlike the deletes, which put theirs in
    // the path.
    const QJsonObject body{{QStringLiteral("commentId"), commentId},
                           {QStringLiteral("content"), content}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/ai/comment/app-user/reply/comment"),
                                 restcall::indented(body), true, diaryResult(this));
}

// A delete is sent once: the manager's reply hook moves the base address on after a failure.
void MemoApi::deleteDiary(int id)
{
    // The false near the end sets this call apart: the other changes in this class pass true
    // there.
    m_backend->sendBackendChange(QNetworkAccessManager::DeleteOperation,
                                 QStringLiteral("/ai/comment/del/") + QString::number(id),
                                 QByteArray(), false, diaryResult(this));
}
