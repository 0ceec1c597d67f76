// The AI text assistant alone on a service over the stand-in bot: what it refuses before asking,
// the request it sends, how it reads an answer, and its failures.
#include "ai/AiTextAssistantPage.h"
#include "ai/AiTextRules.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace testsupport;

Q_DECLARE_METATYPE(FakeReply)

namespace {

const QString kKey = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

} // namespace

class TestAiTextAssistant : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    // Declared after live and reset before it in cleanup, since the page works on the stream of
    // the service that live owns.
    std::unique_ptr<AiTextAssistantPage> page;

    FakeBackend &backend() { return live->backend; }
    QPlainTextEdit *input() const { return page->findChild<QPlainTextEdit *>("aiTextInput"); }
    QString result() const
    {
        return page->findChild<QPlainTextEdit *>("aiTextResult")->toPlainText();
    }
    QPushButton *button(const char *name) const { return page->findChild<QPushButton *>(name); }
    int sent() { return backend().requestsTo("POST", FakeBackend::aiCompletionsPath()).size(); }
    // A negative scene leaves the scene buttons alone; otherwise the number picks one by name, 3
    // giving aiTextScene3. The click runs its handler before ask returns, so a refusal can be
    // checked at once.
    void ask(const QString &text, int scene)
    {
        input()->setPlainText(text);
        if (scene >= 0)
            button(QStringLiteral("aiTextScene%1").arg(scene).toLatin1())->click();
        button("aiTextStartButton")->click();
    }
    // Also true before anything was asked, so it means an end only after ask, whose click disables
    // the button while a request is out.
    bool answered() const { return button("aiTextStartButton")->isEnabled(); }

private slots:
    void init()
    {
        live = std::make_unique<LiveService>(accountFor(8, "13900000008"));
        QVERIFY(live->listening);
        backend().aiBotKey = kKey;
        live->service.aiBotKey = kKey;
        live->service.aiBotOrigin = QStringLiteral("http://localhost:%1").arg(backend().port());
        page = std::make_unique<AiTextAssistantPage>(live->service.aiStream());
        page->show();
    }
    void cleanup()
    {
        page.reset();
        live.reset();
    }

    // Each row lacks one thing: scene -1 makes ask pick none, and the blank text shows that spaces
    // and line feeds alone do not count as text.
    void nothingIsAskedWithoutTextSceneOrKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("scene");
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blank text") << "  \n " << 1 << true << "请先输入需要优化的文字";
        QTest::newRow("no scene") << "你好" << -1 << true << "请先选择优化场景";
        QTest::newRow("no key") << "你好" << 1 << false << "未配置 AI 服务密钥";
    }
    void nothingIsAskedWithoutTextSceneOrKey()
    {
        QFETCH(QString, text);
        QFETCH(int, scene);
        QFETCH(bool, key);
        if (!key)
            live->service.aiBotKey.clear();
        ask(text, scene);
        QTEST(result(), "shown");
        QVERIFY(!button("aiTextUseButton")->isEnabled());
        QVERIFY(answered());
        // Gives a request sent by mistake time to arrive before the count.
        QTest::qWait(50);
        QCOMPARE(sent(), 0);
    }

    void theRequestIsOneUnstreamedPrompt()
    {
        // Scene 3 is 长辈, as the expected prompt below shows. The outer spaces are missing there,
        // because the page trims the text before it goes into the prompt.
        ask("  明天十点开会  ", 3);
        QCOMPARE(button("aiTextStartButton")->text(), QStringLiteral("优化中..."));
        QVERIFY(!button("aiTextStartButton")->isEnabled());
        QCOMPARE(result(), QStringLiteral("正在优化中..."));
        TRY_VERIFY(answered());
        QCOMPARE(button("aiTextStartButton")->text(), QStringLiteral("开始优化"));
        const RecordedRequest request =
            backend().requestsTo("POST", FakeBackend::aiCompletionsPath()).first();
        QCOMPARE(request.bearerToken(), kKey);
        // JSON strings write a line feed as an escape, so a raw one can only come from indented
        // output: this body is not in compact form.
        QVERIFY(request.body.contains('\n'));
        const QJsonObject body = request.json();
        // With true as the default a missing field fails too; stream has to be present and false.
        QCOMPARE(body.value("stream").toBool(true), false);
        QVERIFY(body.value("model").toString().startsWith("bot-"));
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().toObject().value("role").toString(), QStringLiteral("user"));
        QCOMPARE(messages.first().toObject().value("content").toString(),
                 aitext::prompt(QStringLiteral("长辈"), QStringLiteral("明天十点开会")));
        QCOMPARE(result(), QStringLiteral("明天十点开会，麻烦你了，谢谢！"));
        QVERIFY(button("aiTextUseButton")->isEnabled());
    }

    // The order of choice is choices, data.reply, data as text, reply, message. Rows put 不取 in a
    // later field to prove that the earlier one wins, and an empty choices array or data object to
    // prove that the search goes on past it.
    void theAnswersFieldIsFound_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("usable");
        const QJsonObject choice{{"message", QJsonObject{{"content", "选项"}}}};
        QTest::newRow("choices first")
            << QJsonObject{{"choices", QJsonArray{choice}}, {"reply", "不取"}} << "选项" << true;
        QTest::newRow("data.reply") << QJsonObject{{"choices", QJsonArray{}},
                                                   {"data", QJsonObject{{"reply", "数据回复"}}},
                                                   {"message", "不取"}}
                                    << "数据回复" << true;
        QTest::newRow("data as text")
            << QJsonObject{{"data", "纯数据"}, {"reply", "不取"}} << "纯数据" << true;
        QTest::newRow("reply") << QJsonObject{{"data", QJsonObject{}}, {"reply", "回复"}} << "回复"
                               << true;
        QTest::newRow("message only") << QJsonObject{{"message", "消息"}} << "消息" << true;
        // A choice without a message and an empty message string both count as no answer, so the
        // failure text is shown and cannot be used.
        QTest::newRow("nothing usable")
            << QJsonObject{{"choices", QJsonArray{QJsonObject{}}}, {"message", ""}}
            << "优化失败，请稍后重试" << false;
    }
    void theAnswersFieldIsFound()
    {
        QFETCH(QJsonObject, answer);
        backend().queueAiAnswer(FakeReply::json(answer));
        ask("原文", 0);
        TRY_VERIFY(answered());
        QTEST(result(), "shown");
        QTEST(button("aiTextUseButton")->isEnabled(), "usable");
    }

    void aFailedRequestSaysSo_data()
    {
        // Q_DECLARE_METATYPE above is what lets a FakeReply travel in a data column.
        QTest::addColumn<FakeReply>("fault");
        QTest::newRow("refused key") << FakeReply::httpStatus(401, "{\"error\":{}}");
        QTest::newRow("closed") << FakeReply::closeConnection();
    }
    void aFailedRequestSaysSo()
    {
        QFETCH(FakeReply, fault);
        // Until cleared: the network layer may send a request again on a closed connection.
        backend().injectFault("POST", FakeBackend::aiCompletionsPath(), fault, -1);
        ask("原文", 4);
        TRY_VERIFY(answered());
        // A 401 and a lost connection give the same text, so the user is not told which it was.
        QCOMPARE(result(), QStringLiteral("网络连接失败，请稍后重试"));
        QCOMPARE(button("aiTextStartButton")->text(), QStringLiteral("开始优化"));
        QVERIFY(!button("aiTextUseButton")->isEnabled());
    }

    void aSilentAnswerTimesOut()
    {
        page->setReplyTimeout(300);
        // The headers do arrive, so the time-out has to cover the wait for the rest of the answer
        // as well.
        backend().injectFault("POST", FakeBackend::aiCompletionsPath(),
                              FakeReply::stalledAfterHeaders());
        ask("原文", 2);
        TRY_VERIFY(answered());
        QCOMPARE(result(), QStringLiteral("网络连接失败，请稍后重试"));
    }

    void useHandsOnOnlyARewrittenText()
    {
        QSignalSpy used(page.get(), &AiTextAssistantPage::useRequested);
        // Called directly, past the disabled button: useResult itself must send nothing while
        // there is no rewritten text.
        page->useResult();
        QCOMPARE(used.size(), 0);
        ask("好的", 1);
        TRY_VERIFY(answered());
        button("aiTextUseButton")->click();
        QCOMPARE(used.size(), 1);
        QCOMPARE(used.first().first().toString(), QStringLiteral("好的，麻烦你了，谢谢！"));
    }
};

NUVARIN_TEST_MAIN(TestAiTextAssistant)
#include "tst_aitextassistant.moc"
