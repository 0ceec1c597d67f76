#include "core/NimService.h"
#include "core/Startup.h"
#include "mainwindow/ConversationSummaryDialog.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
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

QString textOf(QWidget *row, const char *name)
{
    auto *label = row ? row->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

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
    QListWidget *list() const { return fx->find<QListWidget>("conversationList"); }
    QWidget *rowWidget(int row) const { return list()->itemWidget(list()->item(row)); }
    QStringList shownIds() const
    {
        QStringList ids;
        for (int i = 0; i < list()->count(); ++i) {
            // The row's place goes with its id; a wrong place shows as a wrong id here.
            if (list()->item(i)->data(Qt::UserRole).toInt() != i)
                ids << QStringLiteral("<place %1>").arg(i);
            ids << list()->item(i)->data(Qt::UserRole + 1).toString();
        }
        return ids;
    }
    void setConversations(const QList<ConversationInfo> &conversations)
    {
        service()->conversationList = conversations;
        w->loadConversationList();
    }
    QTimer *refreshTimer() const
    {
        for (QTimer *timer : w->findChildren<QTimer *>()) {
            if (timer->isSingleShot() && timer->interval() == 300 && timer->isActive())
                return timer;
        }
        return nullptr;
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
        QTRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        QCOMPARE(textOf(rowWidget(0), "conversationPreview"), QStringLiteral("你好"));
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
        QCOMPARE(textOf(rowWidget(0), "conversationBadge"), QStringLiteral("1"));
        QCOMPARE(textOf(rowWidget(1), "conversationBadge"), QStringLiteral("99+"));
        QCOMPARE(textOf(rowWidget(2), "conversationBadge"), QStringLiteral("99"));
        QCOMPARE(textOf(rowWidget(3), "conversationBadge"), QStringLiteral("<none>"));
        QCOMPARE(textOf(rowWidget(2), "conversationPreview"),
                 QStringLiteral("第一行 第二行 很长很长很长很..."));
        QCOMPARE(textOf(rowWidget(4), "conversationPreview"), QStringLiteral("[无消息]"));
        QCOMPARE(textOf(rowWidget(3), "conversationName"), QStringLiteral("未知"));
        QCOMPARE(textOf(rowWidget(3), "conversationAvatar"), QStringLiteral("?"));
        const QString old3 =
            QStringLiteral("%1月%2日").arg(old.time.date().month()).arg(old.time.date().day());
        QCOMPARE(textOf(rowWidget(4), "conversationTime"), old3);
        QCOMPARE(textOf(rowWidget(2), "conversationTime"),
                 QDateTime::currentDateTime().addSecs(-60).date() == QDate::currentDate()
                     ? QDateTime::currentDateTime().addSecs(-60).toString("HH:mm")
                     : QStringLiteral("昨天"));
        QVERIFY(rowWidget(0)->findChild<QLabel *>("conversationPin"));
        QVERIFY(!rowWidget(2)->findChild<QLabel *>("conversationPin"));
        // Placeholder colours follow the row's place.
        QVERIFY(rowWidget(0)
                    ->findChild<QLabel *>("conversationAvatar")
                    ->styleSheet()
                    .contains("#000064"));
        QVERIFY(rowWidget(1)
                    ->findChild<QLabel *>("conversationAvatar")
                    ->styleSheet()
                    .contains("#000089"));
        saveScreenshot(w, "conversationlist_rows");
    }

    void emptyListShowsTheEmptyRow()
    {
        setConversations({});
        QCOMPARE(list()->count(), 1);
        QCOMPARE(list()->item(0)->flags(), Qt::NoItemFlags);
        QVERIFY(rowWidget(0)->findChild<QLabel *>()->text() == QStringLiteral("暂无会话"));
        setConversations({conv("c1", "一", 1)});
        QCOMPARE(shownIds(), QStringList{"c1"});
    }

    void aiPartnerNameAndIcon()
    {
        QTRY_VERIFY(service()->aiPartnerAccids.contains("ai_bot"));
        setConversations({conv("ai_bot", "own name", 1), conv("c1", "一", 2)});
        QCOMPARE(textOf(rowWidget(0), "conversationName"), QStringLiteral("小助手"));
        auto *avatar = rowWidget(0)->findChild<QLabel *>("conversationAvatar");
        QVERIFY(!avatar->pixmap().isNull());
        QCOMPARE(avatar->text(), QString());
        QCOMPARE(service()->aiPartnerNames.value("ai_bot"), QStringLiteral("小助手"));
    }

    void selectionAndScrollSurviveARebuild()
    {
        QList<ConversationInfo> many;
        for (int i = 0; i < 40; ++i)
            many << conv(QStringLiteral("c%1").arg(i), QStringLiteral("会话%1").arg(i), i + 1);
        setConversations(many);
        list()->setCurrentItem(list()->item(30));
        const int scroll = list()->verticalScrollBar()->maximum() / 2;
        QVERIFY(scroll > 0);
        list()->verticalScrollBar()->setValue(scroll);
        QWidget *untouched = rowWidget(20);
        // c35 gets a new message and goes to the top.
        many[35].time = QDateTime::currentDateTime();
        many[35].lastMessage = QStringLiteral("新的");
        setConversations(many);
        QCOMPARE(shownIds().first(), QStringLiteral("c35"));
        QCOMPARE(list()->currentItem()->data(Qt::UserRole + 1).toString(), QStringLiteral("c30"));
        QCOMPARE(list()->currentRow(), 31);
        QCOMPARE(list()->verticalScrollBar()->value(), scroll);
        QTest::qWait(10);
        QCOMPARE(list()->verticalScrollBar()->value(), scroll);
        // Rows that did not change keep their widgets; the moved row shows its new text.
        QCOMPARE(rowWidget(21), untouched);
        QCOMPARE(textOf(rowWidget(0), "conversationPreview"), QStringLiteral("新的"));
        QVERIFY(untouched->findChild<QLabel *>("conversationAvatar")
                    ->styleSheet()
                    .contains(convrules::placeholderColour(21)));
    }

    void burstOfChangesGivesOneRebuild()
    {
        // Start-up refreshes (partner names, name cards) have run.
        QTest::qWait(1200);
        setConversations({conv("c1", "一", 1), conv("c2", "二", 2)});
        QList<ConversationInfo> changed = service()->conversationList;
        changed[1].time = QDateTime::currentDateTime();
        service()->conversationList = changed;
        for (int i = 0; i < 3; ++i) {
            emit service()->conversationListChanged();
            if (i == 0) {
                QVERIFY(refreshTimer());
            }
            QTest::qWait(100);
        }
        QSignalSpy rebuilds(refreshTimer(), &QTimer::timeout);
        QTest::qWait(150);
        QCOMPARE(rebuilds.count(), 0);
        QCOMPARE(shownIds(), (QStringList{"c1", "c2"}));
        QTRY_COMPARE(rebuilds.count(), 1);
        QCOMPARE(shownIds(), (QStringList{"c2", "c1"}));
        QTest::qWait(400);
        QCOMPARE(rebuilds.count(), 1);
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
        QTRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        nim::testing::clearCalls();
        QStringList entries;
        QVERIFY(withPopupMenu([&] { emit rowWidget(1)->customContextMenuRequested(QPoint(5, 5)); },
                              [&](QMenu *menu) {
                                  entries = menuEntryTexts(menu);
                                  chooseMenuEntry(menu, entry);
                              }));
        QCOMPARE(entries, (QStringList{"置顶聊天", "标记已读", "消息免打扰", "", "AI 总结聊天记录",
                                       "", "删除会话"}));
        QTRY_VERIFY(!nim::testing::calls(op).isEmpty());
        QCOMPARE(nim::testing::calls(op).first().args.value("id").toString(),
                 QStringLiteral("accid_bo"));
        if (op == QLatin1String("nim_session_set_top")) {
            // The pinned row goes to the top at the next rebuild, and a click opens it.
            QTRY_COMPARE(shownIds(), (QStringList{"accid_bo", "accid_amy"}));
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                              list()->visualItemRect(list()->item(0)).center());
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
        QTRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        boxAnswer = answer;
        nim::testing::clearCalls();
        QVERIFY(withPopupMenu([&] { emit rowWidget(0)->customContextMenuRequested(QPoint()); },
                              [&](QMenu *menu) { chooseMenuEntry(menu, "删除会话"); }));
        QCOMPARE(boxTexts, QStringList{"确认删除|确定要删除该会话吗？"});
        QTest::qWait(400);
        QCOMPARE(nim::testing::calls("nim_session_delete_recent_session_async").size(),
                 deleted ? 1 : 0);
        QCOMPARE(shownIds().contains("accid_amy"), !deleted);
    }

    // The menu entry opens a dialog of the window's own that does not block it; a second
    // opening builds a second dialog.
    void summaryEntryOpensTheDialog()
    {
        QTRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        for (int opened = 1; opened <= 2; ++opened) {
            QVERIFY(
                withPopupMenu([&] { emit rowWidget(1)->customContextMenuRequested(QPoint(5, 5)); },
                              [&](QMenu *menu) { chooseMenuEntry(menu, "AI 总结聊天记录"); }));
            QTRY_COMPARE(w->findChildren<ConversationSummaryDialog *>().size(), opened);
        }
        for (ConversationSummaryDialog *dialog : w->findChildren<ConversationSummaryDialog *>()) {
            QVERIFY(dialog->isVisible());
            QVERIFY(!dialog->isModal());
            dialog->close();
        }
        QTRY_VERIFY(w->findChildren<ConversationSummaryDialog *>().isEmpty());
    }

    void rowClickOpensTheChat()
    {
        QTRY_COMPARE(shownIds(), (QStringList{"accid_amy", "accid_bo"}));
        nim::testing::clearCalls();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(list()->item(1)).center());
        QCOMPARE(fx->find<QStackedWidget>("rightStack")->currentWidget()->objectName(),
                 QStringLiteral("chatPage"));
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), titleOf("accid_bo"));
        QCOMPARE(list()->currentRow(), 1);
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
