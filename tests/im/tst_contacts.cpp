// The friend list, user search and the summary-to-remark chain.
#include "app/NimService.h"
#include "devserver/FakeBackend.h"
#include "im/Contacts.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>

using testsupport::body;
using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

namespace {

using Fixture = testsupport::SignedInScriptedService;

// Wraps the entries in the envelope of a successful reply. They go in as given, so a test can pass
// an entry that is not an object, and an empty array makes a successful reply with no friends.
ScriptedResponse friendList(const QJsonArray &data)
{
    return ScriptedResponse::json({{"success", true}, {"data", data}});
}

// Sets the name and username and leaves the other fields at their defaults; a test that needs an
// account or email sets it afterwards, as searchFriends does.
FriendInfo named(const QString &name, const QString &username = QString())
{
    FriendInfo info;
    info.name = name;
    info.username = username;
    return info;
}

// Reduces a list to its names in list order, so one comparison checks content, count and order
// together.
QStringList names(const QList<FriendInfo> &list)
{
    QStringList result;
    for (const FriendInfo &info : list)
        result.append(info.name);
    return result;
}

// The time as it stands in a saved summary's heading. It is cut to the minute, so two calls a
// moment apart can give different texts.
QString stampAt(const QDateTime &time)
{
    return time.toString(QStringLiteral("M月d日 HH:mm"));
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the suffix _data. The
// tests build their own service, script the server's replies by path, and wait for the service's
// signals, because replies arrive through the event loop.
class TestContacts : public QObject
{
    Q_OBJECT

private slots:
    // Each row is one entry as the server may send it, with the fields it must become. The name is
    // the first of nickName, noteName and username that is not empty. Only the number 1 or the
    // exact text "1" means online.
    void friendMapping_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("friendId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("online");

        // Both names are filled here, and nickName wins: "Ann", not "A".
        QTest::newRow("id number, nickName, status number 1")
            << QByteArray(R"({"friendId":12,"nickName":"Ann","noteName":"A","status":1})") << "12"
            << "Ann" << true;
        // The two fields treat text differently: the id "12" sent as text ends as "0", while the
        // status "1" sent as text still counts as online.
        QTest::newRow("id as text, status text 1")
            << QByteArray(R"({"friendId":"12","nickName":"Ann","status":"1"})") << "0"
            << "Ann" << true;
        QTest::newRow("noteName when nickName empty")
            << QByteArray(R"({"friendId":3,"nickName":"","noteName":"Note","username":"u"})") << "3"
            << "Note" << false;
        // Without a friendId the id is "0", not an empty string.
        QTest::newRow("username when both empty, status 2")
            << QByteArray(R"({"nickName":"","noteName":"","username":"u1","status":2})") << "0"
            << "u1" << false;
        // The status text is compared as it stands. Converted to a number, "01" would be 1 and the
        // friend would show as online.
        QTest::newRow("status text 01") << QByteArray(R"({"nickName":"B","status":"01"})") << "0"
                                        << "B" << false;
        QTest::newRow("status text 0") << QByteArray(R"({"nickName":"B","status":"0"})") << "0"
                                       << "B" << false;
        // A malformed entry is not dropped: it still gives one friend, with id "0", an empty name
        // and offline.
        QTest::newRow("not an object") << QByteArray(R"("oops")") << "0"
                                       << "" << false;
    }

    void friendMapping()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, friendId);
        QFETCH(QString, name);
        QFETCH(bool, online);

        Fixture f;
        // QJsonDocument parses only an object or an array at the top level, so the entry is put
        // into an array and taken out again; the bare text "oops" could not be parsed alone.
        const QJsonValue item = QJsonDocument::fromJson("[" + entry + "]").array().first();
        f.manager->respond("/friend/list", friendList(QJsonArray{item}));
        QSignalSpy loaded(&f.service, &NimService::friendListLoaded);
        f.service.fetchFriendList();
        QVERIFY(loaded.wait());
        QCOMPARE(f.service.friendList.size(), 1);
        const FriendInfo info = f.service.getFriendList().first();
        QCOMPARE(info.friendId, friendId);
        QCOMPARE(info.name, name);
        QCOMPARE(info.isOnline, online);
        // isRegistered and statusText follow the same decision as isOnline, so a change to how the
        // status is read shows in all three.
        QCOMPARE(info.isRegistered, online);
        QCOMPARE(info.statusText, online ? QStringLiteral("在线") : QStringLiteral("离线"));
        QVERIFY(info.account.isEmpty());
        QVERIFY(info.email.isEmpty());
    }

    void friendListKeepsOrderAndFields()
    {
        Fixture f;
        f.manager->respond("/friend/list",
                           friendList({QJsonObject{{"friendId", 2},
                                                   {"nickName", "B"},
                                                   {"username", "ub"},
                                                   {"icon", "http://i/b.png"},
                                                   {"accid", "acc-b"}},
                                       QJsonObject{{"friendId", 1}, {"nickName", "A"}}}));
        QSignalSpy loaded(&f.service, &NimService::friendListLoaded);
        QSignalSpy changed(&f.service, &NimService::friendListChanged);
        f.service.fetchFriendList();
        // The wait is on the changed signal, and loaded must have been emitted once by the time it
        // returns: a successful fetch gives both.
        QVERIFY(changed.wait());
        QCOMPARE(loaded.size(), 1);
        // The server's order is kept. Sorting by name or by id would put A, with id 1, first.
        QCOMPARE(names(f.service.friendList), (QStringList{"B", "A"}));
        const FriendInfo b = f.service.friendList.first();
        QCOMPARE(b.avatarUrl, QStringLiteral("http://i/b.png"));
        QCOMPARE(b.username, QStringLiteral("ub"));
        QCOMPARE(b.accid, QStringLiteral("acc-b"));
    }

    // Replies that must count as failures. Those with a body carry data that would visibly replace
    // the old list if it were taken.
    void failedFriendListKeepsTheOldOne_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::newRow("success false")
            << body(R"({"success":false,"msg":"x","data":[{"nickName":"New"}]})");
        // Only a boolean true is success; the text "true" is not.
        QTest::newRow("success as text")
            << body(R"({"success":"true","data":[{"nickName":"New"}]})");
        QTest::newRow("network error")
            << ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError);
        // The HTTP status outweighs the body: with a 500, even a well-formed success with an empty
        // list must not clear the friends.
        QTest::newRow("HTTP 500 with a success body") << ScriptedResponse::httpError(
            500, QNetworkReply::InternalServerError, R"({"success":true,"data":[]})");
    }

    void failedFriendListKeepsTheOldOne()
    {
        QFETCH(ScriptedResponse, response);
        Fixture f;
        f.service.friendList = {named("Old")};
        // The failed reply finishes before a good one; only the good one may change anything.
        f.manager->enqueue("/friend/list", response);
        f.manager->enqueue("/friend/list", friendList({QJsonObject{{"nickName", "Next"}}}));
        QSignalSpy loaded(&f.service, &NimService::friendListLoaded);
        QSignalSpy changed(&f.service, &NimService::friendListChanged);
        // Records the list at each change. If the failed reply were taken, its list would stand
        // before "Next", which a look at the final list alone would miss.
        QList<QStringList> seen;
        connect(&f.service, &NimService::friendListChanged, this,
                [&] { seen.append(names(f.service.friendList)); });
        // The first call takes the failed reply from the queue and the second the good one, so
        // exactly one loaded signal is expected.
        f.service.fetchFriendList();
        f.service.fetchFriendList();
        QVERIFY(changed.wait());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(seen, QList<QStringList>{QStringList{"Next"}});
    }

    // A successful reply with no friends is a real answer, unlike a failed one: it clears the old
    // list and is announced.
    void emptyFriendListStillSignals()
    {
        Fixture f;
        f.service.friendList = {named("Old")};
        f.manager->respond("/friend/list", friendList({}));
        QSignalSpy changed(&f.service, &NimService::friendListChanged);
        f.service.fetchFriendList();
        QVERIFY(changed.wait());
        QVERIFY(f.service.friendList.isEmpty());
    }

    // Name, account and email are matched without regard to case, the username with it. The rows
    // are checked against the four friends set up in searchFriends.
    void searchFriends_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("found");

        // Needs its own rule in the search: every string contains the empty one, so a plain
        // substring test would return all friends.
        QTest::newRow("empty keyword") << "" << QStringList();
        QTest::newRow("name ignores case") << "ABC" << QStringList{"abc"};
        // The friend "other" has the username "xyz". "XY" must miss it, while "xy" in the next row
        // finds it.
        QTest::newRow("username is case-sensitive") << "XY" << QStringList();
        QTest::newRow("username exact case") << "xy" << QStringList{"other"};
        QTest::newRow("account ignores case") << "NV9" << QStringList{"third"};
        QTest::newRow("email ignores case") << "MAIL.CN" << QStringList{"fourth"};
        // "t" occurs in the names of three friends but not in "abc" or its username "zzz"; the
        // hits come in the order of the friend list.
        QTest::newRow("order kept") << "t" << QStringList{"other", "third", "fourth"};
    }

    // The search works on the list in memory and returns its result directly, so a bare service
    // without scripted replies is enough.
    void searchFriends()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, found);

        NimService service;
        FriendInfo third = named("third");
        third.account = "nv9";
        FriendInfo fourth = named("fourth");
        fourth.email = "me@mail.cn";
        service.friendList = {named("abc", "zzz"), named("other", "xyz"), third, fourth};
        QCOMPARE(names(service.searchFriends(keyword)), found);
    }

    void searchUser_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("accid");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("msg");

        // Here the name is read from "nickname", all in lower case; the "nickName" beside it must
        // be ignored, though that is the key the friend list uses.
        QTest::newRow("found")
            << body(R"({"success":true,"data":{"accid":"a1","nickname":"Nick","nickName":"x"}})")
            << true << "a1"
            << "Nick"
            << "";
        // Success with an empty accid counts as not found, and the nickname that came with it is
        // not passed on.
        QTest::newRow("empty accid")
            << body(R"({"success":true,"data":{"accid":"","nickname":"N"}})") << false << ""
            << ""
            << "未找到该用户";
        QTest::newRow("no data") << body(R"({"success":true})") << false << ""
                                 << ""
                                 << "未找到该用户";
        QTest::newRow("refused") << body(R"({"success":false,"msg":"太频繁"})") << false << ""
                                 << ""
                                 << "太频繁";
        // The server's msg is shown when there is one; a reply that never came has none, so a
        // fixed text takes its place.
        QTest::newRow("failed without msg")
            << ScriptedResponse::networkError(QNetworkReply::TimeoutError) << false << ""
            << ""
            << "搜索失败";
    }

    void searchUser()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, success);
        QFETCH(QString, accid);
        QFETCH(QString, nickname);
        QFETCH(QString, msg);

        Fixture f;
        f.manager->respond("/user/search", response);
        QSignalSpy spy(&f.service, &NimService::searchUserResult);
        f.service.searchUser("kw");
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), success);
        QCOMPARE(spy.first().at(1).toString(), accid);
        QCOMPARE(spy.first().at(2).toString(), nickname);
        QCOMPARE(spy.first().at(3).toString(), msg);
    }

    // One call fails on the network and the other is refused, yet each is followed by a new read
    // of the list. Both concern the same friend, so the two reads also show that a failed call
    // does not block the next one.
    void blacklistRepliesRefetchWhateverTheyAre()
    {
        Fixture f;
        f.manager->respond("/friend/add-blacklist/4",
                           ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError));
        f.manager->respond("/friend/del-blacklist/4", body(R"({"success":false})"));
        f.manager->respond("/friend/list", friendList({}));
        f.service.addToBlacklist("4");
        f.service.removeFromBlacklist("4");
        TRY_COMPARE(f.manager->countSent("/friend/list"), 2);
    }

    // A quick on-off of the switch ends as the user left it: the second call waits for the
    // first's answer (sent beside it, it could reach the server first).
    void blacklistCallsOfOneFriendGoOutInOrder()
    {
        Fixture f;
        // Keeps the first call unanswered until finishPending, so the second has something to wait
        // for.
        f.manager->respond("/friend/add-blacklist/4", ScriptedResponse::pending());
        f.manager->respond("/friend/list", friendList({}));
        f.service.addToBlacklist("4");
        f.service.removeFromBlacklist("4");
        f.service.addToBlacklist("5"); // another friend's call is not held
        // Waiting for friend 5's request first gives a wrongly early removal of friend 4 time to
        // go out, which makes the zero below meaningful.
        TRY_COMPARE(f.manager->countSent("/friend/add-blacklist/5"), 1);
        QCOMPARE(f.manager->countSent("/friend/del-blacklist/4"), 0);
        f.manager->respond("/friend/add-blacklist/4", body(R"({"success":true})"));
        f.manager->finishPending(body(R"({"success":true})"));
        TRY_COMPARE(f.manager->countSent("/friend/del-blacklist/4"), 1);
        QStringList order;
        for (const auto &request : f.manager->sent) {
            // The filter passes over the list reads and friend 5. A start of -3 keeps the last
            // three parts of the path, giving "friend/add-blacklist/4" whatever stands before
            // them.
            if (request.path().contains("blacklist/4"))
                order << request.path().section(QLatin1Char('/'), -3);
        }
        QCOMPARE(order, (QStringList{"friend/add-blacklist/4", "friend/del-blacklist/4"}));
    }

    // The list asked first but answered last is the older one: it does not replace the newer.
    void anOlderFriendListAnsweredLateIsDropped()
    {
        Fixture f;
        // The first fetch takes this queued reply, which stays open; the second gets the standing
        // one below and is answered first.
        f.manager->enqueue("/friend/list", ScriptedResponse::pending());
        f.manager->respond("/friend/list",
                           friendList({QJsonObject{{"friendId", 2}, {"nickName", "Newer"}}}));
        QSignalSpy loaded(f.service.contacts(), &Contacts::friendListLoaded);
        f.service.fetchFriendList();
        f.service.fetchFriendList();
        TRY_COMPARE(loaded.size(), 1);
        f.manager->finishPending(friendList({QJsonObject{{"friendId", 1}, {"nickName", "Older"}}}));
        // The dropped answer gives no signal to wait for, so the event loop runs for a short while
        // to let the late reply be handled before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(names(f.service.getFriendList()), QStringList{"Newer"});
    }

    // details -> update, details -> add -> details -> update, and where the chain stops.
    void summaryChain_data()
    {
        QTest::addColumn<QList<QByteArray>>("details"); // answers to the details calls, in order
        QTest::addColumn<QByteArray>("addReply");       // empty: no add expected
        QTest::addColumn<QByteArray>("updateReply");    // empty: no update expected
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("oldRemark");

        // There is no success or code field here: a numeric friendId alone makes the peer a known
        // contact. The second phone has an empty username, which must not reach the update.
        const QByteArray known =
            R"({"data":{"friendId":15,"noteName":"Nn","remark":"R","detailPhonelList":[{"username":"139"},{"username":""}],"detailEmailList":[{"username":"a@b.c"}]}})";
        // In the details an id sent as text counts if it is a number, unlike in the friend list,
        // and "success": false does not stop the chain.
        const QByteArray knownAsText =
            R"({"success":false,"data":{"friendId":"15","noteName":"Nn","remark":"R","detailPhonelList":[{"username":"139"}],"detailEmailList":[{"username":"a@b.c"}]}})";
        // An id that is not a number means the peer is not a contact yet, so the chain goes on to
        // the add.
        const QByteArray unknown = R"({"success":false,"data":{"friendId":"abc"}})";
        // The same contact with an empty remark: the saved text must then begin with the summary's
        // heading, with no blank lines before it.
        const QByteArray fresh =
            R"({"data":{"friendId":15,"noteName":"Nn","remark":"","detailPhonelList":[{"username":"139"}],"detailEmailList":[{"username":"a@b.c"}]}})";
        const QByteArray none;

        QTest::newRow("known contact")
            << QList<QByteArray>{known} << none << QByteArray(R"({"code":200})") << true
            << "已保存到联系人备注"
            << "R";
        // Together with the row above, this shows that a write may report success by "code": 200
        // or by "success": true.
        QTest::newRow("friend id as text, envelope ignored")
            << QList<QByteArray>{knownAsText} << none << QByteArray(R"({"success":true})") << true
            << "已保存到联系人备注"
            << "R";
        // The first details answer leads to the add, the second supplies the id and fields for the
        // update.
        QTest::newRow("not a contact yet: add first")
            << QList<QByteArray>{unknown, fresh} << QByteArray(R"({"success":true})")
            << QByteArray(R"({"code":200})") << true << "已保存到联系人备注"
            << "";
        QTest::newRow("add refused")
            << QList<QByteArray>{unknown} << QByteArray(R"({"code":500,"msg":"对方拒绝"})") << none
            << false << "对方拒绝"
            << "";
        QTest::newRow("add refused without msg")
            << QList<QByteArray>{unknown} << QByteArray(R"({"code":500})") << none << false
            << "添加联系人失败"
            << "";
        // After one add the details are asked once more and the chain then gives up; without that
        // stop it would go round between details and add.
        QTest::newRow("still unknown after add")
            << QList<QByteArray>{unknown, unknown} << QByteArray(R"({"code":200})") << none << false
            << "获取联系人信息失败"
            << "";
        QTest::newRow("update refused")
            << QList<QByteArray>{known} << none << QByteArray(R"({"code":500,"msg":"太长"})")
            << false << "太长"
            << "R";
        QTest::newRow("update refused without msg")
            << QList<QByteArray>{known} << none << QByteArray(R"({"success":false})") << false
            << "保存失败"
            << "R";
    }

    // Runs the chain for one row, then checks the result signal, how often the requests went out,
    // and the bodies of the add and the update.
    void summaryChain()
    {
        QFETCH(QList<QByteArray>, details);
        QFETCH(QByteArray, addReply);
        QFETCH(QByteArray, updateReply);
        QFETCH(bool, success);
        QFETCH(QString, msg);
        QFETCH(QString, oldRemark);

        Fixture f;
        // Queued replies are used up in order, so the second details call can get a different
        // answer from the first.
        for (const QByteArray &answer : details)
            f.manager->enqueue("/friend/details/accid/peer1", body(answer));
        if (!addReply.isEmpty())
            f.manager->enqueue("/friend/add", body(addReply));
        if (!updateReply.isEmpty())
            f.manager->enqueue("/friend/update/15", body(updateReply));
        // A successful save reads the friend list again. That read is left open: the test counts
        // the request and needs no answer to it.
        f.manager->respond("/friend/list", ScriptedResponse::pending());
        QSignalSpy added(&f.service, &NimService::addFriendResult);
        QSignalSpy saved(&f.service, &NimService::contactRemarkSaved);

        // The heading takes its time somewhere between these two readings. The minute may turn in
        // between, so either stamp is accepted below.
        const QDateTime before = QDateTime::currentDateTime();
        // The summary holds a percent sign and a "%1" on purpose: if it went through a further
        // QString::arg, the marker would be replaced. It must be saved unchanged.
        f.service.saveSummaryToContactRemark("peer1", "总结 100% 完成 %1");
        QVERIFY(saved.wait());
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().at(0).toBool(), success);
        QCOMPARE(saved.first().at(1).toString(), msg);
        // An add made as a step of the chain must stay silent; otherwise the user would get an
        // add-friend result nobody asked for.
        QCOMPARE(added.size(), 0);
        QCOMPARE(f.manager->countSent("/friend/details/accid/peer1"), details.size());
        QCOMPARE(f.manager->countSent("/friend/add"), addReply.isEmpty() ? 0 : 1);
        // The list is read again only when the remark was saved, and the request has already gone
        // out when the result arrives.
        QCOMPARE(f.manager->countSent("/friend/list"), success ? 1 : 0);

        for (const auto &sent : std::as_const(f.manager->sent)) {
            if (sent.path().endsWith("/friend/add")) {
                // The bytes can be compared exactly because QJsonObject writes its keys in sorted
                // order.
                QCOMPARE(
                    sent.body,
                    QByteArray(R"({"addMethod":0,"faccid":"peer1","noteName":"","remark":""})"));
            }
            if (!sent.path().endsWith("/friend/update/15"))
                continue;
            QVERIFY(!sent.body.contains('\n')); // compact
            const QJsonObject update = QJsonDocument::fromJson(sent.body).object();
            QCOMPARE(update.value("noteName").toString(), QStringLiteral("Nn"));
            // The objects of the details become flat lists of their usernames, and the empty one
            // is left out: "139" and "" give just "139".
            QCOMPARE(update.value("phoneList").toArray(), (QJsonArray{"139"}));
            QCOMPARE(update.value("emailList").toArray(), (QJsonArray{"a@b.c"}));
            // The old remark is kept ahead of the new text, with a blank line between. With "R"
            // the result is "R", an empty line, the heading in brackets, then the summary on its
            // own line.
            const QString prefix = oldRemark.isEmpty() ? QString() : oldRemark + "\n\n";
            const QString tail = QStringLiteral("】\n总结 100% 完成 %1");
            const QString remark = update.value("remark").toString();
            QVERIFY2(remark == prefix + "【聊天总结 " + stampAt(before) + tail ||
                         remark == prefix + "【聊天总结 " + stampAt(after) + tail,
                     qPrintable(remark));
        }
    }

    // Without an account the refusal is signalled before the call returns, so there is no wait,
    // and no request is sent.
    void summaryNeedsAnAccount()
    {
        Fixture f;
        QSignalSpy saved(&f.service, &NimService::contactRemarkSaved);
        f.service.saveSummaryToContactRemark(QString(), "S");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().at(1).toString(), QStringLiteral("无法获取对方账号信息"));
        QVERIFY(f.manager->sent.isEmpty());
    }

    // The friends' name cards: local store first, the server for what is still missing.
    void friendListAsksForNameCards()
    {
        nim::testing::reset();
        nim::testing::clearNameCards();
        // The last argument tells the local store from the server: acc-a is found locally, acc-b
        // only online. acc-c has no card in either place.
        nim::testing::putNameCard({"acc-a", "Card A", "http://i/a.png", ""}, true);
        nim::testing::putNameCard({"acc-b", "Card B", "", ""}, false);

        Fixture f;
        // The friend without an accid must be left out of the lookups below.
        f.manager->respond("/friend/list",
                           friendList({QJsonObject{{"nickName", "A"}, {"accid", "acc-a"}},
                                       QJsonObject{{"nickName", "No accid"}},
                                       QJsonObject{{"nickName", "B"}, {"accid", "acc-b"}},
                                       QJsonObject{{"nickName", "C"}, {"accid", "acc-c"}}}));
        QSignalSpy fetched(&f.service, &NimService::userInfoFetched);
        f.service.fetchFriendList();
        QVERIFY(fetched.wait());
        // One notice covers both lookups; it comes after the online answer, since acc-b's name is
        // already in the cache.
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(f.service.nameCache.value("acc-a"), QStringLiteral("Card A"));
        QCOMPARE(f.service.avatarCache.value("acc-a"), QStringLiteral("http://i/a.png"));
        QCOMPARE(f.service.nameCache.value("acc-b"), QStringLiteral("Card B"));
        // An empty picture address leaves no entry in the cache, rather than an empty one.
        QVERIFY(!f.service.avatarCache.contains("acc-b"));
        const auto local = nim::testing::calls("nim_user_get_user_name_card");
        QCOMPARE(local.size(), 1);
        QCOMPARE(local.first().args.value("accids").toStringList(),
                 (QStringList{"acc-a", "acc-b", "acc-c"}));
        const auto online = nim::testing::calls("nim_user_get_user_name_card_online");
        QCOMPARE(online.size(), 1);
        // Only what the local store did not have goes to the server, still in list order.
        QCOMPARE(online.first().args.value("accids").toStringList(),
                 (QStringList{"acc-b", "acc-c"}));

        // Each account is asked once; a second list only gets the queued notice.
        nim::testing::clearCalls();
        f.service.fetchFriendList();
        QVERIFY(fetched.wait());
        // This includes acc-c, for which neither lookup had a card: having been asked is what
        // counts, not having been answered.
        QVERIFY(nim::testing::calls("nim_user_get_user_name_card").isEmpty());
    }

    // The list has a friend, but one without an accid. With no account to look up, neither a
    // lookup nor a notice may follow.
    void emptyFriendListAsksForNoCards()
    {
        nim::testing::reset();
        Fixture f;
        f.manager->respond("/friend/list", friendList({QJsonObject{{"nickName", "No accid"}}}));
        QSignalSpy changed(&f.service, &NimService::friendListChanged);
        QSignalSpy fetched(&f.service, &NimService::userInfoFetched);
        f.service.fetchFriendList();
        QVERIFY(changed.wait());
        // Lets anything a lookup would have started finish, so that the absence checked below is
        // not just a matter of being too early.
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(fetched.size(), 0);
        QVERIFY(nim::testing::calls("nim_user_get_user_name_card").isEmpty());
    }

    // Signs in over HTTP against the local back end and never calls fetchFriendList: the list has
    // to come from the sign-in itself.
    void signingInLoadsTheFriendList()
    {
        FakeBackend backend;
        QVERIFY(backend.listenLocal());
        FakeAccount me;
        me.userId = 1;
        me.username = "13800000001";
        me.password = "pw-1";
        me.accid = "acc-me";
        // addAccount returns the account the back end holds. No token is set here, so the last
        // check reads it from that account and not from the local copy.
        FakeAccount &stored = backend.addAccount(me);
        FakeFriend buddy;
        buddy.friendId = 31;
        buddy.nickName = "Buddy";
        buddy.accid = "acc-buddy";
        backend.settingsOf(stored).friends.append(buddy);

        NimService service;
        service.setBaseUrls({backend.baseUrl()});
        QSignalSpy changed(&service, &NimService::friendListChanged);
        service.login("13800000001", "pw-1");
        // The whole sign-in has to finish before the list is read, so this wait is longer than the
        // usual five seconds.
        QVERIFY(changed.wait(10000));
        QCOMPARE(names(service.friendList), QStringList{"Buddy"});
        QCOMPARE(service.friendList.first().friendId, QStringLiteral("31"));
        const auto lists = backend.requestsTo("POST", "/friend/list");
        // Signing in reads the list once, and with the token of the session just opened.
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first().bearerToken(), stored.token);
    }

    // The same operations against the stand-in back end, whose state follows the writes.
    void againstTheBackEnd()
    {
        FakeBackend backend;
        QVERIFY(backend.listenLocal());
        FakeAccount me;
        me.userId = 1;
        me.username = "me";
        me.accid = "acc-me";
        // The same token is put into the service below, so the requests count as this account's
        // without a sign-in.
        me.token = "tk-me";
        backend.addAccount(me);
        FakeAccount peer;
        peer.userId = 2;
        peer.username = "13900000002";
        peer.nickname = "Peer";
        peer.accid = "acc-peer";
        backend.addAccount(peer);

        NimService service;
        service.setNetworkManager(new QNetworkAccessManager);
        service.setBaseUrls({backend.baseUrl()});
        service.currentUser.token = "tk-me";

        QSignalSpy search(&service, &NimService::searchUserResult);
        service.searchUser("13900000002");
        QVERIFY(search.wait());
        QCOMPARE(search.first().at(1).toString(), QStringLiteral("acc-peer"));

        QSignalSpy changed(&service, &NimService::friendListChanged);
        QSignalSpy added(&service, &NimService::addFriendResult);
        service.addFriend("acc-peer", "", "", 1);
        // Each write is followed by a read of the list. The count of changes therefore goes up by
        // one per step, and waiting for the next number keeps the steps from overlapping.
        TRY_COMPARE(changed.size(), 1);
        QCOMPARE(added.first().at(0).toBool(), true);
        QCOMPARE(service.friendList.size(), 1);
        const FriendInfo friendInfo = service.friendList.first();
        QCOMPARE(friendInfo.name, QStringLiteral("Peer"));

        QSignalSpy saved(&service, &NimService::contactRemarkSaved);
        service.saveSummaryToContactRemark("acc-peer", "第一次");
        QVERIFY(saved.wait());
        QCOMPARE(saved.first().at(0).toBool(), true);
        // Each save reads the list again. A read asked while an earlier one is still on its way
        // replaces it, so the second save waits until the first one's list has come.
        TRY_COMPARE(changed.size(), 2);
        service.saveSummaryToContactRemark("acc-peer", "第二次");
        TRY_COMPARE(saved.size(), 2);
        QCOMPARE(saved.last().at(0).toBool(), true);
        // The last update is the second save's. Its path carries the id taken from the list after
        // the friend was added.
        const QJsonObject update =
            backend.requestsTo("PUT", "/friend/update/" + friendInfo.friendId).last().json();
        const QString remark = update.value("remark").toString();
        // Both summaries are present, the older first: the second save built on the remark the
        // first had stored in the back end.
        QVERIFY2(remark.startsWith("【聊天总结 ") && remark.contains("】\n第一次\n\n【聊天总结 ") &&
                     remark.endsWith("】\n第二次"),
                 qPrintable(remark));

        TRY_COMPARE(changed.size(), 3);
        service.addToBlacklist(friendInfo.friendId);
        TRY_COMPARE(changed.size(), 4);
        // A blocked friend is missing from the list the back end returns and comes back once the
        // block is lifted.
        QVERIFY(service.friendList.isEmpty());
        service.removeFromBlacklist(friendInfo.friendId);
        TRY_COMPARE(changed.size(), 5);
        QCOMPARE(service.friendList.size(), 1);

        QSignalSpy removed(&service, &NimService::removeFriendResult);
        service.deleteFriend(friendInfo.friendId);
        TRY_COMPARE(changed.size(), 6);
        QCOMPARE(removed.first().at(0).toBool(), true);
        QVERIFY(service.friendList.isEmpty());
        // Deleting someone who is no longer a friend must report failure. The wait is on the
        // result signal, as this step is judged by the answer and not by a new list.
        service.deleteFriend(friendInfo.friendId);
        TRY_COMPARE(removed.size(), 2);
        QCOMPARE(removed.last().at(0).toBool(), false);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it; Qt Test finds the slots through that.
NUVARIN_TEST_MAIN(TestContacts)
#include "tst_contacts.moc"
