#pragma once

#include <QMutex>
#include <QString>
#include <QWaitCondition>

class QThread;

namespace testsupport {

// Another program holding a SQLite file's write lock: a connection of its own, on a thread of
// its own, inside a transaction begun with BEGIN IMMEDIATE. Let go by release(), by
// releaseAfter() even while the test's thread is blocked, or when it is destroyed.
class ForeignLock
{
public:
    explicit ForeignLock(const QString &path);
    ~ForeignLock();

    // Whether the lock was taken.
    bool held() const;
    void release();
    void releaseAfter(int ms);

private:
    void run(const QString &path);

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_held = false;
    bool m_tried = false;
    bool m_release = false;
    int m_releaseAfterMs = -1;
    QThread *m_thread = nullptr;
};

} // namespace testsupport
