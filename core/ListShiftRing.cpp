#include "core/ListShiftRing.h"

#include <algorithm>

namespace {

constexpr qsizetype kLeastRing = 16;

} // namespace

void ShiftRing::shiftRun(qsizetype first, qsizetype count, qsizetype by)
{
    if (count <= 0 || by == 0)
        return;
    m_shifted += count;
    // Going further, the last number goes first, so none is written over before it moved.
    if (by > 0) {
        for (qsizetype i = first + count - 1; i >= first; --i)
            m_ring[slotOf(i + by)] = m_ring.at(slotOf(i));
    } else {
        for (qsizetype i = first; i < first + count; ++i)
            m_ring[slotOf(i + by)] = m_ring.at(slotOf(i));
    }
}

void ShiftRing::reserve(qsizetype total)
{
    if (total <= m_ring.size())
        return;
    qsizetype length = kLeastRing;
    while (length < total)
        length *= 2;
    QList<int> ring(length, 0);
    for (qsizetype i = 0; i < m_size; ++i)
        ring[i] = at(i);
    m_ring = std::move(ring);
    m_head = 0;
}

// The items before the place step back, or those from it on step further: whichever are fewer.
void ShiftRing::openGap(qsizetype place, qsizetype count)
{
    if (count <= 0)
        return;
    reserve(m_size + count);
    if (place < m_size - place) {
        m_head = (m_head - count) & (m_ring.size() - 1);
        shiftRun(count, place, -count);
    } else {
        shiftRun(place, m_size - place, count);
    }
    m_size += count;
}

void ShiftRing::remove(qsizetype place, qsizetype count)
{
    if (count <= 0)
        return;
    const qsizetype after = m_size - place - count;
    if (place < after) {
        shiftRun(0, place, count);
        m_head = (m_head + count) & (m_ring.size() - 1);
    } else {
        shiftRun(place + count, after, -count);
    }
    m_size -= count;
}

// Either the numbers between shift by one, or the item leaves through the nearer end and comes
// in through the end nearer its new place: whichever moves fewer.
void ShiftRing::move(qsizetype from, qsizetype to)
{
    if (from == to)
        return;
    const int number = at(from);
    const qsizetype last = m_size - 1;
    const qsizetype between = from > to ? from - to : to - from;
    if (between <= std::min(from, last - from) + std::min(to, last - to)) {
        if (from > to)
            shiftRun(to, between, 1);
        else
            shiftRun(from + 1, between, -1);
        m_ring[slotOf(to)] = number;
        return;
    }
    remove(from);
    insert(to, number);
}

void ShiftRing::clear()
{
    m_ring.clear();
    m_head = 0;
    m_size = 0;
}
