#pragma once

#include <QtGlobal>

namespace testsupport {

// The wall clock that frames of sliced work are read on, driven by the test: a frame's tick comes
// only when the test advances it past the frame's end, however long the machine takes. No frame
// is open when it starts or goes; the monotonic clock is read again when it goes.
class FakeFrameClock
{
public:
    FakeFrameClock();
    ~FakeFrameClock();
    FakeFrameClock(const FakeFrameClock &) = delete;
    FakeFrameClock &operator=(const FakeFrameClock &) = delete;

    void advanceMs(double ms);

private:
    qint64 m_nowNs = 0;
};

} // namespace testsupport
