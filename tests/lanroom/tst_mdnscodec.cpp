/*
 * Checks the mDNS codec byte by byte: the queries and responses it builds, and how it reads names,
 * records and TXT strings from datagrams that may be damaged. Expected packets are written out in
 * hex, so a change in the wire format shows at once. Reading goes in steps: readDatagram lists
 * questions and records with the place and length of their data, and readPtr, readSrv, readTxt and
 * readA then take a record together with the same packet. They need the packet because names may
 * point back into it.
 */
#include "lanroom/MdnsCodec.h"
#include "support/TestMain.h"

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text); // blanks are skipped
}

// The service type as it goes on the wire.
const char *kTypeName = "11 5f76656c746861722d696e7472616e6574 04 5f746370 05 6c6f63616c 00";

// A pointer chain: "a" at offset 0, then `count` pointers each to the one before; the reader
// starts at the last pointer.
QByteArray pointerChain(int count, int &start)
{
    // The name "a" fills offsets 0 to 2, so the first pointer stands at offset 3 and holds c0 00.
    // The second stands at 5 and holds c0 03.
    QByteArray packet = hex("01 61 00");
    int previous = 0;
    for (int i = 0; i < count; ++i) {
        start = packet.size();
        // The two top bits mark a pointer; the other 14 bits hold the offset, with its high part
        // in this byte.
        packet.append(char(0xC0 | (previous >> 8)));
        packet.append(char(previous & 0xff));
        previous = start;
    }
    return packet;
}

} // namespace

class TestMdnsCodec : public QObject
{
    Q_OBJECT

private slots:
    void queryBytes();
    void responseBytes_data();
    void responseBytes();
    void responseOwnedByGivenQuestion();
    void txtCuts_data();
    void txtCuts();
    void longLabelLeftOut();
    void readName_data();
    void readName();
    void readDatagram_data();
    void readDatagram();
    void txtReaderStaysInsideRdata();
};

void TestMdnsCodec::queryBytes()
{
    // The header has the id 0, no flags and one question. Behind the name come type 12 for PTR and
    // class 1 with its top bit set.
    QCOMPARE(mdns::buildQuery(mdns::serviceType(), mdns::kTypePtr).toHex(' '),
             (hex("0000 0000 0001 0000 0000 0000") + hex(kTypeName) + hex("000c 8001")).toHex(' '));
    // A dot in the account would split it into two labels, so it becomes a hyphen. The host name
    // reuses that first label.
    QCOMPARE(mdns::instanceNameFor("a.b"), QString("a-b._velthar-intranet._tcp.local"));
    QCOMPARE(mdns::hostNameFor("a-b._velthar-intranet._tcp.local"), QString("a-b.local"));
}

void TestMdnsCodec::responseBytes_data()
{
    QTest::addColumn<quint32>("ipv4");
    QTest::addColumn<QByteArray>("expectedAnswers");
    // All answers start with c00c, a pointer to offset 12, where the question's name begins. The
    // data length 0x24 is 36: 6 bytes for the label "alice" and 30 for the service type.
    const QByteArray ptr = hex("c00c 000c 8001 00000078 0024 05616c696365") + hex(kTypeName);
    // The length 0x13 is 19: priority, weight and port take 6 bytes, alice.local takes 13. The
    // port 0x1f90 is 8080.
    const QByteArray srv = hex("c00c 0021 8001 00000078 0013 0000 0000 1f90"
                               "05616c696365 056c6f63616c 00");
    // The length 0x17 is 23: "accid=alice" and "nick=Alice" have 11 and 10 bytes, each with a
    // length byte in front. The blank avatar has no string.
    const QByteArray txt = hex("c00c 0010 8001 00000078 0017"
                               "0b 61636369643d616c696365 0a 6e69636b3d416c696365");
    const QByteArray a = hex("c00c 0001 8001 00000078 0004 0a010203");
    QTest::newRow("with IPv4") << quint32(0x0A010203)
                               << QByteArray(hex("0004") + ptr + srv + txt + a);
    // An address of 0 means none is known: the A record is left out and the answer count drops
    // from 4 to 3.
    QTest::newRow("without IPv4") << quint32(0) << QByteArray(hex("0003") + ptr + srv + txt);
}

void TestMdnsCodec::responseBytes()
{
    QFETCH(quint32, ipv4);
    QFETCH(QByteArray, expectedAnswers);
    QByteArray query = mdns::buildQuery(mdns::serviceType(), mdns::kTypePtr);
    // The query is built with the id 0, so another id is set here to show that the response copies
    // it.
    query[0] = char(0x12);
    query[1] = char(0x34);
    mdns::Announcement self;
    self.instanceName = mdns::instanceNameFor("alice");
    self.hostName = mdns::hostNameFor(self.instanceName);
    self.port = 8080;
    self.txt = mdns::announcedTxt("alice", "Alice", "  ");
    self.ipv4 = ipv4;
    const QByteArray response = mdns::buildResponse(query, mdns::kHeaderSize, self);
    // ID copied, QR+AA, the question count and the question itself copied.
    const QByteArray head = hex("1234 8400 0001") + expectedAnswers.left(2) + hex("0000 0000");
    // The first two bytes of expectedAnswers are the answer count, which belongs in the header;
    // the rest follows the question.
    QCOMPARE(response.left(12).toHex(' '), head.toHex(' '));
    QCOMPARE(response.mid(12, query.size() - 12), query.mid(12));
    QCOMPARE(response.mid(query.size()).toHex(' '), expectedAnswers.mid(2).toHex(' '));
}

void TestMdnsCodec::responseOwnedByGivenQuestion()
{
    // Two questions: the answers point at the second name when that one matched.
    QByteArray query = mdns::buildQuery("other.local", mdns::kTypeA);
    // The low byte of the question count. It must match the question appended by hand below.
    query[5] = 2;
    // The offset at which the second question will begin: 12 for the header, 13 for other.local
    // and 4 for type and class make 29, so the answers must start with c0 1d.
    const int second = query.size();
    query.append(mdns::encodeName(mdns::instanceNameFor("bob")));
    query.append(hex("0021 8001"));
    mdns::Announcement self;
    self.instanceName = mdns::instanceNameFor("bob");
    self.hostName = mdns::hostNameFor(self.instanceName);
    self.port = 1;
    self.txt = mdns::announcedTxt("bob", "", "");
    const QByteArray response = mdns::buildResponse(query, second, self);
    QCOMPARE(response.mid(query.size(), 2).toHex(),
             QByteArray("c0") + QByteArray::number(second, 16));
    QCOMPARE(quint8(response.at(5)), quint8(2));

    mdns::Datagram read;
    QVERIFY(mdns::readDatagram(response, read));
    // PTR, SRV and TXT in this order; no address was set. The SRV record is therefore at index 1.
    QCOMPARE(read.records.size(), 3);
    QCOMPARE(read.records.at(1).owner, mdns::instanceNameFor("bob"));
    quint16 port = 0;
    QString target;
    QVERIFY(mdns::readSrv(response, read.records.at(1), port, target));
    QCOMPARE(port, quint16(1));
    QCOMPARE(target, QString("bob.local"));

    // No answer without a question to point at.
    QVERIFY(mdns::buildResponse(hex("0000 0000 0000 0000 0000 0000 00"), 12, self).isEmpty());
    // This packet is shorter than a header, so the question's offset lies outside it.
    QVERIFY(mdns::buildResponse(hex("0000 00"), 12, self).isEmpty());
}

// A TXT string has one length byte and so holds at most 255 bytes, name and equals sign included.
// A long nick is cut, but an avatar that does not fit is left out, as part of an address would be
// of no use.
void TestMdnsCodec::txtCuts_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QList<QByteArray>>("expected");
    const QString longNick(200, QChar('n'));
    // The limit counts the bytes of the nick alone; with "nick=" the string has 185.
    QTest::newRow("nick cut to 180 bytes")
        << longNick << QString() << QList<QByteArray>{"accid=x", "nick=" + QByteArray(180, 'n')};
    // Three-byte characters: the cut falls inside the 61st.
    const QString wide(61, QChar(0x4E2D));
    // The 61 characters take 183 bytes in UTF-8, and the 180 that are kept hold the first 60.
    QTest::newRow("nick cut inside a character")
        << wide << QString() << QList<QByteArray>{"accid=x", "nick=" + wide.toUtf8().left(180)};
    const QString url248 = "http://" + QString(241, QChar('a'));
    // "avatar=" has 7 bytes, and 7 + 248 is exactly 255. One byte more, as in the next row, is too
    // long.
    QTest::newRow("avatar of 248 bytes fits 255")
        << "n" << url248 << QList<QByteArray>{"accid=x", "nick=n", "avatar=" + url248.toUtf8()};
    QTest::newRow("avatar of 249 bytes left out")
        << "n" << url248 + "a" << QList<QByteArray>{"accid=x", "nick=n"};
    // After the cut to 250 bytes the string would still have 257, so it is left out.
    QTest::newRow("avatar of 300 bytes cut to 250, then left out")
        << "n" << QString(300, QChar('a')) << QList<QByteArray>{"accid=x", "nick=n"};
    // A blank avatar gives no string, while an empty nick is still announced as "nick=".
    QTest::newRow("blank avatar") << ""
                                  << " " << QList<QByteArray>{"accid=x", "nick="};
}

void TestMdnsCodec::txtCuts()
{
    QFETCH(QString, nick);
    QFETCH(QString, avatar);
    QTEST(mdns::announcedTxt("x", nick, avatar), "expected");
}

void TestMdnsCodec::longLabelLeftOut()
{
    const QString label64(64, QChar('a'));
    const QString label63(63, QChar('b'));
    // A label may have 63 bytes at most. The longer one is skipped whole, not cut, and the rest of
    // the name is kept.
    QCOMPARE(mdns::encodeName(label64 + ".local"), hex("05 6c6f63616c 00"));
    // The empty labels from the double dot and the dot at the end are skipped. A zero length byte
    // there would end the name early.
    QCOMPARE(mdns::encodeName(label63 + "..local."),
             QByteArray(1, char(63)) + label63.toLatin1() + hex("05 6c6f63616c 00"));
    // A client whose account id is one long label announces the shortened name.
    QCOMPARE(mdns::encodeName(mdns::instanceNameFor(label64)), hex(kTypeName));
}

// endPos is where the caller goes on reading, and it is checked for failed reads too. Most
// failures here leave the position in front of the part that could not be read.
void TestMdnsCodec::readName_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("endPos");

    // The position ends behind the zero byte, so the ff after it is not touched.
    QTest::newRow("plain") << hex("01 61 02 62 63 00 ff") << 0 << true << "a.bc" << 6;
    QTest::newRow("no zero byte at the end") << hex("01 61") << 0 << true << "a" << 2;
    QTest::newRow("at the end") << hex("01 61 00") << 3 << false << "" << 3;
    // The zero byte is consumed, but a name without labels counts as a failure.
    QTest::newRow("root name only") << hex("00") << 0 << false << "" << 1;
    QTest::newRow("label past the end") << hex("05 61 62") << 0 << false << "" << 0;
    QTest::newRow("length 63 fits") << QByteArray(1, char(63)) + QByteArray(63, 'x') + '\0' << 0
                                    << true << QString(63, QChar('x')) << 65;
    // The length bytes 64 and 191 have 01 and 10 as their top bits. They are neither a label,
    // which needs 00, nor a pointer, which needs 11.
    QTest::newRow("length 64") << QByteArray(1, char(64)) + QByteArray(64, 'x') << 0 << false << ""
                               << 0;
    QTest::newRow("length 191") << QByteArray(1, char(191)) + QByteArray(191, 'x') << 0 << false
                                << "" << 0;
    QTest::newRow("self pointer") << hex("01 61 c0 02") << 2 << false << "" << 2;
    // A pointer may only lead to an earlier offset. This one at 0 points to 2 and is refused,
    // although a good name stands there.
    QTest::newRow("forward pointer") << hex("c0 02 01 61 00") << 0 << false << "" << 0;
    QTest::newRow("pointer outside") << hex("01 61 00 c0 ff") << 3 << false << "" << 3;
    QTest::newRow("pointer cut") << hex("01 61 00 c0") << 3 << false << "" << 3;
    // Reads "b" at offset 3, then follows the pointer at 5 to "a" at 0. The position becomes 7,
    // behind the pointer, and not the end of the place it led to.
    QTest::newRow("after a pointer the position stays behind it")
        << hex("01 61 00 01 62 c0 00 ee") << 3 << true << "b.a" << 7;
    int start = 0;
    const QByteArray sixteen = pointerChain(16, start);
    QTest::newRow("16 pointers") << sixteen << start << true << "a" << start + 2;
    const QByteArray seventeen = pointerChain(17, start);
    // One pointer over the cap. The position has already moved behind the first pointer, although
    // the read fails.
    QTest::newRow("17 pointers") << seventeen << start << false << "" << start + 2;
    // Backward pointer loops end at the pointer cap; labels and pointers end at 128 steps.
    QTest::newRow("pointer loop") << hex("01 61 c0 00") << 0 << false << "" << 4;
}

void TestMdnsCodec::readName()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, start);
    int pos = start;
    QString name;
    QTEST(mdns::readName(packet, pos, name), "ok");
    QFETCH(bool, ok);
    // The name is compared only after a good read, as a failed one may leave part of a name.
    if (ok)
        QTEST(name, "name");
    QTEST(pos, "endPos");
}

// Only a datagram shorter than the 12-byte header gives false. With damage further on, the result
// is true and what was read before the damage is kept.
void TestMdnsCodec::readDatagram_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<quint16>>("questionTypes");
    QTest::addColumn<QList<quint16>>("recordTypes");

    const QByteArray a = hex("01 61 00 0001 8001 00000078 0004 01020304");
    const QByteArray txt = hex("01 62 00 0010 8001 00000078 0003 02 6869");
    // Ten bytes, two short of a header.
    QTest::newRow("short") << hex("0000 8400 0000 0001 0000") << false << QList<quint16>()
                           << QList<quint16>();
    QTest::newRow("two records") << hex("0000 8400 0000 0002 0000 0000") + a + txt << true
                                 << QList<quint16>() << QList<quint16>{1, 16};
    // The second record announces three bytes of data and has two.
    QTest::newRow("RDATA past the end keeps the earlier record")
        << hex("0000 8400 0000 0002 0000 0000") + a + txt.left(txt.size() - 1) << true
        << QList<quint16>() << QList<quint16>{1};
    QTest::newRow("fixed fields cut")
        << hex("0000 8400 0000 0002 0000 0000") + a + hex("01 62 00 0010") << true
        << QList<quint16>() << QList<quint16>{1};
    // The counts claim far more records than there are bytes, so reading has to end with the
    // packet and not with the count.
    QTest::newRow("counts past the end")
        << hex("0000 8400 0001 ffff ffff ffff") + hex("01 71 00 000c 8001") + a << true
        << QList<quint16>{12} << QList<quint16>{1};
    // The question is still listed, with the type 0, because its name was whole.
    QTest::newRow("question cut before its type") << hex("0000 0000 0001 0000 0000 0000 01 71 00")
                                                  << true << QList<quint16>{0} << QList<quint16>();
    // The txt record at the end is good but is not read: after a bad owner name its start cannot
    // be found.
    QTest::newRow("bad owner ends the records")
        << hex("0000 8400 0000 0003 0000 0000") + a + hex("c0 ff") + txt << true << QList<quint16>()
        << QList<quint16>{1};
    // 0x40 is no valid length byte, so the question fails and the good record behind it is not
    // reached.
    QTest::newRow("bad question name ends everything")
        << hex("0000 0000 0002 0001 0000 0000 40") + a << true << QList<quint16>()
        << QList<quint16>();
    QTest::newRow("answer owner through a pointer")
        << hex("0000 8400 0001 0001 0000 0000 01 71 00 0010 8001 c00c 0001 8001 00000000 0004 "
               "7f000001")
        << true << QList<quint16>{16} << QList<quint16>{1};
}

void TestMdnsCodec::readDatagram()
{
    QFETCH(QByteArray, packet);
    mdns::Datagram read;
    QTEST(mdns::readDatagram(packet, read), "ok");
    QList<quint16> questionTypes, recordTypes;
    for (const mdns::Question &q : read.questions)
        questionTypes.append(q.type);
    for (const mdns::Record &r : read.records) {
        recordTypes.append(r.type);
        // The readers below rely on this: the data of a listed record lies wholly inside the
        // packet.
        QVERIFY(r.rdata + r.rdLength <= packet.size());
        // Every reader stays inside the datagram whatever the record holds.
        QString text;
        quint16 port = 0;
        mdns::readPtr(packet, r, text);
        mdns::readSrv(packet, r, port, text);
        mdns::readTxt(packet, r);
        mdns::readA(packet, r);
    }
    QTEST(questionTypes, "questionTypes");
    QTEST(recordTypes, "recordTypes");
}

void TestMdnsCodec::txtReaderStaysInsideRdata()
{
    // The second string claims more bytes than RDATA has; the bytes after RDATA are not read.
    const QByteArray packet = hex("0000 8400 0000 0001 0000 0000 01 62 00 0010 8001 00000078 0006"
                                  "02 6869 05 6a6b 6c6d6e6f");
    mdns::Datagram read;
    QVERIFY(mdns::readDatagram(packet, read));
    QCOMPARE(read.records.size(), 1);
    // Of the six bytes of data, three are "hi" with its length. The next string claims five bytes
    // where two are left, and is dropped, not shortened.
    QCOMPARE(mdns::readTxt(packet, read.records.first()), QList<QByteArray>{"hi"});
    // With the key given twice, the later value is taken, and its blanks are trimmed.
    QCOMPARE(mdns::txtValue({"accid=a", "nick=n", "accid= b "}, "accid="), QString("b"));
    // The key is compared with its case, so nothing matches and the value is empty.
    QCOMPARE(mdns::txtValue({"ACCID=a"}, "accid="), QString());
}

NUVARIN_TEST_MAIN(TestMdnsCodec)
#include "tst_mdnscodec.moc"
