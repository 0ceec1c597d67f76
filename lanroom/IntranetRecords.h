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

// One message of the room as the service keeps, shows and stores it. Strings tell a null string
// (no value) from an empty one: the history file writes the first as JSON null.
struct IntranetMessage
{
    QString guid;
    QString from;
    QString nick;
    QString avatar; // no value for anonymous messages
    QString kind;   // "text", "image", "groupCard"
    QString text;
    QString imageSource; // a local file path or a remote image URL
    double ts = 0;       // seconds since the epoch, with fraction
    bool mine = false;
    QString status = QStringLiteral("sent"); // "sending", "sent", "failed"
    bool anon = false;
    QString domain; // "LAN-<accid>" or "TEAM-<team id>"
};

// A message as one client sends it to another over a peer link.
struct IntranetWireMsg
{
    int v = 1;
    QString t; // "msg", "ping", "bye"
    QString guid;
    QString from;
    QString nick;
    QString avatar;
    QString domain;
    double ts = 0;
    QString kind;
    QString text;
    QString img; // Base64 of the picture file's bytes
    bool anon = false;
};

// An outgoing message not delivered yet.
struct IntranetOutboxItem
{
    QString guid;
    QString kind;
    QString text;
    QString localImagePath;
    double timestamp = 0;
    int attempts = 0;
    bool anon = false;
    QString anonNick;
    bool lanOnly = false; // made while no IM team was bound: never mirrored into one
};

// The IM team a group card offers to join.
struct IntranetTeamCard
{
    QString teamId;
    QString teamName;
    QString icon; // a local image path; a null text is written as JSON null
    QString creatorAccid;
    QString creatorNick;
    int joinMode = 0;
};

Q_DECLARE_METATYPE(IntranetPeer)
Q_DECLARE_METATYPE(IntranetMessage)
Q_DECLARE_METATYPE(IntranetWireMsg)
Q_DECLARE_METATYPE(IntranetOutboxItem)
