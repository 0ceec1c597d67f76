/*
 * Drives the real main window against a scripted IM library: messages are put in the service's
 * cache, a chat is opened, and the page's widgets are read back. One signed-in fixture and one
 * service serve all tests, while each test gets a fresh window. The largest test plants one kind
 * of state in chat A, opens chat B and checks that none of it shows. The others check that a chat
 * known only by its id opens as the right kind, that a team without a list row asks for history as
 * a team, and save pictures of the page.
 */
#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptView.h"
#include "core/MessageKind.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ChatTarget.h"
#include "platform/nim/Types.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

using namespace testsupport;

namespace {

const char *const kQueryOp = "nim_msglog_query_msg_async";

// With no sender given, the conversation id is the sender, as in a one-to-one chat where the peer
// wrote the message. Times count in minutes from 09:00, so minute 100 is 10:40.
MessageInfo stored(const QString &id, int minute, const QString &kind, const QString &content,
                   const QString &conversation, const QString &sender = QString())
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = conversation;
    m.kind = messagekind::decide(kind, content);
    m.content = content;
    m.senderId = sender.isEmpty() ? conversation : sender;
    m.time = QDateTime(QDate(2026, 12, 1), QTime(9, 0)).addSecs(minute * 60);
    return m;
}

// Builds a page oldest first, one message a minute, with ids made of the prefix and the index. For
// example, from 100, count 20 and prefix "a" give a0 at minute 100 to a19 at minute 119.
QList<MessageInfo> textPage(const QString &conversation, int from, int count, const QString &prefix)
{
    QList<MessageInfo> page;
    for (int i = 0; i < count; ++i)
        page.append(stored(prefix + QString::number(i), from + i, QStringLiteral("text"),
                           QStringLiteral("第%1条").arg(i), conversation));
    return page;
}

// The per-chat state that the table sets in the chat left behind.
enum class Piece {
    ReplyBar,
    MultiSelect,
    SearchHighlight,
    PendingPictures,
    HistoryAnchor,
    Background,
    MemberList,
    Unread,
};

} // namespace

// Opening a chat after another: whatever the chat left held shows nowhere in the one opened, and
// a chat opens as the kind it is, whatever road opened it.
class TestChatSwitch : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set by init and usable only until cleanup resets the fixture's window. The helpers below
    // look widgets up anew through it on each call, so none keeps a pointer from an earlier test.
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    ChatPage *page() const { return w->chatPage(); }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    TranscriptView *rows() const { return view()->findChild<TranscriptView *>(); }
    ChatInputWidget *input() const { return w->findChild<ChatInputWidget *>(); }
    QStringList rowIds() const { return transcriptRowIds(view()); }
    // Goes through the main window, as a pick by id does, then waits for the first page and lets
    // posted events run. Tests may read the rows straight after it.
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        QCoreApplication::processEvents();
    }
    // Makes the team known to the service in both the list and the cache, but adds no conversation
    // row. Tests that need a row call addTeamSession as well.
    void addTeam(const QString &teamId, const QString &name)
    {
        TeamInfoData info;
        info.teamId = teamId;
        info.name = name;
        service->teamList.append(info);
        service->teamCache.insert(teamId, info);
    }
    // Undoes both halves of addTeam. The service is shared by all tests, so a team left behind
    // would still be known in the next one.
    void dropTeam(const QString &teamId)
    {
        service->teamList.removeIf([&](const TeamInfoData &t) { return t.teamId == teamId; });
        service->teamCache.remove(teamId);
    }
    // Holds the history queries recorded since the last clearCalls, so tests clear the record
    // before counting.
    QList<nim::CallRecord> queries() const { return nim::testing::calls(QLatin1String(kQueryOp)); }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
    }
    // A new window for each test and data row keeps page state from leaking between them; what
    // lives in the service or on the account must be removed by hand.
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
    }
    void cleanup()
    {
        fx->window.reset();
        // The background is kept by account and chat, outside the window, so closing the window
        // would not remove it.
        removeChatBackground(fx->account.accid, amy());
    }
    void cleanupTestCase() { fx.reset(); }

    void nothingOfTheChatLeftShowsInTheNext_data()
    {
        QTest::addColumn<Piece>("piece");
        QTest::newRow("reply bar") << Piece::ReplyBar;
        QTest::newRow("multi-select (mention picks)") << Piece::MultiSelect;
        QTest::newRow("search highlight") << Piece::SearchHighlight;
        QTest::newRow("pending pictures") << Piece::PendingPictures;
        QTest::newRow("history anchor") << Piece::HistoryAnchor;
        QTest::newRow("background") << Piece::Background;
        QTest::newRow("member list") << Piece::MemberList;
        QTest::newRow("unread") << Piece::Unread;
    }
    void nothingOfTheChatLeftShowsInTheNext()
    {
        QFETCH(Piece, piece);
        // History queries stay unanswered, so the rows on show are those put in the cache below.
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        const QString team = QStringLiteral("team_switch");
        // A is a team for the member list, else the first friend; B is the second friend.
        const QString a = piece == Piece::MemberList ? team : amy();
        const QString b = bo();
        if (piece == Piece::MemberList) {
            addTeam(team, QStringLiteral("换聊天群"));
            QVERIFY(fx->addTeamSession(team));
        }
        // Both chats hold a message of the same id: ids are the senders' choice.
        QList<MessageInfo> aPage = textPage(a, 100, 20, QStringLiteral("a"));
        // Replaces a0, so the remaining rows of A that can be told by their id start at a1.
        aPage.first().msgId = QStringLiteral("same");
        // A placeholder the transcript skips, older than every row of A.
        aPage.prepend(stored(QStringLiteral("skipped"), 10, "image", "[图片]", a));
        // The check-in falls after a19, the last text at minute 119, and is sent by a member, not
        // by the team id.
        if (piece == Piece::MemberList)
            aPage.append(stored(QStringLiteral("ci"), 130, "checkin", "{\"date\":\"2026-12-01\"}",
                                a, amy()));
        QList<MessageInfo> bPage = textPage(b, 200, 20, QStringLiteral("b"));
        bPage.first().msgId = QStringLiteral("same");
        // Both caches are filled before any chat is opened, because the first page is drawn from
        // them.
        service->messageCache[a] = aPage;
        service->messageCache[b] = bPage;
        open(a);
        // A must really be on show before its state is planted, or the checks on B would prove
        // nothing.
        QVERIFY(rowIds().contains(QStringLiteral("a1")));

        switch (piece) {
        case Piece::ReplyBar:
            page()->setPendingReply(
                QJsonObject{{QStringLiteral("msgId"), QStringLiteral("a3")},
                            {QStringLiteral("from"), QStringLiteral("艾米")},
                            {QStringLiteral("content"), QStringLiteral("第3条")}});
            QVERIFY(fx->find<QWidget>("replyBar")->isVisible());
            // The message effect waits for the next send just as the reply does, so both are set
            // here and both must be gone in B.
            page()->setPendingEffect(QStringLiteral("fireworks"));
            break;
        case Piece::MultiSelect:
            // The second argument stands for the pick of everyone, which is checked apart from the
            // picked accounts.
            page()->setMentionPicks({{QStringLiteral("艾米"), amy()}, {QStringLiteral("波"), bo()}},
                                    true);
            break;
        case Piece::SearchHighlight:
            // Jumping to a message lights its row. The key is 0 while nothing is lit, and the test
            // waits for it to change.
            view()->scrollToMessage(QStringLiteral("a5"));
            TRY_VERIFY(rows()->highlightedKey() != 0);
            break;
        case Piece::PendingPictures: {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QGuiApplication::clipboard()->setImage(picture);
            QTextEdit *edit = input()->findChild<QTextEdit *>();
            edit->setFocus();
            // The picture goes in by a real paste, which needs the focus on the edit box, and not
            // through a setter.
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(input()->pendingImages().size(), 1);
            break;
        }
        case Piece::HistoryAnchor:
            // A's older page is asked for and never comes.
            emit view()->reachedTop();
            QCOMPARE(queries().size(), 1);
            break;
        case Piece::Background:
            // Storing the colour does not repaint the page; applyChatBackground makes the open
            // chat take it up.
            QVERIFY(setChatBackgroundColour(fx->account.accid, a, QStringLiteral("#FDF2E3")));
            page()->applyChatBackground();
            QVERIFY(rows()->hasBackground());
            break;
        case Piece::MemberList:
            QVERIFY(fx->find<QToolButton>("moreBtn")->isVisible());
            // Proves the check-in of A is found while A is open, so that the empty answer for B
            // later means something.
            QCOMPARE(page()->checkins(a, QStringLiteral("2026-12-01")).size(), 1);
            break;
        case Piece::Unread: {
            // A peer's text comes while another page is in front: kept for A, and A unread.
            auto *stack = qobject_cast<QStackedWidget *>(page()->parentWidget());
            QVERIFY(stack);
            QWidget *other = nullptr;
            // Takes the first page of the stack that is not the chat page. The loop ends as soon
            // as one is found.
            for (int i = 0; i < stack->count() && !other; ++i)
                if (stack->widget(i) != page())
                    other = stack->widget(i);
            QVERIFY(other);
            stack->setCurrentWidget(other);
            // The spy has to exist before the signal is sent, since it records only what comes
            // after it.
            QSignalSpy arrived(service->messages(), &Messages::newMessageArrived);
            const MessageInfo late =
                liveRecord(a, QStringLiteral("late"), QStringLiteral("迟到的"), a);
            page()->receiveMessage(late);
            // Announced by the service, as once the store took it as new.
            emit service->messages()->newMessageArrived(late);
            TRY_COMPARE(arrived.size(), 1);
            QCoreApplication::processEvents();
            break;
        }
        }

        // Drops the queries made for A, so the count taken later covers B alone.
        nim::testing::clearCalls();
        if (piece == Piece::Unread)
            page()->open(b); // the page comes back in front with B, not through the list
        else
            open(b);
        auto *stack = qobject_cast<QStackedWidget *>(page()->parentWidget());
        // In the unread case another page is still in front, so the chat page is raised before its
        // widgets are read.
        stack->setCurrentWidget(page());
        QCoreApplication::processEvents();

        // B is B: its title and its own rows only.
        QCOMPARE(page()->conversationId(), b);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), fx->friends.at(1).nickName);
        TRY_COMPARE(rowIds().size(), 20);
        // The shared id "same" is allowed because B has such a row too; any other id must start
        // with "b", which a1 to a19 do not.
        for (const QString &id : rowIds())
            QVERIFY2(id == QLatin1String("same") || id.startsWith(QLatin1Char('b')),
                     qPrintable(id));

        switch (piece) {
        case Piece::ReplyBar:
            QVERIFY(!fx->find<QWidget>("replyBar")->isVisible());
            QVERIFY(page()->pendingReply().isEmpty());
            QVERIFY(page()->pendingEffect().isEmpty());
            break;
        case Piece::MultiSelect:
            QVERIFY(page()->pickedMentionAccounts().isEmpty());
            QVERIFY(!page()->everyoneMentionPicked());
            break;
        case Piece::SearchHighlight: {
            // Whatever A's search found is no row of B, not even the one of the same id.
            const quint64 lit = rows()->highlightedKey();
            QVERIFY(lit == 0 || view()->model()->rowOfKey(lit) < 0);
            break;
        }
        case Piece::PendingPictures:
            // What was pasted for A is not sent to B.
            QVERIFY(input()->pendingImages().isEmpty());
            break;
        case Piece::HistoryAnchor: {
            // B asks for its own page, before its own oldest row, though A's is outstanding.
            emit view()->reachedTop();
            const auto asked = queries();
            // A's query was cleared from the record but never answered. One new query shows that
            // the wait for A does not hold B back.
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().args.value(QStringLiteral("id")).toString(), b);
            // The anchor is the time of B's oldest row, minute 200 or 12:20, in milliseconds. A's
            // oldest message, at minute 10, must not be used.
            QCOMPARE(asked.first().args.value(QStringLiteral("anchor")).toLongLong(),
                     bPage.first().time.toMSecsSinceEpoch());
            break;
        }
        case Piece::Background:
            QVERIFY(!rows()->hasBackground());
            break;
        case Piece::MemberList:
            QVERIFY(!fx->find<QToolButton>("moreBtn")->isVisible());
            QVERIFY(!page()->isTeam());
            QVERIFY(page()->checkins(b, QStringLiteral("2026-12-01")).isEmpty());
            break;
        case Piece::Unread:
            // The late text belongs to A, so it may not turn up among the rows of B.
            QVERIFY(!view()->hasMessage(QStringLiteral("late")));
            break;
        }
        if (piece == Piece::MemberList)
            dropTeam(team);
    }

    // Glue that holds only an id asks one function for the chat, and the answer is the kind and
    // title the page shows.
    void targetOfABareId_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("team");
        QTest::addColumn<QString>("title");
        // The friend's title is left empty here because it comes from the fixture, and the test
        // fills it in.
        QTest::newRow("friend") << QStringLiteral("friend") << false << QString();
        QTest::newRow("team with a row")
            << QStringLiteral("listed team") << true << QStringLiteral("有行的群");
        QTest::newRow("team without a row")
            << QStringLiteral("unlisted team") << true << QStringLiteral("无行的群");
        QTest::newRow("stranger") << QStringLiteral("stranger") << false << QString();
    }
    void targetOfABareId()
    {
        QFETCH(QString, road);
        QFETCH(bool, team);
        QFETCH(QString, title);
        // This id stays in use only for the stranger, whom neither the friends nor the teams know.
        // The expected title is then empty.
        QString id = QStringLiteral("accid_nobody");
        if (road == QLatin1String("friend")) {
            id = amy();
            title = fx->friends.at(0).nickName;
        } else if (road.endsWith(QLatin1String("team"))) {
            // "unlisted team" ends with "team" but does not start with "listed", so it gets the
            // team without a row.
            id = road.startsWith(QLatin1String("listed")) ? QStringLiteral("team_listed")
                                                          : QStringLiteral("team_unlisted");
            addTeam(id, title);
            if (road.startsWith(QLatin1String("listed")))
                QVERIFY(fx->addTeamSession(id));
        }
        const ChatTarget target = chattarget::forId(id, chatServicesOf(service));
        QCOMPARE(target.id, id);
        QCOMPARE(target.team, team);
        QCOMPARE(target.title, title);
        QVERIFY(!target.aiPartner);
        if (team)
            QVERIFY(target.avatarUrl.isEmpty());
        // The page opened with it shows just that.
        page()->open(target);
        QCOMPARE(page()->isTeam(), team);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), title);
        // The page was opened directly and may not be the one in front, so the button is asked
        // whether it would show within the page, not whether it is on screen.
        QCOMPARE(fx->find<QToolButton>("moreBtn")->isVisibleTo(page()), team);
        if (team)
            dropTeam(id);
    }

    // A team the IM service knows, opened from search or the LAN room before the conversation
    // list has its row, pages its history as a team.
    void aTeamWithoutARowPagesAsATeam()
    {
        // Two queries follow, one from reaching the top and one from fetchOpenHistory, and both
        // are left without an answer.
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        nim::testing::neverAnswer(QLatin1String(kQueryOp));
        const QString team = QStringLiteral("team_norow");
        addTeam(team, QStringLiteral("还没有行的群"));
        QList<MessageInfo> cached = textPage(team, 0, 20, QStringLiteral("t"));
        // textPage made the team id the sender; in a team the messages come from members.
        for (MessageInfo &m : cached)
            m.senderId = amy();
        service->messageCache[team] = cached;
        // Checks the premise: with a row in the list, the page could learn the kind from there and
        // the test would show nothing.
        for (const ConversationInfo &c : service->conversationList)
            QVERIFY(c.conversationId != team);
        open(team);
        QCOMPARE(page()->conversationId(), team);
        QVERIFY(page()->isTeam());
        nim::testing::clearCalls();
        emit view()->reachedTop();
        QCOMPARE(queries().size(), 1);
        // The session type is what tells the library to look in a team's history and not in that
        // of a peer with the same id.
        QCOMPARE(queries().first().args.value(QStringLiteral("to_type")).toInt(),
                 int(nim::kSessionTypeTeam));
        // Signed in again: the open chat's history is asked as a team's too.
        page()->fetchOpenHistory();
        QCOMPARE(queries().size(), 2);
        QCOMPARE(queries().last().args.value(QStringLiteral("to_type")).toInt(),
                 int(nim::kSessionTypeTeam));
        dropTeam(team);
    }

    // The chat page as each road draws it, kept to compare across changes of the code.
    void chatPageShots_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("one-to-one") << QStringLiteral("p2p");
        QTest::newRow("team") << QStringLiteral("team");
        QTest::newRow("AI partner") << QStringLiteral("aipartner");
    }
    void chatPageShots()
    {
        QFETCH(QString, kind);
        const QString team = QStringLiteral("team_shot");
        const QString partner = QStringLiteral("ai_partner_shot");
        QString id = amy();
        if (kind == QLatin1String("team")) {
            id = team;
            addTeam(team, QStringLiteral("截图群"));
            QVERIFY(fx->addTeamSession(team));
        } else if (kind == QLatin1String("aipartner")) {
            id = partner;
        }
        QList<MessageInfo> messages = textPage(id, 0, 6, QStringLiteral("s"));
        // One message is the account's own, and in a team a third comes from another member, so
        // the picture shows both sides and more than one sender.
        messages[1].isSelf = true;
        messages[1].senderId = fx->account.accid;
        if (kind == QLatin1String("team"))
            messages[2].senderId = bo();
        service->messageCache[id] = messages;
        // The messages go into the store as well as the cache, and flush finishes the write before
        // the chat is opened.
        MessageStore::instance().enqueueAll(messages);
        MessageStore::instance().flush();
        // The AI partner has its own way in, which takes a title, so it does not pass through the
        // open helper and its wait.
        if (kind == QLatin1String("aipartner"))
            w->openAiPartnerChat(partner, QStringLiteral("小助手"));
        else
            open(id);
        // Pending library answers and posted events are let through first, so the page is at rest
        // when its rows are counted.
        QVERIFY(nim::testing::waitForIdle());
        settlePosted();
        TRY_VERIFY(rowIds().size() >= 6);
        // The scroll is only a request, so events are settled once more before the picture is
        // taken.
        view()->requestScrollToBottom();
        settlePosted();
        // The kind ends the name, as in "chatpage-team", so each data row saves its own picture.
        const QImage shot = saveScreenshot(page(), QStringLiteral("chatpage-") + kind);
        QVERIFY(!shot.isNull());
        if (kind == QLatin1String("team"))
            dropTeam(team);
    }
};

NUVARIN_TEST_MAIN(TestChatSwitch)
#include "tst_chatswitch.moc"
