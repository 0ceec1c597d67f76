#pragma once

#include <QSet>
#include <QString>

// What the main window knows of calls: the call open now and the invitations already handled.
// Owned by the CallController; the call window and the answer road write it.
struct CallState
{
    bool inCall = false;        // a call window is open
    bool callConnected = false; // the peer has answered
    qint64 callStartTime = 0;   // seconds since the epoch when the peer answered
    QString currentSignalingChannelId;
    // Invitation keys (request id, else channel id); only grows.
    QSet<QString> handledCallRequestIds;
};
