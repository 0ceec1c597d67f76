#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// A client of the LAN room found on the local network.
struct IntranetPeer
{
    QString accid;
    QString nick;
    QString avatarUrl;
    QString host; // IPv4, dotted
    int port = 0; // the peer's TCP port from its SRV record
    bool linked = false;
    qint64 lastSeen = 0; // ms since the epoch
};

// What the multicast DNS answers taught about one owner name (lower case).
struct MdnsRecord
{
    QString name;
    quint16 type = 0; // type of the record stored last: 33, 16 or 1
    quint16 port = 0;
    QString target;
    QList<QByteArray> txt;
    quint32 ipv4 = 0;
    // Sender of the datagram that brought the SRV or TXT: the host when no A record names one.
    QString source;
    qint64 expiresAt = 0; // ms since the epoch, from the TTL of the record stored last
};

Q_DECLARE_METATYPE(IntranetPeer)
