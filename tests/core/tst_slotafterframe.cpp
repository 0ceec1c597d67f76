#include "core/InstanceSlot.h"
#include "core/LoginDialog.h"
#include "core/NimService.h"
#include "core/Paths.h"
#include "core/Startup.h"
#include "support/TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QTimer>

namespace {

// What the start had done when the sign-in window was first painted.
class FirstLoginPaint : public QObject
{
public:
    bool painted = false;
    int slotThen = 0;
    QStringList lockFilesThen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!painted && event->type() == QEvent::Paint && qobject_cast<LoginDialog *>(watched)) {
            painted = true;
            slotThen = NimService::instanceSlot();
            lockFilesThen = QDir(paths::instancesDir()).entryList({"slot_*.lock"}, QDir::Files);
        }
        return false;
    }
};

} // namespace

// A program of its own: the start must build the first service object. Locking a slot syncs its
// file to disk, so the real start takes it, and sets the IM layer up in the slot's folder, once
// the sign-in window is up; two instances still get two slots and two device ids.
class SlotAfterFrameTest : public QObject
{
    Q_OBJECT

private slots:
    void slotIsTakenAfterTheFirstFrame()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Nuvarin"));
        QCoreApplication::setOrganizationName(QStringLiteral("brellon"));
        // Another running instance holds slot 0.
        InstanceSlot other = InstanceSlot::acquire(paths::instancesDir());
        QCOMPARE(other.slot, 0);
        QVERIFY(other.lock);

        FirstLoginPaint firstPaint;
        qApp->installEventFilter(&firstPaint);
        bool setUpWhileUp = false;
        const QDeadlineTimer giveUp(30000);
        QTimer everyTurn;
        connect(&everyTurn, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (NimService::instanceSlot() != -1 && NimService::instance()->sdkInitialized)
                setUpWhileUp = true;
            else if (!giveUp.hasExpired())
                return;
            dialog->reject();
        });
        everyTurn.start(0);
        QCOMPARE(startup::runWithApplication(*qApp), 0);
        everyTurn.stop();
        qApp->removeEventFilter(&firstPaint);

        QVERIFY(firstPaint.painted);
        QCOMPARE(firstPaint.slotThen, -1);
        QCOMPARE(firstPaint.lockFilesThen, QStringList{"slot_0.lock"});
        QVERIFY(setUpWhileUp);

        QCOMPARE(NimService::instanceSlot(), 1);
        const QString deviceId = NimService::processDeviceId();
        QVERIFY(deviceId.startsWith(QStringLiteral("qtpc-")));
        QVERIFY(deviceId != other.deviceId);
        QCOMPARE(NimService::instance()->deviceId, deviceId);
        QVERIFY(QFileInfo::exists(paths::instancesDir() + "/slot_1.lock"));
        QVERIFY(QFileInfo(paths::appDataDir() + "_1").isDir());
        QVERIFY(!QFileInfo::exists(paths::appDataDir() + "_0"));
    }
};

NUVARIN_TEST_MAIN(SlotAfterFrameTest)
#include "tst_slotafterframe.moc"
