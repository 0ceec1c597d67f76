/*
 * Sends the memo requests to the back end and turns their answers into signals. The fetches go
 * through sendBackendLoad() and emit a signal of their own with the "data" part of the answer. The
 * changes to memos and folders go through sendBackendChange() and share memoOperationResult, while
 * saveMemo() uses restcall::call() and reports on memoSaved. No method returns a result, so a
 * caller has to be connected to the signal before it can learn the outcome.
 */
#include "core/NimService.h"

#include "core/BackendClient.h"
#include "core/RestCall.h"
#include "core/ServerText.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>

// Memo folders and memos on the back end, and a text saved as a memo for the chat's message
// action and the conversation summary.

namespace {

constexpr int kMemoSummaryChars = 100;

// The path must end in "/", as nothing is put between it and the number: "/memo/memo-detail/" with
// 7 gives "/memo/memo-detail/7".
QString withId(const char *path, int id)
{
    return QLatin1String(path) + QString::number(id);
}

// Makes the callback shared by the add, update and delete methods below. The signal carries only
// success and message, so a listener cannot tell from it which change was answered.
std::function<void(bool, const QString &)> memoResult(NimService *service)
{
    return [service](bool ok, const QString &msg) { emit service->memoOperationResult(ok, msg); };
}

} // namespace

void NimService::fetchMemoFolders()
{
    m_backend->sendBackendLoad(
        QStringLiteral("/memo/folder-list"), [this](const QJsonObject &json) {
            // An answer without a "data" array still emits the signal, with an empty array, so
            // listeners must accept an empty list.
            emit memoFoldersLoaded(json.value(QLatin1String("data")).toArray());
        });
}

void NimService::fetchMemoList(int pageNum, int pageSize, int folderId, const QString &keyWord)
{
    QString path =
        QStringLiteral("/memo/memo-list?pageNum=%1&pageSize=%2").arg(pageNum).arg(pageSize);
    // A folder id of 0 or less leaves the parameter out, so the request names no folder. Page 1 of
    // 50 in folder 3 asks for "/memo/memo-list?pageNum=1&pageSize=50&folderId=3".
    if (folderId > 0)
        path += QStringLiteral("&folderId=%1").arg(folderId);
    // The keyword is free text: unencoded, an "&" in it would start a new parameter.
    if (!keyWord.isEmpty())
        path += QStringLiteral("&keyWord=") + restcall::encoded(keyWord);
    m_backend->sendBackendLoad(path, [this](const QJsonObject &json) {
        // The memos sit one level deeper than the folders do, in "list" inside the "data" object.
        // If either is missing, the list emitted is empty.
        const QJsonObject data = json.value(QLatin1String("data")).toObject();
        emit memoListLoaded(data.value(QLatin1String("list")).toArray());
    });
}

void NimService::fetchMemoDetail(int memoId)
{
    m_backend->sendBackendLoad(
        withId("/memo/memo-detail/", memoId), [this](const QJsonObject &json) {
            emit memoDetailLoaded(json.value(QLatin1String("data")).toObject());
        });
}

void NimService::addMemo(int folderId, const QString &title, const QString &summary,
                         const QString &detail)
{
    const QJsonObject body{{QStringLiteral("folderId"), folderId},
                           {QStringLiteral("memoTitle"), title},
                           {QStringLiteral("memoSummary"), summary},
                           {QStringLiteral("memoDetail"), detail}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/memo/add-memo"), restcall::indented(body), true,
                                 memoResult(this));
}

void NimService::updateMemo(int memoId, int folderId, const QString &title, const QString &summary,
                            const QString &detail)
{
    // The body carries all the text fields, including those the caller did not change, so the
    // caller has to pass each of them.
    const QJsonObject body{{QStringLiteral("memoId"), memoId},
                           {QStringLiteral("folderId"), folderId},
                           {QStringLiteral("memoTitle"), title},
                           {QStringLiteral("memoSummary"), summary},
                           {QStringLiteral("memoDetail"), detail}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/memo/update-memo"), restcall::indented(body),
                                 true, memoResult(this));
}

void NimService::deleteMemo(int memoId)
{
    // The id in the path says which memo is meant, so the body stays empty.
    m_backend->sendBackendChange(QNetworkAccessManager::DeleteOperation,
                                 withId("/memo/delete-memo/", memoId), QByteArray(), true,
                                 memoResult(this));
}

void NimService::addMemoFolder(const QString &folderName)
{
    // The name goes out twice, encoded in the query and as it is in the JSON body; a change to one
    // has to be made to the other.
    const QJsonObject body{{QStringLiteral("folderName"), folderName}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/memo/add-folder?folderName=") +
                                     restcall::encoded(folderName),
                                 restcall::indented(body), true, memoResult(this));
}

void NimService::updateMemoFolder(int folderId, const QString &folderName)
{
    const QJsonObject body{{QStringLiteral("folderId"), folderId},
                           {QStringLiteral("folderName"), folderName}};
    // arg() runs on the fixed part before the encoded name is appended. The other way round, a
    // percent sign and digit in the name could be taken for a place to fill.
    m_backend->sendBackendChange(
        QNetworkAccessManager::PostOperation,
        QStringLiteral("/memo/update-folder?folderId=%1&folderName=").arg(folderId) +
            restcall::encoded(folderName),
        restcall::indented(body), true, memoResult(this));
}

void NimService::deleteMemoFolder(int folderId)
{
    m_backend->sendBackendChange(QNetworkAccessManager::DeleteOperation,
                                 withId("/memo/delete-folder/", folderId), QByteArray(), true,
                                 memoResult(this));
}

// Saves a text without naming a folder: the body has no "folderId". The summary is the first 100
// characters of the content, or all of it when it is shorter.
void NimService::saveMemo(const QString &title, const QString &content)
{
    const QJsonObject body{{QStringLiteral("memoTitle"), title},
                           {QStringLiteral("memoDetail"), content},
                           {QStringLiteral("memoSummary"), content.left(kMemoSummaryChars)}};
    restcall::call(this, QNetworkAccessManager::PostOperation, QStringLiteral("/memo/add-memo"),
                   restcall::compact(body), [this](const QJsonObject &reply) {
                       // Success is judged by the "code" in the answer's JSON. The message is
                       // passed through servertext::logged() for the log only; listeners get it as
                       // received.
                       const bool ok =
                           reply.value(QLatin1String("code")).toInt() == restcall::kCodeOk;
                       const QString message = reply.value(QLatin1String("msg")).toString();
                       qDebug().noquote() << "[NimService] 保存备忘录" << (ok ? "成功" : "失败")
                                          << servertext::logged(message);
                       emit memoSaved(ok, message);
                   });
}
