#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "core/Palette.h"
#include "im/Conversations.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/ConversationSummaryDialog.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

using namespace testsupport;

namespace {

ConversationInfo conv(const QString &id, const QString &name, int minutesAgo, int unread = 0,
                      bool pinned = false, const QString &last = QStringLiteral("你好"))
{
    ConversationInfo info;
    info.conversationId = id;
    info.name = name;
    info.lastMessage = last;
    info.time = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    info.unreadCount = unread;
    info.isStickTop = pinned;
    return info;
}

using Model = ConversationListModel;

} // namespace

// The conversation list page of a signed-in window: rows, order, rebuilds by change, the row
// menu and the row click.
class TestConversationList : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    int boxAnswer = QMessageBox::No;
    QList<ConversationInfo> signedInList;
    QStringList boxTexts;

    NimService *service() const { return NimService::instance(); }
    QListView *list() const { return fx->find<QListView>("conversationList"); }
    QString textOf(int row, int role) const { return rowData(list(), row, role).toString(); }
    // The row's place goes with its id; a wrong place shows as a wrong id here.
    QStringList shownIds() const { return shownConversationIds(list()); }
    QString currentId() const { return list()->currentIndex().data(Model::IdRole).toString(); }
    // A right click's point on the row, in the view's viewport.
    QPoint menuPoint(int row) const { return rowRect(list(), row).topLeft() + QPoint(5, 5); }
    void setConversations(const QList<ConversationInfo> &conversations)
    {
        service()->conversationList = conversations;
        w->loadConversationList();
    }
    ConversationListPane *pane() const { return w->findChild<ConversationListPane *>(); }
    // Nothing the window started is still on its way: no reply, no IM answer, no merge of the
    // sessions or list refresh due. Only a new change rebuilds the list from here. The IM layer's
    // wait goes first: it runs what the layer handed to this thread, which may start a reply or a
    // refresh.
    bool settled() const
    {
        if (!nim::testing::waitForIdle())
            return false;
        const auto *lists = fx->find<QTimer>("listsRefreshTimer");
        const QTimer *merge = service()->conversationRefreshTimer;
        return noReplyRunning() && !(merge && merge->isActive()) && !(lists && lists->isActive());
    }
    // Settled at two checks a turn apart, each made once: what one check's run of handed-on
    // calls starts shows at the next, never as a QTRY's second look failing a wait that ended.
    bool staysSettled() const
    {
        int inARow = 0;
        return QTest::qWaitFor(
            [&] {
                inARow = settled() ? inARow + 1 : 0;
                return inARow == 2;
            },
            kTryLimitMs);
    }
    // The chat's title: a friend's name, else the conversation's name, else its id.
    QString titleOf(const QString &id) const
    {
        for (const FriendInfo &info : service()->getFriendList()) {
            if (info.accid == id || info.friendId == id)
                return info.name;
        }
        for (const ConversationInfo &info : service()->conversationList) {
            if (info.conversationId == id && !info.name.isEmpty())
                return info.name;
        }
        return id;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        signedInList = service()->conversationList;
        MainWindowSeams seams;
        seams.runMessageBox = [this](QMessageBox &box) {
            boxTexts << box.windowTitle() + QLatin1Char('|') + box.text();
            return boxAnswer;
        };
        mainseams::set(seams);
    }
    void init()
    {
        service()->conversationList = signedInList;
        // One AI partner comes with the window's partner list.
        QJsonObject partner{{"accid", "ai_bot"}, {"nickName", "小助手"}};
        fx->login.backend.injectFault("POST", "/friend/list/ai",
                                      FakeReply::ok(QJsonObject{{"k", QJsonArray{partner}}}), 1);
        w = fx->createWindow();
        QVERIFY(w);
        boxTexts.clear();
        boxAnswer = QMessageBox::No;
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase()
    {
        mainseams::set({});
        fx.reset();
    }

    void signedInUserSeesTheSessions()
    {
        TRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        QCOMPARE(textOf(0, Model::PreviewRole), QStringLiteral("你好"));
        saveScreenshot(w, "conversationlist_signed_in");
    }

    void rowsOrderedWithTheirTexts()
    {
        ConversationInfo old = conv("c_old", "老朋友", 60 * 24 * 3, 0, false, "");
        old.time = QDateTime(QDate::currentDate().addDays(-3), QTime(9, 0));
        setConversations(
            {conv("c_new", "新消息", 1, 99, false, "第一行\n第二行 很长很长很长很长的消息"), old,
             conv("c_pin_old", "置顶旧", 600, 100, true), conv("c_pin_new", "置顶新", 5, 1, true),
             conv("c_none", "", 2, 0)});
        QCOMPARE(shownIds(), (QStringList{"c_pin_new", "c_pin_old", "c_new", "c_none", "c_old"}));
        QCOMPARE(textOf(0, Model::BadgeRole), QStringLiteral("1"));
        QCOMPARE(textOf(1, Model::BadgeRole), QStringLiteral("99+"));
        QCOMPARE(textOf(2, Model::BadgeRole), QStringLiteral("99"));
        QCOMPARE(textOf(3, Model::BadgeRole), QString());
        // One line, cut only where it is drawn.
        QCOMPARE(textOf(2, Model::PreviewRole),
                 QStringLiteral("第一行 第二行 很长很长很长很长的消息"));
        QCOMPARE(textOf(4, Model::PreviewRole), QStringLiteral("[无消息]"));
        QCOMPARE(textOf(3, Qt::DisplayRole), QStringLiteral("未知"));
        QCOMPARE(textOf(3, Model::AvatarLetterRole), QStringLiteral("?"));
        const QString old3 =
            QStringLiteral("%1月%2日").arg(old.time.date().month()).arg(old.time.date().day());
        QCOMPARE(textOf(4, Model::TimeRole), old3);
        QCOMPARE(textOf(2, Model::TimeRole),
                 QDateTime::currentDateTime().addSecs(-60).date() == QDate::currentDate()
                     ? QDateTime::currentDateTime().addSecs(-60).toString("HH:mm")
                     : QStringLiteral("昨天"));
        QVERIFY(rowData(list(), 0, Model::PinnedRole).toBool());
        QVERIFY(!rowData(list(), 2, Model::PinnedRole).toBool());
        // Placeholder colours follow the row's place.
        QCOMPARE(textOf(0, Model::PlaceholderColourRole), QStringLiteral("#000064"));
        QCOMPARE(textOf(1, Model::PlaceholderColourRole), QStringLiteral("#000089"));
        saveScreenshot(w, "conversationlist_rows");
    }

    void emptyListShowsTheEmptyRow()
    {
        setConversations({});
        QCOMPARE(rowCount(list()), 1);
        QCOMPARE(rowIndex(list(), 0).flags(), Qt::NoItemFlags);
        QCOMPARE(textOf(0, Model::NoticeRole), QStringLiteral("暂无会话"));
        setConversations({conv("c1", "一", 1)});
        QCOMPARE(shownIds(), QStringList{"c1"});
    }

    void aiPartnerNameAndIcon()
    {
        TRY_VERIFY(service()->aiPartnerAccids.contains("ai_bot"));
        setConversations({conv("ai_bot", "own name", 1), conv("c1", "一", 2)});
        QCOMPARE(textOf(0, Qt::DisplayRole), QStringLiteral("小助手"));
        QCOMPARE(rowData(list(), 0, Model::AvatarRole).toInt(), int(convrules::Row::Avatar::AiIcon));
        // The icon file's picture, not the "AI" letters on their tile.
        const QImage shot = saveScreenshot(w, "conversationlist_ai_partner");
        const QRect tile = rowRect(list(), 0).adjusted(22, 12, 0, 0);
        const QColor centre = colorAt(shot, w, list()->viewport(), tile.x() + 20, tile.y() + 20);
        QVERIFY(centre != QColor(palette::kAiTile));
        QVERIFY(centre != QColor(palette::kAvatarPlaceholder));
        QCOMPARE(service()->aiPartnerNames.value("ai_bot"), QStringLiteral("小助手"));
    }

    void selectionAndScrollSurviveARebuild()
    {
        QList<ConversationInfo> many;
        for (int i = 0; i < 40; ++i)
            many << conv(QStringLiteral("c%1").arg(i), QStringLiteral("会话%1").arg(i), i + 1);
        setConversations(many);
        list()->setCurrentIndex(rowIndex(list(), 30));
        const int scroll = list()->verticalScrollBar()->maximum() / 2;
        QVERIFY(scroll > 0);
        list()->verticalScrollBar()->setValue(scroll);
        QAbstractItemModel *model = list()->model();
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        // c35 gets a new message and goes to the top.
        many[35].time = QDateTime::currentDateTime();
        many[35].lastMessage = QStringLiteral("新的");
        setConversations(many);
        QCOMPARE(shownIds().first(), QStringLiteral("c35"));
        QCOMPARE(currentId(), QStringLiteral("c30"));
        QCOMPARE(list()->currentIndex().row(), 31);
        QCOMPARE(list()->verticalScrollBar()->value(), scroll);
        // The view lays its rows out in the next turn of the event loop; the bar stays then too.
        QCoreApplication::processEvents();
        QCOMPARE(list()->verticalScrollBar()->value(), scroll);
        // Only the rows from the old place to the new one change, in one signal and without a new
        // layout of every row; the moved row shows its new text.
        QCOMPARE(moved.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 35);
        QCOMPARE(inserted.size() + removed.size() + reset.size(), 0);
        QCOMPARE(textOf(0, Model::PreviewRole), QStringLiteral("新的"));
        QCOMPARE(textOf(21, Model::PlaceholderColourRole), convrules::placeholderColour(21));
    }

    // The rows changed in one turn of the event loop reach the list together at its end.
    void burstOfChangesGivesOneRebuild()
    {
        // Start-up refreshes (partner names, name cards) have run.
        QVERIFY(staysSettled());
        setConversations({conv("c1", "一", 1), conv("c2", "二", 2)});
        QSignalSpy rebuilds(pane(), &ConversationListPane::reloaded);
        QList<ConversationInfo> &rows = service()->conversationList;
        rows[1].time = QDateTime::currentDateTime();
        service()->conversationChanges.note(QStringLiteral("c2"));
        rows[0].lastMessage = QStringLiteral("改了");
        service()->conversationChanges.note(QStringLiteral("c1"));
        service()->conversationChanges.note(QStringLiteral("c2"));
        QCOMPARE(shownIds(), (QStringList{"c1", "c2"}));
        QCoreApplication::processEvents();
        QCOMPARE(rebuilds.count(), 1);
        QCOMPARE(shownIds(), (QStringList{"c2", "c1"}));
        QCOMPARE(textOf(1, Model::PreviewRole), QStringLiteral("改了"));
        // Nothing else is due, so no second rebuild comes.
        QVERIFY(staysSettled());
        QCOMPARE(rebuilds.count(), 1);
    }

    void eachChangeReachesItsRowInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("shown");
        QTest::newRow("received message") << "received"
                                          << "accid_bo" << int(Model::PreviewRole) << "刚收到的";
        QTest::newRow("sent message") << "sent"
                                      << "accid_bo" << int(Model::PreviewRole) << "刚发出的";
        QTest::newRow("sent over the back end")
            << "sent over http"
            << "accid_bo" << int(Model::PreviewRole) << "刚发出的";
        QTest::newRow("team info") << "team"
                                   << "team_named" << int(Qt::DisplayRole) << "远方的群";
    }
    // A received message, an own message (also before the IM sign-in, when it goes over the back
    // end) and a team's name found online each reach their row through the service's
    // announcement of changed rows, in place: the list is not read again as a whole, so a row
    // edit nobody announced does not show.
    void eachChangeReachesItsRowInPlace()
    {
        QFETCH(QString, change);
        QFETCH(QString, id);
        QFETCH(int, role);
        QFETCH(QString, shown);
        TRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        QVERIFY(staysSettled());
        const std::vector<nim::SessionData> sessions = nim::testing::sessions();
        auto *model = qobject_cast<Model *>(list()->model());
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy announced(service()->conversations(), &Conversations::rowsChanged);
        const QString unannounced = QStringLiteral("没人说过");
        service()->conversationList.first().lastMessage = unannounced;

        if (change == QLatin1String("received")) {
            QVERIFY(fx->injectPeerText(id, QStringLiteral("in-place"), shown));
        } else if (change == QLatin1String("team")) {
            Json::Value team(Json::objectValue);
            team["tid"] = id.toStdString();
            team["name"] = shown.toStdString();
            nim::testing::putTeam(team, false);
            QVERIFY(fx->addTeamSession(id));
        } else {
            w->openConversation(id);
            service()->sdkLoggedIn = change == QLatin1String("sent");
            w->findChild<ChatInputWidget *>()->setPlainText(shown);
            w->onSendMessage();
            service()->sdkLoggedIn = true;
        }
        TRY_COMPARE(textOf(shownIds().indexOf(id), role), shown);
        QVERIFY(staysSettled());
        nim::testing::setSessions(sessions);
        QCOMPARE(resets.size(), 0);
        bool named = false;
        for (const QList<QVariant> &signal : std::as_const(announced))
            named = named || signal.first().toStringList().contains(id);
        QVERIFY(named);
        QVERIFY(!shownIds().isEmpty());
        for (int row = 0; row < shownIds().size(); ++row)
            QVERIFY(textOf(row, Model::PreviewRole) != unannounced);
    }

    // A message is announced by the chat page at once and by the service once it has read the
    // sessions again, and its sender's name card comes after: the list refreshes once, from the
    // service's new list.
    void oneMessageOneRefresh()
    {
        TRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        // Start-up refreshes (partner names, name cards) have run.
        QVERIFY(staysSettled());
        auto *pane = w->findChild<ConversationListPane *>();
        QSignalSpy reloads(pane, &ConversationListPane::reloaded);
        QVERIFY(fx->injectPeerText(QStringLiteral("accid_bo"), QStringLiteral("once-1"),
                                   QStringLiteral("只刷新一次")));
        TRY_COMPARE(shownIds(), (QStringList{"accid_bo", "accid_amy"}));
        QCOMPARE(textOf(0, Model::PreviewRole), QStringLiteral("只刷新一次"));
        QCOMPARE(reloads.size(), 1);
        // Once the name cards have come and nothing is due, still one.
        QVERIFY(staysSettled());
        QCOMPARE(reloads.size(), 1);
    }

    void menuActionsReachTheImLayer_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("op");
        QTest::newRow("pin") << "置顶聊天"
                             << "nim_session_set_top";
        QTest::newRow("mark read") << "标记已读"
                                   << "nim_session_set_unread_count_zero_async";
    }
    void menuActionsReachTheImLayer()
    {
        QFETCH(QString, entry);
        QFETCH(QString, op);
        TRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        nim::testing::clearCalls();
        QStringList entries;
        QVERIFY(withPopupMenu([&] { emit list()->customContextMenuRequested(menuPoint(1)); },
                              [&](QMenu *menu) {
                                  entries = menuEntryTexts(menu);
                                  chooseMenuEntry(menu, entry);
                              }));
        QCOMPARE(entries, (QStringList{"置顶聊天", "标记已读", "消息免打扰", "", "AI 总结聊天记录",
                                       "", "删除会话"}));
        TRY_VERIFY(!nim::testing::calls(op).isEmpty());
        QCOMPARE(nim::testing::calls(op).first().args.value("id").toString(),
                 QStringLiteral("accid_bo"));
        if (op == QLatin1String("nim_session_set_top")) {
            // The pinned row goes to the top at the next rebuild, and a click opens it.
            TRY_COMPARE(shownIds(), (QStringList{"accid_bo", "accid_amy"}));
            clickRow(list(), 0);
            QCOMPARE(fx->find<QStackedWidget>("rightStack")->currentWidget()->objectName(),
                     QStringLiteral("chatPage"));
            QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), titleOf("accid_bo"));
        }
    }

    void deleteAskedFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }
    void deleteAskedFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        TRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        boxAnswer = answer;
        nim::testing::clearCalls();
        QVERIFY(withPopupMenu([&] { emit list()->customContextMenuRequested(menuPoint(0)); },
                              [&](QMenu *menu) { chooseMenuEntry(menu, "删除会话"); }));
        QCOMPARE(boxTexts, QStringList{"确认删除|确定要删除该会话吗？"});
        QVERIFY(staysSettled());
        QCOMPARE(nim::testing::calls("nim_session_delete_recent_session_async").size(),
                 deleted ? 1 : 0);
        QCOMPARE(shownIds().contains("accid_amy"), !deleted);
    }

    // The menu entry opens a dialog of the window's own that does not block it; a second
    // opening builds a second dialog.
    void summaryEntryOpensTheDialog()
    {
        TRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        for (int opened = 1; opened <= 2; ++opened) {
            QVERIFY(
                withPopupMenu([&] { emit list()->customContextMenuRequested(menuPoint(1)); },
                              [&](QMenu *menu) { chooseMenuEntry(menu, "AI 总结聊天记录"); }));
            TRY_COMPARE(w->findChildren<ConversationSummaryDialog *>().size(), opened);
        }
        for (ConversationSummaryDialog *dialog : w->findChildren<ConversationSummaryDialog *>()) {
            QVERIFY(dialog->isVisible());
            QVERIFY(!dialog->isModal());
            dialog->close();
        }
        TRY_VERIFY(w->findChildren<ConversationSummaryDialog *>().isEmpty());
    }

    void rowClickOpensTheChat()
    {
        TRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        nim::testing::clearCalls();
        clickRow(list(), 1);
        QCOMPARE(fx->find<QStackedWidget>("rightStack")->currentWidget()->objectName(),
                 QStringLiteral("chatPage"));
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), titleOf("accid_bo"));
        QCOMPARE(list()->currentIndex().row(), 1);
        // A click on a row the service no longer has opens nothing.
        service()->conversationList.removeLast();
        fx->find<QStackedWidget>("rightStack")->setCurrentIndex(0);
        w->onConversationItemClicked(1);
        QVERIFY(fx->find<QStackedWidget>("rightStack")->currentWidget()->objectName() !=
                QStringLiteral("chatPage"));
    }
};

NUVARIN_TEST_MAIN(TestConversationList)
#include "tst_conversationlist.moc"
