#pragma once

#include "core/TurnBudget.h"

#include <QObject>

#include <deque>
#include <functional>

class QTimer;

// A page's pieces built in slices within the turn's budget (TurnSlice): a slice at start() and
// the rest on later turns, each turn at least one piece, so the window paints what is built while
// the rest follows and no turn of a first show is the whole page's.
class SlicedBuild : public QObject
{
    Q_OBJECT

public:
    // turnMs: the turn's budget for the slices (TurnSlice).
    explicit SlicedBuild(QObject *parent, qint64 turnMs = TurnSlice::kTurnMs);

    void add(std::function<void()> step);
    // Runs steps until the turn's budget is used, the rest on later turns.
    void start();
    // The steps not run yet are dropped: a rebuild takes their place.
    void cancel();
    bool isRunning() const { return !m_steps.empty(); }

signals:
    // The last step ran.
    void finished();

private:
    void runSlice();

    std::deque<std::function<void()>> m_steps;
    QTimer *m_rest = nullptr;
    qint64 m_turnMs = TurnSlice::kTurnMs;
};
