#include "app/NimService.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/Palette.h"
#include "devserver/FakeBackend.h"
#include "devserver/ImServer.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ConversationListModel.h"
#include "platform/nim/testing.h"
#include "support/ImPeer.h"
#include "support/ImStandIn.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace testsupport;

// Two-way chat as a user has it: signed in through the login dialog, a chat opened from the
// list, a line typed and sent with Enter, and the peers' answers coming back through the
// stand-in's IM service from processes of their own.
class TestTwoWayChat : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<MainWindowFixture> fx;
    std::unique_ptr<ImServer> im;
    ImPeer amyPeer;
    ImPeer boPeer;

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    QTextEdit *edit() const
    {
        return fx->window->findChild<ChatInputWidget *>()->findChild<QTextEdit *>();
    }

    QListView *list() const { return fx->find<QListView>("conversationList"); }
    // The conversation's row, or -1.
    int rowOf(const QString &conversationId) const
    {
        return shownConversationIds(list()).indexOf(conversationId);
    }
    QString badgeOf(const QString &conversationId) const
    {
        const int row = rowOf(conversationId);
        if (row < 0)
            return QStringLiteral("<no row>");
        return rowData(list(), row, ConversationListModel::BadgeRole).toString();
    }
    // Shown and made the active window, as a click on it in the task bar does.
    static void activate(QWidget *window)
    {
        window->showNormal();
        QApplication::setActiveWindow(window);
        TRY_VERIFY(window->isActiveWindow());
    }
    // The count the IM layer keeps with the session.
    int engineUnread(const QString &conversationId) const
    {
        for (const nim::SessionData &session : nim::testing::sessions()) {
            if (session.id == conversationId.toStdString())
                return session.unread_count;
        }
        return -1;
    }
    // Amy writes; the line is in the open transcript and the IM layer's sessions have settled.
    void amySays(const QString &id, const QString &body)
    {
        amyPeer.command({{"cmd", "send"}, {"to", fx->account.accid}, {"id", id}, {"body", body}});
        TRY_VERIFY(NimService::instance()->messageCache.value(amy()).size() > 0 &&
                   NimService::instance()->messageCache.value(amy()).last().msgId == id);
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!NimService::instance()->conversationRefreshTimer->isActive());
        QVERIFY(nim::testing::waitForIdle());
    }
    int serviceUnread(const QString &conversationId) const
    {
        for (const ConversationInfo &info : NimService::instance()->getConversationList()) {
            if (info.conversationId == conversationId)
                return info.unreadCount;
        }
        return -1;
    }

    // Stops the stand-in's IM service: its port takes the IM layer's attempts and drops each,
    // counting them, until the returned object goes. Null when the link was not seen to drop.
    std::unique_ptr<QObject> stopTheService(int *refused)
    {
        QSignalSpy link(NimService::instance(), &NimService::connectionStatusChanged);
        im.reset();
        auto refusing = std::make_unique<QObject>();
        connect(&fx->login.backend, &FakeBackend::newWebSocketConnection, refusing.get(),
                [this, refused] {
                    while (fx->login.backend.hasPendingWebSocketConnections()) {
                        fx->login.backend.nextPendingWebSocketConnection().reset();
                        ++*refused;
                    }
                });
        if (!QTest::qWaitFor([&link] { return link.contains(QVariantList{false}); }, kTryLimitMs))
            return nullptr;
        return refusing;
    }
    void startTheService()
    {
        im = std::make_unique<ImServer>(&fx->login.backend, dir.path() + "/im.sqlite");
        QVERIFY(im->isOpen());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fx = std::make_unique<MainWindowFixture>();
        // The friends can sign in to the IM service too, each with a back-end token of its own.
        fx->addFriendAccounts();
        im = std::make_unique<ImServer>(&fx->login.backend, dir.path() + "/im.sqlite");
        QVERIFY(im->isOpen());
        for (const FakeFriend &peer : std::as_const(fx->friends))
            im->addCard({{"accid", peer.accid}, {"name", peer.nickName}});
        im->addCard({{"accid", fx->account.accid}, {"name", fx->account.nickname}});
        qputenv("NUVARIN_IM_SERVER", im->url().toUtf8());
        QCOMPARE(amyPeer.signIn(im->url(), amy(), "tk-" + amy(), dir.path() + "/amy"),
                 int(nim::kResSuccess));
        QCOMPARE(boPeer.signIn(im->url(), bo(), "tk-" + bo(), dir.path() + "/bo"),
                 int(nim::kResSuccess));
        // The server's conversation list is what a login starts from: both friends greet first.
        for (ImPeer *peer : {&amyPeer, &boPeer}) {
            const QString id = peer == &amyPeer ? QStringLiteral("amy-0") : QStringLiteral("bo-0");
            peer->command(
                {{"cmd", "send"}, {"to", fx->account.accid}, {"id", id}, {"body", "你好"}});
            QCOMPARE(peer->waitFor("ack").value("code").toInt(), int(nim::kResSuccess));
        }
        QVERIFY(fx->signIn());
        QVERIFY(fx->freshWindow());
    }
    void cleanupTestCase()
    {
        fx->window.reset();
        QVERIFY(nim::testing::waitForIdle());
        fx.reset();
        im.reset();
        qputenv("NUVARIN_IM_SERVER", QByteArray());
    }

    void sendAndReceive()
    {
        // Open Amy's chat the way a user does: a click on her row.
        const int amyRow = rowOf(amy());
        QVERIFY(amyRow >= 0);
        emit list()->clicked(rowIndex(list(), amyRow));
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(fx->find<QLabel>("chatTitleLabel")->isVisible(), true);

        nim::testing::clearCalls();
        edit()->setFocus();
        QTest::keyClicks(edit(), QStringLiteral("hello Amy"));
        QTest::keyClick(edit(), Qt::Key_Return);
        QVERIFY(nim::testing::waitForIdle());

        // The bubble is there at once, under the id our IM layer has for the message.
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sends.size(), 1);
        const QVariantMap sent = sends.first().args;
        QCOMPARE(sent.value("to_accid").toString(), amy());
        QCOMPARE(sent.value("msg_body").toString(), QStringLiteral("hello Amy"));
        const QString sentId = sent.value("client_msg_id").toString();
        QVERIFY(transcriptRowIds(view()).contains(sentId));
        QVERIFY(shownText(transcriptRow(view(), sentId)).contains(QStringLiteral("hello Amy")));
        QVERIFY(edit()->toPlainText().isEmpty());
        const auto logged = [&] {
            for (const nim::IMMessage &m : nim::testing::messageLog()) {
                if (m.client_msg_id == sentId.toStdString() && m.to_accid == amy().toStdString())
                    return true;
            }
            return false;
        };
        TRY_VERIFY(logged());

        // Amy's process has it, from us.
        const QJsonObject arrived = amyPeer.waitFor("msg");
        QCOMPARE(arrived.value("id").toString(), sentId);
        QCOMPARE(arrived.value("from").toString(), fx->account.accid);
        QCOMPARE(arrived.value("body").toString(), QStringLiteral("hello Amy"));

        // Amy answers: her words join the open transcript.
        amyPeer.command(
            {{"cmd", "send"}, {"to", fx->account.accid}, {"id", "amy-reply-1"}, {"body", "hi!"}});
        TRY_VERIFY(transcriptRowIds(view()).contains(QStringLiteral("amy-reply-1")));
        QVERIFY(shownText(transcriptRow(view(), QStringLiteral("amy-reply-1")))
                    .contains(QStringLiteral("hi!")));

        // Bo writes meanwhile: his chat is not open, so his row counts the message.
        const int before = qMax(0, serviceUnread(bo()));
        boPeer.command(
            {{"cmd", "send"}, {"to", fx->account.accid}, {"id", "bo-1"}, {"body", "在吗"}});
        TRY_COMPARE(serviceUnread(bo()), before + 1);
        TRY_COMPARE(badgeOf(bo()), QString::number(before + 1));
        QVERIFY(!transcriptRowIds(view()).contains(QStringLiteral("bo-1")));
        saveScreenshot(fx->window.get(), QStringLiteral("mainwindow_twowaychat"));
    }

    // Amy's chat stays open: what she writes while the window is active is read at once, here
    // and in the IM layer; while the window is hidden or minimised it counts, until the window
    // is back and active with her chat shown.
    void theOpenChatStaysRead_data()
    {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("hidden") << false;
        QTest::newRow("minimised") << true;
    }
    void theOpenChatStaysRead()
    {
        QFETCH(bool, minimise);
        QWidget *window = fx->window.get();
        const QString tag = minimise ? QStringLiteral("min") : QStringLiteral("hide");
        activate(window);
        QCOMPARE(fx->window->findChild<ChatPage *>()->conversationId(), amy());

        amySays(tag + "-seen", "看到了吗");
        QCOMPARE(badgeOf(amy()), QString());
        QCOMPARE(serviceUnread(amy()), 0);
        QCOMPARE(engineUnread(amy()), 0);

        if (minimise)
            window->showMinimized();
        else
            window->hide();
        TRY_VERIFY(minimise ? window->isMinimized() : !window->isVisible());
        amySays(tag + "-away", "人呢");
        TRY_COMPARE(serviceUnread(amy()), 1);
        TRY_COMPARE(badgeOf(amy()), QStringLiteral("1"));
        QCOMPARE(engineUnread(amy()), 1);

        activate(window);
        TRY_COMPARE(serviceUnread(amy()), 0);
        TRY_COMPARE(badgeOf(amy()), QString());
        TRY_COMPARE(engineUnread(amy()), 0);
        // A later merge of the IM layer's sessions keeps it read.
        NimService::instance()->requestConversationListRefresh();
        TRY_VERIFY(!NimService::instance()->conversationRefreshTimer->isActive());
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(serviceUnread(amy()), 0);
        QVERIFY(transcriptRowIds(view()).contains(tag + "-away"));
    }

    // With the stand-in's IM service gone, a line sent to Amy carries the grey clock, "发送中",
    // for as long as the service stays away; once it is back the IM layer's acknowledgement
    // takes the clock away and no failure mark comes.
    void aSendWhileTheLinkIsDownShowsPending()
    {
        activate(fx->window.get());
        nim::testing::setReconnectDelayUnit(50);
        int refused = 0;
        std::unique_ptr<QObject> refusing = stopTheService(&refused);
        QVERIFY(refusing);

        nim::testing::clearCalls();
        edit()->setFocus();
        QTest::keyClicks(edit(), QStringLiteral("still there?"));
        QTest::keyClick(edit(), Qt::Key_Return);
        QVERIFY(nim::testing::waitForIdle());
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sends.size(), 1);
        const QString id = sends.first().args.value("client_msg_id").toString();
        const auto marked = [&](int role) {
            const TranscriptModel *model = view()->model();
            return model->data(model->index(view()->rowOfMessage(id)), role).toBool();
        };
        QVERIFY(transcriptRowIds(view()).contains(id));
        QVERIFY(marked(TranscriptModel::PendingRole));
        // Still waiting after the IM layer tried the link again and was turned away.
        const int refusedBefore = refused;
        TRY_VERIFY(refused > refusedBefore);
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(marked(TranscriptModel::PendingRole));
        QVERIFY(!marked(TranscriptModel::FailedRole));

        QScrollBar *bar = view()->verticalScrollBar();
        TRY_COMPARE(bar->value(), bar->maximum());
        const QImage shot = saveScreenshot(fx->window.get(), QStringLiteral("mainwindow_pending"));
        const QRect mark = view()->messageGeometry(id).mark;
        QCOMPARE(mark.size(), QSize(16, 16));
        // The clock is drawn in the secondary text's grey, nothing of it red.
        const QColor grey = palette::colour(palette::kTextSecondary);
        const QColor red = palette::colour(palette::kFailure);
        const auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) +
                       qAbs(a.blue() - b.blue()) <
                   60;
        };
        int greyPixels = 0;
        int redPixels = 0;
        for (int y = mark.top(); y <= mark.bottom(); ++y) {
            for (int x = mark.left(); x <= mark.right(); ++x) {
                const QColor c = colorAt(shot, fx->window.get(), view()->viewport(), x, y);
                greyPixels += near(c, grey) ? 1 : 0;
                redPixels += near(c, red) ? 1 : 0;
            }
        }
        QVERIFY2(greyPixels >= 8, qPrintable(QString::number(greyPixels)));
        QCOMPARE(redPixels, 0);

        // The service is back: the queued line goes out and the clock goes.
        refusing.reset();
        startTheService();
        TRY_VERIFY(!marked(TranscriptModel::PendingRole));
        QVERIFY(!marked(TranscriptModel::FailedRole));
        QVERIFY(view()->messageGeometry(id).mark.isEmpty());
    }

    // Amy's chat is open from the case before.
    void aPictureAndAFileCrossBothWays()
    {
        QCOMPARE(fx->window->findChild<ChatPage *>()->conversationId(), amy());
        // Amy sends a picture and a file from her process: the window shows the picture's
        // pixels and the file's name and size.
        const QColor drawnColor(40, 170, 90);
        QImage drawn(160, 120, QImage::Format_RGB32);
        drawn.fill(drawnColor);
        const QString picturePath = dir.path() + "/amy-picture.png";
        QVERIFY(drawn.save(picturePath));
        QFile notes(dir.path() + "/amy-notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QVERIFY(notes.write(QByteArray(3 * 1024 + 100, 'n')) > 0);
        notes.close();
        amyPeer.command({{"cmd", "send"},
                         {"to", fx->account.accid},
                         {"id", "amy-pic-1"},
                         {"type", 1},
                         {"attach", R"({"url":"amy-picture.png","w":0,"h":0})"},
                         {"path", picturePath}});
        amyPeer.command({{"cmd", "send"},
                         {"to", fx->account.accid},
                         {"id", "amy-file-1"},
                         {"type", 6},
                         {"body", "amy-notes.txt"},
                         {"path", notes.fileName()}});
        TRY_VERIFY(showsPicture(transcriptRow(view(), QStringLiteral("amy-pic-1"))));
        TRY_VERIFY(transcriptRowIds(view()).contains(QStringLiteral("amy-file-1")));
        QVERIFY(shownText(transcriptRow(view(), QStringLiteral("amy-file-1")))
                    .contains(QStringLiteral("amy-notes.txt\n3.1 KB")));
        // At the bottom, where the picture is the row above the file's: a message scrolled to
        // by its id wears a frame for a while, over its pixels.
        view()->requestScrollToBottom();
        QVERIFY(testsupport::scrollSettled(view()));
        QVERIFY(nim::testing::waitForIdle());
        const QImage shot =
            saveScreenshot(fx->window.get(), QStringLiteral("mainwindow_twowaypicture"));
        QVERIFY(!shot.isNull());
        const QPoint centre = bubbleCentre(view(), QStringLiteral("amy-pic-1"));
        QVERIFY(view()->viewport()->rect().contains(centre));
        QVERIFY(view()->highlightedMessage().isEmpty());
        QCOMPARE(colorAt(shot, fx->window.get(), view()->viewport(), centre.x(), centre.y()),
                 drawnColor);

        // The window sends a file of its own: Amy's process learns its name, size and address,
        // and may fetch the bytes.
        const QString reportPath = dir.path() + "/report.txt";
        QFile report(reportPath);
        QVERIFY(report.open(QIODevice::WriteOnly));
        const QByteArray reportBytes = QByteArray("季度报告\n").repeated(300);
        QVERIFY(report.write(reportBytes) == reportBytes.size());
        report.close();
        fx->window->findChild<ChatPage *>()->sendFileByPath(reportPath);
        const QJsonObject got = amyPeer.waitFor(
            "msg", [](const QJsonObject &e) { return e.value("type").toInt() == 6; }, kTryLimitMs);
        const QJsonObject attach =
            QJsonDocument::fromJson(got.value("attach").toString().toUtf8()).object();
        QCOMPARE(attach.value("name").toString(), QStringLiteral("report.txt"));
        QCOMPARE(attach.value("size").toInteger(), reportBytes.size());
        const Fetched fetched = fetch(attach.value("url").toString(), "tk-" + amy());
        QCOMPARE(fetched.status, 200);
        QCOMPARE(fetched.body, reportBytes);
        QCOMPARE(fetch(attach.value("url").toString(), "tk-" + bo()).status, 403);
    }

    // A file and then a text sent while the service is away: after the reconnect they reach Amy
    // in the order sent (the text waits behind the file's upload), and the list's preview is
    // still the text the transcript ends with.
    void theListShowsTheLastMessageAfterAReconnect()
    {
        QCOMPARE(fx->window->findChild<ChatPage *>()->conversationId(), amy());
        nim::testing::setReconnectDelayUnit(50);
        int refused = 0;
        std::unique_ptr<QObject> refusing = stopTheService(&refused);
        QVERIFY(refusing);

        const QString filePath = dir.path() + "/plan.txt";
        QFile plan(filePath);
        QVERIFY(plan.open(QIODevice::WriteOnly) && plan.write("周末计划\n") > 0);
        plan.close();
        fx->window->findChild<ChatPage *>()->sendFileByPath(filePath);
        const QString text = QStringLiteral("文件看完告诉我");
        edit()->setFocus();
        edit()->setPlainText(text);
        QTest::keyClick(edit(), Qt::Key_Return);
        QVERIFY(nim::testing::waitForIdle());
        const QStringList ids = transcriptRowIds(view());
        QVERIFY(ids.size() >= 2);
        const QString fileId = ids.at(ids.size() - 2);
        const QString textId = ids.last();

        refusing.reset();
        startTheService();
        const auto heardIndex = [this](const QString &id) {
            const QList<QJsonObject> heard = amyPeer.events("msg");
            for (int i = 0; i < heard.size(); ++i) {
                if (heard.at(i).value("id").toString() == id)
                    return i;
            }
            return -1;
        };
        TRY_VERIFY(heardIndex(fileId) >= 0 && heardIndex(textId) >= 0);
        QVERIFY(heardIndex(fileId) < heardIndex(textId));
        const auto pending = [this](const QString &id) {
            const TranscriptModel *model = view()->model();
            return model->data(model->index(view()->rowOfMessage(id)), TranscriptModel::PendingRole)
                .toBool();
        };
        TRY_VERIFY(!pending(fileId) && !pending(textId));
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!NimService::instance()->conversationRefreshTimer->isActive());

        QCOMPARE(transcriptRowIds(view()).last(), textId);
        TRY_COMPARE(rowData(list(), rowOf(amy()), ConversationListModel::PreviewRole).toString(),
                    text);
    }
};

NUVARIN_TEST_MAIN(TestTwoWayChat)
#include "tst_twowaychat.moc"
