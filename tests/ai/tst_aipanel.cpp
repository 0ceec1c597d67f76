// The chat page's AI panel built alone over the stand-in: its scenes, the prompt a scene makes,
// refused requests, the streamed answer and adopting it, closing it mid-stream, and its
// screenshots.
#include "ai/AiEventDecoder.h"
#include "ai/AiPanel.h"
#include "ai/AiStream.h"
#include "ai/AiTextView.h"
#include "app/NimService.h"
#include "support/LoginDialogFixture.h"
#include "support/Screenshot.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

const QString kKey = QStringLiteral("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");

// A pixel of the picture within `tolerance` of the colour in every channel.
bool showsColour(const QImage &image, const QColor &colour, int tolerance = 0)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (qAbs(c.red() - colour.red()) <= tolerance &&
                qAbs(c.green() - colour.green()) <= tolerance &&
                qAbs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

QImage part(const QImage &shot, const QWidget *root, const QWidget *widget)
{
    // The shot has to be a picture of root: the widget's corner is mapped into root's coordinates,
    // and the cut is made there pixel for pixel.
    return shot.copy(QRect(widget->mapTo(root, QPoint(0, 0)), widget->size()));
}

} // namespace

class TestAiPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    std::unique_ptr<QWidget> host;
    // Owned by host once it is in the layout, so it is gone when cleanup resets host.
    AiPanel *panel = nullptr;
    QString draft;
    QString adopted;

    NimService *service() const { return &live->service; }
    FakeBackend &backend() const { return live->backend; }
    AiTextView *result() const { return panel->findChild<AiTextView *>("aiResultLabel"); }
    QPushButton *adopt() const { return panel->findChild<QPushButton *>("aiAdoptBtn"); }
    QList<RecordedRequest> completions() const
    {
        return backend().requestsTo("POST", FakeBackend::aiCompletionsPath());
    }
    QString lastPrompt() const
    {
        return completions()
            .last()
            .json()
            .value("messages")
            .toArray()
            .first()
            .toObject()
            .value("content")
            .toString();
    }
    QStringList sceneLabels() const
    {
        QStringList labels;
        for (QPushButton *button : panel->findChild<QWidget *>("aiSceneRow")
                                       ->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
            // isHidden() is true only for a button that is hidden itself, so the labels are listed
            // even while the panel around them is closed.
            if (!button->isHidden())
                labels << button->text();
        }
        return labels;
    }
    QStringList toasts() const
    {
        QStringList list;
        for (QLabel *label : toastsOn(host.get()))
            list << label->text();
        return list;
    }
    // Opens the panel and waits for its scenes.
    void open()
    {
        // The spy is in place before the panel opens, or a quick signal could be missed. The same
        // signal ends the wait when the back end cannot be reached.
        QSignalSpy loaded(service(), &NimService::aiDictListLoaded);
        panel->toggleAiPanel();
        QVERIFY(panel->isVisible());
        QVERIFY(loaded.wait(kTryLimitMs));
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        live = std::make_unique<LiveService>(accountFor(8, QStringLiteral("13900000008")));
        QVERIFY(live->listening);
        backend().aiBotKey = kKey;
        backend().aiChunkIntervalMs = 10;
        service()->aiBotKey = kKey;
        service()->aiBotOrigin = QStringLiteral("http://localhost:%1").arg(backend().port());
        draft.clear();
        adopted.clear();
        host = std::make_unique<QWidget>();
        host->resize(640, 260);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Both callbacks reach into the test object, which outlives the panel: the first is asked
        // for the draft, the second receives the adopted text.
        panel =
            new AiPanel(service()->aiStream(), {[this] { return draft; },
                                                [this](const QString &text) { adopted = text; }});
        layout->addWidget(panel);
        layout->addStretch();
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    void cleanup()
    {
        // The panel works on a stream object of the service, so host, with the panel in it, goes
        // before live.
        host.reset();
        live.reset();
    }

    void openingAsksForTheScenesOnce()
    {
        open();
        QCOMPARE(sceneLabels(), (QStringList{"润色", "翻译", "客气", "幽默"}));
        panel->toggleAiPanel();
        QVERIFY(panel->isHidden());
        panel->toggleAiPanel();
        QCoreApplication::processEvents();
        QCOMPARE(backend().requestsTo("GET", "/dic-data/list-by-dic-type/ai_scene").size(), 1);
        QCOMPARE(sceneLabels(), (QStringList{"润色", "翻译", "客气", "幽默"}));
    }

    void builtInScenesWhenTheBackEndIsUnreachable()
    {
        service()->setBaseUrls({QStringLiteral("http://127.0.0.1:1/app-prod/app-api")});
        open();
        QCOMPARE(sceneLabels(), (QStringList{"润色", "翻译", "简洁", "正式", "友好", "幽默"}));
    }

    void prompt_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("translate") << "请将以下内容翻译成英文：$message"
                                   << "请将以下内容翻译成英文：明天见";
        QTest::newRow("$message twice") << "$message/$message" << "明天见/明天见";
        QTest::newRow("$message absent") << "讲个笑话" << "讲个笑话";
        QTest::newRow("exact case only") << "$Message：$message" << "$Message：明天见";
        QTest::newRow("empty remark") << "" << "明天见";
    }
    void prompt()
    {
        QFETCH(QString, remark);
        QFETCH(QString, prompt);
        // The draft goes into the prompt trimmed: the expected prompts hold 明天见 without the spaces
        // and the line end around it.
        draft = QStringLiteral("  明天见 \n");
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        panel->requestAiScene({{"label", "x"}, {"value", "x"}, {"remark", remark}});
        // This holds at once, before the event loop has run, so the waiting text shows without any
        // reply from the back end.
        QVERIFY(panel->aiWaiting());
        QCOMPARE(result()->text(), QStringLiteral("AI 正在生成…"));
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(lastPrompt(), prompt);
    }

    void refusedRequests()
    {
        draft = QStringLiteral(" \n\t ");
        panel->requestAiScene({{"remark", "$message"}});
        QCOMPARE(toasts(), QStringList{"请先输入内容"});
        QVERIFY(!panel->aiWaiting());
        draft = QStringLiteral("在吗");
        backend().queueAiStream({FakeBackend::aiEvent("嗯")}, true);
        panel->requestAiScene({{"remark", "$message"}});
        // This comes straight after the first request, with no event loop between them, so the
        // first is still being waited for and the second only brings up a toast.
        panel->requestAiScene({{"remark", "$message"}});
        TRY_VERIFY(toasts().contains(QStringLiteral("AI 正在思考，请稍候")));
        TRY_COMPARE(completions().size(), 1);
        // A second request would need time to arrive, so the count is checked again after 100 ms.
        QTest::qWait(100);
        QCOMPARE(completions().size(), 1);
    }

    void answerIsAdoptedIntoTheInput()
    {
        open();
        draft = QStringLiteral("今晚开会");
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        QTest::mouseClick(panel->findChild<QWidget *>("aiSceneRow")
                              ->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)
                              .first(),
                          Qt::LeftButton);
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(result()->text(), QStringLiteral("今晚开会，麻烦你了，谢谢！"));
        QVERIFY(adopt()->isEnabled());
        QVERIFY(!panel->aiWaiting());
        const QImage shot = saveScreenshot(host.get(), "ai_panel_answer");
        QCOMPARE(colorAt(shot, host.get(), panel, 4, 60), QColor("#13151b"));
        QCOMPARE(colorAt(shot, host.get(), result(), 4, result()->height() / 2), QColor("#0d0f14"));
        // The edges of letters are blended with the background, hence the tolerance of 24: a red
        // of 230 is matched by 206 to 254.
        QVERIFY(showsColour(part(shot, host.get(), result()), QColor("#e6e8ef"), 24));
        QTest::mouseClick(adopt(), Qt::LeftButton);
        QCOMPARE(adopted, QStringLiteral("今晚开会，麻烦你了，谢谢！"));
        QVERIFY(panel->isHidden());
    }

    // An endless answer is cut at its bound (the decoder's, a few kilobytes here, so the stream
    // is short whatever the build): the notice is shown after it but not adopted, and fragments
    // reach the label at most once a frame.
    void endlessAnswerIsCut()
    {
        constexpr qsizetype kBound = 4 * 1024;
        service()->aiStreamDecoder = AiEventDecoder(kBound);
        open();
        draft = QStringLiteral("你好");
        backend().aiChunkIntervalMs = 0;
        backend().queueEndlessAiStream({FakeBackend::aiEvent(QStringLiteral("长"))});
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        panel->requestAiScene({{"remark", "$message"}});
        QVERIFY(finished.wait(kTryLimitMs));
        QVERIFY(!panel->aiWaiting());
        const QString answer = panel->aiResultText();
        QVERIFY(answer.toUtf8().size() <= kBound);
        // Characters of three bytes fill the 4096 bytes up to 4095, with 1365 of them; one fewer
        // gives 4092, which is not above 4093 and fails.
        QVERIFY(answer.toUtf8().size() > kBound - 3);
        QCOMPARE(result()->text(), answer + QStringLiteral("\n回答过长，已截断"));
        QVERIFY(adopt()->isEnabled());
        QTest::mouseClick(adopt(), Qt::LeftButton);
        QCOMPARE(adopted, answer);

        panel->toggleAiPanel();
        // An event line carries no fragment, so the label stays at the waiting text until the
        // signals below are sent by hand.
        backend().queueAiStream({"event: ping\n"}, true);
        panel->requestAiScene({{"remark", "$message"}});
        TRY_VERIFY(service()->aiStreamReply);
        // Emitted straight from the stream object, these fragments pass by the decoder, so its
        // bound of 4096 bytes does not cut their 9000.
        for (int i = 0; i < 3000; ++i)
            emit service()->aiStream()->aiStreamChunk(QStringLiteral("字"));
        // No event loop has run since the signals, so the label has not changed yet; a panel that
        // wrote each fragment as it came would fail here.
        QCOMPARE(result()->text(), QStringLiteral("AI 正在生成…"));
        TRY_COMPARE(result()->text(), QString(3000, QChar(0x5B57)));
    }

    void failureIsShownInRed()
    {
        open();
        // Changed after open(), so the scenes have already loaded and only the answer is refused.
        service()->aiBotKey = QStringLiteral("00000000-0000-4000-8000-000000000000");
        draft = QStringLiteral("你好");
        QSignalSpy failed(service(), &NimService::aiStreamError);
        panel->requestAiScene({{"remark", "$message"}});
        QVERIFY(failed.wait(kTryLimitMs));
        QVERIFY(result()->text().startsWith(QStringLiteral("AI 请求失败：")));
        QVERIFY(!adopt()->isEnabled());
        QVERIFY(!panel->aiWaiting());
        const QImage shot = saveScreenshot(host.get(), "ai_panel_failure");
        QVERIFY(showsColour(part(shot, host.get(), result()), QColor("#ff6b6b"), 24));
        // The button is disabled, so the click must not reach the callback.
        QTest::mouseClick(adopt(), Qt::LeftButton);
        QVERIFY(adopted.isEmpty());
    }

    void closingWhileStreamingShowsNoFailure()
    {
        open();
        draft = QStringLiteral("你好");
        backend().queueAiStream({"event: pi"}, true);
        panel->requestAiScene({{"remark", "$message"}});
        TRY_COMPARE(completions().size(), 1);
        // Nine bytes without a line feed wait in the decoder, which proves that the stream has
        // begun and is closed in the middle of a line.
        TRY_VERIFY(service()->aiStreamDecoder.buffered() > 0);
        panel->toggleAiPanel();
        QVERIFY(panel->isHidden());
        QVERIFY(!panel->aiWaiting());
        QVERIFY(!service()->aiStreamReply);
        // Leaves time for a late end or error of the dropped stream, which must not alter the
        // label.
        QTest::qWait(100);
        QCOMPARE(result()->text(), QStringLiteral("AI 正在生成…"));
        QVERIFY(!adopt()->isEnabled());
        panel->toggleAiPanel();
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        panel->requestAiScene({{"remark", "$message"}});
        // Still 1 straight after the call, as the new request reaches the back end only once the
        // event loop runs.
        QCOMPARE(completions().size(), 1);
        TRY_COMPARE(completions().size(), 2);
        QVERIFY(finished.wait(kTryLimitMs));
        // The half line left over from the first stream must not spoil the second, whose answer
        // can be adopted as usual.
        QVERIFY(adopt()->isEnabled());
    }

    // Another feature's stream is not the panel's: its fragments and end change nothing here.
    void ignoresStreamsItDidNotStart()
    {
        QObject other;
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        // The other object is passed as the one who asks, so the service's signals go out for a
        // stream that the panel must not take for its own.
        service()->startAiStream(QStringLiteral("别人的问题"), &other);
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(panel->aiResultText(), QString());
        QCOMPARE(result()->text(), QStringLiteral("选择下方功能，让 AI 帮你优化话术"));
        QVERIFY(!adopt()->isEnabled());
    }
};

NUVARIN_TEST_MAIN(TestAiPanel)
#include "tst_aipanel.moc"
