#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace nertc {

// A test seam on the way out: drops, delays (so later datagrams overtake them) and repeats some
// of a sender's datagrams, reproducibly from a seed. Passes everything while all rates are 0.
class LossSeam
{
public:
    struct Datagram
    {
        std::uint16_t port = 0;
        std::vector<std::uint8_t> bytes;
    };
    struct Counts
    {
        std::uint64_t dropped = 0;
        std::uint64_t delayed = 0;
        std::uint64_t repeated = 0;
    };

    void configure(int dropPercent, int delayPercent, int repeatPercent, unsigned seed);
    bool active() const { return m_drop + m_delay + m_repeat > 0; }
    // What goes out now in place of datagram, in order.
    std::vector<Datagram> pass(Datagram datagram);
    Counts counts() const { return m_counts; }

private:
    struct Held
    {
        int releaseAfter;
        Datagram datagram;
    };

    int m_drop = 0;
    int m_delay = 0;
    int m_repeat = 0;
    std::mt19937 m_random;
    std::vector<Held> m_held;
    Counts m_counts;
};

} // namespace nertc
