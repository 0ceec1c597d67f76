/*
 * Checks how InstanceSlot::acquire hands out numbered slots to running instances, using a fresh
 * temporary folder per test. A slot is held through its lock and has a device id stored in
 * slot_N.device, which the next holder of that slot takes over. The tests cover the choice of
 * slot, the reading of stored ids and the case where no slot is free.
 */
#include "core/InstanceSlot.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

const QRegularExpression kDeviceIdPattern(QStringLiteral("^qtpc-[0-9a-f]{32}$"));

// A failed QVERIFY here returns from this helper only; the test is marked as failed, but its body
// carries on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A file that cannot be opened reads as empty, just like an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestInstanceSlot : public QObject
{
    Q_OBJECT

private slots:
    void firstFreeSlotPastHeldLocks()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("instances");
        InstanceSlot first = InstanceSlot::acquire(folder);
        QCOMPARE(first.slot, 0);
        QVERIFY(first.stored);
        QVERIFY(kDeviceIdPattern.match(first.deviceId).hasMatch());
        QCOMPARE(readFile(folder + "/slot_0.device"), first.deviceId.toUtf8());

        InstanceSlot second = InstanceSlot::acquire(folder);
        QCOMPARE(second.slot, 1);
        QVERIFY(second.deviceId != first.deviceId);

        // Slot 0 is free again: the next instance takes it with slot 0's stored id.
        const QString firstId = first.deviceId;
        // Releasing the lock frees the slot, though the InstanceSlot object itself lives on.
        first.lock.reset();
        InstanceSlot third = InstanceSlot::acquire(folder);
        QCOMPARE(third.slot, 0);
        QCOMPARE(third.deviceId, firstId);
    }

    void storedDeviceFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("reused");
        QTest::newRow("valid") << QByteArray("qtpc-0123456789abcdef0123456789abcdef") << true;
        QTest::newRow("blanks and line end")
            << QByteArray("  qtpc-0123456789abcdef0123456789abcdef\r\n") << true;
        QTest::newRow("any printable ascii") << QByteArray("custom id ~!") << true;
        // The literal is split because a hex escape takes in all hex digits that follow: "\x0123"
        // would be read as one character code.
        QTest::newRow("control character") << QByteArray("qtpc-01\x01" "23") << false;
        QTest::newRow("non-ascii") << QByteArray("qtpc-\xc3\xa9t\xc3\xa9") << false;
        QTest::newRow("only blanks") << QByteArray("   \n\t ") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void storedDeviceFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, reused);
        QTemporaryDir dir;
        const QString folder = dir.filePath("instances");
        // The folder must exist before the device file can be placed in it, ahead of the first
        // acquire.
        QDir().mkpath(folder);
        writeFile(folder + "/slot_0.device", content);
        InstanceSlot slot = InstanceSlot::acquire(folder);
        QCOMPARE(slot.slot, 0);
        // A usable id is taken without its surrounding blanks. An unusable one is replaced by a
        // new id, which also overwrites the file.
        if (reused) {
            QCOMPARE(slot.deviceId, QString::fromUtf8(content).trimmed());
        } else {
            QVERIFY(kDeviceIdPattern.match(slot.deviceId).hasMatch());
            QCOMPARE(readFile(folder + "/slot_0.device"), slot.deviceId.toUtf8());
        }
    }

    void allSlotsBusyGiveSlotZeroWithUnstoredId()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("instances");
        // Keeping the objects in the vector keeps their locks, so each call has to move on to the
        // next slot.
        std::vector<InstanceSlot> held;
        for (int i = 0; i < InstanceSlot::kSlotCount; ++i)
            held.push_back(InstanceSlot::acquire(folder));
        QCOMPARE(held.back().slot, InstanceSlot::kSlotCount - 1);
        const QByteArray slot0Device = readFile(folder + "/slot_0.device");

        InstanceSlot extra = InstanceSlot::acquire(folder);
        QCOMPARE(extra.slot, 0);
        QVERIFY(!extra.stored);
        QVERIFY(!extra.lock);
        QVERIFY(kDeviceIdPattern.match(extra.deviceId).hasMatch());
        QVERIFY(extra.deviceId.toUtf8() != slot0Device);
        // The extra instance shares slot number 0 but not its identity: the id stored by the real
        // holder must stay as it was.
        QCOMPARE(readFile(folder + "/slot_0.device"), slot0Device);
        InstanceSlot another = InstanceSlot::acquire(folder);
        QVERIFY(another.deviceId != extra.deviceId);
    }
};

NUVARIN_TEST_MAIN(TestInstanceSlot)
#include "tst_instanceslot.moc"
