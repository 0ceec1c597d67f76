#include "core/NimService.h"
#include "core/Startup.h"
#include "im/Messages.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

using namespace testsupport;

namespace {

QList<MessageInfo> history(const QString &conversation, int count)
{
    QList<MessageInfo> page;
    const QDateTime start(QDate(2026, 11, 1), QTime(8, 0));
    static const char *const kinds[] = {"text", "text", "text", "file", "location", "audio"};
    for (int i = 0; i < count; ++i) {
        MessageInfo m;
        m.msgId = QStringLiteral("bench%1").arg(i);
        m.sessionId = conversation;
        m.msgType = QLatin1String(kinds[i % 6]);
        m.content = QStringLiteral("第%1条消息 [微笑] 今天天气不错").arg(i);
        m.isSelf = i % 3 == 0;
        m.senderId = m.isSelf ? QStringLiteral("accid_601") : conversation;
        m.time = start.addSecs(i * 90);
        page.append(m);
    }
    return page;
}

} // namespace

// Time to open a chat: one whose cache holds a long history, and one showing a first page.
class BenchOpenChat : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;

    void openRepeatedly(int cached)
    {
        NimService *service = NimService::instance();
        const QString peer = fx->friends.at(0).accid;
        const QString other = fx->friends.at(1).accid;
        service->messageCache[peer] = history(peer, cached);
        service->messageCache[other] = history(other, 1);
        MainWindow *w = fx->createWindow();
        QVERIFY(w);
        QBENCHMARK
        {
            w->openConversation(peer);
            emit service->messages()->historyMessagesLoaded(peer);
            w->openConversation(other);
        }
        fx->window.reset();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        nim::testing::neverAnswer(QStringLiteral("nim_msglog_query_msg_async"));
    }
    void cleanupTestCase() { fx.reset(); }

    void openWithCacheOf1500() { openRepeatedly(1500); }
    void openWithFirstPageOf50() { openRepeatedly(50); }
};

NUVARIN_TEST_MAIN(BenchOpenChat)
#include "tst_openchatbench.moc"
