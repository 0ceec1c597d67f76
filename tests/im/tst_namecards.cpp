// Name and avatar lookups, name-card fetches and the own card.
#include "app/NimService.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {

NimService *service()
{
    return NimService::instance();
}

FriendInfo buddy(const QString &accid, const QString &name, const QString &avatar)
{
    FriendInfo f;
    f.accid = accid;
    f.name = name;
    f.avatarUrl = avatar;
    return f;
}

ConversationInfo conversation(const QString &id, const QString &name, const QString &avatar)
{
    ConversationInfo c;
    c.conversationId = id;
    c.name = name;
    c.avatarUrl = avatar;
    return c;
}

// Joins the account ids of each recorded call to one operation, in call order. Repeats are kept,
// so an account asked twice shows up twice, but ids split over two calls look the same as ids sent
// in one.
QStringList requested(const QString &op)
{
    QStringList ids;
    for (const nim::CallRecord &call : nim::testing::calls(op))
        ids += call.args.value("accids").toStringList();
    return ids;
}

MessageInfo from(const QString &sender)
{
    MessageInfo m;
    m.senderId = sender;
    return m;
}

} // namespace

// Qt Test runs init() before each test function and before each data row, so every case starts
// from the same fixture and may change the service's caches freely.
class TestNameCards : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void displayName_data();
    void displayName();
    void avatarUrl_data();
    void avatarUrl();
    void cardsAskedOncePerAccount();
    void knownAccountsGetAQueuedNotice();
    void knownAccountsAskedInOneTurnShareANotice();
    void sendersOfAConversation();
    void ownCardNamesOnlyWhatIsSet();
};

void TestNameCards::init()
{
    // The service is a shared instance, so partner names left by the previous case are dropped
    // before signing in, not just replaced afterwards.
    service()->aiPartnerNames.clear();
    QVERIFY(testsupport::signInAfresh(service()));

    // The fixture is assigned after sign-in and replaces whatever the caches held by then.
    // "blank-card" has an entry whose name is empty, which is a different case from having no
    // entry.
    service()->nameCache = {{"cached", "Cached Name"}, {"blank-card", ""}};
    service()->avatarCache = {{"cached", "cached.png"}};
    // Two friends share the id "f1": the first has a name but no avatar, the second has both. This
    // shows whether a lookup stops at the first match or at the first match with a usable value.
    service()->friendList = {buddy("f1", "Friend One", ""), buddy("f1", "Second copy", "f1b.png"),
                             buddy("nameless", "", "")};
    // The same trick for conversations: the first "row" lacks a name, the second has both values.
    service()->conversationList = {conversation("row", "", "row-empty.png"),
                                   conversation("row", "Row Name", "row.png")};
    service()->aiPartnerNames = {{"ai", "Helper"}, {"ai-blank", ""}};
}

void TestNameCards::displayName_data()
{
    QTest::addColumn<QString>("accid");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("name cache") << "cached"
                                << "Cached Name";
    QTest::newRow("first friend") << "f1"
                                  << "Friend One";
    // A friend match is final even when the name is empty: the result is "" and not the account
    // id. An empty cached name behaves differently, as the next row shows.
    QTest::newRow("friend with an empty name") << "nameless"
                                               << "";
    QTest::newRow("empty card name falls through") << "blank-card"
                                                   << "blank-card";
    QTest::newRow("first named row") << "row"
                                     << "Row Name";
    QTest::newRow("AI partner") << "ai"
                                << "Helper";
    QTest::newRow("AI partner with an empty name") << "ai-blank"
                                                   << "";
    // With no source left, the name falls back to the id itself, while the avatar lookup gives an
    // empty string.
    QTest::newRow("unknown") << "stranger"
                             << "stranger";
}

void TestNameCards::displayName()
{
    QFETCH(QString, accid);
    QFETCH(QString, expected);
    QCOMPARE(service()->getDisplayName(accid), expected);
}

void TestNameCards::avatarUrl_data()
{
    QTest::addColumn<QString>("accid");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("avatar cache") << "cached"
                                  << "cached.png";
    // Unlike the name, the avatar skips the first "f1" because its avatar is empty, and takes
    // "f1b.png" from the second.
    QTest::newRow("first friend with an avatar") << "f1"
                                                 << "f1b.png";
    QTest::newRow("first row with an avatar") << "row"
                                              << "row-empty.png";
    QTest::newRow("unknown") << "stranger"
                             << "";
}

void TestNameCards::avatarUrl()
{
    QFETCH(QString, accid);
    QFETCH(QString, expected);
    QCOMPARE(service()->getAvatarUrl(accid), expected);
}

void TestNameCards::cardsAskedOncePerAccount()
{
    // The last argument decides whether the local request finds the card: "a" is answered locally,
    // while "remote" comes only from the server.
    nim::testing::putNameCard({"a", "Alice", "a.png", ""}, true);
    nim::testing::putNameCard({"icon-only", "", "i.png", ""}, true);
    nim::testing::putNameCard({"remote", "Remote", "", ""}, false);
    QSignalSpy fetched(service(), &NimService::userInfoFetched);

    // Seven entries shrink to four: the empty id, the second "a" and "cached", whose name is
    // already known, are dropped.
    service()->fetchUserInfoFromSDK({"a", "", "icon-only", "a", "remote", "gone", "cached"});
    QCOMPARE(fetched.size(), 0);
    QVERIFY(nim::testing::waitForIdle());
    // One notice covers both the local and the server step.
    QCOMPARE(fetched.size(), 1);
    // One local request in order without repeats; the server only for ids still without a name.
    QCOMPARE(requested("nim_user_get_user_name_card"),
             (QStringList{"a", "icon-only", "remote", "gone"}));
    QCOMPARE(requested("nim_user_get_user_name_card_online"),
             (QStringList{"icon-only", "remote", "gone"}));
    QCOMPARE(service()->nameCache.value("a"), QStringLiteral("Alice"));
    QCOMPARE(service()->avatarCache.value("icon-only"), QStringLiteral("i.png"));
    // A card without a name leaves no entry, rather than an empty one, though its avatar is still
    // stored.
    QVERIFY(!service()->nameCache.contains("icon-only"));
    QCOMPARE(service()->nameCache.value("remote"), QStringLiteral("Remote"));
    QVERIFY(!service()->avatarCache.contains("remote"));

    // Asked before, answered or not: never asked again until the clean-up.
    nim::testing::clearCalls();
    // clearCalls() empties only the call record; the service still remembers which accounts it
    // asked for, so just "new" goes out.
    service()->fetchUserInfoFromSDK({"gone", "remote", "new"});
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(requested("nim_user_get_user_name_card"), QStringList{"new"});
    QCOMPARE(fetched.size(), 2);
}

void TestNameCards::knownAccountsGetAQueuedNotice()
{
    QSignalSpy fetched(service(), &NimService::userInfoFetched);
    service()->fetchUserInfoFromSDK({"cached", "", "cached"});
    // The notice must not arrive inside the call. If it did, wait() below would miss it and time
    // out.
    QCOMPARE(fetched.size(), 0);
    QVERIFY(fetched.wait());
    QCOMPARE(fetched.size(), 1);
    QVERIFY(nim::testing::calls().isEmpty());

    // An empty list does nothing at all.
    service()->fetchUserInfoFromSDK({});
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(fetched.size(), 1);
}

// A burst asks once per message: the asks of one turn for known accounts share one notice, and
// an ask after it was given gets a notice of its own.
void TestNameCards::knownAccountsAskedInOneTurnShareANotice()
{
    QSignalSpy fetched(service(), &NimService::userInfoFetched);
    // The loop never returns to the event loop, so all 50 asks fall into one turn.
    for (int i = 0; i < 50; ++i)
        service()->fetchUserInfoFromSDK({"cached"});
    QCOMPARE(fetched.size(), 0);
    QVERIFY(fetched.wait());
    // wait() returns at the first notice; running until idle lets any surplus one arrive before
    // the count.
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(fetched.size(), 1);

    service()->fetchUserInfoFromSDK({"cached"});
    QVERIFY(fetched.wait());
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(fetched.size(), 2);
    QVERIFY(nim::testing::calls().isEmpty());
}

void TestNameCards::sendersOfAConversation()
{
    // Of the five senders, the own account "me", the empty id and the second "x" are left out.
    service()->messageCache["team"] = {from("x"), from("me"), from(""), from("y"), from("x")};
    service()->fetchSenderInfoForConversation("team");
    service()->fetchSenderInfoForConversation("no-messages");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(requested("nim_user_get_user_name_card"), (QStringList{"x", "y"}));
}

void TestNameCards::ownCardNamesOnlyWhatIsSet()
{
    nim::testing::putNameCard({"me", "Old Nick", "old.png", "old sign", 1}, true);
    service()->currentUser.nickname.clear();
    service()->currentUser.avatarUrl = QStringLiteral("new.png");
    service()->currentUser.sign.clear();
    service()->currentUser.gender = 2;
    // Qt Test fails the case if this exact message does not appear, so the line also checks that
    // the update reported code 200.
    QTest::ignoreMessage(QtDebugMsg, "[NimService] 同步 SDK 名片结果 code=200");
    service()->syncMyInfoToSDK();
    QVERIFY(nim::testing::waitForIdle());

    // value(0) yields an empty record when no call was made, so the comparison fails instead of
    // reading out of range.
    const QVariantMap args = nim::testing::calls("nim_user_update_my_user_name_card").value(0).args;
    // The whole map is compared, so a key sent for the empty nickname or sign would fail here.
    QCOMPARE(args, (QVariantMap{{"accid", "me"}, {"icon_url", "new.png"}, {"gender", 2}}));
    const nim::UserNameCard card = nim::testing::nameCard("me");
    // Fields left out of the update keep their stored values: name and signature stay, icon and
    // gender change.
    QCOMPARE(card.name, std::string("Old Nick"));
    QCOMPARE(card.icon_url, std::string("new.png"));
    QCOMPARE(card.signature, std::string("old sign"));
    QCOMPARE(card.gender, 2);

    // Without an account nothing is sent.
    nim::testing::clearCalls();
    service()->currentUser.accid.clear();
    service()->syncMyInfoToSDK();
    QVERIFY(nim::testing::calls().isEmpty());
}

NUVARIN_TEST_MAIN(TestNameCards)
#include "tst_namecards.moc"
