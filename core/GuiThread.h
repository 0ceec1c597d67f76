#pragma once

#include <QPointer>
#include <QtGlobal>

#include <functional>

// Runs fn on the application object's thread: at once when already there, else queued behind the
// calls handed over before it. Without an application object nothing runs. An SDK answer that is
// only logged writes its line through it too: the message handler a host installs (a test
// runner's, for one) need not be safe to call from another thread.
//
// The queued calls run in slices within the turn's budget (core/TurnBudget.h), each in a turn of
// its own, so a burst of callbacks leaves the window painting between slices; their order is kept.
void runOnGuiThread(std::function<void()> fn);

namespace guithread {

// Runs every queued call now, on the application object's thread, however long that takes (a
// test that waits for the IM layer to be idle).
void runQueuedHops();

} // namespace guithread

// The one hop from an SDK or engine thread to the GUI thread. guiCallback<Args...>(receiver,
// handler) returns a callback for any thread: it copies its arguments and runs handler(receiver,
// args...) on the GUI thread. Rule for a receiver that is gone: when the receiver was destroyed
// before the hop runs, the handler does not run at all (checked on the GUI thread, where receivers
// are destroyed).
template<class... Args, class Receiver, class Handler>
auto guiCallback(Receiver *receiver, Handler handler)
{
    QPointer<Receiver> guard(receiver);
    return [guard, handler](const Args &...args) {
        runOnGuiThread([guard, handler, args...] {
            if (guard)
                handler(guard.data(), args...);
        });
    };
}
