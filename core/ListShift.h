#pragma once

#include <QList>
#include <QTypeInfo>

#include <cstring>
#include <utility>

namespace listshift {

// The items between `from` and `to` shift by one in a single copy, the item lands at `to`.
template<typename T>
void shiftBytes(QList<T> &items, qsizetype from, qsizetype to)
{
    if (from == to)
        return;
    T *data = items.data();
    alignas(T) unsigned char held[sizeof(T)];
    std::memcpy(held, static_cast<void *>(data + from), sizeof(T));
    if (from > to)
        std::memmove(static_cast<void *>(data + to + 1), static_cast<void *>(data + to),
                     size_t(from - to) * sizeof(T));
    else
        std::memmove(static_cast<void *>(data + from), static_cast<void *>(data + from + 1),
                     size_t(to - from) * sizeof(T));
    std::memcpy(static_cast<void *>(data + to), held, sizeof(T));
}

} // namespace listshift

// QList::move swaps an item through every item it passes. A relocatable item moves as bytes
// instead: the items between shift by one in a single copy. An item that goes up past most of
// a long list (the oldest row getting the newest message) leaves through the shorter end: the
// items below it close the gap, it goes in before the first, where QList keeps room, and then
// down past the few above its place.
template<typename T>
void shiftListItem(QList<T> &items, qsizetype from, qsizetype to)
{
    static_assert(QTypeInfo<T>::isRelocatable);
    const qsizetype below = items.size() - 1 - from;
    if (to < from && below + to < from - to) {
        T moving = std::move(items[from]);
        items.remove(from);
        items.prepend(std::move(moving));
        listshift::shiftBytes(items, 0, to);
        return;
    }
    listshift::shiftBytes(items, from, to);
}
