#pragma once

#include <QObject>

#include <deque>
#include <functional>

class SliceRest;

// A page's pieces built in slices within the frame's budget (TurnSlice): a slice at start() and
// the rest on later frames (SliceRest), each at least one piece, so the window paints what is
// built while the rest follows and no turn of a first show is the whole page's.
class SlicedBuild : public QObject
{
    Q_OBJECT

public:
    explicit SlicedBuild(QObject *parent);

    void add(std::function<void()> step);
    // Runs steps until the turn's budget is used, the rest on later turns.
    void start();
    // Runs a slice now, unless the rest already waits or earlier turns of this frame spent its
    // budget: then the rest runs what was added, on its frame.
    void resume();
    // The steps not run yet are dropped: a rebuild takes their place.
    void cancel();
    bool isRunning() const { return !m_steps.empty(); }

signals:
    // The last step ran.
    void finished();

private:
    void runSlice();

    std::deque<std::function<void()>> m_steps;
    SliceRest *m_rest = nullptr;
};
