// The conversation summary dialog against a scripted service: its pages, what it asks the service
// and which of the service's reports it takes.
#include "ai/Summaries.h"
#include "app/ServicesOf.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "mainwindow/ConversationSummaryDialog.h"
#include "platform/nim/testing.h"
#include "support/ConversationMaker.h"
#include "support/LoginDialogFixture.h"
#include "support/Screenshot.h"
#include "support/SdkSignIn.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>

using testsupport::conversation;
using testsupport::ScriptedResponse;

namespace {

// Searches all levels below the page and keeps the order found, so comparing with a list checks
// the buttons' order as well as their texts.
QStringList buttonTexts(const QWidget *page)
{
    QStringList texts;
    for (const QPushButton *button : page->findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

// Matches the whole text and returns the first hit, or null if there is none. Callers click the
// result directly, so pass the page that holds the button.
QPushButton *button(const QWidget *root, const QString &text)
{
    for (QPushButton *candidate : root->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The log line the service writes when a summary starts: it names the type and count it got.
QByteArray startLine(const QString &id, int type, int count, const QString &title)
{
    return QStringLiteral("[Summaries] 总结聊天记录 %1 type %2 count %3 %4")
        .arg(id)
        .arg(type)
        .arg(count)
        .arg(title)
        .toUtf8();
}

// An open dialog with the widgets the tests read, looked up once by object name. The dialog
// deletes itself when closed, hence the QPointer; the plain pointers are valid only while the
// dialog lives, so check dialog before using them after a close.
struct Opened
{
    QPointer<ConversationSummaryDialog> dialog;
    QStackedWidget *stack = nullptr;
    QLabel *progress = nullptr;
    QTextEdit *result = nullptr;
    QLabel *error = nullptr;
    // Pages by index: 0 offers the ranges, 1 shows progress, 2 the result and 3 the error.
    int page() const { return stack->currentIndex(); }
};

} // namespace

// Most tests start a summary and then emit the service's signals by hand, which makes the report's
// text and timing certain. The job that was really started still runs against an empty IM log and
// ends once the event loop turns. For that reason a hand-made report is emitted directly after
// startSummary(), with no waiting in between.
class TestSummaryDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SignedInScriptedService> f;
    // Parent of the dialogs, so one reset destroys those a test left open.
    std::unique_ptr<QWidget> host;

    Opened open(const ConversationInfo &conv)
    {
        Opened o;
        // Owned by host until it is closed; with WA_DeleteOnClose a closed dialog goes before its
        // parent does.
        o.dialog = new ConversationSummaryDialog(conv, chatServicesOf(&f->service), host.get());
        o.dialog->show();
        QTest::qWaitForWindowExposed(o.dialog);
        o.stack = o.dialog->findChild<QStackedWidget *>(QStringLiteral("summaryStack"));
        o.progress = o.dialog->findChild<QLabel *>(QStringLiteral("summaryProgressLabel"));
        o.result = o.dialog->findChild<QTextEdit *>(QStringLiteral("summaryResultEdit"));
        o.error = o.dialog->findChild<QLabel *>(QStringLiteral("summaryErrorLabel"));
        return o;
    }

    // The memo requests sent so far, oldest first, as parsed JSON. Requests to other paths are
    // left out, so its size counts the save attempts that reached the network layer.
    QList<QJsonObject> memoBodies() const
    {
        QList<QJsonObject> bodies;
        for (const testsupport::SentRequest &request : f->manager->sent) {
            if (request.path().endsWith(QLatin1String("/memo/add-memo")))
                bodies << QJsonDocument::fromJson(request.body).object();
        }
        return bodies;
    }

private slots:
    void init()
    {
        f = std::make_unique<testsupport::SignedInScriptedService>();
        // Signed in to an empty IM log: a job pulls nothing and ends on its own, later.
        nim::testing::reset();
        QVERIFY(testsupport::signInToSdk(&f->service));
        f->service.currentUser.token = QStringLiteral("tk-1");
        // The default answer accepts a memo. A test that wants a refusal sets another answer for
        // the same path before it clicks.
        f->manager->respond("/memo/add-memo",
                            ScriptedResponse::json({{"code", 200}, {"msg", "ok"}}));
        // These lookups stay unanswered, so a remark save cannot finish by itself and the tests
        // emit contactRemarkSaved() with the outcome they need.
        f->manager->respond("/friend/details/accid/alice", ScriptedResponse::pending());
        f->manager->respond("/friend/details/accid/bob", ScriptedResponse::pending());
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        host->show();
    }
    void cleanup()
    {
        // The order matters: the dialogs go with host while the service they use still exists,
        // then the service is cleaned up, and only then is its fixture destroyed.
        host.reset();
        f->service.cleanup();
        f.reset();
        nim::testing::reset();
    }

    void rangePage_data()
    {
        QTest::addColumn<ConversationInfo>("conv");
        QTest::addColumn<QStringList>("choices");
        // The log line expected after a click on the first choice. It is how the test sees the
        // type and count the service was given.
        QTest::addColumn<QByteArray>("firstChoiceAsks");
        const QStringList fixed{"最近 50 条",  "最近 100 条", "最近 200 条",
                                "最近 300 条", "最近 500 条", "最近 1000 条"};
        QTest::newRow("no unread: six choices, 50 first")
            << conversation("alice", "Alice", false) << fixed << startLine("alice", 0, 50, "Alice");
        // Unread messages add a choice ahead of the fixed six, and its click asks for exactly that
        // number: 7 on the button, count 7 in the log.
        QTest::newRow("7 unread: unread first, asks for 7")
            << conversation("alice", "Alice", false, 7) << QStringList{"未读消息（7 条）"} + fixed
            << startLine("alice", 0, 7, "Alice");
        QTest::newRow("team: type 1")
            << conversation("t-9", "项目组", true) << fixed << startLine("t-9", 1, 50, "项目组");
        // The button still names all 1500 while the log line says count 1000, so the limit is
        // applied after the click. The empty name also shows the title falling back to the id,
        // bob.
        QTest::newRow("unread above 1000 is limited by the service")
            << conversation("bob", "", false, 1500) << QStringList{"未读消息（1500 条）"} + fixed
            << startLine("bob", 0, 1000, "bob");
    }
    void rangePage()
    {
        QFETCH(ConversationInfo, conv);
        QFETCH(QStringList, choices);
        QFETCH(QByteArray, firstChoiceAsks);
        Opened o = open(conv);
        QCOMPARE(o.dialog->windowTitle(), QStringLiteral("总结聊天记录"));
        QCOMPARE(o.dialog->size(), QSize(460, 560));
        QVERIFY(o.dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(o.page(), 0);
        QCOMPARE(buttonTexts(o.stack->widget(0)), choices);

        // Must come before the click, because the line is logged as the job starts. An expected
        // message that never arrives fails the test, so this is a check and not just a way to
        // quieten the log.
        QTest::ignoreMessage(QtDebugMsg, firstChoiceAsks.constData());
        button(o.stack->widget(0), choices.first())->click();
        QCOMPARE(o.page(), 1);
        QCOMPARE(o.progress->text(), QStringLiteral("正在拉取聊天记录…"));
        // The service names the conversation it is working on, which ties the job to the dialog
        // that asked.
        QCOMPARE(f->service.summaryConversationId(), conv.conversationId);
    }

    void pageFlow()
    {
        Opened o = open(conversation("alice", "Alice", false, 7));
        testsupport::saveScreenshot(o.dialog, QStringLiteral("summary_range"));
        // Starts the job directly, as a choice of 7 messages would, without going through a
        // button.
        o.dialog->startSummary(7);
        emit f->service.summaries()->summaryProgress(QStringLiteral("AI 正在总结…"));
        QCOMPARE(o.page(), 1);
        QCOMPARE(o.progress->text(), QStringLiteral("AI 正在总结…"));
        testsupport::saveScreenshot(o.dialog, QStringLiteral("summary_progress"));

        // The tags in the text are deliberate. Shown as plain text they come back unchanged from
        // toPlainText(); taken as HTML, the <b> and </b> would be gone and the comparison would
        // fail.
        emit f->service.summaries()->summaryFinished(true, QStringLiteral("<b>要点</b>：周五聚餐"));
        QCOMPARE(o.page(), 2);
        QCOMPARE(o.result->toPlainText(), QStringLiteral("<b>要点</b>：周五聚餐"));
        QVERIFY(o.result->isReadOnly());
        QCOMPARE(buttonTexts(o.stack->widget(2)),
                 (QStringList{"添加到备忘录", "添加到联系人备注"}));
        const QImage shot = testsupport::saveScreenshot(o.dialog, QStringLiteral("summary_result"));
        QVERIFY(!shot.isNull());
        // The dialog's own background shows around the result box.
        QCOMPARE(testsupport::colorAt(shot, o.dialog, o.dialog, 4, 4), QColor("#14161d"));

        // The job's own end, already past, changes nothing once the result shows.
        QTest::qWait(20);
        QCOMPARE(o.page(), 2);
    }

    void failureOffersAnotherTry()
    {
        Opened o = open(conversation("t-9", "项目组", true));
        // No report is emitted by hand here: the real job finds nothing and its own end brings the
        // error page, so the test has to wait for it.
        o.dialog->startSummary(100);
        // The IM log is empty: nothing to pull, so nothing to summarise.
        TRY_COMPARE(o.page(), 3);
        QCOMPARE(o.error->text(), QStringLiteral("该范围内没有可总结的文本消息"));
        testsupport::saveScreenshot(o.dialog, QStringLiteral("summary_error"));
        button(o.stack->widget(3), QStringLiteral("重新选择"))->click();
        QCOMPARE(o.page(), 0);

        // A start after a failure works like a first one, and the new failure's text replaces the
        // earlier one.
        o.dialog->startSummary(50);
        emit f->service.summaries()->summaryFinished(false, QStringLiteral("AI 服务异常"));
        QCOMPARE(o.page(), 3);
        QCOMPARE(o.error->text(), QStringLiteral("AI 服务异常"));
    }

    void teamHasNoRemarkButton()
    {
        Opened o = open(conversation("t-9", "项目组", true));
        o.dialog->startSummary(50);
        emit f->service.summaries()->summaryFinished(true, QStringLiteral("总结"));
        QCOMPARE(buttonTexts(o.stack->widget(2)), QStringList{"添加到备忘录"});
        // Called directly, since a team has no button for it: the method itself must send nothing
        // for a team, not merely be out of reach.
        o.dialog->addToContactRemark();
        QCOMPARE(f->manager->sent.size(), 0);
    }

    void memoTitle_data()
    {
        QTest::addColumn<ConversationInfo>("conv");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << conversation("alice", "Alice", false) << "Alice 聊天总结";
        // With no name the id stands in, so bob with an empty name gives "bob 聊天总结".
        QTest::newRow("empty name uses the id") << conversation("bob", "", false) << "bob 聊天总结";
        QTest::newRow("team") << conversation("t-9", "项目组", true) << "项目组 聊天总结";
    }
    void memoTitle()
    {
        QFETCH(ConversationInfo, conv);
        QFETCH(QString, title);
        Opened o = open(conv);
        o.dialog->startSummary(50);
        emit f->service.summaries()->summaryFinished(true, QStringLiteral("周五聚餐，小王带饮料"));
        button(o.stack->widget(2), QStringLiteral("添加到备忘录"))->click();
        TRY_COMPARE(memoBodies().size(), 1);
        const QJsonObject body = memoBodies().first();
        QCOMPARE(body.value("memoTitle").toString(), title);
        QCOMPARE(body.value("memoDetail").toString(), QStringLiteral("周五聚餐，小王带饮料"));
    }

    // A save is made once and seen: the toast is over the dialog, and the button says it is done.
    // A refused save may be tried again; a new summary is a new text to save.
    void memoSavedOnceAndShown_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("saved") << true;
        QTest::newRow("refused") << false;
    }
    void memoSavedOnceAndShown()
    {
        QFETCH(bool, accepted);
        // Set before the dialog opens, so the first save already meets the refusal.
        if (!accepted) {
            f->manager->respond("/memo/add-memo",
                                ScriptedResponse::json({{"code", 500}, {"msg", "no"}}));
        }
        Opened o = open(conversation("alice", "Alice", false));
        o.dialog->startSummary(50);
        emit f->service.summaries()->summaryFinished(true, QStringLiteral("周五聚餐"));
        // Found by object name and not by text, because its text changes once a memo is saved.
        auto *memo = o.dialog->findChild<QPushButton *>(QStringLiteral("summaryMemoButton"));
        // Three clicks before an answer can be handled. The first disables the button and the
        // other two fall on a disabled one, so a single request goes out.
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(memo, Qt::LeftButton);
        QVERIFY(!memo->isEnabled());
        TRY_COMPARE(testsupport::toastsOn(o.dialog).size(), 1);
        QCOMPARE(memoBodies().size(), 1);
        const QLabel *toast = testsupport::toastsOn(o.dialog).first();
        QCOMPARE(toast->parentWidget(), o.dialog.data());
        QCOMPARE(toast->text(), accepted ? QStringLiteral("已存入备忘录「全部备忘」")
                                         : QStringLiteral("存备忘录失败"));
        // After the answer a saved memo leaves the button disabled, while a refused one enables it
        // again with its first text.
        QCOMPARE(memo->isEnabled(), !accepted);
        QCOMPARE(memo->text(),
                 accepted ? QStringLiteral("已添加") : QStringLiteral("添加到备忘录"));
        testsupport::saveScreenshot(o.dialog, accepted ? QStringLiteral("summary_memo_saved")
                                                       : QStringLiteral("summary_memo_refused"));

        // A fourth click. After a save the button is disabled and the count stays at 1; after a
        // refusal it sends again, giving 1 + 1 = 2.
        QTest::mouseClick(memo, Qt::LeftButton);
        TRY_COMPARE(memoBodies().size(), accepted ? 1 : 2);
        // A new summary makes the same button usable again, even after a successful save, because
        // its text has not been saved yet.
        o.dialog->startSummary(100);
        emit f->service.summaries()->summaryFinished(true, QStringLiteral("周六爬山"));
        TRY_VERIFY(memo->isEnabled());
        QCOMPARE(memo->text(), QStringLiteral("添加到备忘录"));
    }

    // An empty text reported as a success still opens the result page, with both buttons there,
    // but neither click may send a request.
    void emptyResultSavesNothing()
    {
        Opened o = open(conversation("alice", "Alice", false));
        o.dialog->startSummary(50);
        emit f->service.summaries()->summaryFinished(true, QString());
        QCOMPARE(o.page(), 2);
        button(o.stack->widget(2), QStringLiteral("添加到备忘录"))->click();
        button(o.stack->widget(2), QStringLiteral("添加到联系人备注"))->click();
        // Gives a request sent late the time to appear before the zero is counted.
        QTest::qWait(20);
        QCOMPARE(f->manager->sent.size(), 0);
    }

    void remarkSaveAndToast_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved") << true << "已保存到联系人备注";
        QTest::newRow("refused") << false << "获取联系人信息失败";
    }
    void remarkSaveAndToast()
    {
        QFETCH(bool, success);
        QFETCH(QString, message);
        Opened o = open(conversation("alice", "Alice", false));
        o.dialog->startSummary(50);
        emit f->service.summaries()->summaryFinished(true, QStringLiteral("总结"));
        button(o.stack->widget(2), QStringLiteral("添加到联系人备注"))->click();
        // The click first asks for the contact's details. That request stays pending, so the
        // report emitted next is the only outcome the dialog gets.
        TRY_COMPARE(f->manager->countSent("/friend/details/accid/alice"), 1);
        emit f->service.contacts()->contactRemarkSaved(success, message);
        // Searched from host, which covers the dialog as its child, so a count of 1 also rules out
        // a second toast on the window behind.
        const QList<QLabel *> toasts = testsupport::toastsOn(host.get());
        QCOMPARE(toasts.size(), 1);
        // Over the dialog, where the person who clicked is looking.
        QCOMPARE(toasts.first()->parentWidget(), o.dialog.data());
        QCOMPARE(toasts.first()->text(), message);
        // A refusal is shown in the Info colour, not in one of its own.
        QCOMPARE(toasts.first()->styleSheet().contains(ToastManager::colorForKind(
                     success ? ToastManager::Success : ToastManager::Info)),
                 true);
        testsupport::saveScreenshot(o.dialog, success ? QStringLiteral("summary_remark_saved")
                                                      : QStringLiteral("summary_remark_refused"));
    }

    // Two open dialogs: the second job's reports reach only the second dialog, so the first can
    // never save bob's summary into alice's note.
    void twoDialogsKeepTheirOwnSummaries()
    {
        Opened a = open(conversation("alice", "Alice", false));
        Opened b = open(conversation("bob", "Bob", false));
        a.dialog->startSummary(50);
        // Takes the place of the first dialog's job. From here on the service's reports belong to
        // bob, although both dialogs are open and the signals name no conversation.
        b.dialog->startSummary(100);

        emit f->service.summaries()->summaryProgress(QStringLiteral("AI 正在总结…"));
        QCOMPARE(b.progress->text(), QStringLiteral("AI 正在总结…"));
        // Still the text set when its own job started, so the report did not reach it.
        QCOMPARE(a.progress->text(), QStringLiteral("正在拉取聊天记录…"));

        emit f->service.summaries()->summaryFinished(true, QStringLiteral("bob 的总结"));
        QCOMPARE(b.page(), 2);
        QCOMPARE(a.page(), 1);
        QVERIFY(a.result->toPlainText().isEmpty());

        // The first dialog has no summary yet, so its call sends nothing; only the second dialog's
        // call leads to a request.
        a.dialog->addToContactRemark();
        b.dialog->addToContactRemark();
        // Waits for bob's request first, so the zero for alice is read after both calls have had
        // their chance to send.
        TRY_COMPARE(f->manager->countSent("/friend/details/accid/bob"), 1);
        QCOMPARE(f->manager->countSent("/friend/details/accid/alice"), 0);

        // One save, one toast: the dialog that did not ask stays quiet.
        emit f->service.contacts()->contactRemarkSaved(true, QStringLiteral("已保存到联系人备注"));
        // Counted from host, the parent of both dialogs, so a toast on either one would be
        // included.
        QCOMPARE(testsupport::toastsOn(host.get()).size(), 1);

        // The replaced job ends with no dialog moving; a closed dialog gets nothing.
        QTest::qWait(20);
        QCOMPARE(a.page(), 1);
        QCOMPARE(b.page(), 2);
        b.dialog->close();
        // The deletion after close() happens in the event loop, so the pointer becomes null a
        // little later.
        TRY_VERIFY(b.dialog.isNull());
        // Starting a job of its own lets the first dialog take reports again. The emit that
        // follows also runs with the second dialog already deleted.
        a.dialog->startSummary(50);
        emit f->service.summaries()->summaryFinished(true, QStringLiteral("alice 的总结"));
        QCOMPARE(a.result->toPlainText(), QStringLiteral("alice 的总结"));
    }
};

NUVARIN_TEST_MAIN(TestSummaryDialog)
#include "tst_summarydialog.moc"
