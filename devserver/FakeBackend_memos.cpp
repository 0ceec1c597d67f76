/*
 * Keeps a memo book per account, holding folders, memos and circle posts, and serves it over two
 * groups of routes. The handlers find the book through memoBookOf, look entries up with findById
 * and send lists through page. Folders, memos and posts all draw their ids from memoSerial, so an
 * id is not shared between the kinds. Memo routes answer with the code envelope, the comment board
 * with boardReply. New entries are appended, and page relies on that order to show the newest
 * first.
 */
#include "devserver/FakeBackend.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

// Memo folders and memos under "/memo/", and the AI circle's posts under "/ai/comment/".

namespace {

int lastSegmentId(const RecordedRequest &request)
{
    return request.path.section(QLatin1Char('/'), -1).toInt();
}

// Percent escapes are decoded fully, but a "+" stays a plus: QUrlQuery does not read it as a
// space.
QString queryValue(const RecordedRequest &request, const QString &key)
{
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// The fallback covers a missing value, text that is no number and a number too large for int.
// "pageSize=abc" therefore gives 10 in page().
int queryInt(const RecordedRequest &request, const QString &key, int fallback)
{
    bool ok = false;
    const int value = queryValue(request, key).toInt(&ok);
    return ok ? value : fallback;
}

// Local time without a zone suffix, in the same form as the dates of the demo entries.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

FakeReply refused(const QString &msg)
{
    return FakeReply::envelope(400, msg);
}

QJsonObject memoRecord(const FakeMemo &memo)
{
    return {{QStringLiteral("memoId"), memo.memoId},
            {QStringLiteral("folderId"), memo.folderId},
            {QStringLiteral("memoTitle"), memo.title},
            {QStringLiteral("memoSummary"), memo.summary},
            {QStringLiteral("memoDetail"), memo.detail},
            {QStringLiteral("createDate"), memo.createDate}};
}

// Replies keep the order in which they were added, oldest first, while the posts themselves are
// listed newest first.
QJsonObject postRecord(const FakePost &post)
{
    QJsonArray replies;
    for (const FakePostReply &reply : post.replies)
        replies.append(QJsonObject{{QStringLiteral("nickName"), reply.nickName},
                                   {QStringLiteral("content"), reply.content}});
    QJsonObject record{
        {QStringLiteral("commentId"), post.commentId},
        {QStringLiteral("content"), post.content},
        {QStringLiteral("createTime"), post.createTime},
        {QStringLiteral("userName"), post.userName},
        {QStringLiteral("imgPathList"), QJsonArray::fromStringList(post.imgPathList)},
        {QStringLiteral("replyCommentInfoList"), replies}};
    // The demo's posts have no author account.
    if (post.authorUserId > 0)
        record.insert(QStringLiteral("userId"), post.authorUserId);
    return record;
}

// One page of `records`, newest first, as {"list", "total"}.
template<typename Record, typename ToJson>
QJsonObject page(const QList<Record> &records, const RecordedRequest &request, ToJson toJson)
{
    // Page numbers start at 1, and lower ones count as 1. The size is held between 1 and 100, so a
    // size of 0 still returns one record.
    const int pageNum = std::max(1, queryInt(request, QStringLiteral("pageNum"), 1));
    const int pageSize = std::clamp(queryInt(request, QStringLiteral("pageSize"), 10), 1, 100);
    QJsonArray list;
    // The widening comes before the multiplication, so a large page number does not overflow int
    // where qsizetype has 64 bits.
    const qsizetype first = qsizetype(pageNum - 1) * pageSize;
    // Position i counts from the end of the list. With 23 records and pages of 10, page 3 starts
    // at i = 20 and sends indexes 2, 1 and 0. Newest means added last; the dates are not compared.
    // A page past the end is empty.
    for (qsizetype i = first; i < records.size() && list.size() < pageSize; ++i)
        list.append(toJson(records.at(records.size() - 1 - i)));
    // The total counts all records handed in, not those on this page.
    return {{QStringLiteral("list"), list}, {QStringLiteral("total"), records.size()}};
}

// `key` is the member that holds the id, which lets folders, memos and posts share one search. The
// result points into the list: writing through it changes the stored record, and it is not valid
// after the list grows or shrinks. Null means not found.
template<typename Record, typename Id>
Record *findById(QList<Record> &records, Id Record::*key, int id)
{
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const Record &record) { return record.*key == id; });
    return it == records.end() ? nullptr : &*it;
}

// An id of 0 or less means "in no folder" and is accepted, so a memo can be saved without one.
bool hasFolder(FakeMemoBook &book, int folderId)
{
    return folderId <= 0 || findById(book.folders, &FakeMemoFolder::folderId, folderId);
}

// The comment board answers with "success" beside "code", as the real one does.
FakeReply boardReply(int code, const QString &msg, const QJsonValue &data = QJsonValue())
{
    // "success" is derived from the code, so the two cannot disagree: 200 gives true, 400 gives
    // false.
    QJsonObject object{{QStringLiteral("code"), code},
                       {QStringLiteral("success"), code == 200},
                       {QStringLiteral("msg"), msg}};
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    return FakeReply::json(object);
}

} // namespace

// The first access creates an empty book. As posts live in it too, each account sees only its own
// circle, and an id from another account's book is simply not found.
FakeMemoBook &FakeBackend::memoBookOf(const FakeAccount &account)
{
    return memoBooks[account.userId];
}

void FakeBackend::installMemoRoutes()
{
    route("GET", QStringLiteral("/memo/folder-list"),
          signedIn([this](FakeAccount *account, const RecordedRequest &) {
              const FakeMemoBook &book = memoBookOf(*account);
              QJsonArray folders;
              for (const FakeMemoFolder &folder : book.folders) {
                  // Counted anew for each request, so no stored number has to follow when memos
                  // are added, moved or deleted. Memos in no folder appear in none of the counts.
                  const auto count = std::count_if(
                      book.memos.cbegin(), book.memos.cend(),
                      [&](const FakeMemo &memo) { return memo.folderId == folder.folderId; });
                  folders.append(QJsonObject{{QStringLiteral("folderId"), folder.folderId},
                                             {QStringLiteral("memoDirName"), folder.name},
                                             {QStringLiteral("memoCount"), int(count)}});
              }
              return FakeReply::ok(folders);
          }));
    route("GET", QStringLiteral("/memo/memo-list"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              // Without a folderId the list covers all memos, filed or not; 0 does not select the
              // unfiled ones alone.
              const int folderId = queryInt(request, QStringLiteral("folderId"), 0);
              const QString keyWord = queryValue(request, QStringLiteral("keyWord"));
              QList<FakeMemo> chosen;
              for (const FakeMemo &memo : std::as_const(memoBookOf(*account).memos)) {
                  // The keyword is looked for in the detail text only, with case respected. Both
                  // conditions must hold if both are given.
                  if ((folderId <= 0 || memo.folderId == folderId) &&
                      (keyWord.isEmpty() || memo.detail.contains(keyWord)))
                      chosen.append(memo);
              }
              // Filtering comes before paging, so "total" is the number of matches and the pages
              // have no gaps.
              return FakeReply::ok(page(chosen, request, memoRecord));
          }));
    routePrefix("GET", QStringLiteral("/memo/memo-detail/"),
                signedIn([this](FakeAccount *account, const RecordedRequest &request) {
                    FakeMemo *memo = findById(memoBookOf(*account).memos, &FakeMemo::memoId,
                                              lastSegmentId(request));
                    return memo ? FakeReply::ok(memoRecord(*memo)) : refused("备忘不存在");
                }));
    // Adding and updating share the reading and checking of the body and part only at the end, so
    // a new rule for the content applies to both.
    for (const bool update : {false, true}) {
        route("POST",
              update ? QStringLiteral("/memo/update-memo") : QStringLiteral("/memo/add-memo"),
              signedIn([this, update](FakeAccount *account, const RecordedRequest &request) {
                  FakeMemoBook &book = memoBookOf(*account);
                  const QJsonObject body = request.json();
                  FakeMemo memo;
                  // A missing or non-numeric folderId reads as 0 and leaves the memo unfiled.
                  memo.folderId = body.value(QStringLiteral("folderId")).toInt();
                  memo.title = body.value(QStringLiteral("memoTitle")).toString();
                  memo.summary = body.value(QStringLiteral("memoSummary")).toString();
                  memo.detail = body.value(QStringLiteral("memoDetail")).toString();
                  // Trimming serves the test only; the text is stored with its outer blanks.
                  if (memo.detail.trimmed().isEmpty())
                      return refused(QStringLiteral("内容不能为空"));
                  if (!hasFolder(book, memo.folderId))
                      return refused(QStringLiteral("文件夹不存在"));
                  if (!update) {
                      memo.memoId = ++memoSerial;
                      memo.createDate = now();
                      book.memos.append(memo);
                      return FakeReply::ok();
                  }
                  FakeMemo *kept = findById(book.memos, &FakeMemo::memoId,
                                            body.value(QStringLiteral("memoId")).toInt());
                  if (!kept)
                      return refused(QStringLiteral("备忘不存在"));
                  // The whole record is replaced below, so the id and creation date have to be
                  // carried over first. Title, summary and folder are not: left out of the body,
                  // they end up empty or 0.
                  memo.memoId = kept->memoId;
                  memo.createDate = kept->createDate;
                  *kept = memo;
                  return FakeReply::ok();
              }));
    }
    routePrefix("DELETE", QStringLiteral("/memo/delete-memo/"),
                signedIn([this](FakeAccount *account, const RecordedRequest &request) {
                    const int id = lastSegmentId(request);
                    // removeIf returns how many memos it removed, and 0 turns into the not-found
                    // reply.
                    const auto removed = memoBookOf(*account).memos.removeIf(
                        [id](const FakeMemo &memo) { return memo.memoId == id; });
                    return removed ? FakeReply::ok() : refused(QStringLiteral("备忘不存在"));
                }));
    route("POST", QStringLiteral("/memo/add-folder"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              // The folder name comes in the query string, though the request is a POST.
              const QString name = queryValue(request, QStringLiteral("folderName"));
              if (name.trimmed().isEmpty())
                  return refused(QStringLiteral("文件夹名称不能为空"));
              // The name is stored untrimmed and is not compared with existing ones, so two
              // folders may have the same name and differ by id.
              memoBookOf(*account).folders.append({++memoSerial, name});
              return FakeReply::ok();
          }));
    route("POST", QStringLiteral("/memo/update-folder"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QString name = queryValue(request, QStringLiteral("folderName"));
              FakeMemoFolder *folder =
                  findById(memoBookOf(*account).folders, &FakeMemoFolder::folderId,
                           queryInt(request, QStringLiteral("folderId"), 0));
              // The folder is checked before the name, so a request wrong in both gets the message
              // about the folder.
              if (!folder)
                  return refused(QStringLiteral("文件夹不存在"));
              if (name.trimmed().isEmpty())
                  return refused(QStringLiteral("文件夹名称不能为空"));
              folder->name = name;
              return FakeReply::ok();
          }));
    routePrefix("DELETE", QStringLiteral("/memo/delete-folder/"),
                signedIn([this](FakeAccount *account, const RecordedRequest &request) {
                    FakeMemoBook &book = memoBookOf(*account);
                    const int id = lastSegmentId(request);
                    // The folder must be found before any memo is touched. Id 0 marks unfiled
                    // memos, so returning here keeps a path segment that is no number from
                    // removing them all.
                    if (!book.folders.removeIf(
                            [id](const FakeMemoFolder &folder) { return folder.folderId == id; }))
                        return refused(QStringLiteral("文件夹不存在"));
                    // The memos go with their folder; otherwise they would keep an id that no
                    // folder has.
                    book.memos.removeIf([id](const FakeMemo &memo) { return memo.folderId == id; });
                    return FakeReply::ok();
                }));
}

void FakeBackend::installCommentRoutes()
{
    route("GET", QStringLiteral("/ai/comment/comments"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              return boardReply(200, QStringLiteral("操作成功"),
                                page(memoBookOf(*account).posts, request, postRecord));
          }));
    route("POST", QStringLiteral("/ai/comment/publish/comment"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QString content = request.json().value(QStringLiteral("content")).toString();
              if (content.trimmed().isEmpty())
                  return boardReply(400, QStringLiteral("内容不能为空"));
              FakePost post;
              post.commentId = ++memoSerial;
              // This id decides later who may delete the post, and postRecord sends it as
              // "userId".
              post.authorUserId = account->userId;
              // The nickname is copied at publishing time, so renaming the account leaves older
              // posts as they are.
              post.userName = account->nickname;
              post.content = content;
              post.createTime = now();
              memoBookOf(*account).posts.append(post);
              return boardReply(200, QStringLiteral("发布成功"));
          }));
    route("POST", QStringLiteral("/ai/comment/app-user/reply/comment"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QJsonObject body = request.json();
              const QJsonValue id = body.value(QStringLiteral("commentId"));
              const QString content = body.value(QStringLiteral("content")).toString();
              // The id has to be a JSON number: "12" in quotes is answered as an unknown post,
              // without a search.
              FakePost *post = id.isDouble() ? findById(memoBookOf(*account).posts,
                                                        &FakePost::commentId, id.toInt())
                                             : nullptr;
              if (!post)
                  return boardReply(400, QStringLiteral("日记不存在"));
              if (content.trimmed().isEmpty())
                  return boardReply(400, QStringLiteral("内容不能为空"));
              post->replies.append({account->nickname, content});
              return boardReply(200, QStringLiteral("回复成功"));
          }));
    routePrefix("DELETE", QStringLiteral("/ai/comment/del/"),
                signedIn([this](FakeAccount *account, const RecordedRequest &request) {
                    const int id = lastSegmentId(request);
                    const auto removed =
                        memoBookOf(*account).posts.removeIf([&](const FakePost &post) {
                            // Both conditions are needed. A post by someone else, such as those of
                            // the demo circle with author id 0, is answered as not found and
                            // stays.
                            return post.commentId == id && post.authorUserId == account->userId;
                        });
                    return removed ? boardReply(200, QStringLiteral("删除成功"))
                                   : boardReply(400, QStringLiteral("日记不存在"));
                }));
}

void FakeBackend::addDemoMemos(const FakeAccount &account)
{
    FakeMemoBook &book = memoBookOf(account);
    // The folder ids are drawn first because the memos below refer to them. If memoSerial stands
    // at 0, the folders get 1 and 2, the memos 3 to 6 and the posts 7 and 8.
    const int work = ++memoSerial;
    const int life = ++memoSerial;
    // The folder list is replaced, while memos and posts are appended to whatever the book holds.
    book.folders = {{work, QStringLiteral("工作")}, {life, QStringLiteral("生活")}};
    // The title is the first 20 characters of the detail and the summary the first 100. The first
    // memo has 28 characters, so its title is cut and its summary is the full text.
    const auto addMemo = [&](int folderId, const QString &detail, const QString &date) {
        book.memos.append(
            {++memoSerial, folderId, detail.left(20), detail.left(100), detail, date});
    };
    // Added from oldest to newest, as page() lists from the end.
    addMemo(work, QStringLiteral("周一上午十点产品评审，带上新版交互稿和上周的用户反馈汇总"),
            QStringLiteral("2024-05-06T09:12:00"));
    addMemo(work, QStringLiteral("给王老师回邮件"), QStringLiteral("2024-05-07T14:30:00"));
    addMemo(life, QStringLiteral("周末买菜：鸡蛋、西红柿、牛奶、面包"),
            QStringLiteral("2024-05-08T19:05:00"));
    // In folder 0, so it shows up in the full list but in no folder.
    addMemo(0, QStringLiteral("Wi-Fi 密码贴在路由器背面"), QStringLiteral("2024-05-09T08:00:00"));
    const auto addPost = [&](const QString &content, const QString &time,
                             const QList<FakePostReply> &replies) {
        // These posts carry the account's own id, so unlike those of the demo circle they can be
        // deleted by it.
        book.posts.append(
            {++memoSerial, account.userId, account.nickname, content, time, {}, replies});
    };
    addPost(QStringLiteral("五一去爬山，山顶的云海太美了。"), QStringLiteral("2024-05-01T18:20:00"),
            {});
    addPost(QStringLiteral("今天第一次用 AI 帮我写周报，省了半小时。"),
            QStringLiteral("2024-05-03T21:40:00"),
            {{QStringLiteral("小林"), QStringLiteral("求分享提示词！")}});
}
