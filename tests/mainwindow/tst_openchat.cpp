/*
 * Qt Test cases that open conversations in a main window over the testing IM layer, then check the
 * transcript, the input box and the recorded IM calls. A case seeds the service's message cache,
 * the local store or the IM layer's log, opens the chat and reads the rows back through the
 * transcript probe. Scrolling up is played by emitting reachedTop(); the answer comes from the IM
 * layer, or is handed to the conversation's log by olderPageIn() while the query itself stays
 * unanswered. The sign-in and the service last for the whole run, the window for one case.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/MessageKind.h"
#include "core/TurnBudget.h"
#include "im/ChatLog.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/testing.h"
#include "support/FakeTurnClock.h"
#include "support/MainWindowFixture.h"
#include "support/RowText.h"
#include "support/Screenshot.h"
#include "support/StepsPerTurn.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

using namespace testsupport;

namespace {

// Operation names as the testing IM layer records them: calls() filters by them, and neverAnswer()
// takes the query's name to leave it pending.
const char *const kQueryOp = "nim_msglog_query_msg_async";
const char *const kCardsOp = "nim_user_get_user_name_card";

// Builds one message of a conversation. A peer's message gets the conversation's id as its sender,
// which fits a one-to-one chat only, so the team case sets senderId afterwards.
MessageInfo stored(const QString &id, int minute, const QString &kind, const QString &content,
                   const QString &conversation, bool self = false)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = conversation;
    m.content = content;
    // The content goes in beside the declared kind: call1 below is declared "text" and is expected
    // to show as a call record.
    m.kind = messagekind::decide(kind, content);
    m.isSelf = self;
    m.senderId = self ? QStringLiteral("accid_601") : conversation;
    // Minutes count from 09:00 and may be negative: -10 gives 08:50 of the same day, which is how
    // the older pages come to lie before the first one.
    m.time = QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(minute * 60);
    return m;
}

// Messages one minute apart, oldest first, with ids such as c0, c1, c2. Pages that meet in one
// chat need different prefixes, or their ids would collide.
QList<MessageInfo> textPage(const QString &conversation, int count, const QString &prefix)
{
    QList<MessageInfo> page;
    for (int i = 0; i < count; ++i)
        page.append(stored(prefix + QString::number(i), i, QStringLiteral("text"),
                           QStringLiteral("第%1条").arg(i), conversation));
    return page;
}

// Every row of the view as it shows: a separator's line, a message's id and text.
QStringList shownRows(const TranscriptModel *model)
{
    QStringList rows;
    for (int i = 0; i < model->rowCount(); ++i) {
        const TranscriptRow &row = model->rowAt(i);
        rows.append(row.type == TranscriptRow::Type::Separator
                        ? QStringLiteral("-- %1").arg(row.shownText)
                        : QStringLiteral("%1 %2").arg(row.message.msgId, row.shownText));
    }
    return rows;
}

} // namespace

// Opening a chat: drafts, titles, the stored messages drawn by kind, name cards, and the first
// and older history pages.
class TestOpenChat : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // The fixture owns the window and cleanup() destroys it, so this pointer holds only from
    // init() to the end of the same case.
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    // The cases need two friends in the fixture's account: most switching between chats goes from
    // one to the other.
    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    ChatInputWidget *input() const { return w->findChild<ChatInputWidget *>(); }

    // The message rows of the view, in display order, by id.
    QStringList rowIds() const { return transcriptRowIds(view()); }
    ShownRow row(const QString &id) const { return transcriptRow(view(), id); }
    // Reads the kind from the model instead of the drawn text, as the int value of a
    // BubbleSpec::Kind. The row must be shown.
    int kindOf(const QString &id) const
    {
        return view()->model()->data(view()->model()->index(row(id).row), TranscriptModel::KindRole)
            .toInt();
    }
    // Returns once the chat's first page is shown and the events queued by then have run, so a
    // case can read the rows straight away.
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        QCoreApplication::processEvents();
    }
    // What the message service hands the conversation's open log once the IM layer answered.
    void firstPageIn(const QString &id)
    {
        // A conversation without a log is passed over, so signalling a chat that is not open is
        // harmless to the caller.
        if (ChatLog *log = service->messages()->logOf(id))
            log->firstPageLoaded();
    }
    // Plays the IM layer's answer to a request for older messages. The page goes oldest first, and
    // hasMore false tells the log that the history ends there.
    void olderPageIn(const QString &id, const QList<MessageInfo> &page, bool hasMore)
    {
        if (ChatLog *log = service->messages()->logOf(id))
            log->olderPageLoaded(page, hasMore);
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
    }
    // Qt Test runs this before each data row as well as each plain case, so every row starts with
    // a window of its own.
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    // One message of each kind, seeded out of time order, with the awkward contents each kind has
    // to cope with.
    void storedMessagesDrawnByKind()
    {
        // The directory goes with this variable, so the picture stays on disk until the last row
        // has been read.
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("photo.PNG"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture, "PNG"));
        const QString c = amy();
        MessageInfo replying = stored("t1", 1, "text", "好的", c);
        replying.replyId = QStringLiteral("t0");
        replying.replyFrom = c;
        replying.replyContent = QStringLiteral("明天见");
        MessageInfo voice = stored("v1", 7, "audio", "http://127.0.0.1:1/v.aac", c);
        // A voice message of no length is still expected to show as one second, the 1" checked
        // below.
        voice.duration = 0;
        service->messageCache[c] = {
            stored("g1", 4, "gift", "{\"giftName\":\"花\",\"count\":3,\"totalCoins\":30}", c),
            replying,
            stored("f1", 2, "file", "a.pdf", c, true),
            stored("l1", 3, "location", "39.9,116.4,A,B", c),
            stored("ch1", 5, "chain", "{\"title\":\"接龙\",\"items\":[]}", c),
            stored("ci1", 6, "checkin", "{\"date\":\"2026-12-01\"}", c),
            voice,
            stored("call1", 8, "text", "[CALL_RECORD]audio|4", c),
            stored("ph1", 9, "image", "  [图片]  ", c),
            stored("img1", 10, "image", picture, c, true),
            stored("img2", 11, "image", "missing-nowhere.png", c),
            stored("txt1", 12, "text", "see cat.png", c),
            // A peer's path names a file on the sender's machine: never opened here.
            stored("img3", 13, "image", picture, c),
        };
        open(c);
        // Display order follows the time, not the cache: t1 at minute 1 leads although g1 was put
        // in first. Thirteen messages are seeded and twelve get a row; ph1, an image whose content
        // is just the padded placeholder word, is left out.
        QCOMPARE(rowIds(), (QStringList{"t1", "f1", "l1", "g1", "ch1", "ci1", "v1", "call1", "img1",
                                        "img2", "txt1", "img3"}));
        // The reply fields set on t1 must give its bubble a quote area.
        QVERIFY(!view()->messageGeometry("t1").quote.isEmpty());
        // A file card with its name, not a text.
        QVERIFY(shownText(row("f1")).contains(QStringLiteral("a.pdf")));
        QVERIFY(!shownText(row("f1")).contains(QStringLiteral("📎")));
        QVERIFY(shownText(row("l1")).contains(QStringLiteral("📍 A,B")));
        // The count and totalCoins of the JSON body fill the line: 3 and 30 give ×3 and 30.
        QVERIFY(shownText(row("g1")).contains(QStringLiteral("🎁 花 ×3（价值 30 金币）")));
        QCOMPARE(kindOf("ch1"), int(BubbleSpec::Kind::Chain));
        QCOMPARE(kindOf("ci1"), int(BubbleSpec::Kind::Checkin));
        QCOMPARE(kindOf("v1"), int(BubbleSpec::Kind::Voice));
        QCOMPARE(kindOf("call1"), int(BubbleSpec::Kind::CallRecord));
        QVERIFY(shownText(row("v1")).contains(QStringLiteral("1\"")));
        // img1 and img3 name the same existing file. The user's own message draws it, the peer's
        // shows the placeholder, and so does img2, whose file does not exist.
        QVERIFY(showsPicture(row("img1")));
        QVERIFY(shownText(row("img2")).contains(QStringLiteral("🖼️ [图片]")));
        QVERIFY(shownText(row("img3")).contains(QStringLiteral("🖼️ [图片]")));
        QVERIFY(shownText(row("txt1")).contains(QStringLiteral("see cat.png")));
        // A text that merely ends in a picture's file name stays a text.
        QVERIFY(!showsPicture(row("txt1")));
        // A peer's message of a one-to-one chat carries the chat's title as sender.
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), fx->friends.at(0).nickName);
        // The button belongs to team chats; teamChatNamesItsSenders() checks that it shows there.
        QVERIFY(!fx->find<QToolButton>("moreBtn")->isVisible());
    }

    // Both sources hold m1 with different texts. The chat shows their union by id: m1 once, with
    // the cached text, and m2, which only recentMessages has.
    void cacheCopyWinsOverTheStore()
    {
        const QString c = amy();
        MessageInfo live = stored("m1", 1, "text", "缓存里的", c);
        service->messageCache[c] = {live};
        MessageInfo older = stored("m1", 1, "text", "库里的", c);
        service->recentMessages = {older, stored("m2", 2, "text", "只在库里", c)};
        open(c);
        QCOMPARE(rowIds(), (QStringList{"m1", "m2"}));
        QVERIFY(shownText(row("m1")).contains(QStringLiteral("缓存里的")));
    }

    // A message without an id that the store holds too comes once, beside every cached message
    // however many the newest local page leaves out.
    void idlessMessageDrawnOnceBesideTheWholeCache()
    {
        const QString c = QStringLiteral("idless_peer");
        QVERIFY(MessageStore::instance().isOpen());
        QList<MessageInfo> cached = textPage(c, 70, QStringLiteral("k"));
        const MessageInfo idless = stored(QString(), 80, "text", "没有编号的消息", c);
        cached.append(idless);
        // Flushed before the chat opens, so that the message is met in both places and without an
        // id to match the copies by.
        MessageStore::instance().enqueueAll({idless});
        MessageStore::instance().flush();
        service->messageCache[c] = cached;
        open(c);
        QCOMPARE(shownText(view()).count(QStringLiteral("没有编号的消息")), 1);
        const QStringList ids = rowIds();
        // Seventy-one messages are cached, but the ids counted are those of the seventy that have
        // one; the text count above covers the other.
        QCOMPARE(ids.size(), 70);
        QCOMPARE(ids.first(), QStringLiteral("k0"));
        service->messageCache.remove(c);
    }

    // Leaving a chat keeps its input as a draft and returning puts it back trimmed. Each chat has
    // its own, so bo's input starts empty while amy's draft waits.
    void draftsFollowTheConversation()
    {
        open(amy());
        input()->setPlainText(QStringLiteral("  明天见  "));
        open(bo());
        QCOMPARE(input()->toPlainText(), QString());
        open(amy());
        QCOMPARE(input()->toPlainText(), QStringLiteral("明天见"));
        // Reopening the open chat keeps its draft, trimmed.
        input()->setPlainText(QStringLiteral(" 改过 "));
        open(amy());
        QCOMPARE(input()->toPlainText(), QStringLiteral("改过"));
        // Blanks remove the draft.
        input()->setPlainText(QStringLiteral("   "));
        open(bo());
        open(amy());
        QCOMPARE(input()->toPlainText(), QString());
    }

    // The bar is shown by hand with no message chosen to reply to, so the case covers the bar's
    // visibility alone.
    void switchingChatsDropsThePendingReply()
    {
        open(amy());
        QWidget *replyBar = fx->find<QWidget>("replyBar");
        QVERIFY(replyBar);
        replyBar->show();
        open(bo());
        QVERIFY(!replyBar->isVisible());
    }

    void teamChatNamesItsSenders()
    {
        const QString team = QStringLiteral("team_77");
        TeamInfoData info;
        info.teamId = team;
        info.name = QStringLiteral("周末群");
        service->teamList.append(info);
        service->teamCache.insert(team, info);
        MessageInfo fromAmy = stored("a1", 1, "text", "我来了", team);
        // stored() has put the team's id here; without the real account the row would have no
        // member to name.
        fromAmy.senderId = amy();
        MessageInfo fromStranger = stored("s1", 2, "text", "我也来", team);
        fromStranger.senderId = QStringLiteral("accid_stranger");
        service->messageCache[team] = {fromAmy, fromStranger};
        open(team);
        // Undone before the checks, because a failing QCOMPARE returns at once and would leave the
        // team in the list for later cases. It relies on the team still being the last entry.
        service->teamList.removeLast();
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("周末群"));
        QVERIFY(fx->find<QToolButton>("moreBtn")->isVisible());
        QCOMPARE(senderOf(row("a1")), fx->friends.at(0).nickName);
        // Neither a friend nor known by a team nick: the name the service knows, the account id.
        QCOMPARE(senderOf(row("s1")), QStringLiteral("accid_stranger"));
    }

    // Emptying both service-side records before the second visit to bo means they cannot be what
    // holds a new request back; the count must still stay at one.
    void nameCardsAskedOncePerConversation()
    {
        service->avatarCache.clear();
        service->requestedNameCards.clear();
        auto askedFor = [](const QString &accid) {
            int n = 0;
            // contains() adds 0 or 1, so the result is the number of calls that name the account,
            // not how often it appears in them.
            for (const auto &call : nim::testing::calls(QLatin1String(kCardsOp)))
                n += call.args.value(QStringLiteral("accids")).toStringList().contains(accid);
            return n;
        };
        open(bo());
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(askedFor(bo()), 1);
        service->avatarCache.clear();
        service->requestedNameCards.clear();
        open(amy());
        open(bo());
        // Waiting lets a late second request be recorded before the count is taken.
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(askedFor(bo()), 1);
    }

    // Twenty messages is the boundary: a first page of 19 is taken as the whole history, while one
    // of 20 may have more before it.
    void firstPageSetsWhetherOlderPagesExist_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("requests");
        QTest::newRow("19 messages: complete") << 19 << 0;
        QTest::newRow("20 messages: more may exist") << 20 << 1;
    }
    void firstPageSetsWhetherOlderPagesExist()
    {
        QFETCH(int, size);
        // The request stays pending, so the second reachedTop() below must be swallowed: a chat
        // with more history gives one call, not two.
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        service->messageCache[amy()] = textPage(amy(), size, QStringLiteral("p"));
        open(amy());
        const int shown = view()->shownItemCount();
        firstPageIn(amy());
        QCOMPARE(view()->shownItemCount(), shown); // already covered: not redrawn
        // Drops whatever opening the chat recorded, so that only calls caused by reaching the top
        // are counted.
        nim::testing::clearCalls();
        emit view()->reachedTop();
        emit view()->reachedTop();
        QTEST(int(nim::testing::calls(QLatin1String(kQueryOp)).size()), "requests");
    }

    // The cache is filled after the chat opened empty, so the rows can only come from the redraw
    // that the first-page signal sets off. The page is reversed to show that the redraw sorts by
    // time.
    void firstPageRedrawsWhenItHasMore()
    {
        open(amy());
        QList<MessageInfo> page = textPage(amy(), 30, QStringLiteral("r"));
        std::reverse(page.begin(), page.end());
        service->messageCache[amy()] = page;
        // Another conversation's page changes nothing.
        firstPageIn(bo());
        QCOMPARE(rowIds(), QStringList());
        firstPageIn(amy());
        const QStringList ids = rowIds();

        QCOMPARE(ids.size(), 30);
        QCOMPARE(ids.first(), QStringLiteral("r0"));
        QCOMPARE(ids.last(), QStringLiteral("r29"));
    }

    // A long older page goes in above the rows in slices of the turn's budget, every turn at
    // least one message, and ends as the page drawn in one slice does: whole, in order, with the
    // same time separators.
    void anOlderPageIsDrawnInSlices()
    {
        constexpr int kPage = 60;
        // At one millisecond a message, a slice may run one message past the budget.
        constexpr qint64 kMostATurn = TurnSlice::kTurnMs + 1;
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        // A gap of ten minutes before every fifth message, which a separator marks.
        const auto olderPage = [](const QString &conversation) {
            QList<MessageInfo> page;
            // The integer division makes the jumps: i = 4 lies at minute -1996 and i = 5 at -1985.
            // The last one, i = 59, lies at -1831, still before the twenty messages already shown.
            for (int i = 0; i < kPage; ++i)
                page.append(stored(QStringLiteral("o%1").arg(i), -2000 + i + i / 5 * 10, "text",
                                   QStringLiteral("更早%1").arg(i), conversation));
            return page;
        };
        QStringList inOneSlice;
        // The pass with time standing still comes first, as its rows are what the sliced pass is
        // compared with. Each pass has its own chat, but the same ids and texts, so the two lists
        // can be equal.
        for (const bool sliced : {false, true}) {
            const QString peer = sliced ? bo() : amy();
            service->messageCache[peer] = textPage(peer, 20, QStringLiteral("c"));
            w->openConversation(peer);
            QVERIFY(firstPageShown(peer));
            // The log must be waiting for an older page: one that nobody asked for is not drawn.
            emit view()->reachedTop();
            // Each message drawn takes a millisecond of the turn; standing still, none does.
            FakeTurnClock clock;
            const TranscriptModel *model = view()->model();
            // Drawing is given a cost here: every message row inserted moves the fake clock on,
            // separators cost nothing. In the first pass the clock never moves, so the budget is
            // never spent and the page goes in whole.
            const QMetaObject::Connection drawing = connect(
                model, &QAbstractItemModel::rowsInserted, this,
                [&clock, model, sliced](const QModelIndex &, int first, int last) {
                    for (int row = first; row <= last; ++row)
                        if (sliced && model->rowAt(row).type == TranscriptRow::Type::Message)
                            clock.advanceMs(1);
                });
            const int before = model->rowCount();
            StepsPerTurn piecesPerTurn(clock);
            olderPageIn(peer, olderPage(peer), true);
            // The twenty messages of the first page are taken off, leaving those of the older
            // page.
            const auto drawn = [&] { return transcriptRowIds(view()).size() - 20; };
            if (!sliced) {
                QCOMPARE(drawn(), kPage);
                inOneSlice = shownRows(model);
                // The slot refers to this pass's clock, which ends with the pass, while the model
                // lives on and may insert rows again.
                disconnect(drawing);
                continue;
            }
            // No event has been processed since the page came in, so this is the first slice
            // alone: it must use up the budget and stop there.
            QVERIFY2(drawn() >= TurnSlice::kTurnMs && drawn() <= kMostATurn,
                     qPrintable(QString::number(drawn())));
            // The next top waits for the page's last rows: they set where the next page ends.
            const qsizetype asked = nim::testing::calls(QLatin1String(kQueryOp)).size();
            emit view()->reachedTop();
            QCOMPARE(nim::testing::calls(QLatin1String(kQueryOp)).size(), asked);
            TRY_COMPARE(drawn(), kPage);
            disconnect(drawing);
            // More than sixty new rows means that separators came in along with the sixty
            // messages.
            QVERIFY(model->rowCount() > before + kPage);
            QCOMPARE(shownRows(model), inOneSlice);
            // The check above saw the first slice; this one holds the busiest turn of the whole
            // page to the same limit.
            QVERIFY2(piecesPerTurn.most() <= kMostATurn,
                     qPrintable(QString::number(piecesPerTurn.most())));
        }
        view()->verticalScrollBar()->setValue(0);
        settlePosted();
        QVERIFY(!saveScreenshot(view(), QStringLiteral("chat-older-page-in-slices")).isNull());
    }

    void olderPagesOneAtATimeFromTheOldestShownTime()
    {
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        QList<MessageInfo> cached = textPage(amy(), 20, QStringLiteral("c"));
        // c0 now sits fourteenth in the cache, so taking the first entry's time as the anchor
        // would give c13's. The request must carry c0's time, 09:00.
        std::swap(cached[0], cached[13]); // not in time order
        service->messageCache[amy()] = cached;
        open(amy());
        emit view()->reachedTop();
        emit view()->reachedTop();
        const auto calls = nim::testing::calls(QLatin1String(kQueryOp));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().args.value(QStringLiteral("anchor")).toLongLong(),
                 textPage(amy(), 1, QStringLiteral("c")).first().time.toMSecsSinceEpoch());
        // Older pages are asked for twenty at a time; an empty chat's first request asks for
        // fifty.
        QCOMPARE(calls.first().args.value(QStringLiteral("limit")).toInt(), 20);
        QCOMPARE(calls.first().args.value(QStringLiteral("id")).toString(), amy());

        // The answer comes with the signal and is drawn above what is shown, oldest first; the
        // page the repository kept last is not read.
        QList<MessageInfo> older;
        for (int i = 0; i < 3; ++i)
            older.append(stored(QStringLiteral("o%1").arg(i), -10 + i, "text", "更早", amy()));
        // A decoy: were the repository's page drawn instead of the one handed over, ids beginning
        // with "stale" would show up.
        service->olderPages[amy()] = textPage(amy(), 2, QStringLiteral("stale"));
        olderPageIn(amy(), older, true);
        TRY_COMPARE(rowIds().size(), 23);
        const QStringList ids = rowIds();
        QCOMPARE(ids.mid(0, 3), (QStringList{"o0", "o1", "o2"}));
        QCOMPARE(ids.size(), 23);
        // The same page again, unasked for, is not prepended twice.
        olderPageIn(amy(), older, true);
        QCOMPARE(rowIds(), ids);
        // Loading is over: the next top asks again.
        emit view()->reachedTop();
        QCOMPARE(nim::testing::calls(QLatin1String(kQueryOp)).size(), 2);
    }

    void oneChatsEndOfHistoryDoesNotStopAnother()
    {
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        service->messageCache[amy()] = textPage(amy(), 20, QStringLiteral("a"));
        service->messageCache[bo()] = textPage(bo(), 20, QStringLiteral("b"));
        open(amy());
        emit view()->reachedTop();
        // An empty page with hasMore false ends amy's history, so the top reached next must not
        // ask again.
        olderPageIn(amy(), {}, false);
        emit view()->reachedTop();
        QCOMPARE(nim::testing::calls(QLatin1String(kQueryOp)).size(), 1);

        open(bo());
        const int shown = view()->shownItemCount();
        emit view()->reachedTop();
        // The calls are not cleared in this case: the first was amy's, so two means that bo's chat
        // asked once although amy's had ended.
        QCOMPARE(nim::testing::calls(QLatin1String(kQueryOp)).size(), 2);
        // A's page arriving now is neither drawn into B nor ends B's request.
        olderPageIn(amy(), textPage(amy(), 2, QStringLiteral("late")), true);
        QCOMPARE(view()->shownItemCount(), shown);
        emit view()->reachedTop();
        QCOMPARE(nim::testing::calls(QLatin1String(kQueryOp)).size(), 2);
    }

    void emptyTranscriptAsksNothingOnTop()
    {
        open(amy());
        // The request made on opening is finished first, so the silence checked below cannot be
        // due to one still pending. With no row shown there is no oldest time to ask from.
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(view()->shownItemCount(), 0);
        nim::testing::clearCalls();
        emit view()->reachedTop();
        QVERIFY(nim::testing::calls(QLatin1String(kQueryOp)).isEmpty());
    }

    // The service keeps only the newest messages of a chat; paging goes on past that cap, to the
    // first message, eight pages beyond it.
    void scrollingBackReachesTheFirstPastTheHeldCap()
    {
        // The extra 160 are the eight pages of twenty beyond the cap.
        constexpr int kLogged = MessageRepository::kPerConversation + 160;
        const qint64 start = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).toMSecsSinceEpoch();
        // A peer of its own: no earlier case's messages are stored for it.
        const QString peerId = QStringLiteral("accid_history");
        const std::string peer = peerId.toStdString();
        // Written straight into the IM layer's log, oldest first and a second apart, so that every
        // page is answered by the layer itself and not by hand.
        nim::Engine::instance().updateLogState([&](nim::Engine::LogState &log) {
            for (int i = 0; i < kLogged; ++i) {
                nim::IMMessage m;
                m.from_id = peer;
                m.to_accid = fx->account.accid.toStdString();
                m.msg_body = "第" + std::to_string(i) + "条";
                m.client_msg_id = "h" + std::to_string(i);
                m.time = start + qint64(i) * 1000;
                log.messages.push_back(m);
            }
        });
        open(peerId);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(rowIds().size(), 50);
        int pages = 0;
        // The loop ends when the top asks for nothing more; the bound only keeps it finite should
        // that never happen.
        for (; pages < kLogged; ++pages) {
            nim::testing::clearCalls();
            emit view()->reachedTop();
            if (nim::testing::calls(QLatin1String(kQueryOp)).isEmpty())
                break; // the end of the history was reported
            QVERIFY(nim::testing::waitForIdle());
            // A page goes in over a few turns; the next is asked once it is whole. Waited for
            // turn by turn, not in the steps of a TRY: eighty pages would sleep through seconds.
            const qsizetype whole = qMin(kLogged, 50 + 20 * (pages + 1));
            QVERIFY(QTest::qWaitFor([&] { return rowIds().size() >= whole; }, kTryLimitMs));
            // The wait accepts more rows than expected, so the exact count is checked again to
            // catch a page drawn twice.
            QCOMPARE(rowIds().size(), whole);
        }
        const QStringList ids = rowIds();
        QCOMPARE(ids.size(), kLogged);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), kLogged);
        QCOMPARE(ids.first(), QStringLiteral("h0"));
        QCOMPARE(ids.last(), QStringLiteral("h%1").arg(kLogged - 1));
        // The view has grown past the cap, but the service's own list for the chat must not.
        QVERIFY(service->messageCache.value(peerId).size() <= MessageRepository::kPerConversation);
        // The rows past the first fifty, divided by twenty and rounded up: 110 of them would take
        // (110 + 19) / 20 = 6 pages.
        QCOMPARE(pages, (kLogged - 50 + 19) / 20);
    }

    // With nothing cached for the chat, opening it must by itself send exactly one request, for
    // that chat and with the larger first-page limit.
    void emptyChatAsksTheSdkForFifty()
    {
        open(bo());
        const auto calls = nim::testing::calls(QLatin1String(kQueryOp));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().args.value(QStringLiteral("limit")).toInt(), 50);
        QCOMPARE(calls.first().args.value(QStringLiteral("id")).toString(), bo());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
NUVARIN_TEST_MAIN(TestOpenChat)
#include "tst_openchat.moc"
