// The conversation list pane built alone on a service signed in to our IM layer, without a main
// window: what it lists and in which order, what a click tells, how changes reach the rows.
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "im/ConversationChanges.h"
#include "im/Conversations.h"
#include "mainwindow/ConversationListDelegate.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/PaneWidgets.h"
#include "platform/nim/testing.h"
#include "support/ListRows.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QItemSelectionModel>
#include <QJsonObject>
#include <QListView>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

NimService *service()
{
    return NimService::instance();
}

nim::SessionData session(const std::string &id, int minutesAgo, const std::string &text,
                         int unread = 0)
{
    nim::SessionData s;
    s.id = id;
    s.type = nim::kSessionTypeP2P;
    s.msg_timetag = QDateTime::currentMSecsSinceEpoch() - qint64(minutesAgo) * 60000;
    s.msg_content = text;
    s.unread_count = unread;
    return s;
}

// A text from the peer to "me", as our IM layer delivers it.
bool receiveText(const QString &peer, const QString &msgId, const QString &text,
                 qint64 time = QDateTime::currentMSecsSinceEpoch())
{
    nim::IMMessage message;
    message.from_id = peer.toStdString();
    message.to_accid = "me";
    message.client_msg_id = msgId.toStdString();
    message.msg_body = text.toStdString();
    message.time = time;
    nim::testing::injectReceivedMessage(message);
    return nim::testing::waitForIdle();
}

using Model = ConversationListModel;

} // namespace

class TestConversationPane : public QObject
{
    Q_OBJECT

    // Stands in for the window's list column, whose background shows through the rows.
    std::unique_ptr<QWidget> host;
    ConversationListPane *pane = nullptr;

    QListView *list() const
    {
        return pane->findChild<QListView *>(QStringLiteral("conversationList"));
    }
    QStringList shownIds() const { return shownConversationIds(list()); }
    QString rowText(int row, int role) const { return rowData(list(), row, role).toString(); }
    ConversationListDelegate::Geometry geometryOf(int row) const
    {
        auto *delegate = qobject_cast<ConversationListDelegate *>(list()->itemDelegate());
        return delegate->geometry(rowOption(list(), row), rowIndex(list(), row));
    }
    void clickRow(int row) { testsupport::clickRow(list(), row); }
    QString previewOf(const QString &id) const
    {
        const int row = shownIds().indexOf(id);
        return row < 0 ? QStringLiteral("<no row>") : rowText(row, Model::PreviewRole);
    }
    // Signs in to an IM layer that holds these sessions and builds a pane that shows them.
    void showPaneOver(const std::vector<nim::SessionData> &sessions)
    {
        service()->cleanup();
        // A clear an earlier test made is kept across sign-ins: no part of this one.
        QSettings().remove(QStringLiteral("clearedUpTo"));
        nim::testing::reset();
        nim::testing::setSessions(sessions);
        QVERIFY(signInToSdk(service()));
        TRY_COMPARE(service()->getConversationList().size(), qsizetype(sessions.size()));
        showPane();
        pane->reload();
    }
    void showPane()
    {
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("paneHost"));
        host->setAttribute(Qt::WA_StyledBackground);
        host->setStyleSheet(palette::sheet("QWidget#paneHost { background: $pane; }"));
        pane = new ConversationListPane(service()->conversations(), service()->contacts());
        panes::column(host.get())->addWidget(pane);
        host->resize(300, 500);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    }
    bool mergeDue() const
    {
        const QTimer *merge = service()->conversationRefreshTimer;
        return merge && merge->isActive();
    }

private slots:
    void initTestCase() { startup::mapWindowsFonts(); }
    void cleanup()
    {
        host.reset();
        clock::reset();
    }
    void cleanupTestCase() { service()->cleanup(); }

    void listsTheConversationsPinnedThenNewest()
    {
        nim::SessionData pinned = session("old_pinned", 90, "置顶的");
        pinned.stick_top = true;
        showPaneOver({session("mid", 5, "中间", 3), pinned, session("new", 1, "最新"),
                      session("old", 30, "早的")});
        QCOMPARE(shownIds(), (QStringList{"old_pinned", "new", "mid", "old"}));
        QCOMPARE(rowText(1, Model::PreviewRole), QStringLiteral("最新"));
        QCOMPARE(rowText(2, Model::BadgeRole), QStringLiteral("3"));
        QCOMPARE(rowText(1, Model::BadgeRole), QString());
        QVERIFY(rowData(list(), 0, Model::PinnedRole).toBool());
        QVERIFY(!geometryOf(0).pin.isEmpty());
        QVERIFY(geometryOf(1).pin.isEmpty());
        QCOMPARE(pane->currentConversationId(), QString());

        // The badge's fill, left of its digit.
        const QImage shot = saveScreenshot(host.get(), QStringLiteral("conversationpane_rows"));
        const QRect badge = geometryOf(2).badge;
        QCOMPARE(colorAt(shot, host.get(), list()->viewport(), badge.x() + 3, badge.center().y()),
                 QColor(palette::kUnread));
        QCOMPARE(colorAt(shot, host.get(), list(), 150, list()->height() - 20),
                 QColor(palette::kPane));
    }

    // "Today" is the clock's: seen from tomorrow, a message of now is yesterday's.
    void timeTextsFollowTheClock()
    {
        clock::setNow(QDateTime::currentDateTime().addDays(1));
        showPaneOver({session("amy", 0, "你好")});
        QCOMPARE(rowText(0, Model::TimeRole), QStringLiteral("昨天"));
    }

    void clickActivatesTheRowsConversation()
    {
        showPaneOver({session("amy", 1, "你好", 2), session("bo", 2, "在吗")});
        QSignalSpy activated(pane, &ConversationListPane::conversationActivated);
        clickRow(1);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toString(), QStringLiteral("bo"));
        QCOMPARE(pane->currentConversationId(), QStringLiteral("bo"));
        clickRow(0);
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated.last().first().toString(), QStringLiteral("amy"));
        // Opening a conversation clears its unread count in the IM layer.
        TRY_COMPARE(nim::testing::calls("nim_session_set_unread_count_zero_async").size(), 2);
        QCOMPARE(nim::testing::calls("nim_session_set_unread_count_zero_async")
                     .last()
                     .args.value("id")
                     .toString(),
                 QStringLiteral("amy"));

        // By id, as the window opens a conversation; an id without a row activates nothing.
        QVERIFY(pane->activateConversation(QStringLiteral("bo")));
        QCOMPARE(activated.last().first().toString(), QStringLiteral("bo"));
        QVERIFY(!pane->activateConversation(QStringLiteral("stranger")));
        QCOMPARE(activated.size(), 3);
        QCOMPARE(pane->currentConversationId(), QStringLiteral("bo"));

        // A row the service no longer lists opens nothing.
        service()->conversationList.removeIf(
            [](const ConversationInfo &c) { return c.conversationId == QLatin1String("amy"); });
        clickRow(0);
        QCOMPARE(activated.size(), 3);
    }

    // A chat opened elsewhere (a card, a QR code, an AI partner) takes the selection from the row
    // selected before: at once when listed, else when a reload brings its row.
    void chatOpenedElsewhereTakesTheSelection()
    {
        showPaneOver({session("amy", 1, "你好"), session("bo", 2, "在吗")});
        clickRow(1);
        QCOMPARE(pane->currentConversationId(), QStringLiteral("bo"));
        pane->showOpened(QStringLiteral("amy"));
        QCOMPARE(pane->currentConversationId(), QStringLiteral("amy"));
        QCOMPARE(list()->selectionModel()->selectedIndexes().size(), 1);

        pane->showOpened(QStringLiteral("cy"));
        QCOMPARE(pane->currentConversationId(), QString());
        QVERIFY(list()->selectionModel()->selectedIndexes().isEmpty());
        pane->reload();
        QVERIFY(list()->selectionModel()->selectedIndexes().isEmpty());
        QSignalSpy changed(service(), &NimService::conversationListChanged);
        QVERIFY(receiveText(QStringLiteral("cy"), QStringLiteral("m_cy"), QStringLiteral("来了")));
        QVERIFY(changed.wait(kTryLimitMs));
        TRY_COMPARE(shownIds().first(), QStringLiteral("cy"));
        QCOMPARE(pane->currentConversationId(), QStringLiteral("cy"));
        QCOMPARE(list()->selectionModel()->selectedIndexes().size(), 1);
    }

    // The service merges the IM layer's change after its pause; the row follows at the end of
    // that turn, with no pause of the pane's own.
    void newMessageMovesItsRowUpAfterThePause()
    {
        showPaneOver(
            {session("amy", 1, "你好"), session("bo", 2, "在吗"), session("cy", 3, "再见", 2)});
        QCOMPARE(shownIds(), (QStringList{"amy", "bo", "cy"}));
        pane->selectConversation(QStringLiteral("bo"));
        TRY_VERIFY(!mergeDue());
        QCoreApplication::processEvents();
        QSignalSpy merged(service(), &NimService::conversationListLoaded);
        QVERIFY(
            receiveText(QStringLiteral("cy"), QStringLiteral("m_new"), QStringLiteral("新消息")));
        QVERIFY(mergeDue());
        QCOMPARE(shownIds(), (QStringList{"amy", "bo", "cy"}));
        QVERIFY(merged.wait(kTryLimitMs));
        QCoreApplication::processEvents();
        QCOMPARE(shownIds(), (QStringList{"cy", "amy", "bo"}));
        QCOMPARE(rowText(0, Model::PreviewRole), QStringLiteral("新消息"));
        QCOMPARE(rowText(0, Model::BadgeRole), QStringLiteral("3"));
        QCOMPARE(pane->currentConversationId(), QStringLiteral("bo"));
    }

    // The row shows what the chat shows: the recall notice in place of a recalled last
    // message, the empty chat's placeholder after clearing. A later reread of the sessions,
    // whose SDK still names the old message, keeps them; the next message ends them.
    void previewFollowsRecallsAndClearing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("preview");
        QTest::newRow("own recall") << "own recall"
                                    << "你撤回了一条消息";
        QTest::newRow("peer's recall") << "peer recall"
                                       << "艾米撤回了一条消息";
        QTest::newRow("peer's recall without a nick") << "anonymous recall"
                                                      << "对方撤回了一条消息";
        QTest::newRow("cleared") << "clear"
                                 << "[无消息]";
    }
    void previewFollowsRecallsAndClearing()
    {
        QFETCH(QString, action);
        QFETCH(QString, preview);
        showPaneOver({session("amy", 5, "你好"), session("bo", 6, "在吗")});
        QString msgId = QStringLiteral("m_last");
        if (action == QLatin1String("own recall")) {
            QVERIFY(service()->sendMessage(QStringLiteral("amy"), QStringLiteral("最后一句"),
                                           MsgType::Text, QString(), QString(), QJsonObject(), {},
                                           false, &msgId));
            QVERIFY(nim::testing::waitForIdle());
        } else {
            QVERIFY(receiveText(QStringLiteral("amy"), msgId, QStringLiteral("最后一句")));
        }
        TRY_COMPARE(previewOf(QStringLiteral("amy")), QStringLiteral("最后一句"));

        if (action == QLatin1String("own recall")) {
            service()->recallMessage(QStringLiteral("amy"), msgId, false);
        } else if (action == QLatin1String("clear")) {
            service()->clearChatHistory(QStringLiteral("amy"), false);
        } else {
            nim::RecallMsgNotify notice;
            notice.operator_id = "amy";
            notice.from_id = "amy";
            notice.to_id = "me";
            notice.msg_id = msgId.toStdString();
            if (action == QLatin1String("peer recall"))
                notice.from_nick = "艾米";
            nim::testing::injectRecallNotices({notice});
        }
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(previewOf(QStringLiteral("amy")), preview);

        // Another chat's message makes the service read every session again.
        QVERIFY(receiveText(QStringLiteral("bo"), QStringLiteral("m_bo"), QStringLiteral("别的")));
        TRY_COMPARE(previewOf(QStringLiteral("bo")), QStringLiteral("别的"));
        QCOMPARE(previewOf(QStringLiteral("amy")), preview);

        QVERIFY(receiveText(QStringLiteral("amy"), QStringLiteral("m_new"), QStringLiteral("新的")));
        TRY_COMPARE(previewOf(QStringLiteral("amy")), QStringLiteral("新的"));
    }

    // A recall of an older message leaves the row's last message in place.
    void recallOfAnOlderMessageKeepsThePreview()
    {
        showPaneOver({session("amy", 5, "你好")});
        const qint64 sent = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(receiveText(QStringLiteral("amy"), QStringLiteral("m_old"), QStringLiteral("旧的"),
                            sent));
        QVERIFY(receiveText(QStringLiteral("amy"), QStringLiteral("m_late"), QStringLiteral("新的"),
                            sent + 1000));
        TRY_COMPARE(previewOf(QStringLiteral("amy")), QStringLiteral("新的"));
        nim::RecallMsgNotify notice;
        notice.operator_id = "amy";
        notice.from_id = "amy";
        notice.to_id = "me";
        notice.msg_id = "m_old";
        nim::testing::injectRecallNotices({notice});
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!mergeDue());
        QCoreApplication::processEvents();
        QCOMPARE(previewOf(QStringLiteral("amy")), QStringLiteral("新的"));
    }

    // Changes of one turn reach the rows once, at its end; the next turn's are the next
    // refresh.
    void burstOfChangesGivesOneReload()
    {
        showPaneOver({session("amy", 1, "你好"), session("bo", 2, "在吗")});
        // The sign-in's own refreshes (name cards) have run.
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!mergeDue());
        QCoreApplication::processEvents();
        QSignalSpy reloads(pane, &ConversationListPane::reloaded);
        QList<ConversationInfo> &rows = service()->conversationList;
        rows.first().time = QDateTime::currentDateTime().addDays(-1);
        for (int i = 0; i < 3; ++i) {
            service()->conversationChanges.note(rows.first().conversationId);
            service()->conversationChanges.note(rows.last().conversationId);
        }
        QCOMPARE(reloads.size(), 0);
        QCOMPARE(shownIds(), (QStringList{"amy", "bo"}));
        QCoreApplication::processEvents();
        QCOMPARE(reloads.size(), 1);
        QCOMPARE(shownIds(), (QStringList{"bo", "amy"}));
        service()->markConversationRead(QStringLiteral("bo"));
        QCoreApplication::processEvents();
        QCOMPARE(reloads.size(), 2);
    }

    // The first read of the sessions is announced as a change of every row: one reload brings
    // them all in, not a row at a time.
    void firstReadReloadsEveryRowOnce()
    {
        service()->cleanup();
        QCoreApplication::processEvents(); // the sign-out's own announcement
        nim::testing::reset();
        nim::testing::setSessions(
            {session("amy", 1, "你好"), session("bo", 2, "在吗"), session("cy", 3, "再见")});
        showPane();
        auto *model = qobject_cast<Model *>(list()->model());
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy announced(service()->conversations(), &Conversations::rowsChanged);
        QVERIFY(signInToSdk(service()));
        TRY_COMPARE(shownIds(), (QStringList{"amy", "bo", "cy"}));
        QVERIFY(!announced.isEmpty());
        QCOMPARE(announced.first().first().toStringList(), QStringList());
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 2);
    }

    // A change the service notes redraws that conversation's row alone, one turn later; a reload
    // asked from outside reads every row again.
    void aNotedChangeRedrawsItsRowAlone()
    {
        showPaneOver(
            {session("amy", 1, "你好"), session("bo", 2, "在吗"), session("cy", 3, "再见")});
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!mergeDue());
        QCoreApplication::processEvents();
        pane->reload(); // whatever the sign-in changed is shown
        pane->selectConversation(QStringLiteral("bo"));
        auto *model = qobject_cast<Model *>(list()->model());
        QSignalSpy changedRows(model, &QAbstractItemModel::dataChanged);
        QSignalSpy movedRows(model, &QAbstractItemModel::rowsMoved);
        QList<ConversationInfo> &rows = service()->conversationList;
        for (ConversationInfo &row : rows) {
            if (row.conversationId == QLatin1String("amy"))
                row.lastMessage = QStringLiteral("没有记下的改动");
            if (row.conversationId == QLatin1String("cy")) {
                row.lastMessage = QStringLiteral("新消息");
                row.time = QDateTime::currentDateTime();
            }
        }
        service()->conversationChanges.note(QStringLiteral("cy"));
        QCoreApplication::processEvents();
        QCOMPARE(shownIds(), (QStringList{"cy", "amy", "bo"}));
        QCOMPARE(previewOf("cy"), QStringLiteral("新消息"));
        QCOMPARE(previewOf("amy"), QStringLiteral("你好"));
        QCOMPARE(movedRows.size(), 0);
        QCOMPARE(changedRows.size(), 1);
        QCOMPARE(pane->currentConversationId(), QStringLiteral("bo"));

        pane->reload();
        QCOMPARE(previewOf("amy"), QStringLiteral("没有记下的改动"));
        QCOMPARE(pane->currentConversationId(), QStringLiteral("bo"));
    }

    void emptyServiceListShowsTheEmptyRow()
    {
        showPaneOver({});
        QCOMPARE(rowCount(list()), 1);
        QCOMPARE(rowIndex(list(), 0).flags(), Qt::NoItemFlags);
        QSignalSpy activated(pane, &ConversationListPane::conversationActivated);
        clickRow(0);
        QVERIFY(!pane->activateRow(0));
        QCOMPARE(activated.size(), 0);
    }

    void summaryEntryAsksForTheRowsConversation()
    {
        showPaneOver({session("amy", 1, "你好"), session("bo", 2, "在吗")});
        QSignalSpy asked(pane, &ConversationListPane::summaryRequested);
        QVERIFY(withPopupMenu(
            [&] { emit list()->customContextMenuRequested(rowRect(list(), 1).center()); },
            [&](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("AI 总结聊天记录")); }));
        TRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().value<ConversationInfo>().conversationId,
                 QStringLiteral("bo"));
    }
};

NUVARIN_TEST_MAIN(TestConversationPane)
#include "tst_conversationpane.moc"
