#pragma once

#include <QList>
#include <QTypeInfo>

#include <cstring>

// QList::move swaps an item through every item it passes. A relocatable item moves as bytes
// instead: the items between shift by one in a single copy.
template<typename T>
void shiftListItem(QList<T> &items, qsizetype from, qsizetype to)
{
    static_assert(QTypeInfo<T>::isRelocatable);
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
