// The Tuppo assistant page built alone over the stand-in: questions and streamed answers, the
// sessions file and its history dialog, how the page and the chat AI panel keep to their own
// streams, and the screenshots.
#include "ai/AiAssistantPage.h"
#include "ai/AiEventDecoder.h"
#include "ai/AiPanel.h"
#include "ai/AiSessionHistoryDialog.h"
#include "ai/AiSessions.h"
#include "ai/AiStream.h"
#include "ai/AiTextView.h"
#include "ai/GrowingTextLayout.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "support/LoginDialogFixture.h"
#include "support/PaintRecorder.h"
#include "support/Screenshot.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace testsupport;

namespace {

const QString kKey = QStringLiteral("2b3c4d5e-6f70-4a8b-9cad-1e2f3a4b5c6d");
// The one bubble shown while no session is open. It is not part of the records and is not saved.
const QString kGreeting = QStringLiteral("你好，我是Tuppo，有什么可以帮你的吗？");

// A missing file and one that does not parse both give an empty array, so tests that must tell the
// two apart check for the file itself.
QJsonArray readFile()
{
    QFile file(paths::aiSessionsFile());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).array();
}

// init() has already built the page when a test calls this, so these tests also rely on the page
// reading the file when it needs the sessions, not when it is built.
void writeFile(const QByteArray &bytes)
{
    QDir().mkpath(paths::appDataDir());
    QFile file(paths::aiSessionsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A session of one question and its answer. The number n serves as the id and as the time of both
// records in seconds, so a test can recognise a session by its id: storedSession("乙", 2) has the
// id "2".
QJsonObject storedSession(const QString &question, int n)
{
    QJsonArray records{aisessions::record("user", question, QDateTime::fromSecsSinceEpoch(n)),
                       aisessions::record("ai", "答" + question, QDateTime::fromSecsSinceEpoch(n))};
    return {{"id", QString::number(n)}, {"startTime", "2026-01-01T00:00:00"}, {"records", records}};
}

// The order of speakers in a session, enough to show which questions and answers were kept.
QStringList roles(const QJsonArray &records)
{
    QStringList list;
    for (const QJsonValue &record : records)
        list << record.toObject().value("role").toString();
    return list;
}

} // namespace

// Each test gets a new service, host window and page from init(), and the sessions file is removed
// before it. Other files in the data folder stay, so a test that leaves one there has to remove it
// itself.
class TestAiAssistant : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    // Owns the page through its layout, and is destroyed before the service whose stream the page
    // uses.
    std::unique_ptr<QWidget> host;
    // Not owned here: it dies with the host and is set again by the next init().
    AiAssistantPage *page = nullptr;

    NimService *service() const { return &live->service; }
    FakeBackend &backend() const { return live->backend; }
    int completions() const
    {
        return int(backend().requestsTo("POST", FakeBackend::aiCompletionsPath()).size());
    }
    // The texts of the bubbles on screen, in order.
    QStringList bubbles() const
    {
        QStringList texts;
        for (AiTextView *label : page->findChildren<AiTextView *>("aiBubble"))
            texts << label->text();
        return texts;
    }
    QStringList toasts() const
    {
        QStringList list;
        for (QLabel *label : toastsOn(host.get()))
            list << label->text();
        return list;
    }
    // Goes through the input line and the Return key as a user would. The key is handled before
    // this returns, so the page's state can be checked at once.
    void type(const QString &text)
    {
        auto *input = page->findChild<QLineEdit *>("aiInputLine");
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }
    // Asks and waits for the end of the answer.
    void ask(const QString &text)
    {
        // The spy is set before the question is typed so that a fast answer is not missed. This
        // helper suits answers that end normally; a test of a failing request watches
        // aiStreamError instead.
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        type(text);
        QVERIFY(page->waiting());
        QVERIFY(finished.wait(kTryLimitMs));
        QVERIFY(!page->waiting());
    }
    // The dialog has to be open. Its rows run from the newest session to the oldest, the reverse
    // of the file.
    QStringList listLabels() const
    {
        QStringList labels;
        QListWidget *list = page->historyDialog()->list();
        for (int i = 0; i < list->count(); ++i)
            labels << list->item(i)->text();
        return labels;
    }

private slots:
    void init()
    {
        // What an earlier test saved would otherwise show up as history, and a clock it set would
        // give the new sessions its time.
        QFile::remove(paths::aiSessionsFile());
        clock::reset();
        live = std::make_unique<LiveService>(accountFor(9, QStringLiteral("13900000009")));
        QVERIFY(live->listening);
        backend().aiBotKey = kKey;
        // Short pauses keep the tests quick while an answer still comes in several pieces.
        backend().aiChunkIntervalMs = 5;
        service()->aiBotKey = kKey;
        service()->aiBotOrigin = QStringLiteral("http://localhost:%1").arg(backend().port());
        host = std::make_unique<QWidget>();
        host->resize(560, 520);
        auto *layout = new QHBoxLayout(host.get());
        // Without margins the page fills the host, and points measured in one are points in the
        // other.
        layout->setContentsMargins(0, 0, 0, 0);
        // The page takes only the stream object, which is what lets it be built without the rest
        // of the program.
        page = new AiAssistantPage(service()->aiStream());
        layout->addWidget(page);
        host->show();
        // Tests that count paints or read pixels need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    void cleanup()
    {
        // The page holds the service's stream, so it has to go before the service does.
        host.reset();
        live.reset();
        clock::reset();
    }

    void firstOpeningGreetsAndWritesNothing()
    {
        QCOMPARE(bubbles(), QStringList{kGreeting});
        QVERIFY(!QFile::exists(paths::aiSessionsFile()));
        // A question of spaces alone is dropped without a request and without a bubble.
        type(QStringLiteral("   "));
        QCOMPARE(completions(), 0);
        QCOMPARE(bubbles(), QStringList{kGreeting});
    }

    void answersAreSavedInOneSession()
    {
        const QDateTime first(QDate(2026, 3, 1), QTime(9, 30, 5));
        // The time is fixed so that the id and the start time derived from it can be compared
        // exactly.
        clock::setNow(first);
        ask(QStringLiteral("第一个问题"));
        // The greeting, the question and the answer. The greeting stays on screen but is missing
        // from the saved records below.
        QCOMPARE(bubbles().size(), 3);
        QVERIFY(bubbles().at(2).startsWith(QStringLiteral("关于「第一个问题」")));
        QJsonArray sessions = readFile();
        QCOMPARE(sessions.size(), 1);
        const QJsonObject one = sessions.first().toObject();
        // The id is the time of the first question in milliseconds.
        QCOMPARE(one.value("id").toString(), QString::number(first.toMSecsSinceEpoch()));
        QCOMPARE(one.value("startTime").toString(), QStringLiteral("2026-03-01T09:30:05"));
        QCOMPARE(roles(one.value("records").toArray()), (QStringList{"user", "ai"}));
        QCOMPARE(page->currentSessionIndex(), 0);

        // A minute later the session keeps its id and start time; only the new records carry the
        // new time.
        clock::setNow(first.addSecs(60));
        ask(QStringLiteral("第二个问题"));
        sessions = readFile();
        QCOMPARE(sessions.size(), 1);
        const QJsonObject two = sessions.first().toObject();
        QCOMPARE(two.value("id"), one.value("id"));
        QCOMPARE(two.value("startTime"), one.value("startTime"));
        const QJsonArray records = two.value("records").toArray();
        QCOMPARE(roles(records), (QStringList{"user", "ai", "user", "ai"}));
        QCOMPARE(records.at(2).toObject().value("text").toString(), QStringLiteral("第二个问题"));
        QCOMPARE(records.at(2).toObject().value("timestamp").toDouble(),
                 double(first.addSecs(60).toMSecsSinceEpoch()));
    }

    void answerWithoutFragmentsIsNoReply()
    {
        // The stream ends without a single piece of text. The page puts a substitute in the
        // bubble, and the same text goes into the file.
        backend().queueAiStream({"data: [DONE]\n\n"});
        ask(QStringLiteral("问"));
        QCOMPARE(bubbles().last(), QStringLiteral("(无回复)"));
        const QJsonArray records = readFile().first().toObject().value("records").toArray();
        QCOMPARE(records.last().toObject().value("text").toString(), QStringLiteral("(无回复)"));
    }

    void failedRequestKeepsTheQuestionForTheNextSave()
    {
        service()->aiBotKey = QStringLiteral("ffffffff-ffff-4fff-8fff-ffffffffffff");
        QSignalSpy failed(service(), &NimService::aiStreamError);
        type(QStringLiteral("先失败"));
        QVERIFY(failed.wait(kTryLimitMs));
        QVERIFY(!page->waiting());
        QVERIFY(bubbles().last().startsWith(QStringLiteral("请求失败：")));
        // A failure writes nothing, but the question remains in the page's records. The next
        // answer saves it too, which gives two user records in a row; the failure text is not
        // among them.
        QVERIFY(!QFile::exists(paths::aiSessionsFile()));
        service()->aiBotKey = kKey;
        ask(QStringLiteral("再成功"));
        const QJsonArray records = readFile().first().toObject().value("records").toArray();
        QCOMPARE(roles(records), (QStringList{"user", "user", "ai"}));
    }

    void fiftyFirstSessionDropsTheOldest()
    {
        QJsonArray stored;
        // The labels run from 旧问题0 to 旧问题49, so the store is exactly full. The next question makes
        // 51 sessions, and 旧问题0 is the one that goes.
        for (int i = 0; i < aisessions::kMaxSessions; ++i)
            stored.append(storedSession(QStringLiteral("旧问题%1").arg(i), i + 1));
        writeFile(QJsonDocument(stored).toJson(QJsonDocument::Compact));
        ask(QStringLiteral("新问题"));
        const QJsonArray sessions = readFile();
        QCOMPARE(sessions.size(), 50);
        QCOMPARE(aisessions::label(sessions.first().toObject()), QStringLiteral("旧问题1"));
        QCOMPARE(aisessions::label(sessions.last().toObject()), QStringLiteral("新问题"));
        // The new session stands last in the file, so its index is 49, while the dialog shows it
        // in the first row.
        QCOMPARE(page->currentSessionIndex(), 49);
        page->showAiSessionHistoryDialog();
        QCOMPARE(listLabels().size(), 50);
        QCOMPARE(listLabels().first(), QStringLiteral("新问题"));
        QCOMPARE(listLabels().last(), QStringLiteral("旧问题1"));
        page->historyDialog()->reject();
    }

    void labels_data()
    {
        QTest::addColumn<QJsonArray>("records");
        QTest::addColumn<QString>("label");
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1);
        // Five characters over the limit of 20, so the label keeps the first 20 and adds an
        // ellipsis. At exactly 20 nothing is cut and no ellipsis is added.
        const QString twentyFive = QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五");
        QTest::newRow("25 characters") << QJsonArray{aisessions::record("user", twentyFive, at)}
                                       << twentyFive.left(20) + QStringLiteral("…");
        QTest::newRow("20 characters stay whole")
            << QJsonArray{aisessions::record("user", twentyFive.left(20), at)}
            << twentyFive.left(20);
        // The label comes from the first record of the user, not from the first record, and later
        // questions do not change it.
        QTest::newRow("first question after an answer")
            << QJsonArray{aisessions::record("ai", "答", at), aisessions::record("user", "问", at),
                          aisessions::record("user", "再问", at)}
            << QStringLiteral("问");
        // An answer alone gives no label, so the session counts as empty just like one without
        // records.
        QTest::newRow("no question") << QJsonArray{aisessions::record("ai", "答", at)}
                                     << QStringLiteral("(空会话)");
        QTest::newRow("no records") << QJsonArray() << QStringLiteral("(空会话)");
    }
    void labels()
    {
        QFETCH(QJsonArray, records);
        QFETCH(QString, label);
        QCOMPARE(aisessions::label({{"records", records}}), label);
    }

    void deletingOlderAndCurrentSessions()
    {
        writeFile(QJsonDocument(QJsonArray{storedSession("甲", 1), storedSession("乙", 2),
                                           storedSession("丙", 3)})
                      .toJson());
        // The index counts from the oldest session in the file, so 1 is 乙. A loaded session shows
        // its own records without the greeting.
        page->loadAiSession(1);
        QCOMPARE(bubbles(), (QStringList{"乙", "答乙"}));
        QCOMPARE(page->currentSessionIndex(), 1);

        page->showAiSessionHistoryDialog();
        QListWidget *list = page->historyDialog()->list();
        auto *remove = page->historyDialog()->findChild<QPushButton *>("aiDeleteSessionButton");
        // No row is selected yet, so the click must delete nothing and say why.
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(toasts(), QStringList{"请先选中一个会话"});
        QCOMPARE(readFile().size(), 3);
        list->setCurrentRow(2); // "甲", the oldest
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(listLabels(), (QStringList{"丙", "乙"}));
        // Row 2 of three is index 3 - 1 - 2 = 0 in the file. Removing it moves 乙 from index 1 to
        // 0, and the page has to follow, or the next answer would be saved in the wrong session.
        QCOMPARE(page->currentSessionIndex(), 0);
        QCOMPARE(bubbles(), (QStringList{"乙", "答乙"}));

        // This proves the moved index: the new question and answer join the two records of the
        // session with id 2, and no third session appears.
        ask(QStringLiteral("接着问"));
        QJsonArray sessions = readFile();
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions.at(0).toObject().value("records").toArray().size(), 4);
        QCOMPARE(sessions.at(0).toObject().value("id").toString(), QStringLiteral("2"));

        // Row 1 of two is index 0, the session being shown. Deleting it takes the page back to the
        // greeting with no current session and no records, so nothing of it can be saved again.
        list->setCurrentRow(1); // "乙", the session on screen
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(listLabels(), QStringList{"丙"});
        QCOMPARE(bubbles(), QStringList{kGreeting});
        QCOMPARE(page->currentSessionIndex(), -1);
        QVERIFY(page->currentRecords().isEmpty());
        page->historyDialog()->reject();
        // The dialog may be gone only after the event loop has run, hence the wait.
        TRY_VERIFY(!page->historyDialog());
    }

    void choosingASessionInTheListLoadsIt()
    {
        writeFile(QJsonDocument(QJsonArray{storedSession("甲", 1), storedSession("乙", 2)}).toJson());
        page->showAiSessionHistoryDialog();
        QListWidget *list = page->historyDialog()->list();
        // The click goes to the viewport, which is the widget that receives an item view's mouse
        // events. Row 1 of two is the older session, index 0.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(bubbles(), (QStringList{"甲", "答甲"}));
        QCOMPARE(page->currentSessionIndex(), 0);
        TRY_VERIFY(!page->historyDialog());
    }

    void corruptFileIsKeptAside()
    {
        writeFile("{broken");
        ask(QStringLiteral("问"));
        // The new session is saved in a fresh file, and the unreadable one is kept under another
        // name with its bytes unchanged.
        QCOMPARE(readFile().size(), 1);
        const QStringList aside = QDir(paths::appDataDir())
                                      .entryList({"tuppo_sessions.json.unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(paths::appDataDir()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("{broken"));
        // init() removes only the sessions file. A copy left here would be counted by the next
        // test that looks for the same name pattern and expects one match.
        kept.remove();
    }

    // A FIFO in the file's place: the answer is saved in a new file, the FIFO is moved aside
    // unopened and the user is told where it went.
    void fifoInPlaceOfTheFileKeptAside()
    {
        // mkfifo() makes no folders, so the data folder must be there first.
        QDir().mkpath(paths::appDataDir());
        QVERIFY(::mkfifo(QFile::encodeName(paths::aiSessionsFile()).constData(), 0600) == 0);
        // Opening a FIFO to read normally blocks until something writes to it, so a page that
        // tried to read this one could hang here.
        ask(QStringLiteral("问"));
        QCOMPARE(readFile().size(), 1);
        const QDir data(paths::appDataDir());
        // QDir lists FIFOs under the System filter; with Files alone the entry would not be found.
        const QStringList aside =
            data.entryList({"tuppo_sessions.json.unreadable-*"}, QDir::Files | QDir::System);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(toasts().filter(QStringLiteral("会话文件无法读取")),
                 QStringList{"会话文件无法读取，已另存为 " + data.filePath(aside.first())});
        QFile::remove(data.filePath(aside.first()));
    }

    // The data folder cannot be made: the write fails aloud and the conversation stays.
    void failedWriteShowsAnErrorToast()
    {
        const QString folder = paths::appDataDir();
        QDir(folder).removeRecursively();
        // Only the last part of the path is to be blocked, so the parent folder must exist to hold
        // the file made next.
        QDir().mkpath(QFileInfo(folder).path());
        // An ordinary file now has the folder's name, so creating the folder fails.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ask(QStringLiteral("存不下"));
        TRY_VERIFY(toasts().contains(QStringLiteral("会话保存失败")));
        QCOMPARE(bubbles().size(), 3);
        QCOMPARE(bubbles().at(1), QStringLiteral("存不下"));
        QCOMPARE(roles(page->currentRecords()), (QStringList{"user", "ai"}));
        // Later tests need the folder, which cannot be made while this file is in its place.
        QFile::remove(folder);
    }

    void sendWhileWaitingIsRefused()
    {
        // The flag leaves the stream open after its one piece, so the page is still waiting when
        // the second question is typed.
        backend().queueAiStream({FakeBackend::aiEvent("慢")}, true);
        type(QStringLiteral("一"));
        type(QStringLiteral("二"));
        QVERIFY(toasts().contains(QStringLiteral("Tuppo正在回复，请稍候")));
        TRY_COMPARE(bubbles().last(), QStringLiteral("慢"));
        // The refused question was not sent; the first answer goes on undisturbed.
        QCOMPARE(completions(), 1);
    }

    void ownStreamsOnly()
    {
        QString draft = QStringLiteral("面板的话");
        // The panel shares the page's stream object, so both receive the same signals and have to
        // tell their own request from the other's. The draft is read through the callback and
        // takes the place of $message.
        AiPanel panel(service()->aiStream(), {[&draft] { return draft; }, [](const QString &) {}});
        // The page waits on a stream left open; the panel's request ends it.
        backend().queueAiStream({FakeBackend::aiEvent("页面的片段")}, true);
        type(QStringLiteral("页面的问题"));
        TRY_COMPARE(bubbles().last(), QStringLiteral("页面的片段"));
        QCOMPARE(panel.aiResultText(), QString());
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        panel.requestAiScene({{"remark", "请润色：$message"}});
        // Starting the panel's request ends the page's at once, before the event loop runs, and
        // the page reports it as a failed request.
        QVERIFY(!page->waiting());
        QVERIFY(bubbles().last().startsWith(QStringLiteral("请求失败：")));
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(panel.aiResultText(), QStringLiteral("面板的话，麻烦你了，谢谢！"));
        QVERIFY(!bubbles().join('|').contains(QStringLiteral("麻烦你了")));
        // The panel's finished answer must not make the page save its own broken-off question.
        // That question is kept in the records and appears with the next one below.
        QVERIFY(!QFile::exists(paths::aiSessionsFile()));

        // The next question goes out, and its answer stays out of the panel.
        ask(QStringLiteral("再问"));
        QCOMPARE(panel.aiResultText(), QStringLiteral("面板的话，麻烦你了，谢谢！"));
        QCOMPARE(roles(readFile().first().toObject().value("records").toArray()),
                 (QStringList{"user", "user", "ai"}));
    }

    void ownTimeOutEndsTheWait()
    {
        page->setReplyTimeout(300);
        // One piece arrives and then nothing more, so the page's own limit of 300 ms is what ends
        // the wait.
        backend().queueAiStream({FakeBackend::aiEvent("半")}, true);
        type(QStringLiteral("等太久"));
        QVERIFY(page->waiting());
        TRY_VERIFY(!page->waiting());
        // The failure text replaces the partial answer, and the request itself is dropped too, as
        // the empty reply pointer shows.
        QCOMPARE(bubbles().last(), QStringLiteral("请求失败：请求超时"));
        QVERIFY(!service()->aiStreamReply);
        // The next answer needs the usual time again, since 300 ms could be too short for it.
        page->setReplyTimeout(AiAssistantPage::kReplyTimeoutMs);
        ask(QStringLiteral("下一个"));
        QCOMPARE(completions(), 2);
    }

    // However many fragments come in one turn, the bubble is laid out again only in a later
    // frame, once, with all of them.
    void growingAnswerIsShownOncePerFrame()
    {
        // This line carries no text, so the stream opens and stays open while the bubble keeps its
        // "…". The test can then emit the pieces itself.
        backend().queueAiStream({"event: ping\n"}, true);
        type(QStringLiteral("快"));
        TRY_VERIFY(service()->aiStreamReply);
        QCOMPARE(bubbles().last(), QStringLiteral("…"));
        // The event loop does not run between these emissions, so all 5000 belong to one turn, and
        // the check after the loop still finds the placeholder.
        for (int i = 0; i < 5000; ++i)
            emit service()->aiStream()->aiStreamChunk(QStringLiteral("字"));
        QCOMPARE(bubbles().last(), QStringLiteral("…"));
        TRY_COMPARE(bubbles().last(), QString(5000, QChar(0x5B57)));
        // The stream was left open and would otherwise still be running when the fixture is taken
        // down.
        service()->abortAiStream();
    }

    // A growing answer longer than the column paints what a piece changed: the line it grew
    // (and the one before, when the break moved) and the padding under them, not the lines
    // above that the piece left as they were, nor the column around the bubble. A piece that
    // takes the view along to the column's new end adds the strip the scroll uncovers, and what
    // is on screen then is what a full paint would draw.
    void aGrowingAnswerPaintsOnlyWhatChanged()
    {
        backend().queueAiStream({"event: ping\n"}, true);
        type(QStringLiteral("长"));
        TRY_VERIFY(service()->aiStreamReply);
        // Long enough for the column to overflow the view, so that there is something to scroll
        // from the start.
        QString shown(1500, QChar(0x5B57));
        emit service()->aiStream()->aiStreamChunk(shown);
        TRY_COMPARE(bubbles().last(), shown);
        auto *area = page->findChild<QScrollArea *>(QStringLiteral("aiMessageArea"));
        QScrollBar *bar = area->verticalScrollBar();
        TRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        AiTextView *bubble = page->findChildren<AiTextView *>(QStringLiteral("aiBubble")).last();
        // An average over the laid-out lines, since the height of a single line is not asked for.
        const qreal lineHeight = bubble->textLayout().height() / bubble->textLayout().lineCount();
        // The most that may be painted without a scroll: the bubble's width times the lines still
        // open to change and two more, which leave room for the padding.
        const qint64 linesBound =
            bubble->width() * qint64((GrowingTextLayout::kOpenLines + 2) * lineHeight);
        const int viewWidth = area->viewport()->width();
        // Installed once the long text is shown, so that its first full paint is not counted.
        PaintRecorder painted(area->viewport());
        int scrolled = 0;
        int unscrolled = 0;
        const int scrolledBefore = bar->value();
        for (int i = 0; i < 40; ++i) {
            // A different character for each piece, so a piece that was left out or painted in the
            // wrong place changes the picture.
            const QString piece(8, QChar(0x4E00 + i));
            shown += piece;
            painted.clear();
            const int scroll = bar->value();
            emit service()->aiStream()->aiStreamChunk(piece);
            TRY_COMPARE(bubbles().last(), shown);
            // Following the answer to its end and the paint after it may take further turns, and
            // their area must be counted with this piece.
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents();
            const int moved = bar->value() - scroll;
            ++(moved > 0 ? scrolled : unscrolled);
            // A scroll uncovers a strip of the view's full width: if the view moves 20 px, the
            // limit grows by 20 times that width.
            const qint64 bound = linesBound + qint64(viewWidth) * moved;
            QVERIFY2(painted.area() <= bound,
                     qPrintable(QStringLiteral("piece %1, scrolled %2 px: %3 of %4 px")
                                    .arg(i)
                                    .arg(moved)
                                    .arg(painted.area())
                                    .arg(bound)));
        }
        // The answer grew by lines and the view followed it to its end.
        QVERIFY(bar->value() > scrolledBefore);
        QCOMPARE(bar->value(), bar->maximum());
        // The 40 pieces have to include enough of both kinds, with and without a scroll, or one of
        // the two limits would go almost untested.
        QVERIFY(scrolled > 5);
        QVERIFY(unscrolled > 10);
        // What the scrolls copied and the strips painted add up to the page as a paint draws it.
        const QRect view(area->viewport()->mapTo(host.get(), QPoint(0, 0)),
                         area->viewport()->size());
        // The first picture is what the screen holds after the partial paints, the second is drawn
        // anew by the widget. Stale pixels show up as a difference between them.
        const QImage onScreen = host->screen()->grabWindow(host->winId()).toImage();
        const QImage drawn = host->grab().toImage();
        // Both are brought to one format first, since images of different formats do not compare
        // as equal pixel for pixel.
        QCOMPARE(onScreen.copy(view).convertToFormat(QImage::Format_RGB32),
                 drawn.copy(view).convertToFormat(QImage::Format_RGB32));
        service()->abortAiStream();
    }

    // An endless answer ends at its bound (the decoder's, a few kilobytes here, so the stream is
    // short whatever the build) with the notice after it, and is saved so; the page takes the
    // next question.
    void endlessAnswerIsCut()
    {
        constexpr qsizetype kBound = 4 * 1024;
        // Set before the question, so the whole answer is counted against this bound.
        service()->aiStreamDecoder = AiEventDecoder(kBound);
        backend().aiChunkIntervalMs = 0;
        backend().queueEndlessAiStream({FakeBackend::aiEvent(QStringLiteral("没完没了"))});
        QSignalSpy truncated(service(), &NimService::aiStreamTruncated);
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        type(QStringLiteral("说下去"));
        QVERIFY(page->waiting());
        QVERIFY(finished.wait(kTryLimitMs));
        QVERIFY(!page->waiting());
        QCOMPARE(truncated.size(), 1);
        const QString shown = bubbles().last();
        const QString notice = QStringLiteral("\n回答过长，已截断");
        QVERIFY(shown.endsWith(notice));
        QVERIFY(shown.startsWith(QStringLiteral("没完没了没完没了")));
        QVERIFY(shown.chopped(notice.size()).toUtf8().size() <= kBound);
        // The cut falls between characters. Those of this answer take three bytes each in UTF-8,
        // so 1365 of them make 4095 bytes, the one multiple of three in the range from 4094 to
        // 4096.
        QVERIFY(shown.chopped(notice.size()).toUtf8().size() > kBound - 3);
        const QJsonArray records = readFile().first().toObject().value("records").toArray();
        QCOMPARE(records.last().toObject().value("text").toString(), shown);
        // A loose limit of 16 KB, which shows that the file holds the shortened answer and not
        // what kept coming after it.
        QVERIFY(QFileInfo(paths::aiSessionsFile()).size() < 4 * kBound);
        backend().aiChunkIntervalMs = 5;
        ask(QStringLiteral("下一个"));
        QVERIFY(bubbles().last().startsWith(QStringLiteral("关于「下一个」")));
    }

    // The input line and 发送 are pills; a long answer wraps at 300 px, a short one keeps its
    // own width on one line.
    void pillsAndWrappedAnswers()
    {
        auto *input = page->findChild<QLineEdit *>("aiInputLine");
        auto *send = page->findChild<QPushButton *>("aiSendButton");
        QCOMPARE(input->height(), 36);
        QCOMPARE(send->height(), 36);
        // Bubbles are added directly, without a request, so the list holds the greeting, the short
        // text and the long one, in that order.
        page->appendAiAssistantBubble(QStringLiteral("user"), QStringLiteral("好"));
        const QString longAnswer = QStringLiteral(
            "今天天气晴朗，适合出门散步、骑车或者去公园野餐。如果想待在家里，也可以读一本书、"
            "整理房间，或者学做一道新菜。晚上记得早点休息，明天还有新的安排。");
        page->appendAiAssistantBubble(QStringLiteral("ai"), longAnswer);
        QCoreApplication::processEvents();
        const QList<AiTextView *> labels = page->findChildren<AiTextView *>("aiBubble");
        AiTextView *shortOne = labels.at(labels.size() - 2);
        AiTextView *longOne = labels.last();
        TRY_COMPARE(longOne->width(), 300);
        // More than three lines high shows that the text really wraps and is not cut off at the
        // width.
        QVERIFY(longOne->height() > 3 * longOne->fontMetrics().lineSpacing());
        QVERIFY(shortOne->width() < 100);
        // Less than two lines of text plus 16 px for the padding, which means a single line.
        QVERIFY(shortOne->height() < 2 * shortOne->fontMetrics().lineSpacing() + 16);

        const QImage shot = saveScreenshot(host.get(), "ai_assistant_long_answer");
        auto *bar = page->findChild<QWidget *>("aiInputBar");
        for (QWidget *pill : {static_cast<QWidget *>(input), static_cast<QWidget *>(send)}) {
            // The corner is cut round: the bar shows there, the pill's colour at its middle.
            QCOMPARE(colorAt(shot, host.get(), pill, 1, 1), colorAt(shot, host.get(), bar, 2, 2));
            // At y 18, half of the 36 px height, the rounded edge reaches the pill's full width,
            // so its own colour is expected one pixel in.
            QVERIFY(colorAt(shot, host.get(), pill, 1, 18) != colorAt(shot, host.get(), bar, 2, 2));
        }
        // Near the top edge, above the label's glyphs, so the point falls on the button's plain
        // colour.
        QCOMPARE(colorAt(shot, host.get(), send, send->width() / 2, 3), QColor("#4d7cff"));
        // The long answer's last line is inside the light bubble.
        QCOMPARE(colorAt(shot, host.get(), longOne, 14, longOne->height() - 4), QColor("#F0F0F0"));
        // The greeting keeps its question mark on its own line's end: it fits on one line.
        AiTextView *greeting = labels.first();
        QVERIFY(greeting->height() < 2 * greeting->fontMetrics().lineSpacing() + 16);
    }

    // A short text whose last glyph reaches past its advance stays on one line, on both sides.
    void shortTextsStayOnOneLine_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("text");
        // Two roles times nine texts give 18 rows, because the two sides of the conversation are
        // laid out separately.
        for (const char *role : {"user", "ai"}) {
            for (const char *text : {"Plan A", "Hello A", "ok VW", "撤回测试 A", "短 A", "of",
                                     "好的号", "好 😀", "Hello World"})
                QTest::addRow("%s: %s", role, text)
                    << QString::fromLatin1(role) << QString::fromUtf8(text);
        }
    }
    void shortTextsStayOnOneLine()
    {
        QFETCH(QString, role);
        QFETCH(QString, text);
        // In the program's own fonts, where these texts reach past their advance.
        startup::mapWindowsFonts();
        page->appendAiAssistantBubble(role, text);
        QCoreApplication::processEvents();
        AiTextView *bubble = page->findChildren<AiTextView *>("aiBubble").last();
        QCOMPARE(bubble->text(), text);
        QVERIFY(bubble->width() < 300);
        // A width taken from the advance alone would be slightly too small for these texts and
        // push the last word or glyph onto a second line. The bubble's height gives that away.
        TRY_VERIFY2(bubble->height() < 2 * bubble->fontMetrics().lineSpacing() + 16,
                    qPrintable(QString::number(bubble->height())));
    }

    void screenshots()
    {
        ask(QStringLiteral("今天适合做什么？"));
        const QImage shot = saveScreenshot(host.get(), "ai_assistant_page");
        const QList<AiTextView *> labels = page->findChildren<AiTextView *>("aiBubble");
        QCOMPARE(colorAt(shot, host.get(), page, 3, 200), QColor("#13151b"));
        // Label 0 is the greeting, so 1 is the question and 2 the answer. The point lies in the
        // padding, clear of the text.
        QCOMPARE(colorAt(shot, host.get(), labels.at(1), 3, 3), QColor("#4A9EFF"));
        QCOMPARE(colorAt(shot, host.get(), labels.at(2), 3, 3), QColor("#F0F0F0"));
        auto *inputBar = page->findChild<QWidget *>("aiInputBar");
        QCOMPARE(colorAt(shot, host.get(), inputBar, 4, inputBar->height() - 4),
                 QColor("#0d0f14"));

        page->showAiSessionHistoryDialog();
        AiSessionHistoryDialog *dialog = page->historyDialog();
        // The dialog is a window of its own, and it has to be on screen before its picture is
        // taken.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QImage dialogShot = saveScreenshot(dialog, "ai_session_history");
        QCOMPARE(dialogShot.size(), QSize(320, 420));
        QCOMPARE(colorAt(dialogShot, dialog, dialog, 4, 4), QColor("#1a1d26"));
        // The list has a single row near its top, so this point shows the empty background below
        // it.
        QCOMPARE(colorAt(dialogShot, dialog, dialog->list(), 20, 150), QColor("#13151b"));
        QCOMPARE(listLabels(), QStringList{"今天适合做什么？"});
        dialog->reject();
    }
};

NUVARIN_TEST_MAIN(TestAiAssistant)
#include "tst_aiassistant.moc"
