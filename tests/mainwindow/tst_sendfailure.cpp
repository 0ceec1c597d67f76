#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "im/Messages.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ReceiveRules.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/SettleSends.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"
#include "support/TranscriptProbe.h"
#include <QHelpEvent>
#include <QToolTip>

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace testsupport;

namespace {

const char *const kSendOp = "nim_talk_send_msg";
// An answer of our IM layer that is not success.
constexpr int kRefused = 416;
// The IM server's file store takes no more.
constexpr qint64 kFileLimit = 20 * 1024 * 1024;

} // namespace

// A send that our IM layer refuses leaves a red mark on its bubble, in the open chat, after the
// chat is opened again and after the IM layer's log answered a history page; a send it accepts
// leaves none.
class TestSendFailure : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }

    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }
    // Types the text and presses the send button; the id the message went under.
    QString send(const QString &text)
    {
        auto *edit = fx->find<ChatInputWidget>("messageInput")->findChild<QTextEdit *>();
        edit->setFocus();
        edit->setPlainText(text);
        nim::testing::clearCalls();
        QTest::mouseClick(fx->find<QPushButton>("sendBtn"), Qt::LeftButton);
        const QList<nim::CallRecord> sends = nim::testing::calls(kSendOp);
        return sends.isEmpty() ? QString() : sends.last().args.value("client_msg_id").toString();
    }
    // Whether the row of that message carries the failure mark.
    bool markOf(const QString &id) const
    {
        return !view()->messageGeometry(id).mark.isEmpty();
    }
    QString markToolTip(const QString &id) const
    {
        QToolTip::hideText();
        const QPoint point = view()->messageGeometry(id).mark.center();
        QHelpEvent help(QEvent::ToolTip, point, view()->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(view()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
    }
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
        open(amy());
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void markFollowsTheAnswer_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("marked");
        QTest::newRow("refused") << kRefused << true;
        QTest::newRow("accepted") << int(nim::kResSuccess) << false;
    }
    void markFollowsTheAnswer()
    {
        QFETCH(int, code);
        QFETCH(bool, marked);
        nim::testing::setNextResult(kSendOp, code);
        const QString id = send(QStringLiteral("这条能到吗"));
        QVERIFY(!id.isEmpty());
        QVERIFY(transcriptRow(view(), id));
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(markOf(id), marked);
        if (marked) {
            QCOMPARE(markToolTip(id), QStringLiteral("发送失败"));
            QCOMPARE(view()->messageGeometry(id).mark.size(), QSize(16, 16));
        }

        // Opened again: the bubble is drawn from the service's record, which kept the status.
        open(bo());
        QVERIFY(!transcriptRow(view(), id));
        open(amy());
        QVERIFY(transcriptRow(view(), id));
        QCOMPARE(markOf(id), marked);

        // The log answers every message as received; the page draws the merged history.
        if (marked) {
            nim::IMMessage logged;
            logged.from_id = service->currentUser.accid.toStdString();
            logged.to_accid = amy().toStdString();
            logged.to_type = nim::kSessionTypeP2P;
            logged.client_msg_id = id.toStdString();
            logged.time = QDateTime::currentMSecsSinceEpoch();
            logged.msg_body = "这条能到吗";
            nim::testing::putLoggedMessages({logged});
        }
        service->fetchHistoryMessagesFromSDK(amy(), 50, false);
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(transcriptRow(view(), id));
        QCOMPARE(markOf(id), marked);
        open(bo());
        open(amy());
        QCOMPARE(markOf(id), marked);
    }

    // A file over the limit is not sent and says why, in a toast and on its mark; "撤回" is
    // offered only once the IM layer accepted the message.
    void aFileSaysWhyItFailed_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("handedOn");
        QTest::addColumn<QStringList>("toasts");
        QTest::addColumn<QString>("tip");
        const QString tooLarge = QStringLiteral("文件超过20MB，无法发送");
        QTest::newRow("over the limit") << kFileLimit + 1 << int(nim::kResSuccess) << false
                                        << QStringList{tooLarge} << tooLarge;
        QTest::newRow("at the limit, accepted")
            << kFileLimit << int(nim::kResSuccess) << true << QStringList() << QString();
        QTest::newRow("small, refused by the IM layer")
            << qint64(2048) << kRefused << true << QStringList() << QStringLiteral("发送失败");
    }
    void aFileSaysWhyItFailed()
    {
        QFETCH(qint64, bytes);
        QFETCH(int, code);
        QFETCH(bool, handedOn);
        QFETCH(QStringList, toasts);
        QFETCH(QString, tip);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("大文件.zip")));
        // Sparse: its size is what counts, nothing of it is read.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(bytes));
        file.close();

        const auto preview = [this] {
            const ConversationInfo *row =
                receiverules::conversationFor(amy(), service->getConversationList());
            return row ? row->lastMessage : QStringLiteral("<no row>");
        };
        // What was said last in the chat.
        QVERIFY(fx->injectPeerText(amy(), QStringLiteral("said-%1").arg(bytes),
                                   QStringLiteral("先说一句")));
        TRY_COMPARE(preview(), QStringLiteral("先说一句"));
        const QString previewBefore = preview();
        // A file over the limit never reaches the IM layer to take the planned answer.
        if (handedOn)
            nim::testing::setNextResult(kSendOp, code);
        nim::testing::clearCalls();
        ToastWatch watch(w);
        w->chatPage()->sendFileByPath(file.fileName());
        const QStringList ids = transcriptRowIds(view());
        QVERIFY(!ids.isEmpty());
        const QString id = ids.last();
        QVERIFY(testsupport::settleSends());
        QCOMPARE(nim::testing::calls(kSendOp).size(), handedOn ? 1 : 0);
        TRY_COMPARE(markOf(id), !tip.isEmpty());
        QCOMPARE(watch.texts(), toasts);
        if (!tip.isEmpty())
            QCOMPARE(markToolTip(id), tip);

        QStringList entries;
        QVERIFY(withPopupMenu([&] { rightClickBubble(view(), id); },
                              [&](QMenu *menu) {
                                  entries = menuEntryTexts(menu);
                                  menu->close();
                              }));
        QVERIFY(entries.contains(QStringLiteral("删除")));
        QCOMPARE(entries.contains(QStringLiteral("撤回")), tip.isEmpty());
        // A file that never left this machine is nobody's to answer nor to send on, and the
        // chat's row goes on showing what was said last.
        QCOMPARE(entries.contains(QStringLiteral("回复")), handedOn);
        QCOMPARE(entries.contains(QStringLiteral("转发")), handedOn);
        // The IM layer's word on the session comes after its answer to the send: the row follows
        // it once the list's refresh has run.
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!service->conversationRefreshTimer ||
                   !service->conversationRefreshTimer->isActive());
        QCoreApplication::processEvents();
        if (handedOn)
            TRY_COMPARE(preview(), QStringLiteral("[文件] 大文件.zip"));
        else
            QCOMPARE(preview(), previewBefore);
        if (!toasts.isEmpty())
            QVERIFY(!saveScreenshot(w, QStringLiteral("mainwindow_file_too_large")).isNull());
    }

    // The status of a message in another chat does not touch the open one.
    void otherChatsFailureLeavesTheOpenChat()
    {
        const QString id = send(QStringLiteral("到了"));
        QVERIFY(nim::testing::waitForIdle());
        nim::SendMessageArc arc;
        arc.talk_id = bo().toStdString();
        arc.msg_id = id.toStdString();
        arc.rescode = 408;
        service->messages()->onSdkSendAck(arc);
        QVERIFY(transcriptRow(view(), id));
        QVERIFY(!markOf(id));
    }
};

NUVARIN_TEST_MAIN(TestSendFailure)
#include "tst_sendfailure.moc"
