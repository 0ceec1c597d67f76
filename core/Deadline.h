#pragma once

#include <QtGlobal>

#include <functional>

class QTimer;

// A wait that ends by a clock of its own, not by its timer alone: a timer may fire before its
// time (a coarse one up to 5% early), and what comes in that moment would be lost.
namespace deadline {

// Runs `expire` once `waitMs` have passed from now by the wait's clock, through the single-shot
// `timer`, which is set again for what is left whenever it fires early. Arming again replaces the
// wait the timer was on; stopping the timer ends it without `expire`.
void arm(QTimer *timer, int waitMs, std::function<void()> expire);

// The wait's clock in milliseconds: one that only moves forward. Read on any thread.
qint64 nowMs();

// Tests only: the wait's clock reads `nowMs` in place of the monotonic clock; an empty function
// reads that clock again. `nowMs` is called on whichever thread reads the clock.
void setClock(std::function<qint64()> nowMs);

} // namespace deadline
