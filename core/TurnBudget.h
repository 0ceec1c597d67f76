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
// the GUI thread, does one step, and asks timeLeft() before each further step, posting the rest
// to a later turn; so every piece moves on in every turn.
class TurnSlice
{
public:
    // ownLeastMs: CPU time this slice may take even when the turn's budget is spent. turnMs:
    // the turn's budget for this slice, less than kTurnMs for work whose paint follows in the
    // same turn.
    explicit TurnSlice(qint64 ownLeastMs = 0, qint64 turnMs = kTurnMs);

    bool timeLeft() const;

    // The CPU time a turn's work may take before slices stop: half a frame, the rest
    // left to a step begun before the budget ran out and to the work that follows the slices.
    static constexpr qint64 kTurnMs = 8;

    // Tests only: the budget reads `cpuNs` in place of the GUI thread's CPU time (in
    // nanoseconds), so a test decides how long each step took; an empty function reads the
    // thread's time again.
    static void setClock(std::function<qint64()> cpuNs);

private:
    const qint64 *m_turnStartNs = nullptr;
    qint64 m_ownUntilNs = 0;
    qint64 m_turnNs = 0;
};
