#include "im/Arrivals.h"

#include "core/SlicedBuild.h"
#include "im/MessageStore.h"

#include <QPointer>

#include <algorithm>

namespace {

// The rows a step marks, or forgets, at a time.
constexpr int kRowsPerStep = 16;

} // namespace

Arrivals::Arrivals(const ArrivalsSeams &seams, QObject *parent)
    : QObject(parent)
    , m_seams(seams)
    , m_steps(new SlicedBuild(this))
{}

void Arrivals::take(const MessageInfo &message, bool madeHere)
{
    // A store that keeps nothing tells nothing: the message is new to this run.
    if (madeHere || !m_seams.storeKeeps()) {
        emit announced(message);
        return;
    }
    const QString key = MessageStore::rowKey(message);
    // Handed on again after the store called it new: announced once, as it is.
    const auto held = m_waiting.constFind(key);
    if (held != m_waiting.constEnd() && held->fresh)
        return;
    const quint64 order = ++m_arrivals;
    m_waiting.insert(key, {order, message});
    m_arrivalOrder.emplace_back(order, key);
    m_seams.whenKept([self = QPointer<Arrivals>(this), order] {
        if (self)
            self->keptUpTo(order);
    });
}

void Arrivals::freshRowsWritten(const QStringList &rowKeys)
{
    // A burst's batch is thousands of rows: they are marked a few at a time, each few within the
    // frame's budget; the batch is announced once all are.
    m_openKeep.reset();
    for (qsizetype from = 0; from < rowKeys.size(); from += kRowsPerStep)
        m_steps->add([this, rowKeys, from] {
            const qsizetype to = std::min(rowKeys.size(), from + kRowsPerStep);
            for (qsizetype i = from; i < to; ++i) {
                const auto held = m_waiting.find(rowKeys.at(i));
                if (held == m_waiting.end() || held->fresh)
                    continue;
                held->fresh = true;
                m_freshOrder.emplace(held->order, rowKeys.at(i));
            }
        });
    m_steps->add([this] { announceNext(); });
    m_steps->resume();
}

void Arrivals::announceNext()
{
    // A batch's rows come in the order of their times; they are announced in the order they
    // came, one a step, so the budget is asked after each.
    while (!m_freshOrder.empty()) {
        const auto first = m_freshOrder.begin();
        const quint64 order = first->first;
        const auto held = m_waiting.find(first->second);
        m_freshOrder.erase(first);
        if (held == m_waiting.end() || held->order != order)
            continue;
        const MessageInfo message = std::move(held->message);
        m_waiting.erase(held);
        if (!m_freshOrder.empty())
            m_steps->add([this] { announceNext(); });
        emit announced(message);
        return;
    }
}

void Arrivals::keptUpTo(quint64 order)
{
    // Forgotten behind the marks queued before, so a batch's new rows are marked first; the rows
    // of one batch share one step.
    if (m_openKeep) {
        *m_openKeep = std::max(*m_openKeep, order);
        return;
    }
    const auto upTo = std::make_shared<quint64>(order);
    m_openKeep = upTo;
    m_steps->add([this, upTo] {
        if (m_openKeep == upTo)
            m_openKeep.reset();
        forgetUpTo(*upTo);
    });
    m_steps->resume();
}

void Arrivals::forgetUpTo(quint64 order)
{
    for (int n = 0; n < kRowsPerStep; ++n) {
        if (m_arrivalOrder.empty() || m_arrivalOrder.front().first > order)
            return;
        const auto [arrived, key] = std::move(m_arrivalOrder.front());
        m_arrivalOrder.pop_front();
        const auto held = m_waiting.constFind(key);
        if (held != m_waiting.constEnd() && held->order == arrived && !held->fresh)
            m_waiting.erase(held);
    }
    m_steps->add([this, order] { forgetUpTo(order); });
}

void Arrivals::drop()
{
    m_steps->cancel();
    m_openKeep.reset();
    m_freshOrder.clear();
    m_waiting.clear();
    m_arrivalOrder.clear();
}
