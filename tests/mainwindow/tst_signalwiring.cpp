#include "ai/AiPanel.h"
#include "ai/AiStream.h"
#include "ai/AiTextView.h"
#include "ai/MemoApi.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "calls/CallSignaling.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/AccountApi.h"
#include "core/Session.h"
#include "im/ChatLog.h"
#include "im/Contacts.h"
#include "im/ImLink.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/Bubbles.h"
#include "support/ListRows.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/SliceWait.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace testsupport;

namespace {

const QString kTeam = QStringLiteral("team_wired");

std::unique_ptr<LogCapture> capturedLog;

// QObject::receivers is protected; a pointer to it taken through a subclass may be called on any
// object.
struct ReceiverCount : QObject
{
    static int of(const QObject *sender, const QByteArray &signature)
    {
        return (sender->*(&ReceiverCount::receivers))(signature.constData());
    }
};

// Connections per service signal, keyed by the signal's signature. A page may listen to the
// feature service (a child of the service) whose signal the service re-emits: that counts too.
QMap<QByteArray, int> serviceReceivers()
{
    QMap<QByteArray, int> counts;
    const NimService *service = NimService::instance();
    const QObjectList features = service->children();
    const QMetaObject *meta = &NimService::staticMetaObject;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Default arguments add shortened copies of a signal; they share its connections.
        if (method.methodType() != QMetaMethod::Signal ||
            (method.attributes() & QMetaMethod::Cloned))
            continue;
        const QByteArray signature = method.methodSignature();
        int count = ReceiverCount::of(service, "2" + signature);
        for (const QObject *feature : features) {
            if (feature->metaObject()->indexOfSignal(signature.constData()) >= 0)
                count += ReceiverCount::of(feature, "2" + signature);
        }
        counts[signature] = count;
    }
    return counts;
}

int countOf(const QStringList &texts, const QString &text)
{
    return int(texts.count(text));
}

int linesStartingWith(const QString &prefix)
{
    int n = 0;
    for (const QString &line : capturedLog->lines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

MessageInfo storedText(const QString &id, const QString &peer, int minutesAgo)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = peer;
    m.senderId = peer;
    m.content = QStringLiteral("历史 ") + id;
    m.kind = MessageKind::Text;
    m.time = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    return m;
}

} // namespace

// Every service signal the main window listens to reaches exactly one handler of the window or of
// one of its pages, and that handler does its job; the wiring is logged group by group in a fixed
// order.
class TestSignalWiring : public QObject
{
    Q_OBJECT

    struct Row
    {
        QByteArray signature;
        // Connections of the window and its pages: userInfoFetched feeds both the lists' refresh
        // and the chat page's sender-name refresh. 0: the page takes the message service's record
        // road (its open chat's log), which the façade's signal only spreads for others.
        int connections = 1;
        std::function<void(TestSignalWiring &)> run;
    };

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;
    QStringList boxes;
    int restarts = 0;
    int quits = 0;
    int checksBeforeWindow = 0;
    QElapsedTimer sinceWindow;
    QList<Row> rows;

    QString amy() const { return fx->friends.at(0).accid; }
    ChatPage *page() const { return w->chatPage(); }
    // A scene request of the chat AI panel goes out, so the panel owns the stream.
    void panelStarts()
    {
        service->aiBotKey = QStringLiteral("00000000-0000-4000-8000-000000000001");
        service->aiBotOrigin = QStringLiteral("http://127.0.0.1:1");
        page()->input()->setPlainText(QStringLiteral("草稿"));
        w->aiPanel()->requestAiScene({{"remark", "$message"}});
        QCOMPARE(service->aiStreamOwner(), w->aiPanel());
    }
    MessageDisplayWidget *view() const { return w->transcript(); }
    QStringList toasts() const
    {
        QStringList out;
        for (const QLabel *label : toastsOn(w))
            out << label->text();
        return out;
    }
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }
    // Emits once and checks the toast appeared once more than before.
    void expectToast(const QString &text, const std::function<void()> &emitter)
    {
        const int before = countOf(toasts(), text);
        emitter();
        QCOMPARE(countOf(toasts(), text), before + 1);
    }
    void expectLogLine(const QString &prefix, const std::function<void()> &emitter)
    {
        capturedLog->clear();
        emitter();
        QCOMPARE(linesStartingWith(prefix), 1);
    }

    void buildRows();

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        ConversationInfo team;
        team.conversationId = kTeam;
        team.name = QStringLiteral("旧群名");
        team.isTeam = true;
        service->conversationList.append(team);
        MainWindowSeams seams;
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes << box.windowTitle() + "|" + box.text();
            return int(QMessageBox::Ok);
        };
        seams.restart = [this] { ++restarts; };
        seams.quit = [this] { ++quits; };
        seams.trayAvailable = [] { return false; };
        mainseams::set(seams);
        capturedLog = std::make_unique<LogCapture>();
        buildRows();
    }
    void init()
    {
        boxes.clear();
        restarts = quits = 0;
        capturedLog->clear();
        checksBeforeWindow =
            fx->login.requestCount("GET", QStringLiteral("/app-update/last-version"));
        sinceWindow.start();
        w = fx->freshWindow();
        QVERIFY(w);
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase()
    {
        capturedLog.reset();
        mainseams::set(MainWindowSeams());
        fx.reset();
    }

    void setupConnectionsLogsItsGroupsInOrder()
    {
        QStringList lines;
        for (const QString &line : capturedLog->lines()) {
            if (line.startsWith(QStringLiteral("[setupConnections] ")))
                lines << line.mid(19);
        }
        const QStringList expected{
            "开始连接信号...",           "连接 sendBtn...",       "sendBtn 连接完成",
            "连接 messageInput...",      "messageInput 连接完成", "连接 conversationList...",
            "conversationList 连接完成", "连接 friendList...",    "friendList 连接完成",
            "连接 searchEdit...",        "searchEdit 连接完成",   "连接 NimService...",
            "NimService 连接完成",       "连接 updateTimer...",   "updateTimer 连接完成",
            "所有信号连接完成！",
        };
        QCOMPARE(lines, expected);
    }

    // The window, with its pages built on first show built too, holds exactly the listed
    // connections, and no other service signal is wired to it: the counts drop by that much when
    // the window goes.
    void eachServiceSignalHasOneHandlerOfTheWindow()
    {
        w->contactsPane();
        w->discoverPage();
        w->mePage();
        w->friendDetailPage();
        const QMap<QByteArray, int> with = serviceReceivers();
        fx->window.reset();
        const QMap<QByteArray, int> without = serviceReceivers();
        QMap<QByteArray, int> windowOwn;
        for (auto it = with.cbegin(); it != with.cend(); ++it) {
            if (it.value() != without.value(it.key()))
                windowOwn[it.key()] = it.value() - without.value(it.key());
        }
        QMap<QByteArray, int> expected;
        for (const Row &row : std::as_const(rows)) {
            if (row.connections > 0)
                expected[row.signature] = row.connections;
        }
        QCOMPARE(windowOwn, expected);
    }

    void eachSignalHasItsEffect_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(rows.at(i).signature.constData()) << i;
    }
    void eachSignalHasItsEffect()
    {
        QFETCH(int, index);
        rows.at(index).run(*this);
    }

    // Counted from the window's creation in init(), while the window stays hidden. Only the
    // earliest moment is checked: a loaded machine may make the check late, never early.
    void updateCheckRunsOnceAfterStartup()
    {
        w->hide();
        const auto checks = [this] {
            return fx->login.requestCount("GET", QStringLiteral("/app-update/last-version"));
        };
        QVERIFY(QTest::qWaitFor([&] { return checks() > checksBeforeWindow; },
                                MainWindow::kUpdateCheckDelayMs + kTryLimitMs));
        // A coarse timer may fire up to 5 % early.
        QVERIFY(sinceWindow.elapsed() >= MainWindow::kUpdateCheckDelayMs * 95 / 100);
        QTest::qWait(1000);
        QCOMPARE(checks(), checksBeforeWindow + 1);
    }
};

void TestSignalWiring::buildRows()
{
    auto add = [this](const char *signature, std::function<void(TestSignalWiring &)> run,
                      int connections = 1) {
        rows.append({QByteArray(signature), connections, std::move(run)});
    };

    // The AI panel answers only a stream it started: each row starts one from the panel (to a
    // closed port, whose refusal comes too late to matter) before the signal is emitted.
    add("aiDictListLoaded(QVariantList)", [](TestSignalWiring &t) {
        const QVariantList items{QVariantMap{{"label", "润色"}}};
        emit t.service->aiStream()->aiDictListLoaded(items);
        QCOMPARE(t.w->aiPanel()->aiScenes(), items);
    });
    add("aiStreamChunk(QString)", [](TestSignalWiring &t) {
        emit t.service->aiStream()->aiStreamChunk(QStringLiteral("别人的"));
        QCOMPARE(t.w->aiPanel()->aiResultText(), QString());
        t.panelStarts();
        emit t.service->aiStream()->aiStreamChunk(QStringLiteral("你好"));
        QCOMPARE(t.w->aiPanel()->aiResultText(), QStringLiteral("你好"));
        // Shown with the next frame.
        TRY_COMPARE(t.fx->find<AiTextView>("aiResultLabel")->text(), QStringLiteral("你好"));
    });
    add("aiStreamTruncated()", [](TestSignalWiring &t) {
        t.panelStarts();
        emit t.service->aiStream()->aiStreamChunk(QStringLiteral("很长"));
        emit t.service->aiStream()->aiStreamTruncated();
        emit t.service->aiStream()->aiStreamFinished();
        QCOMPARE(t.fx->find<AiTextView>("aiResultLabel")->text(),
                 QStringLiteral("很长\n回答过长，已截断"));
        QCOMPARE(t.w->aiPanel()->aiResultText(), QStringLiteral("很长"));
    });
    add("aiStreamFinished()", [](TestSignalWiring &t) {
        auto *adopt = t.fx->find<QPushButton>("aiAdoptBtn");
        t.panelStarts();
        QVERIFY(!adopt->isEnabled());
        emit t.service->aiStream()->aiStreamChunk(QStringLiteral("答案"));
        QVERIFY(t.w->aiPanel()->aiWaiting());
        emit t.service->aiStream()->aiStreamFinished();
        QVERIFY(adopt->isEnabled());
        QVERIFY(!t.w->aiPanel()->aiWaiting());
    });
    add("aiStreamError(QString)", [](TestSignalWiring &t) {
        t.panelStarts();
        emit t.service->aiStream()->aiStreamError(QStringLiteral("连接超时"));
        QCOMPARE(t.fx->find<AiTextView>("aiResultLabel")->text(),
                 QStringLiteral("AI 请求失败：连接超时"));
        QVERIFY(!t.fx->find<QPushButton>("aiAdoptBtn")->isEnabled());
        QVERIFY(!t.w->aiPanel()->aiWaiting());
    });
    add("aiStreamAborted()", [](TestSignalWiring &t) {
        t.panelStarts();
        QVERIFY(t.w->aiPanel()->aiWaiting());
        emit t.service->aiStream()->aiStreamAborted();
        QVERIFY(!t.w->aiPanel()->aiWaiting());
    });
    add(
        "messageRecalled(QString,QString,bool)",
        [](TestSignalWiring &t) {
            t.open(t.amy());
            // A recall of a message the service does not hold is refused.
            t.expectToast(QStringLiteral("撤回失败（超过可撤回时间）"), [&t] {
                t.service->messages()->recallMessage(t.amy(), QStringLiteral("x"), false);
            });
        },
        0);
    add("memoSaved(bool,QString)", [](TestSignalWiring &t) {
        t.open(t.amy());
        emit t.view()->messageAction(QStringLiteral("memo"), QStringLiteral("m1"),
                                     QStringLiteral("记一下"), false, MessageKind::Text);
        t.expectToast(QStringLiteral("已存入备忘录「全部备忘」"),
                      [&t] { emit t.service->memos()->memoSaved(true, QString()); });
    });
    // Only the friend detail page saves a friend, so its answer finds the page built.
    add("friendInfoUpdated(bool,QString)", [](TestSignalWiring &t) {
        t.w->friendDetailPage();
        t.expectToast(QStringLiteral("保存失败"),
                      [&t] { emit t.service->contacts()->friendInfoUpdated(false, QString()); });
    });
    add(
        "remoteMessageRecalled(QString,QString,QString)",
        [](TestSignalWiring &t) {
            t.open(t.amy());
            QVERIFY(
                t.fx->injectPeerText(t.amy(), QStringLiteral("gone"), QStringLiteral("马上撤回")));
            QVERIFY(waitForSlices());
            QVERIFY(transcriptRow(t.view(), QStringLiteral("gone")));
            nim::RecallMsgNotify notice;
            notice.from_id = t.amy().toStdString();
            notice.to_id = t.fx->account.accid.toStdString();
            notice.msg_id = "gone";
            nim::testing::injectRecallNotices({notice});
            QVERIFY(nim::testing::waitForIdle());
            QVERIFY(!transcriptRow(t.view(), QStringLiteral("gone")));
            QCOMPARE(shownText(t.view()).count(QStringLiteral("对方撤回了一条消息")), 1);
        },
        0);
    add(
        "sendStatusChanged(QString,QString,QString)",
        [](TestSignalWiring &t) {
            t.open(t.amy());
            t.w->chatPage()->receiveMessage(liveRecord(t.amy(), QStringLiteral("own"),
                                                       QStringLiteral("没发出去"),
                                                       QStringLiteral("me"), true));
            QVERIFY(waitForSlices());
            auto mark = [&t] {
                return !t.view()->messageGeometry(QStringLiteral("own")).mark.isEmpty();
            };
            // The IM layer's answers to the send, as they reach the service.
            const auto answer = [&t](const QString &talk, int code) {
                nim::SendMessageArc arc;
                arc.talk_id = talk.toStdString();
                arc.msg_id = "own";
                arc.rescode = code;
                t.service->messages()->onSdkSendAck(arc);
            };
            answer(QStringLiteral("other"), 408);
            QVERIFY(!mark());
            answer(t.amy(), 408);
            QVERIFY(mark());
            answer(t.amy(), nim::kResSuccess);
            QVERIFY(!mark());
        },
        0);
    add("teamNickUpdated(bool,QString)", [](TestSignalWiring &t) {
        t.expectToast(QStringLiteral("保存成功"),
                      [&t] { emit t.service->teams()->teamNickUpdated(true, QString()); });
    });
    add(
        "teamMembersLoaded(QString,QList<TeamMemberData>)",
        [](TestSignalWiring &t) {
            t.open(kTeam);
            t.w->onMessageReceived(kTeam, QStringLiteral("大家好"), QStringLiteral("text"), 0,
                                   false, QStringLiteral("tm1"), QStringLiteral("accid_zoe"),
                                   QString(), QJsonObject());
            QVERIFY(waitForSlices());
            QCOMPARE(senderOf(transcriptRow(t.view(), QStringLiteral("tm1"))),
                     QStringLiteral("accid_zoe"));
            t.service->teamMemberNicks[kTeam].insert(QStringLiteral("accid_zoe"),
                                                     QStringLiteral("佐伊"));
            emit t.service->teams()->teamMembersLoaded(kTeam, {});
            t.service->teamMemberNicks.clear();
            QCOMPARE(senderOf(transcriptRow(t.view(), QStringLiteral("tm1"))),
                     QStringLiteral("佐伊"));
        },
        0);
    add(
        "messageReceived(QString,QString,QString,int,bool,QString,QString,QString,QJsonObject)",
        [](TestSignalWiring &t) {
            t.open(t.amy());
            QSignalSpy spread(t.service, &NimService::messageReceived);
            QVERIFY(
                t.fx->injectPeerText(t.amy(), QStringLiteral("live1"), QStringLiteral("新消息")));
            QVERIFY(waitForSlices());
            QCOMPARE(transcriptRowIds(t.view()).count(QStringLiteral("live1")), 1);
            QCOMPARE(spread.size(), 1);
            QCOMPARE(spread.at(0).at(5).toString(), QStringLiteral("live1"));
        },
        0);
    add("sessionExpired(QString)", [](TestSignalWiring &t) {
        const UserInfo user = t.service->currentUser;
        emit t.service->session()->sessionExpired(QStringLiteral("登录已过期"));
        t.service->currentUser = user;
        t.service->setLoggedIn(true);
        QCOMPARE(t.boxes, QStringList{"提示|登录已过期"});
        QCOMPARE(t.restarts, 1);
        QCOMPARE(t.quits, 1);
    });
    add("signalingCallReceived(QString,QString,QString,QString,QString,QString,QString,QString)",
        [](TestSignalWiring &t) {
            // The invitation rings; the test turns it down.
            QString title;
            ModalDriver driver([&title](QDialog *dialog) {
                title = dialog->windowTitle();
                dialog->reject();
            });
            t.expectLogLine(QStringLiteral("[MainWindow] 收到信令来电 channel: name"), [&t] {
                emit t.service->signaling()->signalingCallReceived("ch1", "name", "1", t.amy(),
                                                                   "Amy", "r1", "rtc", "token");
            });
            QCOMPARE(driver.opened, 1);
            QCOMPARE(title, QStringLiteral("语音来电"));
        });
    add("callAccepted(QString,QString)", [](TestSignalWiring &t) {
        t.expectLogLine(QStringLiteral("[MainWindow] 对方已接听通话"),
                        [&t] { emit t.service->signaling()->callAccepted("ch1", t.amy()); });
    });
    add("callRejected(QString,QString)", [](TestSignalWiring &t) {
        t.expectLogLine(QStringLiteral("[MainWindow] 对方已拒绝通话"),
                        [&t] { emit t.service->signaling()->callRejected("ch1", t.amy()); });
    });
    add("voiceRecordFinished(QString,int)", [](TestSignalWiring &t) {
        t.expectLogLine(QStringLiteral("[MainWindow] 录音完成, 发送语音消息: /tmp/none.aac"), [&t] {
            emit t.service->imLink()->voiceRecordFinished("/tmp/none.aac", 2000);
        });
    });
    add("friendListChanged()", [](TestSignalWiring &t) {
        t.w->switchMainPage(MainWindow::ContactsPage);
        auto *friends = t.fx->find<QListView>("friendList");
        const QList<FriendInfo> listed = t.service->friendList;
        QVERIFY(listed.size() > 1);
        // Left without a refresh, the list would still show the friends it had.
        t.service->friendList = listed.mid(0, 1);
        emit t.service->contacts()->friendListChanged();
        QCOMPARE(friendRowCount(friends), 1);
        t.service->friendList = listed;
        emit t.service->contacts()->friendListChanged();
        QCOMPARE(friendRowCount(friends), int(t.fx->friends.size()));
    });
    add("teamInfoLoaded(QString,TeamInfoData)", [](TestSignalWiring &t) {
        t.open(kTeam);
        TeamInfoData info;
        info.teamId = kTeam;
        info.name = QStringLiteral("新群名");
        t.expectLogLine(QStringLiteral("[MainWindow] 群信息已加载:"),
                        [&t, info] { emit t.service->teams()->teamInfoLoaded(kTeam, info); });
        QCOMPARE(t.fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("新群名"));
        QCOMPARE(t.w->openConversationName(), QStringLiteral("新群名"));
    });
    add("nimSDKLoginSuccess()", [](TestSignalWiring &t) {
        t.expectLogLine(QStringLiteral("[MainWindow] NIM SDK 登录成功"),
                        [&t] { emit t.service->imLink()->nimSDKLoginSuccess(); });
        QVERIFY(nim::testing::waitForIdle());
    });
    add("userProfileLoaded(bool,QString,QString)", [](TestSignalWiring &t) {
        t.expectLogLine(
            QStringLiteral("[MainWindow] downloadAndSetAvatar: http://127.0.0.1:1/me.png"), [&t] {
                emit t.service->account()->userProfileLoaded(
                    true, QStringLiteral("http://127.0.0.1:1/me.png"), QString());
            });
    });
    // A changed own avatar goes to the side bar at once.
    add("userInfoUpdated(bool,QString)", [](TestSignalWiring &t) {
        UserInfo &me = t.service->currentUser;
        const QString before = me.avatarUrl;
        me.avatarUrl = QStringLiteral("http://127.0.0.1:1/new.png");
        t.expectLogLine(
            QStringLiteral("[MainWindow] downloadAndSetAvatar: http://127.0.0.1:1/new.png"), [&t] {
                emit t.service->account()->userInfoUpdated(true, QStringLiteral("头像更新成功"));
            });
        me.avatarUrl = before;
    });
    add(
        "userInfoFetched()",
        [](TestSignalWiring &t) {
            const QString ivy = QStringLiteral("accid_ivy");
            t.open(kTeam);
            t.w->onMessageReceived(kTeam, QStringLiteral("在吗"), QStringLiteral("text"), 0, false,
                                   QStringLiteral("ui1"), ivy, QString(), QJsonObject());
            QVERIFY(waitForSlices());
            QCOMPARE(senderOf(transcriptRow(t.view(), QStringLiteral("ui1"))), ivy);
            const auto refresh = [&t] {
                return t.w->findChild<QTimer *>(QStringLiteral("listsRefreshTimer"));
            };
            if (refresh())
                refresh()->stop();
            t.service->nameCache.insert(ivy, QStringLiteral("艾薇"));
            emit t.service->contacts()->userInfoFetched();
            QVERIFY(refresh());
            QVERIFY(refresh()->isActive());
            QCOMPARE(refresh()->interval(), 800);
            // The open chat's sender names follow the cards, once the burst has settled.
            TRY_COMPARE(senderOf(transcriptRow(t.view(), QStringLiteral("ui1"))),
                        QStringLiteral("艾薇"));
            t.service->nameCache.remove(ivy);
        },
        2);
    add("addFriendResult(bool,QString)", [](TestSignalWiring &t) {
        t.expectToast(QStringLiteral("对方已是你的好友"), [&t] {
            emit t.service->contacts()->addFriendResult(false, "对方已是你的好友");
        });
    });
    add("verifyCodeSent(bool,QString)", [](TestSignalWiring &t) {
        t.expectToast(QStringLiteral("验证码已发送"),
                      [&t] { emit t.service->account()->verifyCodeSent(true, "验证码已发送"); });
    });
    add(
        "historyMessagesLoaded(QString)",
        [](TestSignalWiring &t) {
            // A chat the rows before kept nothing of: Amy's holds their live messages.
            const QString peer = QStringLiteral("accid_history");
            t.open(peer);
            t.view()->clearMessages();
            t.service->messageCache[peer] = {storedText("h1", peer, 5), storedText("h2", peer, 4)};
            // The IM layer's first page is in: the service tells the open log.
            if (ChatLog *log = t.service->messages()->logOf(peer))
                log->firstPageLoaded();
            QCOMPARE(transcriptRowIds(t.view()), (QStringList{"h1", "h2"}));
        },
        0);
    add(
        "moreHistoryMessagesLoaded(QString,int,bool)",
        [](TestSignalWiring &t) {
            // A chat opened on a held message; its transcript reached the top: the older page is
            // asked for.
            t.service->messageCache[t.amy()] = {storedText("h1", t.amy(), 5)};
            t.open(t.amy());
            QVERIFY(nim::testing::waitForIdle());
            nim::IMMessage old;
            old.from_id = t.amy().toStdString();
            old.to_accid = t.fx->account.accid.toStdString();
            old.to_type = nim::kSessionTypeP2P;
            old.client_msg_id = "old1";
            old.msg_type = nim::kMessageTypeText;
            old.msg_body = "历史 old1";
            old.time = QDateTime::currentDateTime().addSecs(-60 * 600).toMSecsSinceEpoch();
            nim::testing::putLoggedMessages({old});
            QSignalSpy counted(t.service, &NimService::moreHistoryMessagesLoaded);
            t.w->onLoadMoreHistory();
            QVERIFY(nim::testing::waitForIdle());
            QCOMPARE(counted.size(), 1);
            QCOMPARE(counted.at(0).at(1).toInt(), 1);
            QCOMPARE(transcriptRowIds(t.view()).count(QStringLiteral("old1")), 1);
            QCOMPARE(transcriptRowIds(t.view()).first(), QStringLiteral("old1"));
            // An older page names its senders as the first page does.
            QVERIFY(t.view()->hasMessage(QStringLiteral("old1")));
            QCOMPARE(senderOf(transcriptRow(t.view(), QStringLiteral("old1"))),
                     QStringLiteral("艾米"));
            // The IM layer's own answer to the request comes later and is not drawn again.
            QVERIFY(nim::testing::waitForIdle());
            QCoreApplication::processEvents();
            QCOMPARE(transcriptRowIds(t.view()).count(QStringLiteral("old1")), 1);
        },
        0);
    add("appUpdateChecked(bool,QString,QString,QString)", [](TestSignalWiring &t) {
        emit t.service->account()->appUpdateChecked(true, "2.0.0", QString(), "修复若干问题");
        QCOMPARE(t.boxes.size(), 1);
        QVERIFY(t.boxes.first().startsWith(QStringLiteral("版本更新|")));
    });
}

NUVARIN_TEST_MAIN(TestSignalWiring)

#include "tst_signalwiring.moc"
