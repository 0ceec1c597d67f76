#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptRow.h"
#include "core/Deadline.h"
#include "core/SliceRest.h"
#include "core/TurnBudget.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "lanroom/IntranetService.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/FakeFrameClock.h"
#include "support/FakeTurnClock.h"
#include "support/ForeignLock.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"
#include "support/TurnCpuMeter.h"

#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

using namespace testsupport;

namespace {

struct Balloon
{
    QString title;
    QString text;
    int ms = 0;
};

const QString kTeam = QStringLiteral("team_88");

} // namespace

// Live messages in the main window: drawn into the open chat or kept for it, the peer's effect,
// one tray balloon per burst, and team notices that rename senders and the chat.
class TestReceive : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;
    QList<Balloon> balloons;
    QStringList storedRows;
    bool trayAvailable = true;

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    QWidget *content() const { return fx->find<QStackedWidget>("rightStack")->currentWidget(); }
    QTimer *notifyTimer() const { return w->findChild<QTimer *>(QStringLiteral("notifyTimer")); }

    // Opens the chat; rows drawn from the store at that point are left out of newRows().
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        // The first history page redraws the chat when it comes; it comes before the test goes on.
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
        storedRows = transcriptRowIds(view());
    }
    QStringList newRows() const
    {
        QStringList ids = transcriptRowIds(view());
        for (const QString &id : storedRows)
            ids.removeOne(id);
        return ids;
    }
    QString listedName(const QString &id) const
    {
        const ConversationInfo *entry =
            receiverules::conversationFor(id, service->getConversationList());
        return entry ? entry->name : QString();
    }
    void receive(const QString &conversation, const QString &text, const QString &id,
                 const QString &kind = QStringLiteral("text"), int duration = 0, bool self = false,
                 const QString &effect = QString())
    {
        MessageInfo record =
            liveRecord(conversation, id, text, self ? fx->account.accid : conversation, self, kind);
        record.duration = duration;
        record.effect = effect;
        // As the service hands it to the open chat; a received one is announced once the store
        // took it as new.
        w->chatPage()->receiveMessage(record);
        if (record.status == msgstatus::kReceived)
            emit service->messages()->newMessageArrived(record);
        // The page takes in what came during a turn of the event loop on the next, or at the
        // frame's tick when a slice ran in this frame.
        QCoreApplication::processEvents();
        const auto *rest = w->findChild<SliceRest *>(QStringLiteral("liveBatchRest"));
        TRY_VERIFY(rest && !rest->isActive());
    }
    void addTeam()
    {
        ConversationInfo team;
        team.conversationId = kTeam;
        team.name = QStringLiteral("项目组");
        team.isTeam = true;
        service->conversationList.append(team);
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        MainWindowSeams seams;
        seams.trayAvailable = [this] { return trayAvailable; };
        seams.showTrayMessage = [this](const QString &title, const QString &text, int ms) {
            balloons.append({title, text, ms});
        };
        mainseams::set(seams);
    }
    void init()
    {
        balloons.clear();
        trayAvailable = true;
        w = fx->freshWindow();
        QVERIFY(w);
    }
    void cleanup()
    {
        fx->window.reset();
        deadline::setClock({});
    }
    void cleanupTestCase()
    {
        mainseams::set(MainWindowSeams());
        fx.reset();
    }

    void drawnOnlyIntoTheOpenChat()
    {
        open(amy());
        receive(amy(), QStringLiteral("你好呀"), QStringLiteral("r1"));
        receive(bo(), QStringLiteral("别处的"), QStringLiteral("r2"));
        QCOMPARE(newRows(), QStringList{"r1"});
        QVERIFY(shownText(transcriptRow(view(), "r1")).contains(QStringLiteral("你好呀")));
        // The open chat's message is not announced; the other one is.
        QCOMPARE(notifyTimer()->isActive(), true);
        TRY_COMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).title, listedName(bo()));
        QCOMPARE(balloons.at(0).text, QStringLiteral("别处的"));
    }

    // After a restart the IM server hands on again what it never heard was kept. A message the
    // store held already gives no balloon a second time; a new one gives its balloon once the
    // store has written it, and not while it cannot.
    void aMessageTheStoreHeldGivesNoBalloon_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("new") << false;
        QTest::newRow("held by the store already") << true;
    }
    void aMessageTheStoreHeldGivesNoBalloon()
    {
        QFETCH(bool, held);
        MessageStore &store = MessageStore::instance();
        QVERIFY(store.isOpen());
        const QString id = held ? QStringLiteral("again-held") : QStringLiteral("again-new");
        if (held) {
            MessageInfo row;
            row.msgId = id;
            row.sessionId = bo();
            row.senderId = bo();
            row.receiverId = fx->account.accid;
            row.time = QDateTime::currentDateTime();
            row.content = QStringLiteral("又来了");
            row.status = msgstatus::kReceived;
            store.enqueue(row);
            store.flush();
        }
        open(amy());
        QSignalSpy received(service->messages(), &Messages::received);
        auto lock = std::make_unique<ForeignLock>(storeFilePath(fx->account.accid));
        QVERIFY(lock->held());
        QVERIFY(fx->injectPeerText(bo(), id, QStringLiteral("又来了")));
        QCOMPARE(received.size(), 1);
        QCoreApplication::processEvents();
        QVERIFY(!notifyTimer());
        lock.reset();
        store.flush();
        QCOMPARE(store.pendingCount(), 0);
        QCoreApplication::processEvents();
        if (held) {
            QVERIFY(!notifyTimer());
            return;
        }
        // Announced in the store's word's turn, or at the next frame when that turn's budget is
        // spent.
        TRY_VERIFY(notifyTimer() && notifyTimer()->isActive());
        TRY_COMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).title, listedName(bo()));
        QCOMPARE(balloons.at(0).text, QStringLiteral("又来了"));
    }

    void theBalloonShowsOneCleanLine()
    {
        open(amy());
        receive(bo(), QStringLiteral("a\u202Egnp.exe\n<b>x</b>"), QStringLiteral("r9"));
        TRY_COMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).text, QStringLiteral("agnp.exe <b>x</b>"));
    }

    void aMessageForAHiddenChatPageShowsWhenItReturns()
    {
        open(amy());
        w->switchMainPage(MainWindow::MePage);
        QVERIFY(content() != fx->find<QWidget>("chatPage"));
        receive(amy(), QStringLiteral("你不在的时候"), QStringLiteral("h1"));
        receive(amy(), QStringLiteral("  [图片]  "), QStringLiteral("h2"));
        QCOMPARE(newRows(), QStringList());
        // Neither drawn nor announced while the settings are in front.
        QVERIFY(!notifyTimer());
        w->switchMainPage(MainWindow::ChatsPage);
        QCOMPARE(content(), fx->find<QWidget>("chatPage"));
        QCOMPARE(newRows(), QStringList{"h1"});
        // Shown once, however often the page comes back.
        w->switchMainPage(MainWindow::MePage);
        w->switchMainPage(MainWindow::ChatsPage);
        QCOMPARE(newRows(), QStringList{"h1"});
    }

    void aMissedMessageOfAChatLeftMeanwhileIsDropped()
    {
        open(amy());
        w->switchMainPage(MainWindow::MePage);
        receive(amy(), QStringLiteral("给艾米的"), QStringLiteral("x1"));
        open(bo());
        QCOMPARE(newRows(), QStringList());
    }

    // The open chat's read mark is written into the service's own rows: nothing holds a copy of
    // the list meanwhile, which would make the write copy every row.
    void theOpenChatsReadMarkLeavesTheListInPlace()
    {
        open(amy());
        QList<ConversationInfo> &rows = service->conversationList;
        const auto amysRow = [&rows, this] {
            return std::find_if(rows.begin(), rows.end(), [this](const ConversationInfo &row) {
                return row.conversationId == amy();
            });
        };
        QVERIFY(amysRow() != rows.end());
        amysRow()->unreadCount = 3;
        const ConversationInfo *before = std::as_const(rows).constData();
        receive(amy(), QStringLiteral("读过了"), QStringLiteral("read-1"));
        TRY_COMPARE(newRows(), QStringList{"read-1"});
        QCOMPARE(std::as_const(rows).constData(), before);
        QCOMPARE(amysRow()->unreadCount, 0);
    }

    void theSdkMessageOfThePeerArrives()
    {
        open(amy());
        QVERIFY(fx->injectPeerText(amy(), QStringLiteral("sdk-1"), QStringLiteral("从引擎来的")));
        TRY_COMPARE(newRows(), QStringList{"sdk-1"});
        QVERIFY(shownText(transcriptRow(view(), "sdk-1")).contains(QStringLiteral("从引擎来的")));
        // A one-to-one peer is named by the friend record.
        QCOMPARE(senderOf(transcriptRow(view(), "sdk-1")), fx->friends.at(0).nickName);
    }

    void thePeersEffectPlaysNotTheOwn()
    {
        open(amy());
        int directions = 0;
        view()->setEffectDirectionSource([&directions] {
            ++directions;
            return 1;
        });
        receive(amy(), QStringLiteral("我的"), QStringLiteral("e-self"), "text", 0, true, "slam");
        receive(amy(), QStringLiteral("砰"), QStringLiteral("e-peer"), "text", 0, false, "slam");
        QCOMPARE(newRows(), (QStringList{"e-self", "e-peer"}));
        // Both would start after the same delay, the own one first: once the peer's has started,
        // an own one would have too.
        TRY_VERIFY(directions >= 1);
        QCOMPARE(directions, 1);
    }

    void aPlaceholderIsNeitherDrawnNorNotified()
    {
        open(amy());
        w->hide();
        receive(amy(), QStringLiteral("  [图片]  "), QStringLiteral("ph"));
        QCOMPARE(newRows(), QStringList());
        QVERIFY(!notifyTimer());
        // A real message is announced.
        receive(amy(), QStringLiteral("真消息"), QStringLiteral("real"));
        QVERIFY(notifyTimer()->isActive());
    }

    void aBurstGivesOneBalloonForTheLast()
    {
        // The delay is counted on the wait's clock, from the last message's arrival; the test
        // moves that clock, so no time passes between an arrival and its announcement.
        qint64 nowMs = deadline::nowMs();
        deadline::setClock([&nowMs] { return nowMs; });
        open(amy());
        receive(bo(), QStringLiteral("第一"), QStringLiteral("b1"));
        receive(bo(), QStringLiteral("第二"), QStringLiteral("b2"));
        addTeam();
        receive(kTeam, QStringLiteral("第三"), QStringLiteral("b3"));
        service->conversationList.removeLast();
        QCOMPARE(w->findChildren<QTimer *>(QStringLiteral("notifyTimer")).size(), 1);
        QVERIFY(notifyTimer()->isSingleShot());
        QCOMPARE(notifyTimer()->interval(), 2000);
        QVERIFY(balloons.isEmpty());
        // A timer that fires before the delay has passed on that clock shows nothing yet.
        notifyTimer()->setInterval(0);
        TRY_VERIFY(notifyTimer()->interval() > 0);
        QVERIFY(balloons.isEmpty());
        nowMs += 2000;
        notifyTimer()->setInterval(0);
        TRY_COMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).title, QStringLiteral("项目组"));
        QCOMPARE(balloons.at(0).text, QStringLiteral("第三"));
        QCOMPARE(balloons.at(0).ms, 5000);
        QVERIFY(!notifyTimer()->isActive());
    }

    // A burst that reaches the open chat within one turn is drawn a slice a frame, the window
    // painting and taking input between slices however often the loop turns; every message
    // shows once, in the order it came. Each message drawn takes 1 ms of the driven CPU clock,
    // so a frame draws the budget in messages (and the one step a later slice of the same turn
    // always takes), on any machine; the frames' ticks come when the test moves their clock.
    void aBurstIntoTheOpenChatIsDrawnInSlices()
    {
        constexpr int kBurst = 300;
        constexpr qint64 kMostATurn = TurnSlice::kTurnMs + 1;
        constexpr int kFramesAnAnswerMayTake = 8;
        constexpr int kTickWaitMs = 250;
        open(amy());
        FakeTurnClock clock;
        FakeFrameClock frames;
        const TranscriptModel *model = view()->model();
        const QMetaObject::Connection drawing =
            connect(model, &QAbstractItemModel::rowsInserted, this,
                    [&clock, model](const QModelIndex &, int first, int last) {
                        for (int row = first; row <= last; ++row)
                            if (model->rowAt(row).type == TranscriptRow::Type::Message)
                                clock.advanceMs(1);
                    });
        QStringList sent;
        for (int i = 0; i < kBurst; ++i) {
            sent << QStringLiteral("burst-%1").arg(i);
            w->chatPage()->receiveMessage(
                liveRecord(amy(), sent.last(), QStringLiteral("第%1条").arg(i), amy()));
        }
        TurnCpuMeter meter(clock.reader());
        QCoreApplication::processEvents();
        qsizetype drawn = newRows().size();
        QVERIFY2(drawn >= TurnSlice::kTurnMs && drawn <= kMostATurn,
                 qPrintable(QString::number(drawn)));
        int frameCount = 1;
        while (drawn < kBurst) {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            QTest::qWait(20);
            QCOMPARE(newRows().size(), drawn);
            // The IM layer's answers to the chat's own asks (the peer's card, the read mark) are
            // sliced work too: one that runs before the tick opens the frame the tick was for,
            // and the chat's slice waits for the frame after it, which this clock then brings.
            frames.advanceMs(TurnSlice::kFrameMs);
            for (int later = 0;
                 later < kFramesAnAnswerMayTake &&
                 !QTest::qWaitFor([&] { return newRows().size() > drawn; }, kTickWaitMs);
                 ++later)
                frames.advanceMs(TurnSlice::kFrameMs);
            TRY_VERIFY(newRows().size() > drawn);
            const qsizetype slice = newRows().size() - drawn;
            QVERIFY2(slice <= kMostATurn, qPrintable(QString::number(slice)));
            drawn = newRows().size();
            ++frameCount;
        }
        disconnect(drawing);
        QCOMPARE(newRows(), sent);
        QVERIFY(frameCount >= kBurst / kMostATurn);
        const qint64 mostInATurn = meter.longestMs();
        QVERIFY2(mostInATurn <= kMostATurn, qPrintable(QString::number(mostInATurn)));
    }

    void balloonTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("text");
        const QString fifty(50, QChar(u'长'));
        QTest::newRow("50 whole") << "text" << fifty << fifty;
        QTest::newRow("51 cut") << "text" << fifty + "尾" << fifty + "...";
        QTest::newRow("voice") << "audio"
                               << "x.aac"
                               << "[语音]";
    }
    void balloonTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, text);
        receive(bo(), content, QStringLiteral("t1"), kind, 3);
        notifyTimer()->setInterval(0);
        TRY_COMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).text, text);
    }

    void noBalloonWithoutTrayOrTitle()
    {
        trayAvailable = false;
        receive(bo(), QStringLiteral("没有托盘"), QStringLiteral("n1"));
        QVERIFY(!notifyTimer());
        trayAvailable = true;
        const QList<ConversationInfo> before = service->conversationList;
        service->conversationList[1].name.clear();
        receive(service->conversationList[1].conversationId, QStringLiteral("无名"),
                QStringLiteral("n2"));
        QVERIFY(notifyTimer()->isActive());
        notifyTimer()->setInterval(0);
        TRY_VERIFY(!notifyTimer()->isActive());
        QVERIFY(balloons.isEmpty());
        service->conversationList = before;
    }

    void theOpenChatIsDrawnAndAnnouncedWhileHidden()
    {
        open(amy());
        w->hide();
        receive(amy(), QStringLiteral("托盘里也看到"), QStringLiteral("hid"));
        QCOMPARE(newRows(), QStringList{"hid"});
        QVERIFY(notifyTimer()->isActive());
        notifyTimer()->setInterval(0);
        TRY_COMPARE(balloons.size(), 1);
        QCOMPARE(balloons.at(0).title, listedName(amy()));
    }

    void aVoiceOfNoLengthLastsASecond()
    {
        open(amy());
        receive(amy(), QStringLiteral("http://127.0.0.1:1/v.aac"), QStringLiteral("v0"), "audio",
                0);
        QVERIFY(shownText(transcriptRow(view(), "v0")).contains(QStringLiteral("1\"")));
    }

    // A one-to-one message to a chat that is not open gets its badge, whatever chat is open.
    void aMessageToAnotherChatGetsItsBadge_data()
    {
        QTest::addColumn<QString>("openChat");
        QTest::newRow("a one-to-one chat open") << "amy";
        QTest::newRow("a team chat open") << "team";
        QTest::newRow("the LAN room's team open") << "room";
    }
    void aMessageToAnotherChatGetsItsBadge()
    {
        QFETCH(QString, openChat);
        static int serial = 0;
        ++serial;
        QString chat = amy();
        if (openChat == QLatin1String("team")) {
            chat = QStringLiteral("900002");
            QVERIFY(fx->addTeamSession(chat));
        } else if (openChat == QLatin1String("room")) {
            chat = QStringLiteral("900001");
            IntranetService::addIntranetTeamId(fx->account.accid, chat);
        }
        service->resetUnreadCount(bo());
        QVERIFY(nim::testing::waitForIdle());
        auto *list = fx->find<QListView>("conversationList");
        const auto badge = [&] {
            const int row = shownConversationIds(list).indexOf(bo());
            return row < 0 ? QStringLiteral("<no row>")
                           : rowData(list, row, ConversationListModel::BadgeRole).toString();
        };
        TRY_COMPARE(badge(), QString());
        w->openConversation(chat);
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
        QVERIFY(fx->injectPeerText(bo(), QStringLiteral("badge-%1-1").arg(serial),
                                   QStringLiteral("在吗")));
        TRY_COMPARE(badge(), QStringLiteral("1"));
        QVERIFY(fx->injectPeerText(bo(), QStringLiteral("badge-%1-2").arg(serial),
                                   QStringLiteral("回个话")));
        TRY_COMPARE(badge(), QStringLiteral("2"));
        if (openChat == QLatin1String("room"))
            IntranetService::removeIntranetTeamId(fx->account.accid, chat);
    }

    // The IM server's push announces a message's session before the message, and the window may
    // merge the session in between: a chat the user read before still counts the message, beside
    // an open team chat as beside a one-to-one chat; a chat not listed yet gets its row with it.
    void aMessageWhoseSessionCameFirstGetsItsBadge_data()
    {
        QTest::addColumn<QString>("openChat");
        QTest::addColumn<bool>("readBefore");
        QTest::newRow("a team chat open, a chat read before") << "team" << true;
        QTest::newRow("a team chat open, a new chat") << "team" << false;
        QTest::newRow("a one-to-one chat open, a chat read before") << "amy" << true;
    }
    void aMessageWhoseSessionCameFirstGetsItsBadge()
    {
        QFETCH(QString, openChat);
        QFETCH(bool, readBefore);
        static int serial = 0;
        ++serial;
        const QString peer = readBefore ? bo() : QStringLiteral("accid_new_%1").arg(serial);
        QString chat = amy();
        if (openChat == QLatin1String("team")) {
            chat = QStringLiteral("900003");
            QVERIFY(fx->addTeamSession(chat));
        }
        auto *list = fx->find<QListView>("conversationList");
        const auto badge = [&] {
            const int row = shownConversationIds(list).indexOf(peer);
            return row < 0 ? QStringLiteral("<no row>")
                           : rowData(list, row, ConversationListModel::BadgeRole).toString();
        };
        if (readBefore) {
            // Read as the user reads it: its row clicked, its chat shown.
            w->openConversation(peer);
            QVERIFY(nim::testing::waitForIdle());
            TRY_COMPARE(badge(), QString());
        }
        w->openConversation(chat);
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
        QCOMPARE(w->openConversationId(), chat);

        QVERIFY(fx->injectPeerTextSessionFirst(peer, QStringLiteral("first-%1").arg(serial),
                                               QStringLiteral("在吗")));
        TRY_COMPARE(badge(), QStringLiteral("1"));
        QVERIFY(fx->injectPeerTextSessionFirst(peer, QStringLiteral("next-%1").arg(serial),
                                               QStringLiteral("回个话")));
        TRY_COMPARE(badge(), QStringLiteral("2"));
    }

    // After an outage a file that waited for its upload reaches the open chat after the text
    // sent behind it: it takes its place by its time, where the sender has it and where the chat
    // read again shows it.
    void aLateFileTakesItsPlaceByItsTime()
    {
        open(amy());
        const qint64 sent = QDateTime::currentMSecsSinceEpoch();
        const auto arrive = [this](const char *id, qint64 time, bool file) {
            nim::IMMessage m;
            m.from_id = amy().toStdString();
            m.to_accid = fx->account.accid.toStdString();
            m.client_msg_id = id;
            m.time = time;
            if (file) {
                m.msg_type = nim::kMessageTypeFile;
                m.msg_body = "plan.txt";
                m.msg_attach = R"({"name":"plan.txt","size":12,"url":"http://127.0.0.1:9/f/1"})";
            } else {
                m.msg_body = "文件看完告诉我";
            }
            nim::testing::injectReceivedMessage(m);
            QVERIFY(nim::testing::waitForIdle());
            QCoreApplication::processEvents();
        };
        arrive("late-text", sent + 2000, false);
        arrive("late-file", sent + 1000, true);
        TRY_COMPARE(newRows(), (QStringList{"late-file", "late-text"}));
        // Read again, the chat shows the same order.
        open(bo());
        open(amy());
        const QStringList reread = transcriptRowIds(view());
        QVERIFY(reread.indexOf("late-file") >= 0);
        QCOMPARE(reread.indexOf("late-text"), reread.indexOf("late-file") + 1);
    }

    // A friend changed the picture after the sign-in: opening the chat again shows the new one,
    // though the friend list and the cards still held the old.
    void aFriendsNewPictureShowsWhenTheChatOpensAgain()
    {
        const QString before = QStringLiteral("http://127.0.0.1:9/amy-before.png");
        const QString after = QStringLiteral("http://127.0.0.1:9/amy-after.png");
        for (FriendInfo &entry : service->friendList) {
            if (entry.accid == amy())
                entry.avatarUrl = before;
        }
        service->avatarCache.insert(amy(), before);
        nim::UserNameCard card;
        card.accid = amy().toStdString();
        card.name = "艾米";
        card.icon_url = after.toStdString();
        nim::User::KeepNameCard(card);
        const auto shownPicture = [this](const QString &id) {
            const int row = view()->rowOfMessage(id);
            return row < 0 ? QString() : view()->model()->rowAt(row).message.avatarUrl;
        };
        open(amy());
        receive(amy(), QStringLiteral("我换头像了"), QStringLiteral("pic-1"));
        TRY_COMPARE(shownPicture(QStringLiteral("pic-1")), after);
        receive(amy(), QStringLiteral("看到了吗"), QStringLiteral("pic-2"));
        QCOMPARE(shownPicture(QStringLiteral("pic-2")), after);
        for (FriendInfo &entry : service->friendList) {
            if (entry.accid == amy())
                entry.avatarUrl.clear();
        }
        service->avatarCache.remove(amy());
    }

    void teamMembersRenameThePendingSenders()
    {
        addTeam();
        open(kTeam);
        w->chatPage()->receiveMessage(liveRecord(
            kTeam, QStringLiteral("tm1"), QStringLiteral("大家好"), QStringLiteral("accid_zoe")));
        TRY_VERIFY(bool(transcriptRow(view(), "tm1")));
        QCOMPARE(senderOf(transcriptRow(view(), "tm1")), QStringLiteral("accid_zoe"));
        service->teamMemberNicks[kTeam].insert(QStringLiteral("accid_zoe"), QStringLiteral("佐伊"));
        service->teamMemberNicks[QStringLiteral("team_other")].insert(QStringLiteral("accid_zoe"),
                                                                      QStringLiteral("别的群名"));
        emit service->teams()->teamMembersLoaded(QStringLiteral("team_other"), {});
        QCOMPARE(senderOf(transcriptRow(view(), "tm1")), QStringLiteral("accid_zoe"));
        emit service->teams()->teamMembersLoaded(kTeam, {});
        QCOMPARE(senderOf(transcriptRow(view(), "tm1")), QStringLiteral("佐伊"));
        service->teamMemberNicks.clear();
        service->conversationList.removeLast();
    }

    void teamInfoRenamesTheOpenTeam()
    {
        addTeam();
        open(kTeam);
        TeamInfoData info;
        info.teamId = QStringLiteral("team_other");
        info.name = QStringLiteral("别的群");
        emit service->teams()->teamInfoLoaded(info.teamId, info);
        auto *title = fx->find<QLabel>("chatTitleLabel");
        QVERIFY(title->text() != QStringLiteral("别的群"));
        info.teamId = kTeam;
        info.name = QStringLiteral("新项目组");
        emit service->teams()->teamInfoLoaded(kTeam, info);
        QCOMPARE(title->text(), QStringLiteral("新项目组"));
        service->conversationList.removeLast();
    }

    void screenshot()
    {
        open(amy());
        receive(amy(), QStringLiteral("晚上一起吃饭吗？"), QStringLiteral("s1"));
        receive(amy(), QStringLiteral("好的，七点见"), QStringLiteral("s2"), "text", 0, true);
        receive(amy(), QStringLiteral("http://127.0.0.1:1/v.aac"), QStringLiteral("s3"), "audio",
                4);
        receive(amy(), QStringLiteral("[CALL_RECORD]video|0|65"), QStringLiteral("s4"), "call");
        QCoreApplication::processEvents();
        const QImage shot = saveScreenshot(w, QStringLiteral("mainwindow_receive"));
        QVERIFY(!shot.isNull());
        QCOMPARE(newRows(), (QStringList{"s1", "s2", "s3", "s4"}));
    }
};

NUVARIN_TEST_MAIN(TestReceive)
#include "tst_receive.moc"
