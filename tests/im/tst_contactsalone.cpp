// The contacts service built alone over a back-end client and a session: names and pictures fall
// through the friends to the conversation rows its seams give at the time of asking, and the
// senders whose cards it asks for come from the seams' cached messages, the user's own left out.
#include "core/BackendClient.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/ConversationMaker.h"
#include "support/ScriptedNetworkManager.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSignalSpy>

using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

namespace {

ConversationInfo row(const QString &id, const QString &name, const QString &avatar)
{
    ConversationInfo info = testsupport::conversation(id, name, false);
    info.avatarUrl = avatar;
    return info;
}

MessageInfo from(const QString &senderId)
{
    MessageInfo message;
    message.senderId = senderId;
    return message;
}

// A contacts service whose seams read `rows` and `messages` when asked.
struct Alone
{
    Alone()
        : backend(BackendSeams{[] { return QStringLiteral("tk"); }})
        , session(&backend)
        , contacts(&backend, &session, seams())
    {
        backend.setNetworkManager(manager);
        backend.setBaseUrls({QStringLiteral("http://api.test/app-api")});
    }

    ContactsSeams seams()
    {
        ContactsSeams s;
        s.conversationRows = [this] { return rows; };
        s.cachedMessages = [this](const QString &id) { return messages.value(id); };
        return s;
    }

    // The friend list answers with one friend, "F" (acc-f) and a picture; true once it is loaded.
    bool loadOneFriend()
    {
        manager->respond("/friend/list",
                         ScriptedResponse::json(
                             {{"success", true},
                              {"data", QJsonArray{QJsonObject{{"nickName", "F"},
                                                              {"accid", "acc-f"},
                                                              {"icon", "http://i/f.png"}}}}}));
        QSignalSpy loaded(&contacts, &Contacts::friendListLoaded);
        contacts.fetchFriendList();
        return loaded.wait();
    }

    QList<ConversationInfo> rows;
    QMap<QString, QList<MessageInfo>> messages;
    ScriptedNetworkManager *manager = new ScriptedNetworkManager;
    BackendClient backend;
    Session session;
    Contacts contacts;
};

} // namespace

class TestContactsAlone : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        nim::testing::reset();
        nim::testing::clearNameCards();
    }

    void namesAndPicturesFallThroughToRows_data()
    {
        QTest::addColumn<QString>("accid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::newRow("a friend before its row") << "acc-f"
                                                 << "F"
                                                 << "http://i/f.png";
        QTest::newRow("a row set after the service was built") << "acc-r"
                                                               << "R"
                                                               << "http://i/r.png";
        QTest::newRow("neither: the id, no picture") << "acc-x"
                                                     << "acc-x"
                                                     << "";
    }
    void namesAndPicturesFallThroughToRows()
    {
        QFETCH(QString, accid);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        Alone a;
        QVERIFY(a.loadOneFriend());
        a.rows = {row("acc-f", "Row F", "http://i/row-f.png"), row("acc-r", "R", "http://i/r.png")};

        QCOMPARE(a.contacts.getDisplayName(accid), name);
        QCOMPARE(a.contacts.getAvatarUrl(accid), avatar);
    }

    // Many ids in one pass: a card's picture before a friend's, a friend's before its row's, the
    // first row of an id before a later one, a row only when the caller asks for rows; ids
    // without a picture and empty ids are left out. Fewer ids asked than pictures known, or more.
    void manyPicturesFallThroughToRowsUnlessFriendsOnly_data()
    {
        QTest::addColumn<bool>("friendsOnly");
        QTest::addColumn<int>("moreAsked");
        QTest::addColumn<QStringList>("found");
        const QStringList all{"acc-c=http://i/card.png", "acc-f=http://i/f.png",
                              "acc-r=http://i/r.png"};
        const QStringList friends{"acc-c=http://i/card.png", "acc-f=http://i/f.png"};
        QTest::newRow("friends and rows") << false << 0 << all;
        QTest::newRow("friends and rows, many asked") << false << 20 << all;
        QTest::newRow("friends only") << true << 0 << friends;
        QTest::newRow("friends only, many asked") << true << 20 << friends;
    }
    void manyPicturesFallThroughToRowsUnlessFriendsOnly()
    {
        QFETCH(bool, friendsOnly);
        QFETCH(int, moreAsked);
        QFETCH(QStringList, found);
        Alone a;
        QVERIFY(a.loadOneFriend());
        a.contacts.keepCardAvatar(QStringLiteral("acc-c"), QStringLiteral("http://i/card.png"));
        a.rows = {row("acc-f", "Row F", "http://i/row-f.png"), row("acc-r", "R", "http://i/r.png"),
                  row("acc-x", "X", QString()), row("acc-c", "C", "http://i/row-c.png"),
                  row("acc-r", "R again", "http://i/r-again.png")};
        QStringList asked{"acc-f", "acc-r", "acc-x", "acc-c", QString(), "acc-r"};
        for (int i = 0; i < moreAsked; ++i)
            asked << QStringLiteral("acc-n%1").arg(i);

        const QHash<QString, QString> urls =
            a.contacts.avatarUrls(asked, friendsOnly ? Contacts::AvatarSearch::FriendsOnly
                                                     : Contacts::AvatarSearch::FriendsAndRows);
        QStringList shown;
        for (auto it = urls.cbegin(); it != urls.cend(); ++it)
            shown << it.key() + "=" + it.value();
        shown.sort();
        QCOMPARE(shown, found);
    }

    void sendersAskedForLeaveOutTheUser()
    {
        Alone a;
        a.session.user().accid = QStringLiteral("me");
        a.messages.insert(
            "team-1", {from("me"), from("acc-s"), from(QString()), from("acc-s"), from("acc-t")});
        QSignalSpy fetched(&a.contacts, &Contacts::userInfoFetched);
        a.contacts.fetchSenderInfoForConversation("team-1");
        QVERIFY(fetched.wait());
        const auto asked = nim::testing::calls("nim_user_get_user_name_card");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().args.value("accids").toStringList(),
                 (QStringList{"acc-s", "acc-t"}));
    }
};

NUVARIN_TEST_MAIN(TestContactsAlone)
#include "tst_contactsalone.moc"
