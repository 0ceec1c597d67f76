#pragma once

#include <QList>

// The order of a list's items as a ring of item numbers, the items themselves kept elsewhere and
// never moved. An item that changes place moves only numbers, and only on the shorter side of
// where it leaves and where it lands: the oldest row of a long list going to the top moves none.
class ShiftRing
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The number at `place`.
    int at(qsizetype place) const { return m_ring.at(slotOf(place)); }
    // `count` numbers go in before `place`, made by `numberOf(i)` for the i-th of them.
    template<typename NumberOf>
    void insert(qsizetype place, qsizetype count, NumberOf numberOf)
    {
        openGap(place, count);
        for (qsizetype i = 0; i < count; ++i)
            m_ring[slotOf(place + i)] = numberOf(i);
    }
    void insert(qsizetype place, int number)
    {
        insert(place, 1, [number](qsizetype) { return number; });
    }
    // The numbers at `place` and the `count - 1` after it leave.
    void remove(qsizetype place, qsizetype count = 1);
    // The number at `from` goes to `to`; those between shift by one.
    void move(qsizetype from, qsizetype to);
    void clear();
    // How many numbers moved one place or more since the ring was made, in all: what a change
    // of place cost.
    qsizetype shifted() const { return m_shifted; }

private:
    qsizetype slotOf(qsizetype place) const { return (m_head + place) & (m_ring.size() - 1); }
    void openGap(qsizetype place, qsizetype count);
    void reserve(qsizetype total);
    // The numbers at [first, first + count) go `by` places further (a negative `by`: back).
    void shiftRun(qsizetype first, qsizetype count, qsizetype by);

    QList<int> m_ring; // a power of two long, so a place wraps with a mask
    qsizetype m_head = 0;
    qsizetype m_size = 0;
    qsizetype m_shifted = 0;
};
