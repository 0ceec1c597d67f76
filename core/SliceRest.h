#pragma once

#include <QObject>

#include <functional>

class QTimer;

// The rest of a piece of sliced work (TurnSlice), run on a later turn paced to frames: on the
// next turn when no slice ran in this frame yet, else at the frame's tick, where every rest that
// waits for it runs in one turn, sharing its budget. So the window paints and takes input between
// the slices of a burst, all sliced work together (the IM layer's callbacks, the list's merge,
// the transcript's rows) taking one budget a frame.
class SliceRest : public QObject
{
    Q_OBJECT

public:
    SliceRest(QObject *parent, std::function<void()> run);
    ~SliceRest() override;

    // The rest runs on a later turn: at the tick when a slice ran in this frame, this turn's
    // included. Asked again, the wait is worked out anew.
    void start();
    // For an entry of the work in a turn of its own (a queued call): true when earlier turns of
    // this frame spent its budget; the rest then waits for the tick, and the caller leaves the
    // work to it.
    bool waitsForFrame();
    void stop();
    bool isActive() const;

    // Runs the rests waiting for the tick, in the order they began to wait.
    static void runTick();
    // Starts a single-shot timer of work that is not sliced itself but follows a burst (a list's
    // merge of what the slices changed): on the next turn, or at the tick when this frame's budget
    // is spent.
    static void startOnFrame(QTimer *timer);

private:
    void waitForTick();

    std::function<void()> m_run;
    // The next turn's run, when no frame holds the rest back.
    QTimer *m_next = nullptr;
    bool m_waiting = false;
};
