#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace testsupport {

// Acts on modal dialogs from a timer: a dialog runs its own event loop, so the test cannot reach
// it from the line that opened it.
// One action: acts on the first modal dialog that opens while the driver lives; a dialog left
// open by the action is rejected.
// A sequence of steps: on every tick the current step is asked whether the active modal dialog
// is the one it waits for, in the state it waits for; when it is, the next step takes over and
// this one acts. An action may run a nested loop (a click that opens another dialog): the later
// steps go on inside it. Nothing is closed unless a step closes it, so a dialog may stay open
// for a later step or for the code that opened it.
class ModalDriver
{
public:
    struct Step
    {
        std::function<bool(QDialog *)> ready; // null: any modal dialog
        std::function<void(QDialog *)> act;
    };

    explicit ModalDriver(std::function<void(QDialog *)> act);
    explicit ModalDriver(const QList<Step> &steps);

    // Steps done (one action counts as one).
    int opened = 0;
    QPointer<QDialog> last;
    // Every step has been taken (or the one action).
    bool finished() const { return !m_timer.isActive(); }

private:
    std::function<void(QDialog *)> m_act;
    QList<Step> m_steps;
    QTimer m_timer;
};

} // namespace testsupport
