/*
 * Checks the plain rules behind the summary dialog by calling each with fixed values and comparing
 * the result. Every check is a pair: the slot ending in _data fills a table, and Qt Test runs the
 * slot with the shorter name once for each row. No window is opened and the rows share no state,
 * so a new case is usually just a new row.
 */
#include "mainwindow/SummaryRules.h"
#include "support/ConversationMaker.h"
#include "support/TestMain.h"

using namespace summaryrules;
using testsupport::conversation;

// Lets Page be a column type, since addColumn and QFETCH find a type through its meta-type. The
// macro has to stand outside every namespace, so it takes the qualified name.
Q_DECLARE_METATYPE(summaryrules::Page)

// The summary dialog's choices, what it keeps of a conversation and which reports it takes.
class TestSummaryRules : public QObject
{
    Q_OBJECT

private slots:
    void rangeChoices_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("counts");
        const QStringList fixed{"最近 50 条",  "最近 100 条", "最近 200 条",
                                "最近 300 条", "最近 500 条", "最近 1000 条"};
        // Matches the labels above by position: the third label names 200 and the third count is
        // 200. A change to one list needs the same change in the other.
        const QList<int> fixedCounts{50, 100, 200, 300, 500, 1000};
        QTest::newRow("no unread") << 0 << fixed << fixedCounts;
        // A count below zero adds no unread choice: -3 gives the same six entries as 0.
        QTest::newRow("negative unread is none") << -3 << fixed << fixedCounts;
        QTest::newRow("7 unread first")
            << 7 << QStringList{"未读消息（7 条）"} + fixed << QList<int>{7} + fixedCounts;
        // 1500 is more than the largest fixed choice, 1000, yet neither the label nor the count is
        // cut down to it.
        QTest::newRow("unread above the service limit is passed on")
            << 1500 << QStringList{"未读消息（1500 条）"} + fixed << QList<int>{1500} + fixedCounts;
    }
    void rangeChoices()
    {
        QFETCH(int, unread);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, counts);
        QStringList gotLabels;
        QList<int> gotCounts;
        // Taken apart into two lists of Qt types, which QCOMPARE can compare and whose first
        // differing index it reports.
        for (const RangeChoice &choice : summaryrules::rangeChoices(unread)) {
            gotLabels << choice.label;
            gotCounts << choice.count;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotCounts, counts);
    }

    void target_data()
    {
        QTest::addColumn<ConversationInfo>("conv");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("memoTitle");
        QTest::newRow("one-to-one")
            << conversation("alice", "Alice", false, 2) << "Alice" << 0 << "alice"
            << "Alice 聊天总结";
        // A team is type 1 and leaves the peer account empty; a one-to-one chat is type 0 and has
        // its own id as the peer.
        QTest::newRow("team has no peer")
            << conversation("t-9", "项目组", true, 0) << "项目组" << 1 << ""
            << "项目组 聊天总结";
        QTest::newRow("empty name falls back to the id")
            << conversation("bob", "", false, 0) << "bob" << 0 << "bob"
            << "bob 聊天总结";
        QTest::newRow("team without name") << conversation("t-1", "", true, 0) << "t-1" << 1 << ""
                                           << "t-1 聊天总结";
    }
    void target()
    {
        QFETCH(ConversationInfo, conv);
        QFETCH(QString, displayName);
        QFETCH(int, type);
        QFETCH(QString, peer);
        QFETCH(QString, memoTitle);
        const Target t = targetOf(conv);
        QCOMPARE(t.conversationId, conv.conversationId);
        QCOMPARE(t.displayName, displayName);
        QCOMPARE(t.type, type);
        QCOMPARE(t.peerAccount, peer);
        QCOMPARE(t.unreadCount, conv.unreadCount);
        // The title is built from the target's display name, not from the conversation's name, so
        // the fallback reaches it too: an empty name with id "bob" gives "bob 聊天总结".
        QCOMPARE(summaryrules::memoTitle(t.displayName), memoTitle);
    }

    void pageAfterFinished_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<Page>("page");
        QTest::newRow("summary shown") << true << ResultPage;
        QTest::newRow("reason shown") << false << ErrorPage;
    }
    void pageAfterFinished()
    {
        QFETCH(bool, success);
        QFETCH(Page, page);
        QCOMPARE(summaryrules::pageAfterFinished(success), page);
    }

    void acceptsReport_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<bool>("accepts");
        QTest::newRow("own job while waiting") << "alice" << true << "alice" << true;
        QTest::newRow("another conversation's job") << "alice" << true << "bob" << false;
        // Both conditions have to hold: the ids match here, but a report that nobody waits for is
        // still refused.
        QTest::newRow("own conversation but not waiting") << "alice" << false << "alice" << false;
        // An empty reported id belongs to no conversation, so it is refused even while waiting.
        QTest::newRow("no job yet") << "alice" << true << "" << false;
    }
    void acceptsReport()
    {
        QFETCH(QString, own);
        QFETCH(bool, waiting);
        QFETCH(QString, reported);
        QFETCH(bool, accepts);
        QCOMPARE(summaryrules::acceptsReport(own, waiting, reported), accepts);
    }
};

NUVARIN_TEST_MAIN(TestSummaryRules)
#include "tst_summaryrules.moc"
