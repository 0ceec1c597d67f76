#pragma once

#include <QByteArray>
#include <QString>

// The reads of one conversation's rows ("FROM msg WHERE session_id=") on each of the store's
// connections opened after watch(), by the thread they run on; while hold() lasts, the writer waits
// at their start (up to kTryLimitMs). SQLite itself shows them: an extension loaded into every
// connection traces its statements. One at a time.
namespace testsupport {

class PageReads
{
public:
    // Before the store's first connection opens.
    static void watch();

    explicit PageReads(const QString &conversation);
    ~PageReads();
    PageReads(const PageReads &) = delete;
    PageReads &operator=(const PageReads &) = delete;

    void hold();
    void release();
    int onGuiThread() const;
    int offGuiThread() const;
    // The writer waits at the start of a read.
    bool writerHeld() const;
    bool timedOut() const;
};

} // namespace testsupport
