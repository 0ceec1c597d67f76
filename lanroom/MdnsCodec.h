#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The multicast DNS packets of the LAN room, written and read by hand. Pure functions: the room
// and the monitor share them, and the fuzz targets drive the readers directly.
namespace mdns {

constexpr quint16 kPort = 5353;
constexpr quint16 kTypeA = 1;
constexpr quint16 kTypePtr = 12;
constexpr quint16 kTypeTxt = 16;
constexpr quint16 kTypeSrv = 33;
constexpr quint16 kClass = 0x8001; // IN with the unicast-response / cache-flush bit
constexpr quint32 kTtlSeconds = 120;
constexpr quint16 kResponseFlags = 0x8400; // QR and AA
constexpr int kHeaderSize = 12;
constexpr int kMaxLabelBytes = 63;
constexpr int kMaxNameSteps = 128;
constexpr int kMaxPointers = 16;
constexpr int kMaxTxtString = 255;
constexpr int kNickCutBytes = 180;
constexpr int kAvatarCutBytes = 250;

QString serviceType();    // "_velthar-intranet._tcp.local"
QString groupAddress();   // "224.0.0.251"
QString dotServiceType(); // "." + serviceType(): the tail of every instance name

// The instance name a client announces for its account id, and its host name (the SRV target).
QString instanceNameFor(const QString &accid);
QString hostNameFor(const QString &instanceName);

// Labels of 1 to 63 bytes behind their length, longer ones left out, a zero byte at the end.
QByteArray encodeName(const QString &name);

// Reads a possibly compressed name starting at pos. pos moves past the name, or just past the
// first pointer when one was followed. True when the name read is not empty.
bool readName(const QByteArray &packet, int &pos, QString &out);

struct Header
{
    quint16 id = 0;
    quint16 flags = 0;
    quint16 qdCount = 0;
    quint16 anCount = 0;
    quint16 nsCount = 0;
    quint16 arCount = 0;

    bool isResponse() const { return flags & 0x8000; }
    int recordCount() const { return anCount + nsCount + arCount; }
};

struct Question
{
    QString name;
    quint16 type = 0; // 0 when the question was cut before its type
    int nameOffset = 0;
};

struct Record
{
    QString owner;
    quint16 type = 0;
    quint32 ttl = 0;
    int rdata = 0; // offset of RDATA in the datagram
    int rdLength = 0;
};

struct Datagram
{
    Header header;
    QList<Question> questions;
    int questionEnd = kHeaderSize; // may lie past the end when the last question was cut
    QList<Record> records;         // those read before the first unreadable one
};

// False (and nothing read) for a datagram shorter than the header.
bool readDatagram(const QByteArray &packet, Datagram &out);

// RDATA readers; each stays inside the datagram.
bool readPtr(const QByteArray &packet, const Record &record, QString &name);
bool readSrv(const QByteArray &packet, const Record &record, quint16 &port, QString &target);
QList<QByteArray> readTxt(const QByteArray &packet, const Record &record);
quint32 readA(const QByteArray &packet, const Record &record); // 0 unless RDLENGTH is 4

// The rest of the last string starting with key ("accid=" ...), trimmed; empty when none does.
QString txtValue(const QList<QByteArray> &txt, const QByteArray &key);

QByteArray buildQuery(const QString &name, quint16 type);

// What a client says about itself in a response.
struct Announcement
{
    QString instanceName;
    QString hostName;
    quint16 port = 0;
    QList<QByteArray> txt;
    quint32 ipv4 = 0; // 0: no A record
};

QList<QByteArray> announcedTxt(const QString &accid, const QString &nick, const QString &avatar);

// The answer to a query: its ID and question section copied, then PTR, SRV, TXT and A records
// whose owner points at the question name at ownerOffset. Empty when the query cannot carry one.
QByteArray buildResponse(const QByteArray &query, int ownerOffset, const Announcement &self);

} // namespace mdns
