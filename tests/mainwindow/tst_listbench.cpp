#include "core/ListShift.h"
#include "core/NimService.h"
#include "core/Startup.h"
#include "im/ConversationChanges.h"
#include "im/Conversations.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/PaneWidgets.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QListView>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

constexpr int kConversations = 2000;

QList<ConversationInfo> manyConversations(int count = kConversations)
{
    QList<ConversationInfo> list;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        ConversationInfo info;
        info.conversationId = QStringLiteral("bench_%1").arg(i);
        info.name = QStringLiteral("会话 %1").arg(i);
        info.lastMessage = QStringLiteral("消息 %1").arg(i);
        info.time = now.addSecs(-60 * (i + 1));
        info.unreadCount = i % 7;
        list << info;
    }
    return list;
}

} // namespace

// The conversation list of a signed-in window with 2,000 conversations: one new message, every
// row changed, and the first list of a new view. Each run ends with the list painted.
class TestListBench : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QList<ConversationInfo> conversations;
    int round = 0;

    QListView *list() const { return fx->find<QListView>("conversationList"); }
    // What the list's one refresh after a change does, and the paint that shows it.
    void refreshAndPaint()
    {
        NimService::instance()->conversationList = conversations;
        w->loadConversationList();
        list()->viewport()->repaint();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        conversations = manyConversations();
        refreshAndPaint();
        QCOMPARE(rowCount(list()), kConversations);
    }
    void cleanupTestCase() { fx.reset(); }

    // The oldest conversation gets a message and goes to the top.
    void oneNewMessage()
    {
        QBENCHMARK
        {
            ConversationInfo &last = conversations.last();
            last.time = QDateTime::currentDateTime().addSecs(++round);
            last.lastMessage = QStringLiteral("新消息 %1").arg(round);
            ++last.unreadCount;
            conversations.move(conversations.size() - 1, 0);
            refreshAndPaint();
        }
        QCOMPARE(shownConversationIds(list()).first(), conversations.first().conversationId);
        QCOMPARE(rowData(list(), 0, Qt::DisplayRole).toString(), conversations.first().name);
    }

    // The same in a pane of its own: the list's part of the cost, the window's unread badge and
    // tray icon left out.
    void oneNewMessageInThePaneAlone()
    {
        NimService::instance()->conversationList = conversations;
        QWidget host;
        host.resize(300, 700);
        auto *pane = new ConversationListPane(NimService::instance());
        panes::column(&host)->addWidget(pane);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        pane->reload();
        auto *view = pane->findChild<QListView *>(QStringLiteral("conversationList"));
        QBENCHMARK
        {
            ConversationInfo &last = conversations.last();
            last.time = QDateTime::currentDateTime().addSecs(++round);
            last.lastMessage = QStringLiteral("新消息 %1").arg(round);
            ++last.unreadCount;
            conversations.move(conversations.size() - 1, 0);
            NimService::instance()->conversationList = conversations;
            pane->reload();
            view->viewport()->repaint();
        }
        QCOMPARE(shownConversationIds(view).first(), conversations.first().conversationId);
    }

    // One conversation gets a message through the service's announcement of changed rows: the
    // pane's update of the row, the unread count, the tray icon and the paint, at three list
    // lengths.
    void oneChangedConversation_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("200") << 200;
        QTest::newRow("2000") << 2000;
        QTest::newRow("20000") << 20000;
    }
    void oneChangedConversation()
    {
        QFETCH(int, count);
        NimService *service = NimService::instance();
        service->conversationList = manyConversations(count);
        w->loadConversationList();
        QCoreApplication::processEvents();
        // The service's own list changes in place, as its merge does.
        QList<ConversationInfo> &rows = service->conversationList;
        QBENCHMARK
        {
            ConversationInfo &last = rows.last();
            last.time = QDateTime::currentDateTime().addSecs(++round);
            last.lastMessage = QStringLiteral("新消息 %1").arg(round);
            ++last.unreadCount;
            shiftListItem(rows, rows.size() - 1, 0);
            service->conversationChanges.note(rows.first().conversationId);
            emit service->conversationListChanged();
            // The end of the turn, where the service announces the row.
            QCoreApplication::sendPostedEvents(service->conversations(), QEvent::MetaCall);
            list()->viewport()->repaint();
        }
        QCOMPARE(shownConversationIds(list()).first(), rows.first().conversationId);
        QCOMPARE(rowCount(list()), count);
        service->conversationList = conversations;
        w->loadConversationList();
    }

    void everyRowChanged()
    {
        QBENCHMARK
        {
            ++round;
            for (ConversationInfo &info : conversations)
                info.lastMessage = QStringLiteral("第 %1 轮").arg(round);
            refreshAndPaint();
        }
        QCOMPARE(rowCount(list()), kConversations);
    }

    // A new list pane, its first 2,000 rows and their first paint.
    void firstListOfANewView()
    {
        NimService::instance()->conversationList = conversations;
        int shown = 0;
        QBENCHMARK
        {
            QWidget host;
            host.resize(300, 700);
            auto *pane = new ConversationListPane(NimService::instance());
            panes::column(&host)->addWidget(pane);
            host.show();
            pane->reload();
            auto *view = pane->findChild<QListView *>(QStringLiteral("conversationList"));
            view->viewport()->repaint();
            shown = rowCount(view);
        }
        QCOMPARE(shown, kConversations);
    }
};

NUVARIN_TEST_MAIN(TestListBench)
#include "tst_listbench.moc"
