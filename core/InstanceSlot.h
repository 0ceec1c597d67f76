#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Which of the user's concurrently running instances this process is, and the device id kept
// for that slot across runs.
struct InstanceSlot
{
    static constexpr int kSlotCount = 16;

    int slot = 0;
    QString deviceId;
    bool stored = false;                // deviceId belongs to the slot (false: all slots busy)
    std::unique_ptr<QLockFile> lock;    // held until the process ends

    // Locks the first free "slot_%1.lock" in folder and loads or makes "slot_%1.device".
    static InstanceSlot acquire(const QString &folder);
    static QString newDeviceId();
    static bool isUsableDeviceId(const QString &id);
};
