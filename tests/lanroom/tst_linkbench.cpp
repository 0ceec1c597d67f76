/*
 * Measures what it costs to split a link's bytes into frames and to load and extend the message
 * history. Input is prepared outside the QBENCHMARK blocks, so that only the reading or appending
 * is timed. A block may run many times, so its body has to give the same result on each pass. The
 * check after each block makes sure that the measured work was really done.
 */
#include "lanroom/IntranetCodec.h"
#include "lanroom/LinkFrames.h"
#include "support/LanRoomFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

using testsupport::frame;
using testsupport::lanService;
using testsupport::ManualClock;
using testsupport::wireMsg;

namespace {

constexpr int kSmallFrames = testsupport::kBenchShare.of(10000, 1000);
// Full in every build: a full history is what is measured.
constexpr int kHistory =
    testsupport::kBenchShare.of(IntranetService::kHistoryCap, IntranetService::kHistoryCap);
constexpr int kFirstSecond = testsupport::notASize(1700000000);

IntranetMessage historyItem(int i, const QString &domain)
{
    IntranetMessage m;
    // The number is padded to twelve digits, so item 7 ends in 000000000007. Guids differ for each
    // i and have the same length up to twelve digits.
    m.guid = QString("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    m.from = "b";
    m.nick = "Bee";
    m.kind = "text";
    m.text = QString("message number %1 of the room, a line of ordinary length").arg(i);
    // One second is added per item, so a higher i is a later message.
    m.ts = kFirstSecond + i;
    m.domain = domain;
    return m;
}

} // namespace

// What reading links and keeping the history cost.
class TestLinkBench : public QObject
{
    Q_OBJECT

private slots:
    void readManySmallFrames();
    void readOneLargeFrame();
    void loadThousandItemHistory();
    void appendToFullHistory();
};

void TestLinkBench::readManySmallFrames()
{
    QByteArray buffer;
    for (int i = 0; i < kSmallFrames; ++i)
        buffer += frame(wireMsg("b", QString("g%1").arg(i)));
    int parsed = 0;
    QBENCHMARK
    {
        parsed = 0;
        const linkframes::Reading reading = linkframes::read(buffer);
        for (const QByteArray &payload : reading.payloads) {
            IntranetWireMsg msg;
            // Counts the frames that also parse as messages. The count starts at 0 on each pass,
            // or a second pass would double it.
            parsed += parseWireJson(QString::fromUtf8(payload), msg) ? 1 : 0;
        }
    }
    QCOMPARE(parsed, kSmallFrames);
}

void TestLinkBench::readOneLargeFrame()
{
    // The payload is no JSON. That does not matter, as linkframes::read goes by the length field
    // alone and no message is parsed here.
    const QByteArray buffer = frame(QByteArray(int(linkframes::kMaxPayload), 'x'));
    qsizetype consumed = 0;
    QBENCHMARK
    {
        consumed = linkframes::read(buffer).consumed;
    }
    QCOMPARE(consumed, buffer.size());
}

void TestLinkBench::loadThousandItemHistory()
{
    MdnsBus bus;
    ManualClock clock;
    // Serves only to give the cache directory in which the history file is put.
    auto service = lanService(bus, clock, "me");
    QJsonArray items;
    for (int i = 0; i < kHistory; ++i)
        items.append(messageToJson(historyItem(i, i % 2 ? "LAN-me" : "LAN-x")));
    QFile file(service->cacheDir() + "/history.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    file.close();
    int shown = 0;
    QBENCHMARK
    {
        // A service of its own each time: the file is read and parsed as at start.
        auto fresh = lanService(bus, clock, "me");
        fresh->loadHistory("LAN-me");
        shown = int(fresh->recentMessages.size());
    }
    // Odd items belong to LAN-me, so half of the file matches the loaded domain, and no more than
    // kRecentCap of those are shown.
    QCOMPARE(shown, IntranetService::kRecentCap);
}

void TestLinkBench::appendToFullHistory()
{
    MdnsBus bus;
    ManualClock clock;
    auto service = lanService(bus, clock, "me");
    // The list is filled directly to one below the cap, and the call after the loop brings it
    // exactly to kHistoryCap. Each measured append therefore meets a full history and has to push
    // something out.
    for (int i = 0; i < kHistory - 1; ++i)
        service->history.append(historyItem(i, "LAN-me"));
    service->appendMessage(historyItem(kHistory - 1, "LAN-me"));
    // Counting on from the prepared items gives each append a guid that is not in the history yet.
    int next = kHistory;
    QBENCHMARK
    {
        service->appendMessage(historyItem(next++, "LAN-me"));
    }
    QCOMPARE(service->history.size(), IntranetService::kHistoryCap);
}

NUVARIN_TEST_MAIN(TestLinkBench)
#include "tst_linkbench.moc"
