#include "app/NimService.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {

NimService *service()
{
    return NimService::instance();
}

} // namespace

// A message sent through our IM layer, end to end: acknowledged on the engine's thread, stored as
// "sent", and still there after the service is cleaned up and signs in again.
class TestMessageRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void sentMessageSurvivesRestart();
};

void TestMessageRoundTrip::sentMessageSurvivesRestart()
{
    nim::testing::reset();
    QSignalSpy loggedIn(service(), &NimService::nimSDKLoginSuccess);
    testsupport::startSdkSignIn(service());
    TRY_COMPARE(loggedIn.size(), 1);

    QVERIFY(service()->sendMessage("bob", "hello over IM", MsgType::Text, QString(), "gentle"));
    const QString id = service()->recentMessages.value(0).msgId;
    TRY_COMPARE(service()->recentMessages.value(0).status, QString("sent"));
    QCOMPARE(nim::testing::calls("nim_talk_reg_ack_cb").size(), 1);

    service()->cleanup();
    QVERIFY(!MessageStore::instance().isOpen());
    QVERIFY(service()->messageCache.isEmpty());

    testsupport::startSdkSignIn(service());
    TRY_COMPARE(loggedIn.size(), 2);
    QVERIFY(MessageStore::instance().isOpen());
    const QList<MessageInfo> page = MessageStore::instance().loadPage("bob", 0, 50);
    QCOMPARE(page.size(), 1);
    QCOMPARE(page.at(0).msgId, id);
    QCOMPARE(page.at(0).content, QString("hello over IM"));
    QCOMPARE(page.at(0).status, QString("sent"));
    QCOMPARE(page.at(0).effect, QString("gentle"));
    QVERIFY(page.at(0).isSelf);
    TRY_COMPARE(service()->storedLastMessages.value("bob").msgId, id);

    // The engine's log agrees with what was sent.
    QCOMPARE(int(nim::testing::messageLog().size()), 1);
    QCOMPARE(QString::fromStdString(nim::testing::messageLog().front().client_msg_id), id);
}

NUVARIN_TEST_MAIN(TestMessageRoundTrip)
#include "tst_messageroundtrip.moc"
