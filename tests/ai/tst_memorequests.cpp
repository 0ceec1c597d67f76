// What the memo and AI-circle calls put on the wire, how their replies are judged, when they are
// sent again, and the stand-in back end's routes behind them.
#include "app/NimService.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using testsupport::body;
using testsupport::ScriptedResponse;

using Invocation = std::function<void(NimService &)>;
// Test columns carry their cells by meta-type, so both types are declared before the first
// addColumn that names them, and at global scope, where the macro has to stand.
Q_DECLARE_METATYPE(Invocation)
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

using Fixture = testsupport::SignedInScriptedService;

// Expected bodies are compared byte for byte, so whitespace counts as well as content. QJsonObject
// keeps its keys sorted, which means the order in which a row lists its fields has no effect on
// the text.
QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Turns the operation into text so that a mismatch prints a readable verb. Anything but GET, POST
// and DELETE becomes OTHER, which no row expects, so such a request fails the comparison.
QByteArray verbOf(QNetworkAccessManager::Operation operation)
{
    switch (operation) {
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    default:
        return "OTHER";
    }
}

// One service call with what is needed to script its reply and watch its outcome. The char
// pointers refer to string literals, so a Call can be copied and outlive the list it came from.
struct Call
{
    const char *name;
    // Leaves out the query, even for calls that add one: addMemoFolder sends folderName in the
    // query, yet is scripted as /memo/add-folder.
    QString path; // the scripted path suffix
    Invocation invoke;
    // The SIGNAL() text rather than a member pointer, so that signals with different argument
    // types fit one field and can be handed to QSignalSpy as they are.
    const char *signal;
    // True for a call that reports through a loaded signal of its own, false for one that reports
    // success and text through a shared result signal. replies_data picks the expected outcomes by
    // it.
    bool load;
};

// The list is built afresh on each call, and replies_data stores only positions in it, which
// replies looks up again. The order must therefore not depend on anything that changes between two
// calls.
QList<Call> calls()
{
    const char *memoResult = SIGNAL(memoOperationResult(bool, QString));
    const char *diaryResult = SIGNAL(diaryOperationResult(bool, QString));
    return {
        {"fetchMemoFolders", "/memo/folder-list", [](NimService &s) { s.fetchMemoFolders(); },
         SIGNAL(memoFoldersLoaded(QJsonArray)), true},
        {"fetchMemoList", "/memo/memo-list", [](NimService &s) { s.fetchMemoList(1, 50, 0, ""); },
         SIGNAL(memoListLoaded(QJsonArray)), true},
        {"fetchMemoDetail", "/memo/memo-detail/3", [](NimService &s) { s.fetchMemoDetail(3); },
         SIGNAL(memoDetailLoaded(QJsonObject)), true},
        {"fetchDiaryList", "/ai/comment/comments", [](NimService &s) { s.fetchDiaryList(1, 10); },
         SIGNAL(diaryListLoaded(QJsonArray)), true},
        {"addMemo", "/memo/add-memo", [](NimService &s) { s.addMemo(1, "t", "s", "d"); },
         memoResult, false},
        {"updateMemo", "/memo/update-memo",
         [](NimService &s) { s.updateMemo(2, 1, "t", "s", "d"); }, memoResult, false},
        {"deleteMemo", "/memo/delete-memo/2", [](NimService &s) { s.deleteMemo(2); }, memoResult,
         false},
        {"addMemoFolder", "/memo/add-folder", [](NimService &s) { s.addMemoFolder("f"); },
         memoResult, false},
        {"updateMemoFolder", "/memo/update-folder",
         [](NimService &s) { s.updateMemoFolder(1, "f"); }, memoResult, false},
        {"deleteMemoFolder", "/memo/delete-folder/1", [](NimService &s) { s.deleteMemoFolder(1); },
         memoResult, false},
        {"publishDiary", "/ai/comment/publish/comment",
         [](NimService &s) { s.publishDiary("c", {}); }, diaryResult, false},
        {"replyDiary", "/ai/comment/app-user/reply/comment",
         [](NimService &s) { s.replyDiary(4, "c"); }, diaryResult, false},
        {"deleteDiary", "/ai/comment/del/4", [](NimService &s) { s.deleteDiary(4); }, diaryResult,
         false},
    };
}

// Finds a call's position by name, so that the payload rows need not know the order of calls(). An
// unknown name gives -1, which replies would pass to at() as an invalid index; names in the
// payload rows must match calls() exactly.
int callIndex(const char *name)
{
    const QList<Call> all = calls();
    for (int i = 0; i < all.size(); ++i) {
        if (qstrcmp(all.at(i).name, name) == 0)
            return i;
    }
    return -1;
}

} // namespace

class TestMemoRequests : public QObject
{
    Q_OBJECT

private slots:
    void requestShape_data()
    {
        QTest::addColumn<Invocation>("invoke");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("target"); // path and query below the base, as sent
        QTest::addColumn<QByteArray>("body");

        const QByteArray none;
        QTest::newRow("folder list") << Invocation([](NimService &s) { s.fetchMemoFolders(); })
                                     << QByteArray("GET") << "/memo/folder-list" << none;
        // Folder 0 and an empty keyword are left out of the query altogether, not sent as
        // folderId=0 or keyWord=.
        QTest::newRow("memo list, first page of no folder")
            << Invocation([](NimService &s) { s.fetchMemoList(1, 50, 0, QString()); })
            << QByteArray("GET") << "/memo/memo-list?pageNum=1&pageSize=50" << none;
        // The space has to travel as %20; a plus sign in its place would fail the comparison.
        QTest::newRow("memo list, folder and keyword with a space")
            << Invocation([](NimService &s) { s.fetchMemoList(2, 20, 7, "a b"); })
            << QByteArray("GET") << "/memo/memo-list?pageNum=2&pageSize=20&folderId=7&keyWord=a%20b"
            << none;
        QTest::newRow("memo list, folder -1 is no folder")
            << Invocation([](NimService &s) { s.fetchMemoList(1, 50, -1, QString()); })
            << QByteArray("GET") << "/memo/memo-list?pageNum=1&pageSize=50" << none;
        // The keyword is neither trimmed nor taken for empty: one space still adds keyWord=%20.
        QTest::newRow("memo list, a lone space is a keyword")
            << Invocation([](NimService &s) { s.fetchMemoList(1, 50, 0, " "); })
            << QByteArray("GET") << "/memo/memo-list?pageNum=1&pageSize=50&keyWord=%20" << none;
        QTest::newRow("memo detail") << Invocation([](NimService &s) { s.fetchMemoDetail(12); })
                                     << QByteArray("GET") << "/memo/memo-detail/12" << none;
        // The spaces around the title must reach the wire untrimmed, and the line break in the
        // detail must survive as part of the JSON string.
        QTest::newRow("add memo") << Invocation([](NimService &s) {
            s.addMemo(3, " 标题 ", "摘", "全文\n第二行");
        }) << QByteArray("POST") << "/memo/add-memo"
                                  << indented({{"folderId", 3},
                                               {"memoTitle", " 标题 "},
                                               {"memoSummary", "摘"},
                                               {"memoDetail", "全文\n第二行"}});
        // Here folder 0 is written into the body, unlike in the list request, where it is dropped
        // from the query.
        QTest::newRow("update memo")
            << Invocation([](NimService &s) { s.updateMemo(9, 0, "t", "s", "d"); })
            << QByteArray("POST") << "/memo/update-memo"
            << indented({{"memoId", 9},
                         {"folderId", 0},
                         {"memoTitle", "t"},
                         {"memoSummary", "s"},
                         {"memoDetail", "d"}});
        QTest::newRow("delete memo: no body, no query")
            << Invocation([](NimService &s) { s.deleteMemo(9); }) << QByteArray("DELETE")
            << "/memo/delete-memo/9" << none;
        // The name goes out twice in two forms. In the query the ampersand must become %26, or the
        // text after it would read as another parameter; in the JSON body the name stays as typed.
        QTest::newRow("add folder: encoded query, plain body")
            << Invocation([](NimService &s) { s.addMemoFolder("工作 & 生活"); })
            << QByteArray("POST")
            << "/memo/add-folder?folderName=%E5%B7%A5%E4%BD%9C%20%26%20%E7%94%9F%E6%B4%BB"
            << indented({{"folderName", "工作 & 生活"}});
        // The id is a JSON number in the body. Sent as text it would be quoted and the byte
        // comparison would fail.
        QTest::newRow("rename folder: number 5 in query and body")
            << Invocation([](NimService &s) { s.updateMemoFolder(5, "x"); }) << QByteArray("POST")
            << "/memo/update-folder?folderId=5&folderName=x"
            << indented({{"folderId", 5}, {"folderName", "x"}});
        // The name holds both a QString::arg placeholder and what looks like a second parameter.
        // It must arrive as %251%26folderId%3D6: the percent sign becomes %25, the ampersand %26
        // and the equals sign %3D, so folderId stays 5.
        QTest::newRow("rename folder: a percent sign stays data")
            << Invocation([](NimService &s) { s.updateMemoFolder(5, "%1&folderId=6"); })
            << QByteArray("POST") << "/memo/update-folder?folderId=5&folderName=%251%26folderId%3D6"
            << indented({{"folderId", 5}, {"folderName", "%1&folderId=6"}});
        QTest::newRow("delete folder: no body, no query")
            << Invocation([](NimService &s) { s.deleteMemoFolder(5); }) << QByteArray("DELETE")
            << "/memo/delete-folder/5" << none;
        QTest::newRow("post list")
            << Invocation([](NimService &s) { s.fetchDiaryList(1, 10); }) << QByteArray("GET")
            << "/ai/comment/comments?pageNum=1&pageSize=10" << none;
        // With no pictures and no position the keys are still sent, as an empty array and two
        // empty strings. Leaving any of them out changes the body and fails the row.
        QTest::newRow("publish without pictures")
            << Invocation([](NimService &s) { s.publishDiary("今天", {}); }) << QByteArray("POST")
            << "/ai/comment/publish/comment"
            << indented({{"content", "今天"},
                         {"imgIds", QJsonArray()},
                         {"latitude", ""},
                         {"longitude", ""}});
        // The ids 7 and 3 are given in descending order, so sorting them on the way would show up
        // as [3, 7].
        QTest::newRow("publish keeps the picture order") << Invocation([](NimService &s) {
            s.publishDiary("c", {7, 3});
        }) << QByteArray("POST") << "/ai/comment/publish/comment"
                                                         << indented({{"content", "c"},
                                                                      {"imgIds", QJsonArray{7, 3}},
                                                                      {"latitude", ""},
                                                                      {"longitude", ""}});
        QTest::newRow("reply: the id as a number")
            << Invocation([](NimService &s) { s.replyDiary(42, "好"); }) << QByteArray("POST")
            << "/ai/comment/app-user/reply/comment"
            << indented({{"commentId", 42}, {"content", "好"}});
        QTest::newRow("delete post") << Invocation([](NimService &s) { s.deleteDiary(42); })
                                     << QByteArray("DELETE") << "/ai/comment/del/42" << none;
    }

    void requestShape()
    {
        QFETCH(Invocation, invoke);
        QFETCH(QByteArray, verb);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);

        Fixture f;
        // The reply is left pending, so no outcome can set off another request and the list of
        // sent requests holds just the one under test.
        f.manager->respond(QString(), ScriptedResponse::pending());
        invoke(f.service);
        // Must come before first(): QCOMPARE leaves the function on a mismatch, so an empty list
        // is never read.
        QCOMPARE(f.manager->sent.size(), 1);
        const testsupport::SentRequest &sent = f.manager->sent.first();
        QCOMPARE(verbOf(sent.operation), verb);
        // FullyEncoded keeps escapes as sent. The default form of toString() would show %20 as a
        // space and so hide an encoding mistake.
        QCOMPARE(sent.request.url().toString(QUrl::FullyEncoded),
                 testsupport::kScriptedBase + target);
        QCOMPARE(sent.body, body);
        // Token and content type are checked for every row, so a GET or DELETE without a body has
        // to carry application/json too.
        QCOMPARE(sent.request.rawHeader("Authorization"), QByteArray("Bearer tk-1"));
        QCOMPARE(sent.request.header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("application/json"));
    }

    // A load answers only a good reply; a change always answers.
    void replies_data()
    {
        // An index instead of the Call itself, because Call has no meta-type declaration to make
        // it a column type.
        QTest::addColumn<int>("call");
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<int>("sends");            // requests until the final reply
        QTest::addColumn<QVariantList>("emitted"); // the signal's arguments; empty: none

        const QList<Call> all = calls();
        const ScriptedResponse refused =
            ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError);
        // The body claims code 200 although the HTTP status is 500. A service that looked only at
        // the body would take this for success, so the rows using it prove that the HTTP failure
        // wins.
        const ScriptedResponse http500 = ScriptedResponse::httpError(
            500, QNetworkReply::InternalServerError, R"({"code":200,"msg":"m","data":[]})");
        for (int i = 0; i < all.size(); ++i) {
            const QByteArray n = all.at(i).name;
            if (all.at(i).load) {
                // A refused connection is tried four times in all, the first send and three more,
                // and a load then stays silent. An HTTP error did get an answer, so the next row
                // expects a single send.
                QTest::newRow(n + ": network error") << i << refused << 4 << QVariantList();
                QTest::newRow(n + ": HTTP error") << i << http500 << 1 << QVariantList();
                // Only code 200 counts as success; another code in the 2xx range is a failure like
                // any other.
                QTest::newRow(n + ": code 201")
                    << i << body(R"({"code":201,"data":[]})") << 1 << QVariantList();
                // The code must be a JSON number. The text "200" is not accepted, although it
                // reads the same.
                QTest::newRow(n + ": code as text")
                    << i << body(R"({"code":"200","data":[]})") << 1 << QVariantList();
                continue;
            }
            // deleteDiary is the one change in calls() that is not repeated after a refused
            // connection, so it expects one send where the others expect four.
            const bool once = n == "deleteDiary";
            // The number in the text is Qt's NetworkError value: ConnectionRefusedError is 1. In
            // the HTTP row below, InternalServerError is 401, which is not an HTTP status.
            QTest::newRow(n + ": network error")
                << i << refused << (once ? 1 : 4)
                << QVariantList{false, QStringLiteral("scripted error 1")};
            QTest::newRow(n + ": HTTP error hides the body's msg")
                << i << http500 << 1 << QVariantList{false, QStringLiteral("scripted error 401")};
            // A missing msg does not turn success into failure; it is passed on as an empty
            // string.
            QTest::newRow(n + ": code 200 without msg")
                << i << body(R"({"code":200})") << 1 << QVariantList{true, QString()};
            QTest::newRow(n + ": msg of a refusal")
                << i << body(R"({"code":500,"msg":"名称重复"})") << 1
                << QVariantList{false, QStringLiteral("名称重复")};
            // The verdict and the text are independent: the code as text makes the result false,
            // yet msg is still handed on, even when it says ok.
            QTest::newRow(n + ": code as text") << i << body(R"({"code":"200","msg":"ok"})") << 1
                                                << QVariantList{false, QStringLiteral("ok")};
            // An unreadable body gives neither code nor msg, hence false with an empty text. The
            // transfer itself succeeded, so nothing is sent again.
            QTest::newRow(n + ": not JSON")
                << i << body("<html>") << 1 << QVariantList{false, QString()};
        }
        // Pairs a reply with the loaded signal's single argument, wrapped in a list because
        // replies compares whole argument lists.
        const auto payload = [](const char *json, const QVariant &expected) {
            return std::make_pair(body(json), QVariantList{expected});
        };
        const QJsonArray folders{QJsonObject{{"folderId", 1}, {"memoDirName", "工作"}}};
        // Once the code is 200 the signal is emitted even if data has the wrong shape. An object
        // where folders expect an array, or a missing list, gives an empty array, and an array
        // where a memo is expected gives an empty object. This differs from the failure rows
        // above, where no signal comes at all.
        const QList<
            std::tuple<const char *, const char *, std::pair<ScriptedResponse, QVariantList>>>
            loads{
                {"fetchMemoFolders", "folders",
                 payload(R"({"code":200,"data":[{"folderId":1,"memoDirName":"工作"}]})",
                         QVariant::fromValue(folders))},
                {"fetchMemoFolders", "folder data as an object",
                 payload(R"({"code":200,"data":{"folderId":1}})",
                         QVariant::fromValue(QJsonArray()))},
                {"fetchMemoList", "memos",
                 payload(R"({"code":200,"data":{"list":[{"memoId":2}],"total":1}})",
                         QVariant::fromValue(QJsonArray{QJsonObject{{"memoId", 2}}}))},
                {"fetchMemoList", "no list",
                 payload(R"({"code":200,"data":{}})", QVariant::fromValue(QJsonArray()))},
                {"fetchMemoDetail", "memo",
                 payload(R"({"code":200,"data":{"memoId":3}})",
                         QVariant::fromValue(QJsonObject{{"memoId", 3}}))},
                {"fetchMemoDetail", "data as an array",
                 payload(R"({"code":200,"data":[1]})", QVariant::fromValue(QJsonObject()))},
                {"fetchDiaryList", "posts",
                 payload(R"({"code":200,"success":true,"data":{"list":[{"commentId":4}]}})",
                         QVariant::fromValue(QJsonArray{QJsonObject{{"commentId", 4}}}))},
            };
        for (const auto &[name, what, answer] : loads)
            QTest::newRow(QByteArray(name) + ": " + what)
                << callIndex(name) << answer.first << 1 << answer.second;
    }

    void replies()
    {
        QFETCH(int, call);
        QFETCH(ScriptedResponse, response);
        QFETCH(int, sends);
        QFETCH(QVariantList, emitted);

        // Copied, not bound by reference, since calls() returns a temporary list that is gone
        // after this statement.
        const Call c = calls().at(call);
        Fixture f;
        // The same answer stands for every send to this path, so a call that retries meets the
        // error each time until it gives up.
        f.manager->respond(c.path, response);
        // Counts each finished reply, including those that only lead to another try. Both spies
        // must exist before the call is made, or early signals would be missed.
        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        QSignalSpy spy(&f.service, c.signal);
        c.invoke(f.service);
        TRY_COMPARE(finished.size(), sends);
        // Lets events that are already queued run, so that a surplus request or a late signal
        // shows up in the checks below instead of after the test has ended.
        QCoreApplication::processEvents();
        QCOMPARE(f.manager->sent.size(), sends);
        // An empty list stands for silence, not for a signal without arguments. The replies have
        // finished by now, so a count of zero means the load chose not to answer.
        if (emitted.isEmpty()) {
            QCOMPARE(spy.size(), 0);
            return;
        }
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first(), emitted);
    }

    // Sent again on the next base address only when it cannot have reached the back end twice;
    // either way the next request goes to the next base.
    void failover_data()
    {
        QTest::addColumn<Invocation>("invoke");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<int>("sends");

        // The two errors differ in what the back end may have done. A refused connection never
        // delivered the request, while a closed one may have broken off after the request was
        // carried out.
        const auto closed = QNetworkReply::RemoteHostClosedError;
        const auto refused = QNetworkReply::ConnectionRefusedError;
        // Reading twice changes nothing, so even a connection closed during the reply leads to a
        // second send.
        QTest::newRow("memo list dropped mid-reply")
            << Invocation([](NimService &s) { s.fetchMemoList(1, 50, 0, QString()); })
            << "/memo/memo-list" << closed << 2;
        QTest::newRow("post list dropped mid-reply")
            << Invocation([](NimService &s) { s.fetchDiaryList(1, 10); }) << "/ai/comment/comments"
            << closed << 2;
        // Repeating a delete by id cannot remove a second memo, so this change is resent even
        // after a closed connection.
        QTest::newRow("memo delete dropped mid-reply")
            << Invocation([](NimService &s) { s.deleteMemo(3); }) << "/memo/delete-memo/3" << closed
            << 2;
        QTest::newRow("folder add refused")
            << Invocation([](NimService &s) { s.addMemoFolder("f"); }) << "/memo/add-folder"
            << refused << 2;
        QTest::newRow("reply refused") << Invocation([](NimService &s) { s.replyDiary(1, "c"); })
                                       << "/ai/comment/app-user/reply/comment" << refused << 2;
        // The first request may already have stored the memo, and a second would create a
        // duplicate. Compare the refused folder add above, which is resent because nothing can
        // have arrived.
        QTest::newRow("memo add dropped mid-reply")
            << Invocation([](NimService &s) { s.addMemo(0, "t", "s", "d"); }) << "/memo/add-memo"
            << closed << 1;
        QTest::newRow("publish dropped mid-reply")
            << Invocation([](NimService &s) { s.publishDiary("c", {}); })
            << "/ai/comment/publish/comment" << closed << 1;
        QTest::newRow("post delete refused, sent once")
            << Invocation([](NimService &s) { s.deleteDiary(3); }) << "/ai/comment/del/3" << refused
            << 1;
        // saveMemo uses the same path as addMemo but is not repeated even when refused, whereas
        // replies_data expects addMemo to be sent four times on that error.
        QTest::newRow("chat memo refused, sent once")
            << Invocation([](NimService &s) { s.saveMemo("t", "c"); }) << "/memo/add-memo"
            << refused << 1;
    }

    void failover()
    {
        QFETCH(Invocation, invoke);
        QFETCH(QString, path);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(int, sends);

        const QString baseB = QStringLiteral("http://b.api.test/app-prod/app-api");
        // Order matters: the service starts on the first base, host api.test, and moves to the
        // second, host b.api.test.
        testsupport::ScriptedService f(QStringLiteral("tk-1"), {testsupport::kScriptedBase, baseB});
        // The queued error is used up by the first send, and the standing answer set next serves
        // any further one. A call that is resent therefore needs exactly two requests.
        f.manager->enqueue(path, ScriptedResponse::networkError(error));
        f.manager->respond(path, body(R"({"code":200,"data":{"list":[]}})"));
        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        invoke(f.service);
        TRY_COMPARE(finished.size(), sends);
        QCoreApplication::processEvents();
        QCOMPARE(f.manager->sent.size(), sends);
        // The first request must go to the original host and a resend to the other one. With one
        // send only the original host is checked here.
        for (int i = 0; i < sends; ++i)
            QCOMPARE(f.manager->sent.at(i).request.url().host(),
                     QString(i == 0 ? "api.test" : "b.api.test"));

        // A different call shows that the change of base belongs to the service and not to the
        // failed request. It matters most for rows with one send, where the second host has not
        // been used until now. The reply stays pending because only the address is of interest.
        f.manager->respond(QStringLiteral("/memo/folder-list"), ScriptedResponse::pending());
        f.service.fetchMemoFolders();
        QCOMPARE(f.manager->sent.last().request.url().host(), QStringLiteral("b.api.test"));
    }

    // The stand-in keeps an account's folders, memos and posts through the calls above.
    void standInRoundTrip()
    {
        testsupport::LiveService live(testsupport::accountFor(501, QStringLiteral("13900000501")));
        QVERIFY(live.listening);
        QVERIFY(live.signIn(QStringLiteral("13900000501"), QStringLiteral("pw-501")));
        NimService &s = live.service;
        QSignalSpy result(&s, &NimService::memoOperationResult);
        QSignalSpy folders(&s, &NimService::memoFoldersLoaded);
        QSignalSpy memos(&s, &NimService::memoListLoaded);
        // Runs one change and returns its reported success. The spy is cleared first so that
        // first() is this call's result, and wait() only notices signals arriving after it starts,
        // so the answer must come through the event loop. False means either a refusal or no
        // answer within the limit.
        const auto change = [&](const std::function<void()> &call) {
            result.clear();
            call();
            return result.wait(kTryLimitMs) && result.first().at(0).toBool();
        };
        const auto loadFolders = [&] {
            folders.clear();
            s.fetchMemoFolders();
            return folders.wait(kTryLimitMs) ? folders.first().at(0).toJsonArray() : QJsonArray();
        };
        // Loads the first page of up to 50 memos. A folderId of 0 puts no folder in the request
        // and so asks for memos from everywhere.
        const auto loadMemos = [&](int folderId) {
            memos.clear();
            s.fetchMemoList(1, 50, folderId, QString());
            return memos.wait(kTryLimitMs) ? memos.first().at(0).toJsonArray() : QJsonArray();
        };

        QVERIFY(change([&] { s.addMemoFolder(QStringLiteral("工作 & 生活")); }));
        QJsonArray list = loadFolders();
        QCOMPARE(list.size(), 1);
        // The id is assigned by the back end, so it is read from the list and used in the later
        // steps instead of a fixed number.
        const int folderId = list.at(0)["folderId"].toInt();
        QCOMPARE(list.at(0)["memoDirName"].toString(), QStringLiteral("工作 & 生活"));
        // One memo goes into the folder and one into none. That is what tells the counts below
        // apart: the folder reports 1, its own list holds 1, and the list without a folder holds
        // 2.
        QVERIFY(change([&] { s.addMemo(folderId, "a", "a", QStringLiteral("第一条")); }));
        QVERIFY(change([&] { s.addMemo(0, "b", "b", QStringLiteral("无文件夹")); }));
        // Reading at(0) of an empty JSON array gives an undefined value, whose toInt() is 0, so a
        // missing folder fails the comparison without a crash.
        QCOMPARE(loadFolders().at(0)["memoCount"].toInt(), 1);
        list = loadMemos(folderId);
        QCOMPARE(list.size(), 1);
        const int memoId = list.at(0)["memoId"].toInt();
        // The T is the separator between date and time in the ISO 8601 form.
        QVERIFY(list.at(0)["createDate"].toString().contains(QLatin1Char('T')));
        QCOMPARE(loadMemos(0).size(), 2);
        QVERIFY(change([&] { s.updateMemo(memoId, folderId, "c", "c", QStringLiteral("改过")); }));
        QCOMPARE(loadMemos(folderId).at(0)["memoDetail"].toString(), QStringLiteral("改过"));
        QVERIFY(change([&] { s.updateMemoFolder(folderId, QStringLiteral("生活")); }));
        QCOMPARE(loadFolders().at(0)["memoDirName"].toString(), QStringLiteral("生活"));
        // Two spaces count as no content, so the add is refused although the folder exists. The
        // text checked next shows that a refusal came back and for which reason.
        QVERIFY(!change([&] { s.addMemo(folderId, "", "", QStringLiteral("  ")); }));
        QCOMPARE(result.first().at(1).toString(), QStringLiteral("内容不能为空"));
        QVERIFY(change([&] { s.deleteMemo(memoId); }));
        // The same id a second time: the memo is gone, so the call must not report success.
        QVERIFY(!change([&] { s.deleteMemo(memoId); }));
        QVERIFY(change([&] { s.deleteMemoFolder(folderId); }));
        QVERIFY(loadFolders().isEmpty());

        // Posts report through their own pair of signals, so the helpers above, bound to the memo
        // signals, cannot be used here.
        QSignalSpy diaryResult(&s, &NimService::diaryOperationResult);
        QSignalSpy posts(&s, &NimService::diaryListLoaded);
        s.publishDiary(QStringLiteral("第一篇"), {});
        QVERIFY(diaryResult.wait(kTryLimitMs));
        // takeFirst() also empties the spy, so the next change's result will again be the first
        // entry.
        QVERIFY(diaryResult.takeFirst().at(0).toBool());
        s.fetchDiaryList(1, 10);
        QVERIFY(posts.wait(kTryLimitMs));
        const int postId = posts.first().at(0).toJsonArray().at(0)["commentId"].toInt();
        s.replyDiary(postId, QStringLiteral("回复"));
        QVERIFY(diaryResult.wait(kTryLimitMs));
        QVERIFY(diaryResult.takeFirst().at(0).toBool());
        // Without this, first() would still return the list loaded before the reply was added.
        posts.clear();
        s.fetchDiaryList(1, 10);
        QVERIFY(posts.wait(kTryLimitMs));
        const QJsonObject post = posts.first().at(0).toJsonArray().at(0).toObject();
        // A reply is found inside its post, in replyCommentInfoList, and not as an entry of its
        // own in the list.
        QCOMPARE(post["replyCommentInfoList"].toArray().at(0)["content"].toString(),
                 QStringLiteral("回复"));
        s.deleteDiary(postId);
        QVERIFY(diaryResult.wait(kTryLimitMs));
        QVERIFY(diaryResult.takeFirst().at(0).toBool());
    }
};

NUVARIN_TEST_MAIN(TestMemoRequests)
#include "tst_memorequests.moc"
