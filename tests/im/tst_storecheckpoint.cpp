#include "im/MessageStore.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>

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

// The write-ahead log is copied into the store's file by the store's writer, off the GUI thread,
// and its size is bounded: a large batch is followed by a checkpoint that empties it.
class TestStoreCheckpoint : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { store().close(); }

    // 6,000 rows in one batch are copied into the file, and the log is left empty; smaller
    // batches after it leave a log no larger than its limit and a batch.
    void theLogIsBounded()
    {
        QVERIFY(store().open("log"));
        const QString file = storeFilePath("log");
        const QString log = file + "-wal";
        const qint64 before = QFileInfo(file).size();
        store().enqueueAll(batch(0, 6000));
        store().flush();
        QCOMPARE(rowsOnDisk("log"), 6000);
        QVERIFY(QFileInfo(file).size() > before);
        QVERIFY(!QFile::exists(log) || QFileInfo(log).size() == 0);

        constexpr qint64 kLimit = 8 * 1024 * 1024;
        constexpr qint64 kBatchBytes = 1000 * 2500;
        for (int first = 6000; first < 16000; first += 1000) {
            store().enqueueAll(batch(first, 1000));
            store().flush();
            QVERIFY2(QFileInfo(log).size() <= kLimit + kBatchBytes,
                     qPrintable(QString::number(QFileInfo(log).size())));
        }
        QCOMPARE(rowsOnDisk("log"), 16000);
    }
};

NUVARIN_TEST_MAIN(TestStoreCheckpoint)
#include "tst_storecheckpoint.moc"
