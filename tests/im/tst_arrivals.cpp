// The announcement built alone over a store the test writes for: which records are announced,
// how often and in which order is the announcement's decision, whatever the machine's speed.
#include "core/SlicedBuild.h"
#include "im/Arrivals.h"
#include "im/MessageStore.h"
#include "support/TestMain.h"

#include <QSet>

#include <functional>
#include <vector>

namespace {

// Only the id and the content made from it differ between records; time and chat are the same for
// all, so an expected order can't come from timestamps.
MessageInfo peerMessage(const QString &id)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = QStringLiteral("bob");
    m.senderId = QStringLiteral("bob");
    m.receiverId = QStringLiteral("me");
    m.content = id;
    m.time = QDateTime::fromMSecsSinceEpoch(1000);
    return m;
}

// "r0..r2" is "r0", "r1", "r2"; anything else is itself.
QStringList expanded(const QStringList &words)
{
    QStringList out;
    for (const QString &word : words) {
        const qsizetype dots = word.indexOf(QLatin1String(".."));
        if (dots < 0) {
            out << word;
            continue;
        }
        // The prefix is exactly one character. In "r0..r299" the dots start at 2, so the first
        // number is read at 1 and the last at 5, past the dots and the second "r".
        const QString prefix = word.left(1);
        const int from = word.mid(1, dots - 1).toInt();
        const int to = word.mid(dots + 3).toInt();
        for (int i = from; i <= to; ++i)
            out << prefix + QString::number(i);
    }
    return out;
}

// The announcement over a store that holds the rows of `file` and writes what was queued when
// the test says so: the new rows told, newest first as a batch may be, then the batch kept.
struct Scene
{
    Scene()
        : arrivals(seams())
    {
        QObject::connect(&arrivals, &Arrivals::announced, [this](const MessageInfo &m) {
            announced << m.msgId;
            // Keyed by the count after this announcement is added, so "after 3" runs inside the
            // third signal, before a fourth can be sent.
            const auto then = onAnnounce.find(int(announced.size()));
            if (then != onAnnounce.end())
                then->second();
        });
    }

    ArrivalsSeams seams()
    {
        ArrivalsSeams s;
        s.storeKeeps = [this] { return storeKeeps; };
        s.whenKept = [this](std::function<void()> kept) {
            ++keptAsked;
            // Held back until write() runs it, so a step list decides when the store's word comes.
            waitingKept.push_back(std::move(kept));
        };
        return s;
    }

    void take(const QString &id)
    {
        queued << id;
        arrivals.take(peerMessage(id), false);
    }

    void write()
    {
        QStringList fresh;
        // Ids already in the file, or queued twice, give one fresh key at most: a, b, a on an
        // empty file yields the list b, a.
        for (const QString &id : std::exchange(queued, {})) {
            const QString key = MessageStore::rowKey(peerMessage(id));
            if (!file.contains(key)) {
                file.insert(key);
                fresh.prepend(key);
            }
        }
        // The new rows are told before the kept callbacks run. For a row stored earlier the
        // callback still runs, but its key was never told as new.
        if (!fresh.isEmpty())
            arrivals.freshRowsWritten(fresh);
        // Taking the list out first lets a callback ask whenKept again without changing the vector
        // being walked; what it adds waits for the next write().
        for (const std::function<void()> &kept : std::exchange(waitingKept, {}))
            kept();
    }

    // Needs a SlicedBuild among the children of the announcement; also true before any build has
    // started.
    bool settled() const { return !arrivals.findChild<SlicedBuild *>()->isRunning(); }

    bool storeKeeps = true;
    QSet<QString> file;
    QStringList queued;
    std::vector<std::function<void()>> waitingKept;
    int keptAsked = 0;
    QStringList announced;
    std::map<int, std::function<void()>> onAnnounce;
    // Declared last, so the members its seams reach through the scene are built before it and
    // destroyed after it.
    Arrivals arrivals;
};

} // namespace

class TestArrivals : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

void TestArrivals::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("announced");

    // The store tells these 300 keys with r299 first, yet r0 must be announced first.
    QTest::newRow("a burst: each once, in the order they came")
        << QStringList{"in r0..r299", "write", "settle"} << expanded({"r0..r299"});
    QTest::newRow("nothing before the store's word")
        << QStringList{"in a b", "settle"} << QStringList{};
    QTest::newRow("handed on again after a restart: held already, not announced")
        << QStringList{"stored a", "in a b", "write", "settle"} << QStringList{"b"};
    QTest::newRow("handed on again once announced: announced once")
        << QStringList{"in a", "write", "settle", "in a", "write", "settle"} << QStringList{"a"};
    // r30 is taken again from within the announcement of r0, while it still waits its turn. The
    // second write finds its row in the file, and r30 must keep its single place.
    QTest::newRow("handed on again after the store called it new, before its announcement")
        << QStringList{"after 1 in r30", "in r0..r39", "write", "settle", "write", "settle"}
        << expanded({"r0..r39"});
    QTest::newRow("handed on again while its batch waits: once, in its later place")
        << QStringList{"in a b", "in a", "write", "settle"} << QStringList{"b", "a"};
    QTest::newRow("a row the store calls new twice: once")
        << QStringList{"in a", "write", "fresh a", "settle"} << QStringList{"a"};
    QTest::newRow("a store that keeps nothing: at once, nothing asked of it")
        << QStringList{"nostore", "in a b", "kept asked 0"} << QStringList{"a", "b"};
    QTest::newRow("an own record at once, before received ones waiting")
        << QStringList{"in a", "own x", "write", "settle"} << QStringList{"x", "a"};
    // The drop happens inside the announcement of r2, so r3 to r49 are still waiting then; the
    // second write and settle would show any that slipped through.
    QTest::newRow("a sign-out mid-burst: nothing after it")
        << QStringList{"after 3 signout", "in r0..r49", "write", "settle", "write", "settle"}
        << expanded({"r0..r2"});
    QTest::newRow("a sign-out before the store's word: nothing")
        << QStringList{"in a b", "signout", "write", "settle"} << QStringList{};
    // The scene's queue outlives the sign-out, so the write tells both a and b as new and only b
    // may be heard.
    QTest::newRow("after a sign-out, a new arrival is announced")
        << QStringList{"in a", "signout", "in b", "write", "settle"} << QStringList{"b"};
}

// Steps: "in ids", "own id", "stored id" (the file holds its row), "write", "fresh id" (the store
// tells the row new again), "settle", "nostore", "signout", "kept asked n", "after n step" (runs
// the step once the n-th announcement is heard).
void TestArrivals::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, announced);
    Scene scene;
    // A std::function, so that an "after" step can run another step through it by reference; scene
    // and run both last until the test function returns.
    std::function<void(const QString &)> run = [&](const QString &step) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString op = words.at(0);
        if (op == "in") {
            for (const QString &id : expanded(words.mid(1)))
                scene.take(id);
        } else if (op == "own") {
            scene.arrivals.take(peerMessage(words.at(1)), true);
        } else if (op == "stored") {
            scene.file.insert(MessageStore::rowKey(peerMessage(words.at(1))));
        } else if (op == "write") {
            scene.write();
        } else if (op == "fresh") {
            scene.arrivals.freshRowsWritten({MessageStore::rowKey(peerMessage(words.at(1)))});
        } else if (op == "settle") {
            TRY_VERIFY(scene.settled());
        } else if (op == "nostore") {
            scene.storeKeeps = false;
        } else if (op == "signout") {
            scene.arrivals.drop();
        } else if (op == "kept") {
            // A failed comparison here leaves only the lambda: the remaining steps still run, with
            // the row already marked as failed.
            QCOMPARE(scene.keptAsked, words.at(2).toInt());
        } else if (op == "after") {
            const QString then = words.mid(2).join(QLatin1Char(' '));
            // Must be registered before the announcement it waits for; a second "after" with the
            // same number replaces the first.
            scene.onAnnounce[words.at(1).toInt()] = [&run, then] { run(then); };
        }
    };
    for (const QString &step : steps)
        run(step);
    QCOMPARE(scene.announced, announced);
}

NUVARIN_TEST_MAIN(TestArrivals)
#include "tst_arrivals.moc"
