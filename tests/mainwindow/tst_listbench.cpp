#include "core/NimService.h"
#include "core/Startup.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QListWidget>

using namespace testsupport;

namespace {

constexpr int kConversations = 2000;

QList<ConversationInfo> manyConversations()
{
    QList<ConversationInfo> list;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kConversations; ++i) {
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

// Rebuilding the conversation list of 2,000 rows after one conversation changed and after all
// of them changed: rows are changed by a diff by id, so one change costs far less.
class TestListBench : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QList<ConversationInfo> conversations;
    int round = 0;

    QListWidget *list() const { return fx->find<QListWidget>("conversationList"); }
    void rebuild()
    {
        NimService::instance()->conversationList = conversations;
        w->loadConversationList();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        conversations = manyConversations();
        rebuild();
        QCOMPARE(list()->count(), kConversations);
    }
    void cleanupTestCase() { fx.reset(); }

    void oneChanged()
    {
        QElapsedTimer timer;
        timer.start();
        int runs = 0;
        QBENCHMARK
        {
            // The oldest conversation gets a message and goes to the top.
            ConversationInfo &last = conversations.last();
            last.time = QDateTime::currentDateTime().addSecs(++round);
            last.lastMessage = QStringLiteral("新消息 %1").arg(round);
            conversations.move(conversations.size() - 1, 0);
            rebuild();
            ++runs;
        }
        qInfo().noquote() << QStringLiteral("[bench] one of %1 changed: %2 ms per rebuild")
                                 .arg(kConversations)
                                 .arg(double(timer.elapsed()) / runs, 0, 'f', 2);
        QCOMPARE(list()->item(0)->data(Qt::UserRole + 1).toString(),
                 conversations.first().conversationId);
    }

    void allChanged()
    {
        QElapsedTimer timer;
        timer.start();
        int runs = 0;
        QBENCHMARK
        {
            ++round;
            for (ConversationInfo &info : conversations)
                info.lastMessage = QStringLiteral("第 %1 轮").arg(round);
            rebuild();
            ++runs;
        }
        qInfo().noquote() << QStringLiteral("[bench] all %1 changed: %2 ms per rebuild")
                                 .arg(kConversations)
                                 .arg(double(timer.elapsed()) / runs, 0, 'f', 2);
        QCOMPARE(list()->count(), kConversations);
    }
};

NUVARIN_TEST_MAIN(TestListBench)
#include "tst_listbench.moc"
