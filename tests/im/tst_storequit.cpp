#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QSqlQuery>
#include <QTimer>

using testsupport::rowsOnDisk;

class TestStoreQuit : public QObject
{
    Q_OBJECT

private slots:
    void messageQueuedJustBeforeQuitIsWritten()
    {
        nim::testing::reset();
        int pendingBeforeQuit = -1;
        startup::Seams seams;
        seams.runLoginDialog = [](LoginDialog &) { return int(QDialog::Accepted); };
        seams.runEventLoop = [&] {
            MessageStore &store = MessageStore::instance();
            if (!store.open(QStringLiteral("quitter")))
                return -1;
            MessageInfo m;
            m.msgId = QStringLiteral("late");
            m.sessionId = QStringLiteral("peer");
            m.time = QDateTime::currentDateTime();
            store.enqueue(m);
            pendingBeforeQuit = store.pendingCount();
            // Quit long before the batch window ends.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            return qApp->exec();
        };
        QCOMPARE(startup::runWithApplication(*qApp, seams), 0);
        QCOMPARE(pendingBeforeQuit, 1);
        QCOMPARE(MessageStore::instance().pendingCount(), 0);
        QCOMPARE(rowsOnDisk(QStringLiteral("quitter")), 1);
    }
};

NUVARIN_TEST_MAIN(TestStoreQuit)
#include "tst_storequit.moc"
