/*
 * Drives a real, shown MessageDisplayWidget through its public calls, then checks the outcome in
 * the model's rows, the scroll bar, row rectangles and grabbed pixels. A fresh view is built
 * before a test or data row and deleted after it, so nothing carries over between them. Messages
 * are timed in seconds from one fixed base, and those offsets decide where separators are
 * expected. Much of the view's work is deferred to the event loop, so many tests first check what
 * must hold straight after a call, then let the loop run and check the settled state.
 */
#include "support/Bubbles.h"
#include "support/TestMain.h"

#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptRules.h"

#include "chatview/TranscriptModel.h"

#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

namespace bubbles = testsupport::bubbles;

// The transcript as a reader meets it: separators, following the bottom, the new-message button,
// history prepended above, rows found, removed, highlighted and cleared.
class TestMessageView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void separatorsFollowThePauses();
    void emptyContentLeavesNoTrace();
    void peerMessageWhileScrolledUpShowsTheButton();
    void ownMessageWhileScrolledUpScrollsOnce();
    void buttonLeadsToTheNewMessages();
    void tenAppendsGiveOneScroll();
    void appendsOfOneTurnAreShownInOneFrame();
    void bulkLoadingScrollsOnceWhenItEnds();
    void reachedTopOnlyOutsidePrependMode();
    void prependKeepsTheAnchorRowInPlace_data();
    void prependKeepsTheAnchorRowInPlace();
    void tipWhilePrependingKeepsThePlace();
    void tipOutsidePrependingGoesToTheBottom();
    void removeTakesOnlyTheFirstDuplicate();
    void recallNoticeTakesThePlaceOfThatSendersMessage_data();
    void recallNoticeTakesThePlaceOfThatSendersMessage();
    void highlightAppearsAndGoes();
    void scrollToAnUnknownIdOnlyLogs();
    void clearResetsSeparators();
    void backgroundPictureCoversTheColumn();

private:
    QScrollBar *bar() const;
    QPushButton *newMessageButton() const;
    QStringList separatorTexts() const;
    QStringList rowIds() const;
    // Every row of the model in order: "s" separator, "t:<text>" tip, else the message id.
    QStringList rowKinds() const;
    void append(const QString &id, bool isSelf, int secondsFromBase);
    void fill(int count);
    void waitAtBottom();
    int viewportY(const QString &msgId) const;

    // Message times are offsets from this, in seconds; negative offsets give messages older than
    // the transcript.
    QDateTime base;
    // Owned by the fixture: created in init() and deleted in cleanup(), so it is valid only
    // between the two.
    MessageDisplayWidget *view = nullptr;
};

QScrollBar *TestMessageView::bar() const
{
    return view->verticalScrollBar();
}

// Found by type among the view's direct children only, so push buttons nested deeper are not
// considered. A second push button placed directly under the view could be returned instead.
QPushButton *TestMessageView::newMessageButton() const
{
    return view->findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList TestMessageView::separatorTexts() const
{
    QStringList texts;
    const TranscriptModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->rowAt(row).type == TranscriptRow::Type::Separator)
            texts.append(model->rowAt(row).shownText);
    }
    return texts;
}

QStringList TestMessageView::rowIds() const
{
    QStringList ids;
    const TranscriptModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->rowAt(row).type == TranscriptRow::Type::Message)
            ids.append(model->rowAt(row).message.msgId);
    }
    return ids;
}

// Shows where rows stand relative to each other, which separatorTexts() and rowIds() cannot, since
// they each pick out one type of row.
QStringList TestMessageView::rowKinds() const
{
    QStringList kinds;
    const TranscriptModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const TranscriptRow &data = model->rowAt(row);
        if (data.type == TranscriptRow::Type::Separator)
            kinds.append("s");
        else if (data.type == TranscriptRow::Type::Tip)
            kinds.append("t:" + data.shownText);
        else
            kinds.append(data.message.msgId);
    }
    return kinds;
}

// Gives the message the text "message <id>". Only a peer's message carries a sender name.
void TestMessageView::append(const QString &id, bool isSelf, int secondsFromBase)
{
    view->append(bubbles::text(id, isSelf, base.addSecs(secondsFromBase), "message " + id,
                               isSelf ? "" : "小王"));
}

// Adds m0, m1 and so on, one second apart, with m0, m3, m6 and every third one after as the user's
// own. Steps that short bring a single separator, above m0. The count must be large enough to
// overflow the view, since the wait at the end needs a scroll range.
void TestMessageView::fill(int count)
{
    for (int i = 0; i < count; ++i)
        append(QStringLiteral("m%1").arg(i), i % 3 == 0, i);
    waitAtBottom();
}

void TestMessageView::waitAtBottom()
{
    // At the bottom, and the coalesced scroll that brought it there has run.
    auto *timer = view->findChild<QTimer *>("scrollToBottomTimer");
    // A range of zero would also satisfy value equals maximum, so the maximum must be above zero.
    // The idle timer shows that no scroll is still pending that could move the view after the test
    // goes on. The timer is looked up by object name, which therefore has to stay as it is.
    TRY_VERIFY(bar()->maximum() > 0 && bar()->value() == bar()->maximum() && !timer->isActive());
}

// Distance in pixels from the top of the viewport, so it changes when the view scrolls as well as
// when rows above change height.
int TestMessageView::viewportY(const QString &msgId) const
{
    return view->messageRect(msgId).top();
}

void TestMessageView::init()
{
    // A fixed date and time lets separator texts be compared literally: 601 s after it is
    // 09:10:01, shown as 09:10.
    base = QDateTime(QDate(2026, 3, 12), QTime(9, 0));
    view = new MessageDisplayWidget;
    view->resize(520, 420);
    view->show();
    // The window has to be on screen: Qt reports a child such as the new-message button as visible
    // only while its parents are visible too.
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestMessageView::cleanup()
{
    delete view;
    view = nullptr;
}

void TestMessageView::separatorsFollowThePauses()
{
    append("a", false, 0);
    append("b", true, 300);  // 300 s after a: none
    append("c", false, 601); // 301 s after b: one
    // A recall's tip: none, but it becomes the last time.
    view->append(bubblespec::recallTip("对方撤回了一条消息", base.addSecs(2000)));
    append("e", false, 2100);   // 100 s after the tip: none
    append("f", false, -50000); // older than the last: none
    QCOMPARE(separatorTexts(), QStringList({"3月12日 09:00", "3月12日 09:10"}));
    QCOMPARE(rowIds(), QStringList({"a", "b", "c", "e", "f"}));
    QCOMPARE(view->shownItemCount(), 9); // six rows, the tip's spacing, two separators
}

void TestMessageView::emptyContentLeavesNoTrace()
{
    // Qt Test fails the test if this message never arrives, so the log line is itself checked
    // here.
    QTest::ignoreMessage(QtDebugMsg, "[MessageDisplay] 跳过空内容消息");
    view->append(bubbles::text("blank", false, base, " \n\t ", "小王"));
    QCOMPARE(rowIds(), QStringList());
    QCOMPARE(separatorTexts(), QStringList());
    append("a", false, 10); // still the first message: it gets a separator
    QCOMPARE(separatorTexts().size(), 1);
}

void TestMessageView::peerMessageWhileScrolledUpShowsTheButton()
{
    fill(40);
    // Being 200 px above the end counts as scrolled up, so a peer's message must not pull the
    // reader down.
    bar()->setValue(bar()->maximum() - 200);
    const int value = bar()->value();
    append("peer", false, 100);
    QVERIFY(newMessageButton()->isVisible());
    QCOMPARE(newMessageButton()->text(), QStringLiteral("↓ 你有新消息"));
    QCOMPARE(newMessageButton()->pos(),
             transcript::newMessageButtonPos(view->size(), newMessageButton()->size()));
    // Leaves time for a wrongly scheduled scroll to fire; the unchanged value then shows that
    // there was none.
    QTest::qWait(150);
    QCOMPARE(bar()->value(), value);
    QVERIFY(newMessageButton()->isVisible());
    // The button keeps its place when the view changes size.
    view->resize(640, 500);
    TRY_COMPARE(newMessageButton()->pos(),
                transcript::newMessageButtonPos(view->size(), newMessageButton()->size()));
}

void TestMessageView::ownMessageWhileScrolledUpScrollsOnce()
{
    fill(40);
    bar()->setValue(bar()->maximum() - 200);
    append("peer", false, 100);
    QVERIFY(newMessageButton()->isVisible());
    auto *timer = view->findChild<QTimer *>("scrollToBottomTimer");
    QVERIFY(timer);
    // The timer's timeouts are counted as scrolls: one timeout is one run of the coalesced scroll.
    QSignalSpy scrolls(timer, &QTimer::timeout);
    append("own", true, 101);
    TRY_COMPARE(scrolls.count(), 1);
    // Reaching one is not enough. The extra wait gives a second scroll the chance to show up
    // before the count is read again.
    QTest::qWait(100);
    QCOMPARE(scrolls.count(), 1);
    waitAtBottom();
    QVERIFY(!newMessageButton()->isVisible());
}

void TestMessageView::buttonLeadsToTheNewMessages()
{
    fill(40);
    bar()->setValue(0);
    append("peer", false, 100);
    QVERIFY(newMessageButton()->isVisible());
    QTest::mouseClick(newMessageButton(), Qt::LeftButton);
    // The button goes with the click itself, before the scroll has reached the bottom.
    QVERIFY(!newMessageButton()->isVisible());
    waitAtBottom();
}

void TestMessageView::tenAppendsGiveOneScroll()
{
    fill(40);
    auto *timer = view->findChild<QTimer *>("scrollToBottomTimer");
    QSignalSpy scrolls(timer, &QTimer::timeout);
    // No event loop runs between these appends, so the ten requests must fold into one timeout.
    // The view starts at the bottom, which is why the button stays hidden although the messages
    // are a peer's.
    for (int i = 0; i < 10; ++i)
        append(QStringLiteral("burst%1").arg(i), false, 100 + i);
    TRY_COMPARE(scrolls.count(), 1);
    QTest::qWait(150);
    QCOMPARE(scrolls.count(), 1);
    waitAtBottom();
    QVERIFY(!newMessageButton()->isVisible());
}

// Rows added together are measured, scrolled to and painted once; asked for, a row's place is
// known at once all the same.
void TestMessageView::appendsOfOneTurnAreShownInOneFrame()
{
    fill(10);
    QSignalSpy ranges(bar(), &QScrollBar::rangeChanged);
    for (int i = 0; i < 20; ++i)
        append(QStringLiteral("turn%1").arg(i), false, 100 + i);
    // No range change yet: the new rows have not been laid out into the scroll bar while the loop
    // has not run.
    QCOMPARE(ranges.count(), 0);
    // Asking for a row's place early must not cost an additional range change; the total checked
    // below is still one.
    QVERIFY(!view->messageRect(QStringLiteral("turn19")).isEmpty());
    QVERIFY(view->messageRect(QStringLiteral("turn19")).top() >
            view->messageRect(QStringLiteral("turn18")).top());
    TRY_COMPARE(ranges.count(), 1);
    waitAtBottom();
    QCOMPARE(ranges.count(), 1);
    QVERIFY(view->messageRect(QStringLiteral("turn19")).bottom() < view->viewport()->height());
}

void TestMessageView::bulkLoadingScrollsOnceWhenItEnds()
{
    fill(10);
    // From the top, a single peer message would normally bring up the button. During bulk loading
    // it must stay hidden, and ending the load takes the view to the bottom all the same.
    bar()->setValue(0);
    view->setBulkLoading(true);
    for (int i = 0; i < 30; ++i)
        append(QStringLiteral("bulk%1").arg(i), false, 100 + i);
    QVERIFY(!newMessageButton()->isVisible());
    view->setBulkLoading(false);
    waitAtBottom();
    QVERIFY(!newMessageButton()->isVisible());
}

void TestMessageView::reachedTopOnlyOutsidePrependMode()
{
    fill(40);
    QSignalSpy top(view, &MessageDisplayWidget::reachedTop);
    bar()->setValue(0);
    QCOMPARE(top.count(), 1);
    // The bar has to leave zero first, because setting a slider to the value it already has emits
    // nothing. The same goes for the step to 10 further down.
    bar()->setValue(300);
    view->beginPrependHistory();
    bar()->setValue(0);
    QCOMPARE(top.count(), 1);
    view->endPrependHistory();
    bar()->setValue(10);
    bar()->setValue(0);
    QCOMPARE(top.count(), 2);
}

void TestMessageView::prependKeepsTheAnchorRowInPlace_data()
{
    QTest::addColumn<int>("eighths"); // scroll position in eighths of the range
    QTest::addColumn<QString>("anchorId");

    QTest::newRow("at the top, where paging starts") << 0 << "m1";
    QTest::newRow("in the middle") << 4 << "m25";
    QTest::newRow("at the bottom") << 8 << "m39";
}

void TestMessageView::prependKeepsTheAnchorRowInPlace()
{
    QFETCH(int, eighths);
    QFETCH(QString, anchorId);
    fill(40);
    // For a maximum of 1000, the three rows give 0, 500 and 1000.
    bar()->setValue(bar()->maximum() * eighths / 8);
    QVERIFY(view->hasMessage(anchorId));
    const int before = viewportY(anchorId);

    view->beginPrependHistory();
    // These run from -10000 to -9810 s in steps of 10 s, so the page needs one separator, above
    // old0. They are appended oldest first and must end up in that same order above m0.
    for (int i = 0; i < 20; ++i)
        append(QStringLiteral("old%1").arg(i), i % 2 == 0, -10000 + i * 10);
    view->endPrependHistory();

    TRY_COMPARE(viewportY(anchorId), before);
    // The anchor must not only come back to its place but stay there once any deferred work has
    // run.
    QTest::qWait(100);
    QCOMPARE(viewportY(anchorId), before);
    const QStringList ids = rowIds();
    QCOMPARE(ids.first(), QStringLiteral("old0"));
    QCOMPARE(ids.at(19), QStringLiteral("old19"));
    QCOMPARE(ids.at(20), QStringLiteral("m0"));
    // The page got its own separator; after it the transcript's last time is back.
    QCOMPARE(separatorTexts().size(), 2);
    // This is 61 s after m39, so no separator is due. Had the last time stayed at old19's -9810 s,
    // the gap would be 9910 s and a third separator would appear.
    append("next", false, 100);
    QCOMPARE(separatorTexts().size(), 2);
    QCOMPARE(rowIds().last(), QStringLiteral("next"));
}

void TestMessageView::tipWhilePrependingKeepsThePlace()
{
    fill(40);
    bar()->setValue(bar()->maximum() / 2);
    const int before = viewportY("m25");

    view->beginPrependHistory();
    append("old0", false, -10000);
    view->append(bubblespec::tip("对方撤回了一条消息", base.addSecs(-9990)));
    append("old1", false, -9980);
    view->endPrependHistory();

    // Outside prepend mode a tip scrolls to the bottom, so a scroll left pending by this one would
    // show as a moved m25.
    QTest::qWait(150);
    QCOMPARE(viewportY("m25"), before);
    // Separator, old0, the tip, old1, then the earlier rows from m0's separator on.
    QCOMPARE(rowKinds().mid(0, 6),
             QStringList({"s", "old0", "t:对方撤回了一条消息", "old1", "s", "m0"}));
    // The tip keeps its spacing below it: the next row starts that much further down.
    const QRect tip = view->messageRect("old1");
    const QRect old0 = view->messageRect("old0");
    // The first rectangle is that of old1, the row below the tip. The gap from old0's bottom to
    // old1's top holds the tip and its spacing, and must exceed 3 * 4 + 6 = 18 px.
    QVERIFY(tip.top() - old0.bottom() > 3 * 4 + 6);
    // Forty messages and their separator, plus the page's separator, two messages and tip, make 45
    // rows; the spacing of the one tip makes 46 items.
    QCOMPARE(view->shownItemCount(), view->model()->rowCount() + 1);
}

void TestMessageView::tipOutsidePrependingGoesToTheBottom()
{
    fill(40);
    bar()->setValue(0);
    // Unlike a peer's message, a tip moves a reader who is at the top down to the end.
    view->append(bubblespec::tip("对方撤回了一条消息", base.addSecs(100)));
    waitAtBottom();
    QCOMPARE(rowKinds().last(), QStringLiteral("t:对方撤回了一条消息"));
}

void TestMessageView::removeTakesOnlyTheFirstDuplicate()
{
    view->append(bubbles::text("dup", false, base, "first", "小王"));
    view->append(bubbles::text("dup", false, base.addSecs(1), "second", "小王"));
    append("other", true, 2);
    // An empty id matches nothing, so this call must leave all rows alone.
    view->removeMessage("");
    view->removeMessage("dup");
    QCOMPARE(rowIds(), QStringList({"dup", "other"}));
    // Both rows had the same id, so only the text tells which one is left.
    QCOMPARE(view->model()->rowAt(view->rowOfMessage("dup")).shownText, QStringLiteral("second"));
    QCOMPARE(separatorTexts().size(), 1); // the separator stays
    QVERIFY(!view->hasMessage(""));
    QCOMPARE(view->rowOfMessage(""), -1);
}

void TestMessageView::recallNoticeTakesThePlaceOfThatSendersMessage_data()
{
    QTest::addColumn<QString>("sender"); // "" for the user's own recall
    QTest::addColumn<QStringList>("kinds");
    const QString notice = QStringLiteral("t:撤回了一条消息");
    QTest::newRow("the first sender")
        << "amy" << QStringList({"s", notice, "same", "same", "later"});
    QTest::newRow("the second sender")
        << "bob" << QStringList({"s", "same", notice, "same", "later"});
    QTest::newRow("the user") << "" << QStringList({"s", "same", "same", notice, "later"});
    // Nobody else's message is taken: the notice goes at the end.
    QTest::newRow("a third sender")
        << "cat" << QStringList({"s", "same", "same", "same", "later", notice});
}

// Ids are chosen by senders: several may use one id, and a recall names whose it is.
void TestMessageView::recallNoticeTakesThePlaceOfThatSendersMessage()
{
    QFETCH(QString, sender);
    QFETCH(QStringList, kinds);
    // Sets the sender id, which append() does not take, since these tests turn on who sent a
    // message as well as on its id.
    const auto record = [this](const QString &id, const QString &from, int seconds) {
        MessageInfo message;
        message.msgId = id;
        message.senderId = from;
        message.isSelf = from == "me";
        message.kind = MessageKind::Text;
        message.content = from + QStringLiteral(" 说");
        message.time = base.addSecs(seconds);
        return bubbleFor(message, BubbleSender{from, QString()});
    };
    view->append(record("same", "amy", 0));
    view->append(record("same", "bob", 1));
    view->append(record("same", "me", 2));
    view->append(record("later", "amy", 3));
    // The user's own recall has its own call without a sender; it must find the row of "me" and
    // not amy's, which comes first under the same id.
    if (sender.isEmpty())
        view->showOwnRecallNotice("same", "撤回了一条消息", base.addSecs(4));
    else
        view->showRecallNotice(sender, "same", "撤回了一条消息", base.addSecs(4));
    QCOMPARE(rowKinds(), kinds);
    // The other senders' messages under the id are still the ones shown.
    const QString recalled = sender.isEmpty() ? QStringLiteral("me") : sender;
    for (const QString &other :
         {QStringLiteral("amy"), QStringLiteral("bob"), QStringLiteral("me")}) {
        // The lookup takes sender and id together. For "cat" the recalled sender is none of the
        // three, so all three rows must still be found.
        const int row = view->model()->rowOfId(other, "same");
        QCOMPARE(row < 0, other == recalled);
        if (row >= 0)
            QCOMPARE(view->model()->rowAt(row).shownText, other + " 说");
    }
}

void TestMessageView::highlightAppearsAndGoes()
{
    fill(40);
    view->scrollToMessage("m2");
    const QRect row = view->messageRect("m2");
    QVERIFY(row.top() >= 0 && row.bottom() < view->viewport()->height());
    // The row is in view at once, but the highlight comes only later, so it must still be absent
    // here.
    QVERIFY(view->highlightedMessage().isEmpty());
    TRY_COMPARE(view->highlightedMessage(), QStringLiteral("m2"));
    // The frame's blue edge, 3 px outside the row's column on the left.
    const QImage shot = view->viewport()->grab().toImage();
    const QColor edge = shot.pixelColor(18, row.center().y());
    QVERIFY2(edge.blue() > 150 && edge.red() < 120, qPrintable(edge.name()));
    // The highlight has to end by itself within three seconds; the same pixel then shows the plain
    // background again.
    QTRY_VERIFY_WITH_TIMEOUT(view->highlightedMessage().isEmpty(), 3000);
    const QColor after = view->viewport()->grab().toImage().pixelColor(18, row.center().y());
    QCOMPARE(after, QColor("#0d0f14"));
}

void TestMessageView::scrollToAnUnknownIdOnlyLogs()
{
    fill(20);
    // The expected log line is the real check: Qt Test fails the test if it is not written.
    QTest::ignoreMessage(QtDebugMsg, "[MessageDisplay] scrollToMessage 未找到消息: nope");
    view->scrollToMessage("nope");
    QTest::qWait(150);
}

void TestMessageView::clearResetsSeparators()
{
    append("a", false, 0);
    append("b", false, 10);
    // Clearing must also forget the time of the last message, or c, only 10 s after b, would get
    // no separator.
    view->clearMessages();
    QVERIFY(rowIds().isEmpty());
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(view->shownItemCount(), 0);
    append("c", false, 20); // 10 s after b, but the transcript starts again
    QCOMPARE(separatorTexts().size(), 1);
    QCOMPARE(rowIds(), QStringList({"c"}));
    // A short transcript sits at the bottom of the view.
    TRY_VERIFY(view->messageRect("c").bottom() > view->viewport()->height() / 2);
}

void TestMessageView::backgroundPictureCoversTheColumn()
{
    // Three bands; the column is far taller than wide, so only the middle band shows.
    QImage picture(900, 300, QImage::Format_RGB32);
    // Red outer thirds make a wrong fit visible. Scaled to cover a column 500 wide and 2000 high
    // and centred, the picture is 6000 wide, its green band spans 2000 to 4000, and the column
    // shows 2750 to 3250.
    picture.fill(Qt::red);
    for (int y = 0; y < 300; ++y) {
        for (int x = 300; x < 600; ++x)
            picture.setPixel(x, y, qRgb(0, 160, 0));
    }
    QTemporaryDir dir;
    // PNG keeps colours exactly, which the exact comparisons below depend on.
    const QString path = dir.filePath("bg.png");
    QVERIFY(picture.save(path));
    fill(40);
    QWidget *viewport = view->viewport();
    view->setBackgroundImage(path);
    QImage shot = viewport->grab().toImage();
    // Sampled 3 px in from the corner, where no bubble is expected to cover the background.
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor(0, 160, 0));
    QCOMPARE(QColor(shot.pixel(shot.width() - 3, shot.height() - 3)), QColor(0, 160, 0));
    // It scrolls with the rows: the top of the column is the same band.
    bar()->setValue(0);
    shot = viewport->grab().toImage();
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor(0, 160, 0));
    // No such file was written, so the view must drop the earlier picture and go back to its plain
    // colour.
    view->setBackgroundImage(dir.filePath("missing.png"));
    shot = viewport->grab().toImage();
    QCOMPARE(QColor(shot.pixel(3, 3)), QColor("#0d0f14"));
}

// The class has Q_OBJECT inside a .cpp file, so the .moc include has to follow it for the slots to
// be found and run as tests.
NUVARIN_TEST_MAIN(TestMessageView)
#include "tst_messageview.moc"
