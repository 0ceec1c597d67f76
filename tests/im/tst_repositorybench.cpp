// What holding one received message costs: a put into a conversation already holding its full
// share of records, beside the recent records of all conversations at their cap. The figures are
// for reading (run with -callgrind for instructions), not asserted.
#include "im/MessageRepository.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include <memory>

namespace {

constexpr qint64 kFirstMs = testsupport::notASize(1700000000000LL);

MessageInfo record(const QString &sender, const QString &msgId, qint64 ms)
{
    MessageInfo m;
    m.sessionId = QStringLiteral("peer");
    m.senderId = sender;
    m.msgId = msgId;
    m.content = QStringLiteral("第 %1 条").arg(ms);
    m.kind = MessageKind::Text;
    m.time = QDateTime::fromMSecsSinceEpoch(kFirstMs + ms);
    return m;
}

} // namespace

class BenchRepository : public QObject
{
    Q_OBJECT

    // Qt Test runs a benchmark function again, with more iterations, until its measure is long
    // enough: the full conversation is made once per data row, and the puts keep it full.
    std::unique_ptr<MessageRepository> m_full;
    QByteArray m_fullFor;
    qint64 m_next = 0;

private slots:
    void cleanupTestCase() { m_full.reset(); }

    // A new message, a copy of the newest held one (its status or recall), and a new message
    // that came without an id, each into a conversation whose replace window is full.
    void putIntoAFullConversation_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("new message") << 0;
        QTest::newRow("copy of the newest") << 1;
        QTest::newRow("new message without id") << 2;
    }
    void putIntoAFullConversation()
    {
        QFETCH(int, kind);
        if (!m_full || m_fullFor != QTest::currentDataTag()) {
            m_full = std::make_unique<MessageRepository>();
            // Full in every build: a full conversation is what is measured.
            constexpr int kHeld = testsupport::kBenchShare.of(MessageRepository::kRecentCap,
                                                              MessageRepository::kRecentCap);
            for (int i = 0; i < kHeld; ++i)
                m_full->put(record(i % 2 ? QStringLiteral("me") : QStringLiteral("peer"),
                                   QStringLiteral("held-%1").arg(i), i));
            m_fullFor = QTest::currentDataTag();
            m_next = MessageRepository::kRecentCap;
        }
        MessageRepository &repository = *m_full;
        qint64 &next = m_next;
        QBENCHMARK
        {
            ++next;
            MessageInfo m =
                record(QStringLiteral("peer"), QStringLiteral("new-%1").arg(next), next);
            if (kind == 1)
                m = repository.held(QStringLiteral("peer")).constLast();
            else if (kind == 2)
                m.msgId.clear();
            repository.put(m);
        }
        const QList<MessageInfo> held = repository.held(QStringLiteral("peer"));
        QCOMPARE(held.size(), MessageRepository::kPerConversation);
        QVERIFY(repository.isKnown(held.constLast()));
    }
};

NUVARIN_TEST_MAIN(BenchRepository)
#include "tst_repositorybench.moc"
