#include "im/MessageStore.h"
#include "im/StoreCheckpointer.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <atomic>

using testsupport::rowsOnDisk;
using testsupport::storeFilePath;

namespace {

MessageStore &store()
{
    return MessageStore::instance();
}

QList<MessageInfo> batch(int first, int count)
{
    QList<MessageInfo> rows;
    for (int i = first; i < first + count; ++i) {
        MessageInfo m;
        m.msgId = QString::number(i);
        m.sessionId = QStringLiteral("s");
        m.senderId = QStringLiteral("alice");
        m.time = QDateTime::fromMSecsSinceEpoch(i);
        m.content = QString(2000, QLatin1Char('a' + i % 26));
        m.kind = MessageKind::Text;
        m.status = QStringLiteral("received");
        rows.append(m);
    }
    return rows;
}

} // namespace

// The copy of the write-ahead log into the store's file ends in a sync of the disk: it runs on a
// thread of its own, never in a commit of the GUI thread.
class TestStoreCheckpoint : public QObject
{
    Q_OBJECT

    std::atomic<bool> m_release{false};

private slots:
    void cleanup()
    {
        m_release = true;
        store().close();
        StoreCheckpointer::setHook({});
    }

    // While the checkpoint thread is held, 5,000 rows (far past the 1,000 pages of log at which
    // the database's own commits would copy it) leave the file as it was, and no second
    // checkpoint starts beside the first; let go, the thread copies them.
    void theLogIsCopiedOnAThreadOfItsOwn()
    {
        QVERIFY(store().open("log"));
        const QString file = storeFilePath("log");
        const QThread *gui = QThread::currentThread();
        std::atomic<int> started{0};
        std::atomic<bool> onGuiThread{false};
        m_release = false;
        StoreCheckpointer::setHook([&] {
            if (QThread::currentThread() == gui)
                onGuiThread = true;
            ++started;
            const QDeadlineTimer hang(60000);
            while (!m_release && !hang.hasExpired())
                QThread::msleep(1);
        });
        const qint64 before = QFileInfo(file).size();
        for (int first = 0; first < 5000; first += 1000) {
            store().enqueueAll(batch(first, 1000));
            store().flush();
        }
        QCOMPARE(QFileInfo(file).size(), before);
        QTRY_COMPARE(started.load(), 1);
        m_release = true;
        QTRY_VERIFY(QFileInfo(file).size() > before);
        QVERIFY(!onGuiThread);
        QCOMPARE(started.load(), 1);
        QCOMPARE(rowsOnDisk("log"), 5000);
    }
};

NUVARIN_TEST_MAIN(TestStoreCheckpoint)
#include "tst_storecheckpoint.moc"
