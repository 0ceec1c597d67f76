#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QThread;

// Copies the message store's write-ahead log into its file on a thread and a connection of its
// own. The copy ends in a sync of the disk, which a commit on the GUI thread would otherwise wait
// for in the middle of a burst of messages, so the store's own connection never checkpoints.
class StoreCheckpointer
{
    Q_DISABLE_COPY(StoreCheckpointer)

public:
    StoreCheckpointer() = default;
    ~StoreCheckpointer();

    // Starts a checkpoint of the file that never waits for its readers or its writer; false
    // while the one before still runs.
    bool start(const QString &path);
    // Returns once none runs.
    void wait();

    // Tests only: runs on the checkpoint's thread, before it.
    static void setHook(std::function<void()> hook);

private:
    QThread *m_thread = nullptr;
};
