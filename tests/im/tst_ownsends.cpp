// The own-send line built alone over a store and picture copies the test answers for: when a
// send is handed to the IM layer, and the stamps of own messages, under a clock the test sets.
#include "core/Clock.h"
#include "im/OwnSends.h"
#include "support/TestMain.h"

#include <functional>
#include <map>
#include <vector>

namespace {

// Drives an OwnSends through scripted steps and compares what it hands on, in order, with a list.
// Scene stands in for the store and the picture copies: the callbacks OwnSends passes out are
// parked here rather than run, so a row is kept or a copy done only when a step says so. The
// runner turns each step's words into one call on OwnSends or one change to the Scene, then
// gathers the new sends. Rows share only the clock, which is reset after each.
struct Scene
{
    Scene()
        : sends(seams())
    {}

    OwnSendsSeams seams()
    {
        // The lambdas hold this Scene's address, so a Scene must stay where it was built: a copy's
        // seams would still change the original.
        OwnSendsSeams s;
        s.storeOpen = [this] { return storeOpen; };
        s.handOver = [this] { ++handOvers; };
        s.whenKeptOrFailing = [this](std::function<void()> go) { waitingKept.push_back(go); };
        s.copyPicture = [this](const QString &id, const QString &, std::function<void()> copied) {
            copies[id] = std::move(copied);
        };
        s.copyPictureLater = [this](const QString &id, const QString &) { laterCopies << id; };
        return s;
    }

    // The id is captured by value because the callback may be run many steps after the one that
    // made it.
    std::function<void()> goes(const QString &id)
    {
        return [this, id] { sent << id; };
    }

    bool storeOpen = true;
    int handOvers = 0;
    std::vector<std::function<void()>> waitingKept;
    std::map<QString, std::function<void()>> copies;
    QStringList laterCopies;
    QStringList sent;
    // Declared last, so the fields its seams reach are built before it and destroyed after it.
    OwnSends sends;
};

} // namespace

class TestOwnSends : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { clock::reset(); }
    void steps_data();
    void steps();
};

void TestOwnSends::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("a text after a picture waits for its row, its copy and its upload's answer")
        << QStringList{"picture c p1", "text c t1", "sent?", "kept",
                       "sent?",        "copied p1", "sent?", "answered p1"}
        << QStringList{"sent: ", "sent: ", "sent p1", "sent: p1", "sent t1"};
    QTest::newRow("the picture's copy before its row")
        << QStringList{"picture c p1", "copied p1", "sent?", "kept"}
        << QStringList{"sent: ", "sent p1"};
    QTest::newRow("a text behind a held send is held as a written row")
        << QStringList{"file c f1", "text c t1", "handovers", "kept", "sent?", "answered f1"}
        << QStringList{"handovers 2", "sent f1", "sent: f1", "sent t1"};
    // With the file's answer in, t1 still has its own row to wait for, so "sent?" lists f1 alone
    // until the second "kept".
    QTest::newRow("an upload's answer before the text's row: the text waits for its row")
        << QStringList{"file c f1", "kept 1", "text c t1", "answered f1", "sent?", "kept"}
        << QStringList{"sent f1", "sent: f1", "sent t1"};
    QTest::newRow("another conversation does not wait")
        << QStringList{"picture c p1", "text d t1"} << QStringList{"sent t1"};
    QTest::newRow("a text with nothing ahead goes at once, nothing handed over")
        << QStringList{"text c t1", "handovers"} << QStringList{"sent t1", "handovers 0"};
    // Nothing asks for a row here, yet t1 keeps its turn: it goes at "answered p1", not before.
    QTest::newRow("a store that cannot write: the picture goes at once, its copy later")
        << QStringList{"closed", "picture c p1", "text c t1", "handovers", "answered p1"}
        << QStringList{"sent p1", "copied later p1", "handovers 0", "sent t1"};
    // The late "kept", "copied p1" and "answered p1" run callbacks of sends already released and
    // must add nothing; t3 then finds nothing ahead and goes at once.
    QTest::newRow("the sign-out: what waits goes, in order, once")
        << QStringList{"picture c p1", "text c t1", "text c t2",   "signout",
                       "kept",         "copied p1", "answered p1", "text c t3"}
        << QStringList{"sent p1", "sent t1", "sent t2", "sent t3"};
    QTest::newRow("two stamps in one millisecond keep their order")
        << QStringList{"clock 5000", "stamp", "stamp", "stamp"}
        << QStringList{"stamp 5000", "stamp 5001", "stamp 5002"};
    QTest::newRow("a clock set back restarts the stamps from now")
        << QStringList{"clock 100000", "stamp", "stamp", "clock 50000", "stamp", "stamp"}
        << QStringList{"stamp 100000", "stamp 100001", "stamp 50000", "stamp 50001"};
    // The clock is 500 ms behind the last stamp, so the next is that stamp plus one, 100001, not
    // 99500.
    QTest::newRow("a clock set back less than a second: the stamps go on")
        << QStringList{"clock 100000", "stamp", "clock 99500", "stamp"}
        << QStringList{"stamp 100000", "stamp 100001"};
}

// Steps: "text conv id", "picture conv id", "file conv id", "kept" (every row asked for is on
// disk; "kept n": the first n), "copied id", "answered id", "closed", "signout", "clock ms",
// "stamp", "handovers", "sent?". `told` lists what was handed on and what was asked, in order.
void TestOwnSends::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    Scene scene;
    QStringList heard;
    qsizetype sentHeard = 0;
    // Sends are read by a moving index because "sent?" needs the full list, while later copies are
    // emptied as they are told. Within one step sends are listed before later copies, whichever
    // came first.
    const auto hearSent = [&] {
        for (; sentHeard < scene.sent.size(); ++sentHeard)
            heard << "sent " + scene.sent.at(sentHeard);
        for (const QString &id : std::exchange(scene.laterCopies, {}))
            heard << "copied later " + id;
    };
    for (const QString &step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString op = words.at(0);
        if (op == "text") {
            scene.sends.sendInTurn(words.at(1), scene.goes(words.at(2)));
        } else if (op == "picture" || op == "file") {
            // No file is made at this path; the Scene's copy seams ignore it.
            scene.sends.sendNew(words.at(1), words.at(2), true, op == "picture",
                                "/tmp/" + words.at(2), scene.goes(words.at(2)));
        } else if (op == "kept") {
            // The list is emptied before any callback runs, since a callback may ask for another
            // row and grow it. With two waiting, "kept 1" puts the second back first, so a new
            // request queues behind it.
            auto waiting = std::exchange(scene.waitingKept, {});
            const size_t count = words.size() > 1 ? size_t(words.at(1).toInt()) : waiting.size();
            for (size_t i = count; i < waiting.size(); ++i)
                scene.waitingKept.push_back(waiting.at(i));
            for (size_t i = 0; i < count && i < waiting.size(); ++i)
                waiting.at(i)();
        } else if (op == "copied") {
            // Fails the row if no copy was asked for under the id, where at() would throw.
            QVERIFY(scene.copies.count(words.at(1)));
            scene.copies.at(words.at(1))();
        } else if (op == "answered") {
            scene.sends.answered(words.at(1));
        } else if (op == "closed") {
            scene.storeOpen = false;
        } else if (op == "signout") {
            scene.sends.releaseAll();
        } else if (op == "clock") {
            clock::setNow(QDateTime::fromMSecsSinceEpoch(words.at(1).toLongLong()));
        } else if (op == "stamp") {
            heard << "stamp " + QString::number(scene.sends.nextOwnTime().toMSecsSinceEpoch());
        } else if (op == "handovers") {
            hearSent();
            heard << "handovers " + QString::number(scene.handOvers);
        } else if (op == "sent?") {
            hearSent();
            heard << "sent: " + scene.sent.join(QLatin1Char(','));
        }
        hearSent();
    }
    // Comparing whole lists also catches a send that is extra, repeated or early.
    QCOMPARE(heard, told);
}

NUVARIN_TEST_MAIN(TestOwnSends)
#include "tst_ownsends.moc"
