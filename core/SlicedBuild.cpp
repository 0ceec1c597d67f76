/*
 * Runs queued closures in order, one slice per runSlice call, and leaves what remains to the
 * SliceRest, which calls runSlice again.
 */
#include "core/SlicedBuild.h"

#include "core/SliceRest.h"
#include "core/TurnBudget.h"

SlicedBuild::SlicedBuild(QObject *parent)
    : QObject(parent)
    , m_rest(new SliceRest(this, [this] { runSlice(); }))
{}

void SlicedBuild::add(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
}

void SlicedBuild::start()
{
    m_rest->stop();
    runSlice();
}

void SlicedBuild::resume()
{
    if (m_steps.empty() || m_rest->isActive() || m_rest->waitsForFrame())
        return;
    runSlice();
}

void SlicedBuild::cancel()
{
    m_steps.clear();
    m_rest->stop();
}

void SlicedBuild::runSlice()
{
    const TurnSlice slice;
    while (!m_steps.empty()) {
        // Taken off the queue before it runs, so a step may add steps or cancel the others while
        // it executes.
        const std::function<void()> step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
        if (!slice.timeLeft())
            break;
    }
    if (!m_steps.empty()) {
        m_rest->start();
        return;
    }
    emit finished();
}
