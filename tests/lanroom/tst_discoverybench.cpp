#include "lanroom/MdnsCodec.h"
#include "support/LanRoomFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

using testsupport::lanService;
using testsupport::ManualClock;
using testsupport::peerAnswer;

namespace {

// Peer n answers from this port + n.
constexpr int kFirstPort = testsupport::notASize(2000);

} // namespace

// What one datagram costs once the record cache is full.
class TestDiscoveryBench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answerQueryAgainstFullCache();
    void readAnswerAgainstFullCache();

private:
    MdnsBus m_bus;
    ManualClock m_clock;
    std::unique_ptr<IntranetService> m_service;
};

void TestDiscoveryBench::initTestCase()
{
    m_service = lanService(m_bus, m_clock, "me", "Me", "127.0.0.9");
    m_service->start();
    QVERIFY(m_service->running);
    // Full in every build: a full cache is what is measured.
    constexpr int kCached = testsupport::kBenchShare.of(IntranetService::kMaxCacheEntries,
                                                        IntranetService::kMaxCacheEntries);
    for (int i = 0; i < kCached; ++i) {
        const QString accid = QString("peer%1").arg(i);
        m_bus.inject(peerAnswer(accid, quint16(kFirstPort + i),
                                {"accid=" + accid.toUtf8(), "nick=n"},
                                QString("10.0.%1.%2").arg(i / 200).arg(i % 200 + 1)),
                     "10.0.9.9");
    }
    QCOMPARE(m_service->mdnsRecords.size(), IntranetService::kMaxCacheEntries);
    QCOMPARE(m_service->peers.size(), IntranetService::kMaxCacheEntries);
}

void TestDiscoveryBench::answerQueryAgainstFullCache()
{
    const QByteArray query = mdns::buildQuery(mdns::serviceType(), mdns::kTypePtr);
    m_bus.clearSent();
    QBENCHMARK
    {
        m_service->handleMdnsPacket(query, "10.0.0.2");
    }
    QVERIFY(!m_bus.sent().isEmpty());
    m_bus.clearSent();
}

void TestDiscoveryBench::readAnswerAgainstFullCache()
{
    // An answer from a peer already cached: the records are stored and its peer re-applied.
    const QByteArray answer =
        peerAnswer("peer7", quint16(kFirstPort + 7), {"accid=peer7", "nick=n"}, "10.0.0.8");
    QBENCHMARK
    {
        m_service->handleMdnsPacket(answer, "10.0.9.9");
    }
    QCOMPARE(m_service->peers.value("peer7").host, QString("10.0.0.8"));
}

NUVARIN_TEST_MAIN(TestDiscoveryBench)
#include "tst_discoverybench.moc"
