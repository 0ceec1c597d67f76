#pragma once

#include "core/Records.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>

// What places a conversation row in a list kept in a sort order: its pin and time.
inline ConversationInfo rowSortKey(const ConversationInfo &info)
{
    ConversationInfo key;
    key.isStickTop = info.isStickTop;
    key.time = info.time;
    return key;
}

// The row of conversation `id` in `rows`, kept in the order `before`, found by the key the row was
// last placed under (`keys`): a binary search to that key's run, then the run. A key the list no
// longer matches (the row was changed or moved elsewhere) falls back to a scan, so the answer is
// right either way; -1 when no row has the id.
template<typename Row, typename InfoOf>
qsizetype findKeyedRow(const QList<Row> &rows, const QHash<QString, ConversationInfo> &keys,
                       const QString &id, InfoOf infoOf,
                       bool (*before)(const ConversationInfo &, const ConversationInfo &))
{
    const auto key = keys.constFind(id);
    if (key != keys.constEnd()) {
        auto at = std::lower_bound(
            rows.cbegin(), rows.cend(), *key,
            [&](const Row &row, const ConversationInfo &k) { return before(infoOf(row), k); });
        for (; at != rows.cend() && !before(*key, infoOf(*at)); ++at) {
            if (infoOf(*at).conversationId == id)
                return at - rows.cbegin();
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (infoOf(rows.at(i)).conversationId == id)
            return i;
    }
    return -1;
}
