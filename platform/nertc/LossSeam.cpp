/*
 * Decides each outgoing datagram's fate with a seeded generator. Held datagrams move only when
 * pass() is called again, not by time, so those still held after the last call stay there until
 * configure() discards them.
 */
#include "platform/nertc/LossSeam.h"

namespace nertc {
namespace {

// A delayed datagram goes out after one to this many later ones; a repeat after two.
constexpr int kMaxDelayDatagrams = 3;
constexpr int kRepeatAfterDatagrams = 2;

} // namespace

void LossSeam::configure(int dropPercent, int delayPercent, int repeatPercent, unsigned seed)
{
    m_drop = dropPercent;
    m_delay = delayPercent;
    m_repeat = repeatPercent;
    m_random.seed(seed);
    m_held.clear();
    m_counts = Counts();
}

std::vector<LossSeam::Datagram> LossSeam::pass(Datagram datagram)
{
    std::vector<Datagram> out;
    std::vector<Held> stillHeld;
    std::vector<Datagram> released;
    for (Held &held : m_held) {
        // Counted down before the new datagram is handled, so one held with 1 leaves on the very
        // next call, behind that call's own datagram.
        if (--held.releaseAfter <= 0)
            released.push_back(std::move(held.datagram));
        else
            stillHeld.push_back(std::move(held));
    }
    m_held = std::move(stillHeld);

    const int roll = int(m_random() % 100);
    // One roll covers both rates: with drop 10 and delay 20, 0 to 9 drops, 10 to 29 delays and 30
    // to 99 sends.
    if (roll < m_drop) {
        ++m_counts.dropped;
    } else if (roll < m_drop + m_delay) {
        ++m_counts.delayed;
        m_held.push_back({1 + int(m_random() % kMaxDelayDatagrams), std::move(datagram)});
    } else {
        if (int(m_random() % 100) < m_repeat) {
            ++m_counts.repeated;
            m_held.push_back({kRepeatAfterDatagrams, datagram});
        }
        out.push_back(std::move(datagram));
    }
    for (Datagram &late : released)
        out.push_back(std::move(late));
    return out;
}

} // namespace nertc
