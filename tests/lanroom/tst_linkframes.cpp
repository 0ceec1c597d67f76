/*
 * Sends bytes to one running service over a raw socket and checks which messages come out and
 * whether the link stays open. A frame is a four-byte length followed by that many bytes of JSON.
 * Bytes wait in the service's readBuffers, one buffer per socket, until a frame is whole; then the
 * payload is parsed and a message ends up in recentMessages. The last test calls linkframes::read
 * directly, without a socket, to pin down what it consumes. init() and cleanup() give each test
 * and data row a new service.
 */
#include "lanroom/IntranetCodec.h"
#include "lanroom/LinkFrames.h"
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

#include <QRandomGenerator>

using testsupport::bufferedBytes;
using testsupport::frame;
using testsupport::guidsOf;
using testsupport::lanService;
using testsupport::lengthField;
using testsupport::ManualClock;
using testsupport::paddedMsg;
using testsupport::RawLink;
using testsupport::wireMsg;

// How one service reads what arrives on a link, over a raw loopback socket.
class TestLinkFrames : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void framing_data();
    void framing();
    void largestFrameIsWaitedFor();
    void randomBytesNeverCrash();
    void readerAlone_data();
    void readerAlone();

private:
    // The bus and the clock are handed to the service, so they are declared before it and
    // destroyed after it. They are shared by all tests of the class.
    MdnsBus m_bus;
    ManualClock m_clock;
    std::unique_ptr<IntranetService> m_service;
};

void TestLinkFrames::init()
{
    m_service = lanService(m_bus, m_clock, "me");
    m_service->start();
    QVERIFY(m_service->running);
}

void TestLinkFrames::cleanup()
{
    // Ends the service between rows, so that buffers, bound accounts and seen guids do not carry
    // over.
    m_service.reset();
}

// Each row gives the writes in order, the guids that must arrive and whether the service must
// close the link. A wrong length closes it, because nobody can tell where the next frame would
// start. A wrong payload does not, because its length still leads to the next frame.
void TestLinkFrames::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<bool>("closed");

    const QByteArray m1 = frame(wireMsg("b", "g1"));
    const QByteArray m2 = frame(wireMsg("b", "g2"));
    QTest::newRow("two frames in one write")
        << QList<QByteArray>{m1 + m2} << QStringList{"g1", "g2"} << false;
    // The cuts fall after byte 2, inside the length field, and after byte 11, inside the payload.
    QTest::newRow("one frame in three writes")
        << QList<QByteArray>{m1.left(2), m1.mid(2, 9), m1.mid(11)} << QStringList{"g1"} << false;
    QTest::newRow("a cut header waits")
        << QList<QByteArray>{m1.left(3), m1.mid(3) + m2} << QStringList{"g1", "g2"} << false;
    QTest::newRow("length 0 closes; frames before it stay handed on")
        << QList<QByteArray>{m1 + lengthField(0) + m2} << QStringList{"g1"} << true;
    QTest::newRow("length 33554433 closes")
        << QList<QByteArray>{m1, lengthField(33554433) + "{}"} << QStringList{"g1"} << true;
    // The length has to be taken as unsigned. As a signed number it would be -1 and would pass a
    // test against the upper limit alone.
    QTest::newRow("length 0xffffffff closes")
        << QList<QByteArray>{lengthField(0xffffffff)} << QStringList{} << true;
    QTest::newRow("bad JSON dropped, the link stays")
        << QList<QByteArray>{frame(QByteArray("{\"t\":\"msg\",")) + frame(QByteArray("[1]")) + m2}
        << QStringList{"g2"} << false;
    QTest::newRow("a frame that is not UTF-8 JSON dropped")
        << QList<QByteArray>{frame(QByteArray("\xff\xfe\x00\x01", 4)), m1} << QStringList{"g1"}
        << false;
    // The sender "me" is the service's own account, so the message is dropped without binding the
    // link to that account.
    QTest::newRow("a frame from our own account changes nothing")
        << QList<QByteArray>{frame(wireMsg("me", "own"))} << QStringList{} << false;
    QTest::newRow("ping and bye deliver nothing")
        << QList<QByteArray>{frame(testsupport::controlMsg("ping", "b")) +
                             frame(testsupport::controlMsg("bye", "b"))}
        << QStringList{} << false;
}

void TestLinkFrames::framing()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QStringList, delivered);
    QFETCH(bool, closed);

    QSignalSpy peers(m_service.get(), &IntranetService::peersChanged);
    RawLink link;
    QVERIFY(link.connectTo(*m_service));
    TRY_COMPARE(m_service->readBuffers.size(), 1);
    // Taken before anything is sent, while this is the only link. It is used again only in the
    // branch where the link stays open, since a closed link's socket may be gone.
    QTcpSocket *accepted = m_service->readBuffers.keys().first();
    for (const QByteArray &bytes : writes) {
        link.send(bytes);
        QTest::qWait(20); // a read of its own for every write
    }
    if (closed) {
        QVERIFY(link.waitClosed());
        QVERIFY(m_service->readBuffers.isEmpty());
        QVERIFY(m_service->linkAccids.isEmpty());
    } else {
        // A last frame shows the link still reads.
        link.sendMsg(wireMsg("b", "probe"));
        // value() gives an empty string past the end of the list, so asking for the entry is fine
        // before the probe has arrived. For two delivered messages the probe must be at index 2.
        TRY_COMPARE(guidsOf(m_service->recentMessages).value(delivered.size()), QString("probe"));
        QCOMPARE(m_service->recentMessages.size(), delivered.size() + 1);
        QVERIFY(link.isConnected());
        // Bound to the first other account heard: never to our own.
        QCOMPARE(m_service->linkAccids.value(accepted), QString("b"));
        QCOMPARE(m_service->readBuffers.value(accepted), QByteArray());
        // Taking the probe away lets both branches share the comparison of guids below.
        m_service->recentMessages.removeLast();
    }
    QCOMPARE(guidsOf(m_service->recentMessages), delivered);
    QCOMPARE(peers.size(), 0); // b is no peer of ours: nothing to link
    // The guid of our own message must not be remembered as seen either.
    QVERIFY(!m_service->seenGuids.contains("own"));
}

// Shows that a frame with the largest allowed payload is kept until its last byte has come, then
// delivered whole and let go of.
void TestLinkFrames::largestFrameIsWaitedFor()
{
    const IntranetWireMsg sent = paddedMsg("big", int(linkframes::kMaxPayload));
    const QByteArray payload = buildWireJson(sent).toUtf8();
    // The test means something only if the JSON is exactly at the limit: one byte more would close
    // the link.
    QCOMPARE(payload.size(), qsizetype(linkframes::kMaxPayload));
    RawLink link;
    QVERIFY(link.connectTo(*m_service));
    const QByteArray whole = frame(payload);
    // One byte is held back. Of 4 + 33554432 bytes, 33554435 must wait in the buffer while no
    // message appears.
    link.send(whole.left(whole.size() - 1));
    TRY_COMPARE(bufferedBytes(*m_service), qint64(whole.size() - 1));
    QVERIFY(m_service->recentMessages.isEmpty());
    QVERIFY(link.isConnected());
    link.send(whole.right(1));
    TRY_COMPARE(m_service->recentMessages.size(), 1);
    QCOMPARE(m_service->recentMessages.first().guid, QString("big"));
    QCOMPARE(m_service->recentMessages.first().text, sent.text);
    QCOMPARE(bufferedBytes(*m_service), 0);
    QVERIFY(link.isConnected());
}

// Throws noise and damaged frames at the service over 20 links. Nothing is expected of the single
// links, as both closing and staying open are allowed.
void TestLinkFrames::randomBytesNeverCrash()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator random(29);
    const QByteArray valid = buildWireJson(wireMsg("b", "g")).toUtf8();
    for (int round = 0; round < 20; ++round) {
        RawLink link;
        QVERIFY(link.connectTo(*m_service));
        for (int write = 0; write < 30 && link.isConnected(); ++write) {
            QByteArray bytes;
            if (random.bounded(3) == 0) {
                // Plain noise: usually a length past the limit.
                bytes.resize(random.bounded(1, 64));
                for (char &byte : bytes)
                    byte = char(random.bounded(256));
            } else {
                // A frame of the right length around a damaged message.
                QByteArray payload = valid;
                // Overwrites one to five bytes. The length field is computed afterwards, so the
                // frame boundary holds and the damage reaches the JSON parser.
                for (int flips = random.bounded(1, 6); flips > 0; --flips)
                    payload[random.bounded(int(payload.size()))] = char(random.bounded(256));
                bytes = frame(payload);
            }
            link.send(bytes);
        }
        QTest::qWait(5);
    }
    // The service still reads a fresh link.
    RawLink last;
    QVERIFY(last.connectTo(*m_service));
    last.sendMsg(wireMsg("b", "after-noise"));
    // The last message is checked, not the first, because a damaged frame may still have parsed
    // and been delivered earlier.
    TRY_VERIFY(!m_service->recentMessages.isEmpty() &&
               m_service->recentMessages.last().guid == "after-noise");
}

// Here consumed counts only whole frames, and closeLink reports a length that is not allowed.
// Bytes behind consumed are left for the next read.
void TestLinkFrames::readerAlone_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<int>("consumed");
    QTest::addColumn<bool>("closeLink");

    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{} << 0 << false;
    // The size is given because a plain literal would end at its first zero byte and leave the
    // array empty.
    QTest::newRow("cut header") << QByteArray("\x00\x00", 2) << QList<QByteArray>{} << 0 << false;
    QTest::newRow("cut payload") << lengthField(3) + "ab" << QList<QByteArray>{} << 0 << false;
    // The first frame takes 4 + 1 = 5 bytes. The second announces two bytes and has one, so it
    // stays in the buffer.
    QTest::newRow("one byte payload, then a cut one")
        << lengthField(1) + "a" + lengthField(2) + "b" << QList<QByteArray>{"a"} << 5 << false;
    QTest::newRow("largest length waits")
        << lengthField(33554432) + "{" << QList<QByteArray>{} << 0 << false;
    // Reading stops in front of the zero length: 5 bytes are consumed, and the good frame behind
    // it is not returned.
    QTest::newRow("zero after a frame")
        << lengthField(1) + "a" + lengthField(0) + lengthField(1) + "b" << QList<QByteArray>{"a"}
        << 5 << true;
    QTest::newRow("one past the largest")
        << lengthField(33554433) << QList<QByteArray>{} << 0 << true;
}

void TestLinkFrames::readerAlone()
{
    QFETCH(QByteArray, buffer);
    const linkframes::Reading reading = linkframes::read(buffer);
    QTEST(reading.payloads, "payloads");
    QTEST(int(reading.consumed), "consumed");
    QTEST(reading.closeLink, "closeLink");
}

NUVARIN_TEST_MAIN(TestLinkFrames)
#include "tst_linkframes.moc"
