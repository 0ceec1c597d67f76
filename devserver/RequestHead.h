#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The head of one HTTP request, read before its body.
struct RequestHead
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray bearer;         // the Authorization bearer token, empty when none
    qint64 contentLength = -1; // -1: none announced
    bool chunked = false;
    // A WebSocket upgrade the HTTP server behind takes over: a body-less GET of the upgrade path
    // asking for it in both Upgrade and Connection.
    bool upgrade = false;
    // A head the HTTP server behind could read otherwise than this one: refused whole.
    bool ambiguous = false;

    // `bytes` is a whole head, up to and with its blank line; `upgradePath` is the only path a
    // WebSocket upgrade may ask for (empty: none).
    static RequestHead read(const QByteArray &bytes, const QByteArray &upgradePath);
    // Whether `bytes` from `from` on has a line end other than CR LF: a head the HTTP server
    // may read with lines this one does not see.
    static bool hasBareLineEnd(const QByteArray &bytes, qsizetype from);
};
