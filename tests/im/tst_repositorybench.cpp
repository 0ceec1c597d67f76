// What holding one received message costs: a put into a conversation already holding its full
// share of records, beside the recent records of all conversations at their cap. The figures are
// for reading (run with -callgrind for instructions), not asserted.
#include "im/MessageRepository.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

namespace {

MessageInfo record(const QString &sender, const QString &msgId, qint64 ms)
{
    MessageInfo m;
    m.sessionId = QStringLiteral("peer");
    m.senderId = sender;
    m.msgId = msgId;
    m.content = QStringLiteral("第 %1 条").arg(ms);
    m.kind = MessageKind::Text;
    m.time = QDateTime::fromMSecsSinceEpoch(1700000000000LL + ms);
    return m;
}

} // namespace

class BenchRepository : public QObject
{
    Q_OBJECT

private slots:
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
        MessageRepository repository;
        // Full in every build: a full conversation is what is measured.
        constexpr int kHeld = testsupport::kBenchShare.of(MessageRepository::kRecentCap,
                                                          MessageRepository::kRecentCap);
        for (int i = 0; i < kHeld; ++i)
            repository.put(record(i % 2 ? QStringLiteral("me") : QStringLiteral("peer"),
                                  QStringLiteral("held-%1").arg(i), i));
        qint64 next = MessageRepository::kRecentCap;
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
