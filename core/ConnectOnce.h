#pragma once

#include <QObject>

// For a call whose answer comes on a signal that several operations share (teamOperationResult
// and the like): connect right before the call, and the connection carries the next emission
// only, so two pages waiting on the same signal never take each other's answers. Nothing runs
// once context is destroyed.
template<class Sender, class Signal, class Handler>
QMetaObject::Connection connectOnce(Sender *sender, Signal signal, const QObject *context,
                                    Handler handler)
{
    return QObject::connect(sender, signal, context, std::move(handler), Qt::SingleShotConnection);
}
