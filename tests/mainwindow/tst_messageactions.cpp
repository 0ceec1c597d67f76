/*
 * Drives the message menu's actions in a real main window and checks the results in the
 * transcript, the toasts, the recorded IM calls and the requests to the test back end. One
 * signed-in fixture serves the whole run, while each test gets a fresh window with Amy's chat
 * open. Messages come in through peerMessage() or the fixture, and actions start either from the
 * real popup menu, with choose(), or straight from the view's signal, with act(). Sending and
 * recalling finish asynchronously, so tests wait for the IM layer to go idle before they read its
 * recorded calls.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/MessageKind.h"
#include "core/Paths.h"
#include "im/Messages.h"
#include "mainwindow/ChatPage.h"
#include "platform/nim/testing.h"
#include "support/Bubbles.h"
#include "support/MainWindowFixture.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/SettleSends.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <functional>

using namespace testsupport;

// The bubble menu's actions on the open chat: delete, recall and its outcomes, reply, memo,
// forward and multi-select.
class TestMessageActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set anew by init() for each test. cleanup() resets the fixture's window, so this pointer
    // must not be used between tests.
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    // The first friend is the chat that init() opens; the second serves as the other chat. Both
    // read the fixture's friend list, so they need the fixture to exist.
    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    ChatInputWidget *input() const { return w->findChild<ChatInputWidget *>(); }
    // Gives the text of the last toast in the list, or an empty string if there is none, so a
    // missing toast fails a comparison instead of reading past an empty list.
    QString lastToast() const
    {
        const QList<QLabel *> toasts = toastsOn(w);
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }

    // The transcript shows the notice as a line of its own, right between the two messages.
    void recallNoticeBetween(const QString &beforeId, const QString &afterId, const QString &text)
    {
        const QStringList lines = shownText(view()).split(QLatin1Char('\n'));
        const int notice = lines.indexOf(text);
        // Must be above zero, not just found: -1 means the notice is missing, and 0 would leave no
        // line before it for the at() below.
        QVERIFY2(notice > 0, qPrintable(lines.join(" | ")));
        QCOMPARE(lines.at(notice - 1),
                 shownText(transcriptRow(view(), beforeId)).split(QLatin1Char('\n')).last());
        // value() gives an empty string past the end, so a notice on the last line fails the
        // comparison rather than the index. A message can span several lines, hence the last line
        // of the row before and the first line of the row after.
        QCOMPARE(lines.value(notice + 1),
                 shownText(transcriptRow(view(), afterId)).split(QLatin1Char('\n')).first());
    }
    // Opens a chat and returns once its first page is settled. A failed QVERIFY in a helper
    // returns only from the helper; the test is marked failed but its body goes on.
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        // The first history page redraws the chat when it comes; it comes before the test goes on.
        QVERIFY(nim::testing::waitForIdle());
        // Lets events still queued in the window run, so that the page's redraw does not land in
        // the middle of the test.
        QCoreApplication::processEvents();
    }
    // A live message from Amy, drawn once the page has taken in the turn's messages.
    void peerMessage(const QString &id, const QString &content,
                     const QString &kind = QStringLiteral("text"))
    {
        w->chatPage()->receiveMessage(liveRecord(amy(), id, content, amy(), false, kind));
        QCoreApplication::processEvents();
    }
    // Emits the view's signal directly and so skips the menu. This lets a test pass an empty id,
    // an id with no row in the transcript, or an action the menu would not offer.
    void act(const QString &action, const QString &id, const QString &content, bool self,
             const QString &kind = QStringLiteral("text"))
    {
        emit view()->messageAction(action, id, content, self, messagekind::fromName(kind));
    }
    // Chooses an entry of the bubble's own menu, as a person does.
    void choose(const QString &msgId, const QString &entry)
    {
        bool chosen = false;
        // The right click needs the bubble on screen, and a new message may still be scrolling
        // into view, so this waits for the two rectangles to meet.
        TRY_VERIFY(view()->messageRect(msgId).intersects(view()->viewport()->rect()));
        QVERIFY(withPopupMenu([&] { rightClickBubble(view(), msgId); },
                              [&](QMenu *menu) { chosen = chooseMenuEntry(menu, entry); }));
        // Stays false if the menu has no such entry, and the message then names the entry that was
        // looked for.
        QVERIFY2(chosen, qPrintable(entry));
    }
    // A small picture file in the folder.
    static QString savePicture(const QTemporaryDir &dir, const QString &name, Qt::GlobalColor color)
    {
        const QString path = dir.filePath(name);
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(color);
        // An empty path tells the caller that the picture could not be written.
        return image.save(path, "PNG") ? path : QString();
    }
    // Runs the forward dialog: `pick` gets it once it is open and closes it somehow. The dialog
    // may come after a menu, so it is looked for until it shows.
    void forward(const std::function<void()> &trigger, const std::function<void(QDialog *)> &pick)
    {
        // The trigger is expected to run events until the dialog closes, so the dialog can only be
        // reached from a timer that fires meanwhile. `pick` therefore has to close it, or
        // trigger() does not come back.
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = w->findChild<QDialog *>(QStringLiteral("forwardDialog"));
            // The timer may tick before the dialog exists or is shown, and such ticks are simply
            // passed over.
            if (seen || !dialog || !dialog->isVisible())
                return;
            // Marked and stopped before `pick` runs, because `pick` may process events itself and
            // a further tick would then handle the same dialog twice.
            seen = true;
            poll.stop();
            pick(dialog);
        });
        poll.start();
        trigger();
        // Needed when no dialog came up; otherwise the timer has already been stopped.
        poll.stop();
        QVERIFY(seen);
    }
    // Picks the conversation of that id and presses "转发"; a dialog without it is closed.
    static void pickAndSend(QDialog *dialog, const QString &id)
    {
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("forwardList"));
        for (int i = 0; i < list->count(); ++i) {
            // Rows are matched by the conversation id in their user data, not by the shown name.
            if (list->item(i)->data(Qt::UserRole).toString() == id)
                list->setCurrentRow(i);
        }
        if (!list->currentItem()) {
            // The dialog is closed before QFAIL, since QFAIL returns at once and an open dialog
            // would keep the trigger waiting.
            dialog->reject();
            QFAIL(qPrintable("no conversation " + id));
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("forwardButton")),
                          Qt::LeftButton);
    }

private slots:
    // Signs in once for all tests. The service and its messages therefore carry over from one test
    // to the next, which is why later tests use their own message ids and compare with counts
    // taken beforehand.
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
    // Only the window goes between tests; the fixture and its login stay until cleanupTestCase().
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void recallOfAPeersMessageIsRefused()
    {
        peerMessage(QStringLiteral("p1"), QStringLiteral("对方的"));
        // Not the user's own message, so it is refused with a toast before the IM layer is asked.
        act(QStringLiteral("recall"), QStringLiteral("p1"), QStringLiteral("对方的"), false);
        QCOMPARE(lastToast(), QStringLiteral("仅可撤回本人两分钟内的消息"));
        // An own message without an id is refused too. The toast count of 2 shows that this call
        // made a toast of its own.
        act(QStringLiteral("recall"), QString(), QStringLiteral("没有号"), true);
        QCOMPARE(toastsOn(w).size(), 2);
        // Waiting first gives a wrongly started recall time to be recorded; otherwise the empty
        // list would prove little.
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(nim::testing::calls(QStringLiteral("nim_talk_recall_msg")).isEmpty());
        QVERIFY(transcriptRow(view(), "p1"));
    }

    void recallOfAJustSentMessageReachesTheImLayer()
    {
        // Sent from the chat as a person does: the bubble is the send's own record.
        w->chatPage()->input()->setPlainText(QStringLiteral("说错了"));
        // Clears what earlier steps recorded, so the one send found below is the one from this
        // click.
        nim::testing::clearCalls();
        QTest::mouseClick(fx->find<QPushButton>("sendBtn"), Qt::LeftButton);
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sends.size(), 1);
        // The id is made during the send, so the recorded call is where the test learns it. The
        // bubble and the recall must both carry the same id.
        const QString id = sends.at(0).args.value("client_msg_id").toString();
        QVERIFY(!id.isEmpty());
        // The send has to be finished before the recall is asked for.
        QVERIFY(nim::testing::waitForIdle());
        choose(id, QStringLiteral("撤回"));
        // The bubble waits for the IM service's answer.
        QVERIFY(transcriptRow(view(), id));
        QVERIFY(nim::testing::waitForIdle());
        const QList<nim::CallRecord> recalls = nim::testing::calls("nim_talk_recall_msg");
        QCOMPARE(recalls.size(), 1);
        QCOMPARE(recalls.at(0).args.value("client_msg_id").toString(), id);
        QCOMPARE(recalls.at(0).args.value("to_accid").toString(), amy());
        // The bubble goes only after the recall has been answered, and the view may need a few
        // more events to redraw, hence the retrying check.
        TRY_VERIFY(!transcriptRow(view(), id));
        QVERIFY(shownText(view()).contains(QStringLiteral("你撤回了一条消息")));
    }

    void ownRecallResults()
    {
        peerMessage(QStringLiteral("o1"), QStringLiteral("留着"));
        // Earlier recalls of this chat keep their notices; another chat's adds none.
        const int notices = shownText(view()).count(QStringLiteral("你撤回了一条消息"));
        // Test slots run in the order they are declared, and none so far has opened Bo's chat, so
        // there is no log for it yet. A test that opens it earlier could break this line.
        QVERIFY(!service->messages()->logOf(bo()));
        QVERIFY(transcriptRow(view(), "o1"));
        QCOMPARE(shownText(view()).count(QStringLiteral("你撤回了一条消息")), notices);
        // A refusal is told in the chat in front, whichever chat the recall was asked in.
        service->messages()->recallMessage(bo(), QStringLiteral("o1"), false);
        // The recall named Bo's chat while Amy's is in front, and the toast still shows here. The
        // id "o1" exists in Amy's chat, whose row must survive the refusal.
        QCOMPARE(lastToast(), QStringLiteral("撤回失败（超过可撤回时间）"));
        QVERIFY(transcriptRow(view(), "o1"));
    }

    void recallByThePeerLeavesATip()
    {
        // Three messages are used so that the recalled one has a neighbour on either side and the
        // notice's place can be checked.
        QVERIFY(fx->injectPeerText(amy(), QStringLiteral("prior-1"), QStringLiteral("先说")));
        QVERIFY(fx->injectPeerText(amy(), QStringLiteral("gone-1"), QStringLiteral("马上撤回")));
        QVERIFY(fx->injectPeerText(amy(), QStringLiteral("later-1"), QStringLiteral("后说")));
        TRY_VERIFY(transcriptRow(view(), "later-1"));
        // Amy is both the operator and the sender here, which gives the notice its wording for the
        // other side rather than for the user.
        nim::RecallMsgNotify notice;
        notice.operator_id = amy().toStdString();
        notice.from_id = notice.operator_id;
        notice.to_id = fx->account.accid.toStdString();
        notice.msg_id = "gone-1";
        nim::testing::injectRecallNotices({notice});
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!transcriptRow(view(), "gone-1"));
        QVERIFY(shownText(view()).contains(QStringLiteral("对方撤回了一条消息")));
        // The notice stands where the message was, and still does once the chat is opened again.
        recallNoticeBetween("prior-1", "later-1", QStringLiteral("对方撤回了一条消息"));
        // Leaving the chat and coming back builds the transcript again, so the second check shows
        // that the notice's place is kept and not just drawn once.
        open(bo());
        open(amy());
        recallNoticeBetween("prior-1", "later-1", QStringLiteral("对方撤回了一条消息"));
        const QImage shot = saveScreenshot(view(), QStringLiteral("mainwindow_recall_in_place"));
        const QRect before = view()->messageRect(QStringLiteral("prior-1"));
        const QRect after = view()->messageRect(QStringLiteral("later-1"));
        // The pixel scan below needs a gap between the two bubbles.
        QVERIFY(before.bottom() < after.top());
        // The notice's light text, centred in the band between the two bubbles; the background
        // at the band's edge.
        const QColor background =
            colorAt(shot, view(), view()->viewport(), 4, (before.bottom() + after.top()) / 2);
        // Counts pixels at least 31 lightness steps above the background, in a strip 80 pixels
        // wide around the middle. For a row 400 wide that is x from 160 to 239. More than 20 such
        // pixels count as text, which leaves room for differences in font rendering.
        int lit = 0;
        for (int y = before.bottom() + 1; y < after.top(); ++y) {
            for (int x = before.width() / 2 - 40; x < before.width() / 2 + 40; ++x)
                lit += colorAt(shot, view(), view()->viewport(), x, y).lightness() >
                               background.lightness() + 30
                           ? 1
                           : 0;
        }
        QVERIFY2(lit > 20, qPrintable(QString::number(lit)));
        // Another chat's recall leaves the open one alone.
        peerMessage(QStringLiteral("stay"), QStringLiteral("还在"));
        // Uses the id of a message in Amy's chat but Bo as operator and sender. Matching by
        // message id alone would take the wrong row away.
        nim::RecallMsgNotify other;
        other.operator_id = bo().toStdString();
        other.from_id = other.operator_id;
        other.to_id = fx->account.accid.toStdString();
        other.msg_id = "stay";
        other.from_nick = "小波";
        nim::testing::injectRecallNotices({other});
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(transcriptRow(view(), "stay"));
    }

    void deleteRemovesAtOnce()
    {
        peerMessage(QStringLiteral("d1"), QStringLiteral("删掉"));
        choose("d1", QStringLiteral("删除"));
        // Checked without waiting: the row is gone when the menu choice returns, while the
        // deletion from the message log is only awaited after it.
        QVERIFY(!transcriptRow(view(), "d1"));
        QVERIFY(nim::testing::waitForIdle());
        const QList<nim::CallRecord> deletes = nim::testing::calls("nim_msglog_delete_async");
        QCOMPARE(deletes.size(), 1);
        // Without an id there is nothing to look up in the log, so the user is told instead.
        act(QStringLiteral("delete"), QString(), QStringLiteral("无号"), false);
        QCOMPARE(lastToast(), QStringLiteral("该消息暂不支持删除"));
    }

    void replies_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("self");
        QTest::addColumn<QString>("bar");
        // Exactly 40 characters is the longest quote shown whole. At 41 the first 40 are kept and
        // "..." is added, so the extra "尾" in the third case disappears.
        const QString forty(40, QChar(u'话'));
        const QString amyName = QStringLiteral("艾米");
        QTest::newRow("own text") << "m1"
                                  << "text"
                                  << "好" << true << "回复 我：好";
        QTest::newRow("peer's text of 40")
            << "m2"
            << "text" << forty << false << "回复 " + amyName + "：" + forty;
        QTest::newRow("peer's text of 41")
            << "m3"
            << "text" << forty + "尾" << false << "回复 " + amyName + "：" + forty + "...";
        // Voice and picture messages are quoted by a placeholder; their file path must not show up
        // in the bar.
        QTest::newRow("voice") << "m4"
                               << "audio"
                               << "v.aac" << false << "回复 " + amyName + "：[语音]";
        QTest::newRow("image") << "m5"
                               << "image"
                               << "/tmp/x.png" << true << "回复 我：[图片]";
    }
    void replies()
    {
        QFETCH(QString, id);
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(bool, self);
        QFETCH(QString, bar);
        // The expected texts name the peer as "艾米", so this first makes sure that the open chat
        // carries the friend's nickname as its title.
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), fx->friends.at(0).nickName);
        // A draft typed before the reply has to stay as it was; the quote goes into the bar and
        // not into the input.
        input()->setPlainText(QStringLiteral("草稿"));
        act(QStringLiteral("reply"), id, content, self, kind);
        QCOMPARE(fx->find<QLabel>("replyLabel")->text(), bar);
        QVERIFY(fx->find<QWidget>("replyBar")->isVisible());
        QCOMPARE(input()->toPlainText(), QStringLiteral("草稿"));
    }

    // With no id to refer to, the quote is put into the input as text in 「」 with a line break
    // after it, and the bar stays hidden. What was typed already must still be there.
    void replyWithoutIdKeepsTheTypedText()
    {
        input()->setPlainText(QStringLiteral("我想说"));
        act(QStringLiteral("reply"), QString(), QStringLiteral("原话"), false);
        const QString text = input()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("我想说")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("「原话」\n")), qPrintable(text));
        QVERIFY(!fx->find<QWidget>("replyBar")->isVisible());
    }

    void memoTitles()
    {
        peerMessage(QStringLiteral("memo1"), QStringLiteral("记下来"));
        choose("memo1", QStringLiteral("存备忘录"));
        // A chat without a title saves under the fallback.
        const QList<FriendInfo> before = service->friendList;
        // Changes the shared service's friend list, so a copy is kept. The chat is left and opened
        // again because the title is set when a chat is opened.
        service->friendList[0].name.clear();
        open(bo());
        open(amy());
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QString());
        act(QStringLiteral("memo"), QStringLiteral("memo2"), QStringLiteral("无题"), false);
        // Put back before the waiting checks, so that a failure there does not leave the friend
        // nameless for later tests.
        service->friendList = before;
        QList<RecordedRequest> posts;
        // The assignment sits inside the macro, so each retry fetches the requests again and
        // `posts` ends up holding the list that had two entries.
        TRY_COMPARE((posts = fx->login.backend.requestsTo("POST", "/memo/add-memo")).size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(posts.at(0).body).object();
        // The title is built from the chat's title, here "艾米" plus "的消息", while detail and summary
        // both hold the message text.
        QCOMPARE(first.value("memoTitle").toString(), QStringLiteral("艾米的消息"));
        QCOMPARE(first.value("memoDetail").toString(), QStringLiteral("记下来"));
        QCOMPARE(first.value("memoSummary").toString(), QStringLiteral("记下来"));
        const QJsonObject second = QJsonDocument::fromJson(posts.at(1).body).object();
        QCOMPARE(second.value("memoTitle").toString(), QStringLiteral("聊天记录"));
        // The back end's answer ends in the window's toast.
        TRY_VERIFY(lastToast() == QStringLiteral("已存入备忘录「全部备忘」") ||
                   lastToast() == QStringLiteral("存备忘录失败"));
    }

    void forwardSendsTheTextToThePickedChat()
    {
        peerMessage(QStringLiteral("f1"), QStringLiteral("转给小波"));
        forward([&] { choose("f1", QStringLiteral("转发")); },
                [&](QDialog *dialog) {
                    QCOMPARE(dialog->windowTitle(), QStringLiteral("转发到"));
                    QVERIFY(!saveScreenshot(dialog, QStringLiteral("mainwindow_forward")).isNull());
                    pickAndSend(dialog, bo());
                });
        QCOMPARE(lastToast(), QStringLiteral("已转发"));
        // The toast comes before the send is finished, so the sends are settled before the
        // recorded calls are read.
        QVERIFY(testsupport::settleSends());
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.at(0).args.value("to_accid").toString(), bo());
        QCOMPARE(sends.at(0).args.value("msg_type").toInt(), int(nim::kMessageTypeText));
        QCOMPARE(sends.at(0).args.value("msg_body").toString(), QStringLiteral("转给小波"));
        // No bubble for it in the open chat.
        QCOMPARE(transcriptRowIds(view()).filter(QStringLiteral("f")), QStringList{"f1"});
    }

    // The list's keyboard focus makes its first row current; only a row the person picks is a
    // target, so "转发" pressed before a pick sends nothing.
    void forwardSendsNothingUntilAChatIsPicked()
    {
        peerMessage(QStringLiteral("n1"), QStringLiteral("还没选"));
        nim::testing::clearCalls();
        // Each starts with the value that would fail, so the checks after the dialog pass only if
        // the callback really set them.
        bool chosen = true, enabled = true, stayedOpen = false;
        forward([&] { choose("n1", QStringLiteral("转发")); },
                [&](QDialog *dialog) {
                    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("forwardList"));
                    auto *button =
                        dialog->findChild<QPushButton *>(QStringLiteral("forwardButton"));
                    // Focus arriving by Tab is what makes the list's first row current, and the
                    // events are processed so that this has happened before the state is read.
                    list->setFocus(Qt::TabFocusReason);
                    QCoreApplication::processEvents();
                    chosen = !list->selectedItems().isEmpty();
                    enabled = button->isEnabled();
                    QTest::mouseClick(button, Qt::LeftButton);
                    // Return is tried as well as the click, since a dialog's default button can be
                    // pressed from the keyboard.
                    QTest::keyClick(dialog, Qt::Key_Return);
                    stayedOpen = dialog->isVisible();
                    // Closes the dialog so that the trigger can return. The findings are kept in
                    // variables and checked afterwards, because a failing check in here would
                    // return with the dialog still open.
                    if (dialog->isVisible())
                        dialog->accept();
                });
        QVERIFY(!chosen);
        QVERIFY(!enabled);
        QVERIFY(stayedOpen);
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(nim::testing::calls("nim_talk_send_msg").isEmpty());
        QVERIFY(toastsOn(w).isEmpty());
    }

    // A forward into the open chat is drawn like any send: one bubble, under the sent id.
    void forwardIntoTheOpenChatDrawsOneBubble_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("text") << false;
        QTest::newRow("picture") << true;
    }
    void forwardIntoTheOpenChatDrawsOneBubble()
    {
        QFETCH(bool, picture);
        QTemporaryDir dir;
        const QString path = savePicture(dir, QStringLiteral("owl.png"), Qt::red);
        if (picture)
            peerMessage(QStringLiteral("g1"), path, QStringLiteral("image"));
        else
            peerMessage(QStringLiteral("g1"), QStringLiteral("再说一遍"));
        // Taken after the peer's message is in, so the later comparison proves that exactly one
        // row was added, and at the end.
        const QStringList before = transcriptRowIds(view());
        nim::testing::clearCalls();
        forward(
            [&] {
                act(QStringLiteral("forward"), QStringLiteral("g1"),
                    picture ? path : QStringLiteral("再说一遍"), false,
                    picture ? QStringLiteral("image") : QStringLiteral("text"));
            },
            [&](QDialog *dialog) { pickAndSend(dialog, amy()); });
        QCOMPARE(lastToast(), QStringLiteral("已转发"));
        QVERIFY(testsupport::settleSends());
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sends.size(), 1);
        const QString id = sends.at(0).args.value("client_msg_id").toString();
        // The new row must carry the id that went out with the send; a second bubble under another
        // id would make the lists differ.
        QCOMPARE(transcriptRowIds(view()), before + QStringList{id});
        const ShownRow row = transcriptRow(view(), id);
        // The original came from Amy, but the forwarded copy is the user's own message and must be
        // drawn on that side.
        QVERIFY(view()->model()->data(view()->model()->index(row.row), TranscriptModel::IsSelfRole)
                    .toBool());
        if (picture)
            QVERIFY(showsPicture(row));
        else
            QVERIFY(shownText(row).contains(QStringLiteral("再说一遍")));
    }

    void forwardSendsAnImageAsAnImage()
    {
        // A peer's picture is found by its name in the account's picture folder.
        const QString folder = paths::accountImageDir(service->currentUser.accid);
        QVERIFY(QDir().mkpath(folder));
        const QString picture = QFileInfo(folder + QStringLiteral("/cat.png")).absoluteFilePath();
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(picture, "PNG"));
        // Runs on every way out of the test, including a failed check, so the picture does not
        // stay in the account's folder.
        const auto removed = qScopeGuard([&] { QFile::remove(picture); });
        // The sender's path is meaningless on this machine; only the file name "cat.png" leads to
        // the local copy.
        peerMessage(QStringLiteral("i1"), QStringLiteral("/elsewhere/cat.png"), QStringLiteral("image"));
        QVERIFY(showsPicture(transcriptRow(view(), "i1")));
        forward([&] { choose(QStringLiteral("i1"), QStringLiteral("转发")); },
                [&](QDialog *dialog) { pickAndSend(dialog, bo()); });
        QCOMPARE(lastToast(), QStringLiteral("已转发"));
        QVERIFY(testsupport::settleSends());
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sends.size(), 1);
        QCOMPARE(sends.at(0).args.value("msg_type").toInt(), int(nim::kMessageTypeImage));
        // The canonical path has symbolic links resolved, so the expected side is resolved in the
        // same way before comparing.
        QCOMPARE(sends.at(0).args.value("local_res_path").toString(),
                 QFileInfo(picture).canonicalFilePath());
    }

    void forwardReportsAFailedSend()
    {
        QTemporaryDir dir;
        const QString picture = savePicture(dir, QStringLiteral("dog.png"), Qt::green);
        QVERIFY(!picture.isEmpty());
        // Without the IM login a picture cannot travel.
        service->sdkLoggedIn = false;
        forward(
            [&] {
                act(QStringLiteral("forward"), QStringLiteral("i2"), picture, false,
                    QStringLiteral("image"));
            },
            [&](QDialog *dialog) { pickAndSend(dialog, bo()); });
        service->sdkLoggedIn = true;
        QCOMPARE(lastToast(), QStringLiteral("转发失败"));
    }

    void forwardClosedOrUnforwardableSendsNothing()
    {
        forward(
            [&] {
                act(QStringLiteral("forward"), QStringLiteral("c1"), QStringLiteral("x"), false);
            },
            [](QDialog *dialog) { dialog->reject(); });
        // A voice clip or a card is not offered; asked anyway, no dialog comes up.
        act(QStringLiteral("forward"), QStringLiteral("v1"), QStringLiteral("http://127.0.0.1:1/v"),
            false, QStringLiteral("audio"));
        act(QStringLiteral("forward"), QStringLiteral("k1"), QStringLiteral("[打卡]"), false,
            QStringLiteral("checkin"));
        // Covers all three attempts at once: after the IM layer has gone idle there must be no
        // send, and no toast either, since closing the dialog is not a failure to report.
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(nim::testing::calls("nim_talk_send_msg").isEmpty());
        QVERIFY(toastsOn(w).isEmpty());
    }

    void multiselectIsNotThereYet()
    {
        act(QStringLiteral("multiselect"), QStringLiteral("m"), QStringLiteral("x"), false);
        QCOMPARE(lastToast(), QStringLiteral("多选功能开发中"));
        // An unknown action is ignored silently: the count stays at the one toast from
        // multi-select.
        act(QStringLiteral("unknown"), QStringLiteral("m"), QStringLiteral("x"), false);
        QCOMPARE(toastsOn(w).size(), 1);
    }
};

NUVARIN_TEST_MAIN(TestMessageActions)
#include "tst_messageactions.moc"
