// The message store's trouble told in the main window, where the user reads it: a bar under the
// title that stays while the trouble lasts, with the words for it, reached through the real
// sign-in road.
#include "im/MessageStore.h"
#include "im/StoreWorker.h"
#include "mainwindow/StoreNoticeBar.h"
#include "support/ForeignLock.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/WaitClock.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace testsupport;

namespace {

QString storePathOf(const QString &accid)
{
    return MessageStore::folder() + '/' + MessageStore::fileNameFor(accid);
}

// What an earlier case left at the store's path goes.
void clearStorePath(const QString &path)
{
    QDir(path).removeRecursively();
    for (const char *suffix : {"", "-wal", "-shm", "-deletes.json"})
        QFile::remove(path + suffix);
}

// A received row handed to the writer at once.
void handOverARow()
{
    MessageInfo row;
    row.msgId = QStringLiteral("held");
    row.sessionId = QStringLiteral("accid_amy");
    row.senderId = QStringLiteral("accid_amy");
    row.content = QStringLiteral("x");
    row.time = QDateTime::currentDateTime();
    MessageStore::instance().enqueue(row);
    MessageStore::instance().handOver();
}

QString shown(StoreNoticeBar *bar)
{
    const QLabel *label = bar ? bar->findChild<QLabel *>() : nullptr;
    return label && bar->isVisible() ? label->text() : QString();
}

} // namespace

class TestStoreNotice : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { m_clock.run(); }

    void theTroubleIsToldInTheWindow_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<QString>("told");
        QTest::newRow("the store does not open") << "unopenable"
                                                 << "本地消息库无法打开，聊天记录暂时无法保存";
        QTest::newRow("a damaged file set aside")
            << "damaged"
            << "本地消息库已损坏，已新建消息库；原聊天记录已另存为：";
        QTest::newRow("writes failing") << "locked"
                                        << "本地消息库暂时无法写入，新的聊天记录将在恢复后保存";
        QTest::newRow("the file gone while running")
            << "gone"
            << "本地消息库文件在运行中被移除，已重新建立并补写未保存的消息";
    }
    void theTroubleIsToldInTheWindow()
    {
        QFETCH(QString, trouble);
        QFETCH(QString, told);
        MainWindowFixture fx;
        const QString path = storePathOf(fx.account.accid);
        clearStorePath(path);
        QVERIFY(QDir().mkpath(MessageStore::folder()));
        if (trouble == "unopenable") {
            QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        } else if (trouble == "damaged") {
            QFile junk(path);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(8192, 'x'));
        }
        QVERIFY(fx.signIn());
        QVERIFY(fx.createWindow());
        auto *bar = fx.find<StoreNoticeBar>("storeNoticeBar");
        QVERIFY(bar);
        if (trouble == "locked") {
            QVERIFY(shown(bar).isEmpty());
            LogCapture log;
            // The writer tries again when the test moves the clock on, each try logged.
            m_clock.hold();
            auto lock = std::make_unique<ForeignLock>(path);
            QVERIFY(lock->held());
            handOverARow();
            for (int tries = 1; tries < StoreWorker::kToldAfter; ++tries) {
                TRY_COMPARE(failedWrites(log), tries);
                QVERIFY2(shown(bar).isEmpty(), qPrintable(QString::number(tries)));
                m_clock.forward(kFailureLogMs);
            }
            // Told as the writer pauses after its kToldAfter-th try: before the next.
            TRY_COMPARE(failedWrites(log), StoreWorker::kToldAfter);
            m_clock.forward(kFailureLogMs);
            TRY_COMPARE(failedWrites(log), StoreWorker::kToldAfter + 1);
            QCoreApplication::processEvents();
            QCOMPARE(shown(bar), told);
            lock.reset();
            m_clock.forward(kFailureLogMs);
            // Gone once the store writes again.
            TRY_VERIFY(shown(bar).isEmpty());
            return;
        }
        if (trouble == "gone") {
            QVERIFY(shown(bar).isEmpty());
            QVERIFY(QFile::remove(path));
            handOverARow();
            // The file is made again before the row is called written.
            MessageStore::instance().flush();
            QCOMPARE(shown(bar), told);
        }
        QVERIFY2(shown(bar).startsWith(told), qPrintable(shown(bar)));
        if (trouble == "damaged") {
            const QString keptAs = MessageStore::instance().setAsideAs();
            QVERIFY(QFile::exists(keptAs));
            QVERIFY(shown(bar).endsWith(QDir::toNativeSeparators(keptAs)));
            QFile::remove(keptAs);
        } else {
            QDir(path).removeRecursively();
        }
        // The user closes it; it stays closed for this trouble.
        auto *close = bar->findChild<QPushButton *>("storeNoticeClose");
        QVERIFY(close);
        close->click();
        QVERIFY(shown(bar).isEmpty());
    }

private:
    WaitClock m_clock;
};

NUVARIN_TEST_MAIN(TestStoreNotice)
#include "tst_storenotice.moc"
