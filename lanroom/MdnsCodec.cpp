/*
 * Builds and parses the DNS packets with which LAN-room clients find each other. Reading goes from
 * the header through the questions to the records, each stage starting at the offset where the
 * last one ended. Records keep only the offset of their data, so the RDATA readers need the same
 * packet again, because names in it may point back into earlier parts. buildResponse reuses the
 * question reader to find how much of a query to copy into its answer.
 */
#include "lanroom/MdnsCodec.h"

#include <QStringList>

namespace mdns {

namespace {

// The caller must have checked that pos + 1 lies in the packet. The bytes pass through quint8
// because char may be signed, and a byte such as 0x84 would otherwise spread its sign bit.
quint16 be16(const QByteArray &packet, int pos)
{
    return quint16((quint8(packet.at(pos)) << 8) | quint8(packet.at(pos + 1)));
}

quint32 be32(const QByteArray &packet, int pos)
{
    return (quint32(be16(packet, pos)) << 16) | be16(packet, pos + 2);
}

void append16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

void append32(QByteArray &out, quint32 value)
{
    append16(out, quint16(value >> 16));
    append16(out, quint16(value & 0xffff));
}

void appendAnswerRecord(QByteArray &out, int ownerOffset, quint16 type, const QByteArray &rdata)
{
    // The owner is a compression pointer, two set top bits and a 14-bit offset: offset 12 becomes
    // 0xC00C. buildResponse has checked the range.
    append16(out, quint16(0xC000 | ownerOffset));
    append16(out, type);
    append16(out, kClass);
    append32(out, kTtlSeconds);
    append16(out, quint16(rdata.size()));
    out.append(rdata);
}

QList<Question> readQuestions(const QByteArray &packet, int count, int &pos)
{
    QList<Question> questions;
    pos = kHeaderSize;
    for (int i = 0; i < count && pos < packet.size(); ++i) {
        Question question;
        question.nameOffset = pos;
        if (!readName(packet, pos, question.name))
            break;
        if (pos + 2 <= packet.size())
            question.type = be16(packet, pos);
        // Steps over type and class even when they were cut off, which puts pos at or past the end
        // and stops the loop.
        pos += 4;
        questions.append(question);
    }
    return questions;
}

QList<Record> readRecords(const QByteArray &packet, int count, int pos)
{
    QList<Record> records;
    for (int i = 0; i < count && pos < packet.size(); ++i) {
        Record record;
        // Ten fixed bytes follow the owner: type, class, TTL and data length. The class is not
        // kept.
        if (!readName(packet, pos, record.owner) || pos + 10 > packet.size())
            break;
        record.type = be16(packet, pos);
        record.ttl = be32(packet, pos + 4);
        record.rdLength = be16(packet, pos + 8);
        record.rdata = pos + 10;
        // A record whose data would overrun the packet is not stored. The RDATA readers rely on
        // this and check only against rdLength.
        if (record.rdata + record.rdLength > packet.size())
            break;
        pos = record.rdata + record.rdLength;
        records.append(record);
    }
    return records;
}

} // namespace

QString serviceType()
{
    return QStringLiteral("_velthar-intranet._tcp.local");
}
QString groupAddress()
{
    return QStringLiteral("224.0.0.251");
}
QString dotServiceType()
{
    return QLatin1Char('.') + serviceType();
}

QString instanceNameFor(const QString &accid)
{
    QString label = accid;
    // A dot would split the id into several labels: "a.b" is announced under the single label
    // "a-b", which hostNameFor can then take whole.
    label.replace(QLatin1Char('.'), QLatin1Char('-'));
    return label + dotServiceType();
}

QString hostNameFor(const QString &instanceName)
{
    return instanceName.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".local");
}

QByteArray encodeName(const QString &name)
{
    QByteArray out;
    for (const QString &part : name.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        const QByteArray label = part.toUtf8();
        // The limit counts UTF-8 bytes, not characters: 22 characters of three bytes each make 66
        // and are left out.
        if (label.size() > kMaxLabelBytes)
            continue;
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
    return out;
}

bool readName(const QByteArray &packet, int &pos, QString &out)
{
    out.clear();
    const int size = packet.size();
    if (pos < 0 || pos >= size)
        return false;
    // at walks through the labels and follows pointers, while pos, the caller's place, stops
    // moving at the first pointer.
    int at = pos;
    int pointers = 0;
    QStringList labels;
    for (int step = 0; step < kMaxNameSteps && at < size; ++step) {
        const quint8 length = quint8(packet.at(at));
        if (length == 0) {
            if (pointers == 0)
                pos = at + 1;
            break;
        }
        if ((length & 0xC0) == 0xC0) {
            if (at + 1 >= size)
                return false;
            // The low 14 bits are an offset from the start of the packet: 0xC0 0x0C leads to 12.
            const int target = ((length & 0x3F) << 8) | quint8(packet.at(at + 1));
            // A pointer must lead backwards, but the labels there can run forward into the same
            // pointer again; the count ends such a loop.
            if (target >= at || ++pointers > kMaxPointers)
                return false;
            if (pointers == 1)
                pos = at + 2;
            at = target;
            continue;
        }
        // Also turns away lengths 64 to 191, which are neither a label nor a pointer.
        if (length > kMaxLabelBytes || at + 1 + length > size)
            return false;
        labels.append(QString::fromUtf8(packet.constData() + at + 1, length));
        at += 1 + length;
        if (pointers == 0)
            pos = at;
    }
    // A name that runs to the end of the packet without its zero byte still yields the labels
    // read; the bare root name gives false.
    out = labels.join(QLatin1Char('.'));
    return !out.isEmpty();
}

bool readDatagram(const QByteArray &packet, Datagram &out)
{
    out = Datagram();
    if (packet.size() < kHeaderSize)
        return false;
    Header &header = out.header;
    header.id = be16(packet, 0);
    header.flags = be16(packet, 2);
    header.qdCount = be16(packet, 4);
    header.anCount = be16(packet, 6);
    header.nsCount = be16(packet, 8);
    header.arCount = be16(packet, 10);
    out.questions = readQuestions(packet, header.qdCount, out.questionEnd);
    out.records = readRecords(packet, header.recordCount(), out.questionEnd);
    return true;
}

bool readPtr(const QByteArray &packet, const Record &record, QString &name)
{
    int pos = record.rdata;
    return readName(packet, pos, name);
}

bool readSrv(const QByteArray &packet, const Record &record, quint16 &port, QString &target)
{
    if (record.rdLength < 6)
        return false;
    // Priority and weight take the first four bytes and are skipped. An unreadable target is left
    // empty, but the port still counts.
    port = be16(packet, record.rdata + 4);
    int pos = record.rdata + 6;
    if (!readName(packet, pos, target))
        target.clear();
    return true;
}

QList<QByteArray> readTxt(const QByteArray &packet, const Record &record)
{
    QList<QByteArray> strings;
    const int end = record.rdata + record.rdLength;
    int pos = record.rdata;
    while (pos < end) {
        const int length = quint8(packet.at(pos));
        // A zero length or a string running past the record ends the reading; the strings before
        // it are kept.
        if (length == 0 || pos + 1 + length > end)
            break;
        strings.append(packet.mid(pos + 1, length));
        pos += 1 + length;
    }
    return strings;
}

quint32 readA(const QByteArray &packet, const Record &record)
{
    return record.rdLength == 4 ? be32(packet, record.rdata) : 0;
}

QString txtValue(const QList<QByteArray> &txt, const QByteArray &key)
{
    QString value;
    for (const QByteArray &entry : txt) {
        if (entry.startsWith(key))
            value = QString::fromUtf8(entry.mid(key.size())).trimmed();
    }
    return value;
}

QByteArray buildQuery(const QString &name, quint16 type)
{
    QByteArray out;
    append16(out, 0); // ID
    append16(out, 0); // flags
    append16(out, 1);
    append16(out, 0);
    append16(out, 0);
    append16(out, 0);
    out.append(encodeName(name));
    append16(out, type);
    append16(out, kClass);
    return out;
}

QList<QByteArray> announcedTxt(const QString &accid, const QString &nick, const QString &avatar)
{
    QList<QByteArray> txt{QByteArrayLiteral("accid=") + accid.toUtf8(),
                          QByteArrayLiteral("nick=") + nick.toUtf8().left(kNickCutBytes)};
    if (!avatar.trimmed().isEmpty())
        txt.append(QByteArrayLiteral("avatar=") + avatar.toUtf8().left(kAvatarCutBytes));
    // buildResponse writes each string's length as a single byte, so an entry over 255 bytes is
    // left out whole.
    txt.removeIf([](const QByteArray &entry) { return entry.size() > kMaxTxtString; });
    return txt;
}

QByteArray buildResponse(const QByteArray &query, int ownerOffset, const Announcement &self)
{
    // be16 at offset 4 needs six bytes, and 0x3FFF is the largest offset a compression pointer can
    // hold.
    if (query.size() <= 5 || ownerOffset < kHeaderSize || ownerOffset > 0x3FFF)
        return {};
    const quint16 qdCount = be16(query, 4);
    if (qdCount == 0)
        return {};
    int questionEnd = kHeaderSize;
    readQuestions(query, qdCount, questionEnd);
    // The question reader may stop past the end of a cut query, so the end is pulled back before
    // anything is copied.
    questionEnd = qMin(questionEnd, int(query.size()));
    if (ownerOffset >= questionEnd)
        return {};

    QByteArray out = query.left(2);
    append16(out, kResponseFlags);
    append16(out, qdCount);
    // PTR, SRV and TXT make three; the A record is the fourth and must be counted under the same
    // condition that appends it below.
    append16(out, self.ipv4 ? 4 : 3);
    append16(out, 0);
    append16(out, 0);
    // The questions keep their place right after the header, so ownerOffset means the same name in
    // the answer as in the query.
    out.append(query.mid(kHeaderSize, questionEnd - kHeaderSize));

    appendAnswerRecord(out, ownerOffset, kTypePtr, encodeName(self.instanceName));
    QByteArray srv;
    append16(srv, 0); // priority
    append16(srv, 0); // weight
    append16(srv, self.port);
    srv.append(encodeName(self.hostName));
    appendAnswerRecord(out, ownerOffset, kTypeSrv, srv);
    QByteArray txt;
    for (const QByteArray &entry : self.txt) {
        txt.append(char(entry.size()));
        txt.append(entry);
    }
    appendAnswerRecord(out, ownerOffset, kTypeTxt, txt);
    if (self.ipv4) {
        QByteArray a;
        append32(a, self.ipv4);
        appendAnswerRecord(out, ownerOffset, kTypeA, a);
    }
    return out;
}

} // namespace mdns
