// The search pane built alone on a service signed in to our IM layer, without a main window: the
// pause before a search, its sections, and what a click on a result names.
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/Startup.h"
#include "mainwindow/SearchPane.h"
#include "platform/nim/testing.h"
#include "support/Screenshot.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

using namespace testsupport;

namespace {

NimService *service()
{
    return NimService::instance();
}

nim::SessionData session(const std::string &id, int minutesAgo, const std::string &text)
{
    nim::SessionData s;
    s.id = id;
    s.type = nim::kSessionTypeP2P;
    s.msg_timetag = QDateTime::currentMSecsSinceEpoch() - qint64(minutesAgo) * 60000;
    s.msg_content = text;
    return s;
}

// A text from the peer to "me", as our IM layer delivers it.
bool receiveText(const QString &peer, const QString &msgId, const QString &text)
{
    nim::IMMessage message;
    message.from_id = peer.toStdString();
    message.to_accid = "me";
    message.client_msg_id = msgId.toStdString();
    message.msg_body = text.toStdString();
    message.time = QDateTime::currentMSecsSinceEpoch();
    nim::testing::injectReceivedMessage(message);
    return nim::testing::waitForIdle();
}

FriendInfo buddy(const QString &accid, const QString &name, const QString &username)
{
    FriendInfo info;
    info.accid = accid;
    info.name = name;
    info.username = username;
    return info;
}

} // namespace

// Over a signed-in service with two friends, a team and chat records.
class TestSearchPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<SearchPane> pane;

    QStringList labelTexts(const char *name) const
    {
        QStringList texts;
        for (QLabel *label : pane->findChildren<QLabel *>(QString::fromLatin1(name)))
            texts << label->text();
        return texts;
    }
    void search(const QString &keyword)
    {
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        pane->setKeyword(keyword);
        QVERIFY(shown.wait(5000));
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        service()->cleanup();
        nim::testing::reset();
        nim::testing::setSessions(
            {session("accid_amy", 1, "你好"), session("accid_bo", 2, "在吗")});
        QVERIFY(signInToSdk(service()));
        QVERIFY(receiveText(QStringLiteral("accid_amy"), QStringLiteral("m1"),
                            QStringLiteral("Hello from Amy")));
        QVERIFY(receiveText(QStringLiteral("accid_bo"), QStringLiteral("m2"),
                            QStringLiteral("see you")));
    }
    void init()
    {
        service()->friendList = {buddy("accid_amy", "艾米", "13700000001"),
                                 buddy("accid_bo", "小波", "13700000002")};
        TeamInfoData team;
        team.teamId = QStringLiteral("team_books");
        team.name = QStringLiteral("Hello Readers");
        team.memberCount = 12;
        service()->teamList = {team};
        pane = std::make_unique<SearchPane>(chatServicesOf(service()));
        pane->resize(300, 600);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }
    void cleanup() { pane.reset(); }
    void cleanupTestCase() { service()->cleanup(); }

    void typingSearchesOnceAfterThePause()
    {
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        QSignalSpy closed(pane.get(), &SearchPane::closed);
        auto *pause = pane->findChild<QTimer *>(QStringLiteral("chatSearchTimer"));
        QVERIFY(pause);
        // The keystrokes come 200 ms apart with no turn of the event loop between them: the pause
        // can come due but cannot end before the test looks.
        pane->setKeyword(QStringLiteral("h"));
        for (const char *typed : {"hel", "hello"}) {
            QThread::msleep(200);
            const int left = pause->remainingTime();
            pane->setKeyword(QString::fromLatin1(typed));
            // Each keystroke starts the pause anew.
            QVERIFY2(pause->remainingTime() > left, qPrintable(QString::number(left)));
        }
        // 400 ms after the first keystroke nothing ran yet.
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 0);
        QVERIFY(shown.wait(10000));
        QCOMPARE(labelTexts("searchSectionTitle"), (QStringList{"群聊 (1)", "聊天记录 (1)"}));
        QTest::qWait(400);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(closed.size(), 0);
        const QImage shot = saveScreenshot(pane.get(), QStringLiteral("searchpane_results"));
        auto *content = pane->findChild<QWidget *>(QStringLiteral("searchResultContent"));
        QVERIFY(content);
        QCOMPARE(colorAt(shot, pane.get(), content, 150, content->height() - 5),
                 QColor(palette::kContent));
    }

    void blankKeywordCloses_data()
    {
        QTest::addColumn<QString>("blank");
        QTest::newRow("emptied") << "";
        QTest::newRow("spaces only") << "   ";
    }
    void blankKeywordCloses()
    {
        QFETCH(QString, blank);
        search(QStringLiteral("amy"));
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        QSignalSpy closed(pane.get(), &SearchPane::closed);
        pane->setKeyword(blank);
        QVERIFY(closed.wait(5000));
        QCOMPARE(shown.size(), 0);
    }

    void resultClickNamesItsTarget_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("rowName");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("contact");
        QTest::newRow("chat record") << "from amy"
                                     << "searchMessageRow"
                                     << "accid_amy"
                                     << "";
        QTest::newRow("team") << "readers"
                              << "searchTeamRow"
                              << "team_books"
                              << "";
        QTest::newRow("contact") << "13700000002"
                                 << "searchContactRow"
                                 << ""
                                 << "accid_bo";
    }
    void resultClickNamesItsTarget()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, rowName);
        QFETCH(QString, conversation);
        QFETCH(QString, contact);
        search(keyword);
        const QList<QWidget *> rows = pane->findChildren<QWidget *>(rowName);
        QCOMPARE(rows.size(), 1);
        QSignalSpy chats(pane.get(), &SearchPane::conversationChosen);
        QSignalSpy contacts(pane.get(), &SearchPane::contactChosen);
        auto *button = rows.first()->findChild<QPushButton *>(QStringLiteral("searchRowButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(chats.size(), conversation.isEmpty() ? 0 : 1);
        QCOMPARE(contacts.size(), contact.isEmpty() ? 0 : 1);
        if (!conversation.isEmpty())
            QCOMPARE(chats.first().first().toString(), conversation);
        if (!contact.isEmpty())
            QCOMPARE(contacts.first().first().value<FriendInfo>().accid, contact);
    }

    void aNewSearchReplacesTheRows()
    {
        search(QStringLiteral("hello"));
        QPointer<QWidget> oldRow = pane->findChild<QWidget *>(QStringLiteral("searchTeamRow"));
        QVERIFY(oldRow);
        pane->showResults(QStringLiteral("nothing like it"));
        QVERIFY(oldRow.isNull());
        QCOMPARE(labelTexts("searchEmptyLabel"),
                 (QStringList{"未找到与\"nothing like it\"相关的内容"}));
        QCOMPARE(pane->findChildren<QWidget *>(QStringLiteral("searchResultScroll")).size(), 1);
    }
};

NUVARIN_TEST_MAIN(TestSearchPane)
#include "tst_searchpane.moc"
