#include "core/SlicedBuild.h"

#include "core/TurnBudget.h"

#include <QTimer>

SlicedBuild::SlicedBuild(QObject *parent, qint64 turnMs)
    : QObject(parent)
    , m_rest(new QTimer(this))
    , m_turnMs(turnMs)
{
    // A zero-length timer, not a queued call: the event loop runs queued calls before timers and
    // paints, so the rest would hold back the frame that shows the first slice.
    m_rest->setSingleShot(true);
    m_rest->setInterval(0);
    connect(m_rest, &QTimer::timeout, this, &SlicedBuild::runSlice);
}

void SlicedBuild::add(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
}

void SlicedBuild::start()
{
    m_rest->stop();
    runSlice();
}

void SlicedBuild::cancel()
{
    m_steps.clear();
    m_rest->stop();
}

void SlicedBuild::runSlice()
{
    const TurnSlice slice(0, m_turnMs);
    while (!m_steps.empty()) {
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
