// The IM services as im/ImWiring builds them, without the façade: each seam reaches the service
// that answers it, and what one service changes of another's state goes through that service.
#include "core/BackendClient.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/ImWiring.h"
#include "im/MessageRepository.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "platform/nim/Client.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

FriendInfo friendNamed(const QString &accid, const QString &name)
{
    FriendInfo info;
    info.accid = accid;
    info.name = name;
    return info;
}

MessageInfo messageIn(const QString &conversationId, const QString &msgId, const QString &text)
{
    MessageInfo message;
    message.msgId = msgId;
    message.sessionId = conversationId;
    message.senderId = conversationId;
    message.content = text;
    message.kind = MessageKind::Text;
    message.time = QDateTime::currentDateTime();
    return message;
}

QString rowName(const Conversations *conversations, const QString &id)
{
    for (const ConversationInfo &row : conversations->getConversationList()) {
        if (row.conversationId == id)
            return row.name;
    }
    return QString();
}

// The services over a session signed in as "me", with no IM sign-in.
struct Wired
{
    Wired()
        : backend(BackendSeams{[] { return QString(); }})
        , session(&backend)
        , im(imwiring::build(&backend, &session, ImLinkSeams(), &owner))
    {
        session.user().accid = QStringLiteral("me");
    }

    BackendClient backend;
    Session session;
    // Its children, the services, go before the session they read.
    QObject owner;
    ImServices im;
};

} // namespace

class TestImWiring : public QObject
{
    Q_OBJECT

private slots:
    // The IM layer signed in as "me", with one team the server knows.
    void init()
    {
        nim::testing::reset();
        QVERIFY(nim::Client::Init("key", m_dataDir.path().toStdString(), "", nim::SDKConfig()));
        nim::Client::Login("key", "me", "tok", nullptr);
        QVERIFY(nim::testing::waitForIdle());
        Json::Value team(Json::objectValue);
        team["tid"] = "701";
        team["name"] = "Team";
        team["valid"] = 1;
        nim::testing::putTeam(team, true);
    }

    void everyServiceBuilt()
    {
        Wired w;
        QVERIFY(w.im.contacts && w.im.teams && w.im.imLink && w.im.repository && w.im.messages &&
                w.im.conversations);
        for (QObject *service :
             {static_cast<QObject *>(w.im.contacts), static_cast<QObject *>(w.im.teams),
              static_cast<QObject *>(w.im.imLink), static_cast<QObject *>(w.im.repository),
              static_cast<QObject *>(w.im.messages), static_cast<QObject *>(w.im.conversations)})
            QCOMPARE(service->parent(), &w.owner);
    }

    // The server's team name reaches the team's row, which is announced as changed; a team
    // without a row adds none.
    void teamNameRenamesItsRow()
    {
        Wired w;
        w.im.conversations->ensureFriendConversation(friendNamed("701", "701"));
        QSignalSpy rows(w.im.conversations, &Conversations::rowsChanged);
        QVERIFY(rows.wait());
        rows.clear();

        w.im.teams->fetchTeamInfoOnline("701");
        w.im.teams->fetchTeamInfoOnline("702");
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(rowName(w.im.conversations, "701"), QStringLiteral("Team"));
        TRY_COMPARE(rows.size(), 1);
        QCOMPARE(rows.first().first().toStringList(), QStringList({"701"}));
        QCOMPARE(w.im.conversations->getConversationList().size(), 1);
        // The team was kept: its name is read from the cache.
        QCOMPARE(w.im.teams->cachedTeamName("701"), std::optional<QString>("Team"));
        QCOMPARE(w.im.teams->cachedTeamName("703"), std::nullopt);
    }

    // A row reads the store's last message and a name falls back to the row's: each service
    // reads the others' state through them.
    void servicesReadEachOther()
    {
        Wired w;
        w.im.repository->setStoredLast({{"amy", messageIn("amy", "m1", "hello there")}});
        w.im.conversations->ensureFriendConversation(friendNamed("amy", "Amy Row"));
        const QList<ConversationInfo> list = w.im.conversations->getConversationList();
        QCOMPARE(list.size(), 1);
        QVERIFY2(list.first().lastMessage.contains("hello there"),
                 qPrintable(list.first().lastMessage));
        QCOMPARE(w.im.contacts->getDisplayName("amy"), QStringLiteral("Amy Row"));

        w.im.contacts->keepCardAvatar("amy", "http://127.0.0.1/amy.png");
        QCOMPARE(w.im.contacts->getAvatarUrl("amy"), QStringLiteral("http://127.0.0.1/amy.png"));
        QCOMPARE(w.im.contacts->cardAvatar("amy"), QStringLiteral("http://127.0.0.1/amy.png"));
    }

    // The IM link's clean-up empties the rows, the records and the cards, and leaves the teams.
    void cleanUpEmptiesTheServices()
    {
        Wired w;
        w.im.repository->setStoredLast({{"amy", messageIn("amy", "m1", "hello")}});
        w.im.repository->put(messageIn("amy", "m2", "again"));
        w.im.conversations->ensureFriendConversation(friendNamed("amy", "Amy"));
        w.im.contacts->keepCardAvatar("amy", "http://127.0.0.1/amy.png");
        w.im.teams->keepTeam("701", TeamInfoData{});
        QVERIFY(!w.im.repository->recent().isEmpty());

        w.im.imLink->cleanup();
        QVERIFY(w.im.conversations->getConversationList().isEmpty());
        QVERIFY(w.im.repository->recent().isEmpty());
        QVERIFY(w.im.repository->byConversation().isEmpty());
        QVERIFY(w.im.repository->storedLast().isEmpty());
        QVERIFY(w.im.contacts->cardAvatar("amy").isEmpty());
        QCOMPARE(w.im.contacts->getAvatarUrl("amy"), QString());
        QVERIFY(w.im.teams->cachedTeamName("701").has_value());
        QVERIFY(w.session.user().accid.isEmpty());
    }

private:
    QTemporaryDir m_dataDir;
};

NUVARIN_TEST_MAIN(TestImWiring)
#include "tst_imwiring.moc"
