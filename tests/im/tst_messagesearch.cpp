// The search built alone: the store's and the log's answers come when the test gives them, the
// wait for the log ends by a clock the test drives, and what answers is what the search decided.
#include "core/Deadline.h"
#include "im/MessageSearch.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

// "id/conversation/ms" each, comma-separated. A conversation of digits is a team's.
QList<MessageInfo> hits(const QString &text)
{
    QList<MessageInfo> found;
    // Empty parts are skipped, so the empty text of a step such as "store 0 " yields no hits,
    // which is how a source answers that it found nothing.
    for (const QString &one : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = one.split(QLatin1Char('/'));
        MessageInfo m;
        m.msgId = parts.at(0);
        m.sessionId = parts.at(1);
        m.senderId = QStringLiteral("peer");
        // A team's message is addressed to the team, so the receiver repeats the conversation; in
        // a one-to-one chat it is "me". The check reads the first character, so the conversation
        // part must not be empty.
        m.receiverId = parts.at(1).front().isDigit() ? parts.at(1) : QStringLiteral("me");
        m.time = QDateTime::fromMSecsSinceEpoch(parts.at(2).toLongLong());
        found << m;
    }
    return found;
}

// Keeps the order it is given, so the expected strings in `told` check the sorting as well as
// which hits came through.
QString idsOf(const QList<MessageInfo> &found)
{
    QStringList ids;
    for (const MessageInfo &m : found)
        ids << m.msgId;
    return ids.join(QLatin1Char(','));
}

// The search over a store and a log the test answers for.
struct Scene
{
    // The seams capture `this`, and `search` is declared last, so the members they read are built
    // before it and destroyed after it.
    Scene()
        : search(seams())
    {}

    MessageSearchSeams seams()
    {
        MessageSearchSeams s;
        s.searchStore = [this](const QString &, int, QObject *, MessageSearchSeams::Hits found) {
            // A closed store refuses the ask and drops the callback, so no "store" step can follow
            // "closed"; the hits then come from `local`.
            if (!storeOpen)
                return false;
            // Asks are kept in order and not removed once answered: "store 1" answers the second
            // ask, and one ask can be answered late or twice.
            storeAsks.push_back(std::move(found));
            return true;
        };
        s.searchHere = [this](const QString &, int) { return local; };
        s.searchLog = [this](const QString &, int, MessageSearchSeams::Hits found) {
            logAsks.push_back(std::move(found));
        };
        s.ordinaryTeam = [this](const QString &teamId) { return !rooms.contains(teamId); };
        // A conversation without a mark yields a default QDateTime, which is invalid.
        s.clearedUpTo = [this](const QString &id) { return cleared.value(id); };
        return s;
    }

    bool storeOpen = true;
    QList<MessageInfo> local;
    QStringList rooms;
    QHash<QString, QDateTime> cleared;
    std::vector<MessageSearchSeams::Hits> storeAsks;
    std::vector<MessageSearchSeams::Hits> logAsks;
    MessageSearch search;
};

} // namespace

class TestMessageSearch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row, also when a failed check has left steps() early.
    void cleanup();
    void steps_data();
    void steps();
};

void TestMessageSearch::cleanup()
{
    deadline::setClock({});
}

void TestMessageSearch::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");

    // a comes from both sources and is told once; the times 3000, 2000 and 1000 give b,c,a.
    QTest::newRow("both in: one copy of each, newest first")
        << QStringList{"start plum", "store 0 a/bob/1000,c/ann/2000", "log 0 b/bob/3000,a/bob/1000"}
        << QStringList{"1:plum:b,c,a"};
    QTest::newRow("the store after the log: still one answer of both")
        << QStringList{"start plum", "log 0 b/bob/3000", "store 0 a/bob/1000"}
        << QStringList{"1:plum:b,a"};
    // Ask 0 belongs to plum and ask 1 to kiwi. Both answers to plum arrive, yet x and y show up
    // nowhere, and the one answer carries ticket 2.
    QTest::newRow("a newer search drops the older answer")
        << QStringList{"start plum",    "start kiwi",      "store 0 x/bob/1",
                       "log 0 y/bob/2", "store 1 p/bob/3", "log 1 q/bob/4"}
        << QStringList{"2:kiwi:q,p"};
    QTest::newRow("a newer search started after the older's store answer")
        << QStringList{"start plum",    "store 0 x/bob/1", "start kiwi",
                       "log 0 y/bob/2", "store 1 p/bob/3", "log 1 q/bob/4"}
        << QStringList{"2:kiwi:q,p"};
    QTest::newRow("the timer fires before the clock's end: the log's answer still counts")
        << QStringList{"start plum", "store 0 a/bob/1000", "early", "log 0 b/bob/3000"}
        << QStringList{"1:plum:b,a"};
    QTest::newRow("the log late: the local hits alone, its answer adds nothing")
        << QStringList{"start plum", "store 0 a/bob/1000", "expire", "log 0 b/bob/3000"}
        << QStringList{"1:plum:a"};
    // The end of the wait alone answers nothing while the store is still out; the store's hits
    // then complete the answer without the log.
    QTest::newRow("the log late and the store later still")
        << QStringList{"start plum", "expire", "store 0 a/bob/1000", "log 0 b/bob/3000"}
        << QStringList{"1:plum:a"};
    // With the mark at 2000, old at 1500 falls away and new at 2500 stays. The second reply to the
    // same ask is newer than the mark, but the search has answered by then, so it adds nothing.
    QTest::newRow("a clear's mark: what the log keeps of it is no hit")
        << QStringList{"clear bob 2000", "start plum", "store 0 ",
                       "log 0 old/bob/1500,new/bob/2500", "log 0 again/bob/9000"}
        << QStringList{"1:plum:new"};
    // 123 is listed as a room, so r is dropped although it is the newest; 456 is a team too, but
    // not a room, so t stays.
    QTest::newRow("a LAN room's log hits are no chat's")
        << QStringList{"room 123", "start plum", "store 0 ", "log 0 r/123/5000,t/456/4000,n/bob/10"}
        << QStringList{"1:plum:t,n"};
    QTest::newRow("the store closed: the held records answer with the log's")
        << QStringList{"closed", "local h/bob/500", "start plum", "log 0 b/bob/3000"}
        << QStringList{"1:plum:b,h"};
    // The held hits come back from the call itself, newest first, and are merged again into the
    // answer told once the log replies. No store reply is needed.
    QTest::newRow("read here: the local hits at once, the log's answer later")
        << QStringList{"local h/bob/500,i/bob/900", "here plum", "log 0 b/bob/3000"}
        << QStringList{"here:i,h", "1:plum:b,i,h"};
    // The empty search still takes ticket 1, and "asked 0 0" checks that neither source was asked.
    QTest::newRow("an empty keyword answers empty in a later turn and asks no one")
        << QStringList{"start ", "asked 0 0", "settle"} << QStringList{"1::"};
}

// Each step drives the search ("start k", "here k", "store n hits", "log n hits", "early",
// "expire", "clear id ms", "room id", "closed", "local hits", "asked store log", "settle"); `told`
// is what it answered, in order.
void TestMessageSearch::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    // The clock shares ownership of the time, so it stays valid if a failed check returns before
    // cleanup() replaces it.
    const auto nowMs = std::make_shared<qint64>(1000000);
    deadline::setClock([nowMs] { return *nowMs; });
    Scene scene;
    QStringList heard;
    QObject::connect(
        &scene.search, &MessageSearch::answered,
        [&heard](quint64 ticket, const QString &keyword, const QList<MessageInfo> &found) {
            // Keyword and ids are filled in by one call, so a percent sign in the keyword is not
            // taken for a placeholder.
            heard << QStringLiteral("%1:%2:%3").arg(ticket).arg(keyword, idsOf(found));
        });
    for (const QString &step : steps) {
        const QString op = step.section(QLatin1Char(' '), 0, 0);
        const QString arg = step.section(QLatin1Char(' '), 1, 1);
        // Everything after the second space, so it is empty for "store 0 " and for steps of two
        // words.
        const QString rest = step.section(QLatin1Char(' '), 2);
        if (op == "start") {
            scene.search.start(arg);
        } else if (op == "here") {
            heard << "here:" + idsOf(scene.search.searchHere(arg));
        } else if (op == "store") {
            QVERIFY(arg.toULongLong() < scene.storeAsks.size());
            scene.storeAsks.at(arg.toInt())(hits(rest));
        } else if (op == "log") {
            QVERIFY(arg.toULongLong() < scene.logAsks.size());
            scene.logAsks.at(arg.toInt())(hits(rest));
        } else if (op == "early" || op == "expire") {
            // The wait's timer fires now, the clock a millisecond before the wait's end or at it:
            // before, it is set again for what is left; at the end, the wait is over.
            auto *wait = scene.search.findChild<QTimer *>();
            // Finds the timer as a child of the search; it must be running, so these steps fit
            // only while the log is being waited for.
            QVERIFY(wait && wait->isActive());
            const bool early = op == "early";
            *nowMs += MessageSearch::kLogWaitMs - (early ? 1 : 0);
            // Makes the running timer fire in the next turn of the loop instead of after the real
            // wait.
            wait->setInterval(0);
            // The interval stays 0 until the timeout is handled: then the timer is either stopped
            // or set again with a positive interval, here for the 1 ms left in the "early" case.
            TRY_VERIFY(!wait->isActive() || wait->interval() > 0);
            QCOMPARE(wait->isActive(), early);
        } else if (op == "clear") {
            scene.cleared.insert(arg, QDateTime::fromMSecsSinceEpoch(rest.toLongLong()));
        } else if (op == "room") {
            scene.rooms << arg;
        } else if (op == "closed") {
            scene.storeOpen = false;
        } else if (op == "local") {
            // The hits are the second word here, not the rest, so they must contain no space.
            scene.local = hits(arg);
        } else if (op == "asked") {
            QCOMPARE(scene.storeAsks.size(), size_t(arg.toInt()));
            QCOMPARE(scene.logAsks.size(), size_t(rest.toInt()));
        } else if (op == "settle") {
            // Runs the event loop until an answer arrives, for rows where no step's callback
            // brings it.
            TRY_VERIFY(!heard.isEmpty());
        }
    }
    // Compares the whole list, so a second answer to one search fails the row just as a missing
    // one does.
    QCOMPARE(heard, told);
}

NUVARIN_TEST_MAIN(TestMessageSearch)
#include "tst_messagesearch.moc"
