/*
 * Slots are tried from 0 upwards, and the first lock obtained decides both the slot number and the
 * device id file that goes with it. The lock travels in the returned struct, so the slot stays
 * taken only while that struct, or one it was moved to, lives.
 */
#include "core/InstanceSlot.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QUuid>

namespace {

QString lockPath(const QString &folder, int n)
{
    return folder + QStringLiteral("/slot_%1.lock").arg(n);
}

QString devicePath(const QString &folder, int n)
{
    return folder + QStringLiteral("/slot_%1.device").arg(n);
}

QString readDeviceId(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

QString InstanceSlot::newDeviceId()
{
    return QStringLiteral("qtpc-") + QUuid::createUuid().toString(QUuid::Id128);
}

bool InstanceSlot::isUsableDeviceId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        // Printable ASCII only, space included; one other character makes the stored id be
        // replaced.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

InstanceSlot InstanceSlot::acquire(const QString &folder)
{
    QDir().mkpath(folder);
    InstanceSlot result;
    for (int n = 0; n < kSlotCount; ++n) {
        auto lock = std::make_unique<QLockFile>(lockPath(folder, n));
        // Zero turns off expiry by age, so a long-running instance does not lose its slot to a
        // newer one.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            continue;
        result.slot = n;
        result.lock = std::move(lock);
        result.stored = true;
        result.deviceId = readDeviceId(devicePath(folder, n));
        if (!isUsableDeviceId(result.deviceId)) {
            result.deviceId = newDeviceId();
            QFile file(devicePath(folder, n));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(result.deviceId.toUtf8());
        }
        return result;
    }
    // With every slot busy the id is fresh, unsaved and held without a lock, although the number
    // is 0.
    result.slot = 0;
    result.deviceId = newDeviceId();
    return result;
}
