#pragma once

#include "core/Records.h"

#include <QHash>
#include <QList>
#include <QString>

// What places a conversation row in a list kept in a sort order: its pin and time.
inline ConversationInfo rowSortKey(const ConversationInfo &info)
{
    ConversationInfo key;
    key.isStickTop = info.isStickTop;
    key.time = info.time;
    return key;
}

// The place of conversation `id` among `count` rows kept in the order `before`, each row's
// conversation read by `infoAt(place)`, found by the key the row was last placed under (`keys`):
// a binary search to that key's run, then the run. A key the list no longer matches (the row was
// changed or moved elsewhere) falls back to a scan, so the answer is right either way; -1 when no
// row has the id.
template<typename InfoAt>
qsizetype findKeyedPlace(qsizetype count, const QHash<QString, ConversationInfo> &keys,
                         const QString &id, InfoAt infoAt,
                         bool (*before)(const ConversationInfo &, const ConversationInfo &))
{
    const auto key = keys.constFind(id);
    if (key != keys.constEnd()) {
        qsizetype low = 0;
        qsizetype high = count;
        while (low < high) {
            const qsizetype mid = low + (high - low) / 2;
            if (before(infoAt(mid), *key))
                low = mid + 1;
            else
                high = mid;
        }
        for (; low < count && !before(*key, infoAt(low)); ++low) {
            if (infoAt(low).conversationId == id)
                return low;
        }
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (infoAt(i).conversationId == id)
            return i;
    }
    return -1;
}

// The same over `rows`, each row's conversation read by `infoOf(row)`.
template<typename Row, typename InfoOf>
qsizetype findKeyedRow(const QList<Row> &rows, const QHash<QString, ConversationInfo> &keys,
                       const QString &id, InfoOf infoOf,
                       bool (*before)(const ConversationInfo &, const ConversationInfo &))
{
    return findKeyedPlace(
        rows.size(), keys, id,
        [&](qsizetype place) -> const ConversationInfo & { return infoOf(rows.at(place)); },
        before);
}
