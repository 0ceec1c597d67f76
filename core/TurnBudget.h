#pragma once

#include <QtGlobal>

#include <functional>

// Work the GUI thread does in slices (the IM layer's callbacks, the store's batch, the open
// chat's live messages) shares one budget a turn of the event loop, so that all of the turn's
// work together, sliced or not, stays within a frame.
//
// The budget is the GUI thread's CPU time since the event dispatcher last marked a turn (about
// to wait for events, or asked to run what is there): what other work of the turn (a paint, a
// list's merge) took is no longer left for slices. A piece of sliced work opens a TurnSlice on
// the GUI thread, does one step, and asks timeLeft() before each further step, leaving the rest
// to a SliceRest; so every piece moves on in every frame.
//
// Slices also share a frame: the first slice after a frame's end opens the next one, 16 ms of wall
// time, and the budget is the frame's: a slice in a later turn of the frame has what the turns
// before it left. The rest of a slice waits for the frame's tick (SliceRest), and so does new
// work once the frame's budget is spent, so the window paints and takes input between the slices
// of a burst however short each turn is.
class TurnSlice
{
public:
    // ownLeastMs: CPU time this slice may take even when the turn's budget is spent.
    explicit TurnSlice(qint64 ownLeastMs = 0);

    bool timeLeft() const;

    // The CPU time a turn's work may take before slices stop: some third of a frame, the rest
    // left to a step begun before the budget ran out, to the work that follows the slices, and
    // to a wait for another thread's lock or for the CPU on a busy machine.
    static constexpr qint64 kTurnMs = 6;
    // A frame's length on the wall clock.
    static constexpr qint64 kFrameMs = 16;

    enum class FrameWait {
        // The rest of a slice: waits whenever a slice ran in this frame.
        Rest,
        // Sliced work begun in a turn of its own: waits when an earlier turn of this frame spent
        // its budget.
        Entry,
        // Work that follows what slices changed (a list's merge): waits when the frame's budget
        // is spent.
        FollowUp,
    };
    // Milliseconds until the tick of this frame (rounded up) for work that must wait for it, 0
    // for work that may run on the next turn.
    static qint64 msToFrameTick(FrameWait why);

    // Tests only: the budget reads `cpuNs` in place of the GUI thread's CPU time (in
    // nanoseconds), so a test decides how long each step took; an empty function reads the
    // thread's time again. No frame is open after the call.
    static void setClock(std::function<qint64()> cpuNs);
    // Tests only: frames are read on `wallNs` in place of the monotonic clock; an empty function
    // reads that clock again. Either way no frame is open after the call.
    static void setFrameClock(std::function<qint64()> wallNs);

private:
    const qint64 *m_turnStartNs = nullptr;
    qint64 m_ownUntilNs = 0;
};
