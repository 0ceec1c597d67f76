#include "app/NimService.h"
#include "app/Startup.h"
#include "core/InstanceSlot.h"
#include "core/LoginDialog.h"
#include "core/Paths.h"
#include "support/RealStart.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>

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

        int slotThen = 0;
        QStringList lockFilesThen;
        testsupport::FirstLoginPaint firstPaint([&](LoginDialog *) {
            slotThen = NimService::instanceSlot();
            lockFilesThen = QDir(paths::instancesDir()).entryList({"slot_*.lock"}, QDir::Files);
        });
        bool setUpWhileUp = false;
        const int code = testsupport::runRealStartUntil([&setUpWhileUp](LoginDialog *) {
            setUpWhileUp =
                NimService::instanceSlot() != -1 && NimService::instance()->sdkInitialized;
            return setUpWhileUp;
        });

        QCOMPARE(code, 0);
        QVERIFY(firstPaint.painted);
        QCOMPARE(slotThen, -1);
        QCOMPARE(lockFilesThen, QStringList{"slot_0.lock"});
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
