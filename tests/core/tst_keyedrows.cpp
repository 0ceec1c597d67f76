// Finding a conversation row by the key it was placed under, in a list kept in its sort order.
#include "core/KeyedRows.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// Two rows alike in pin and time compare false both ways, so they form a run in which the order
// cannot tell one from another; b, c and d in the test's list are such a run.
bool newestFirst(const ConversationInfo &a, const ConversationInfo &b)
{
    if (a.isStickTop != b.isStickTop)
        return a.isStickTop;
    return a.time > b.time;
}

// "id:minute", "!" after the id for pinned.
QList<ConversationInfo> rowsOf(const QString &words)
{
    // A fixed start: two calls given the same word build the same time, so a key made from one
    // list matches its row in the other. "a:50" is 8:50 in both.
    const QDateTime base(QDate(2026, 3, 1), QTime(8, 0));
    QList<ConversationInfo> rows;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = word.split(QLatin1Char(':'));
        ConversationInfo row;
        row.conversationId = parts.at(0);
        // Read before the mark is removed on the next line: "p!" gives a pinned row with the id
        // "p".
        row.isStickTop = row.conversationId.endsWith(QLatin1Char('!'));
        row.conversationId.remove(QLatin1Char('!'));
        row.time = base.addSecs(parts.at(1).toInt() * 60);
        rows.append(row);
    }
    return rows;
}

} // namespace

class TestKeyedRows : public QObject
{
    Q_OBJECT

private slots:
    void findsTheRow_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("keys"); // the keys as last placed; "" for none
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("expected");
        // Already in newestFirst order: p is the oldest but leads because it is pinned.
        const QString list = QStringLiteral("p!:5 a:50 b:40 c:40 d:40 e:20");
        QTest::newRow("by its key") << list << list << "e" << 5;
        QTest::newRow("pinned by its key") << list << list << "p" << 0;
        QTest::newRow("last of an equal run") << list << list << "d" << 4;
        QTest::newRow("no key: scanned") << list << ""
                                         << "c" << 3;
        // The row's time changed elsewhere: its old key leads to the wrong run.
        QTest::newRow("stale key: scanned") << list << "p!:5 a:50 b:40 c:40 d:40 e:45"
                                            << "e" << 5;
        // b has the same time as d's kept key, so a match by key alone would give 2; the id must
        // decide.
        QTest::newRow("row gone, key kept") << "p!:5 a:50 b:40" << list << "d" << -1;
        QTest::newRow("unknown") << list << list << "x" << -1;
        QTest::newRow("empty list") << "" << list << "a" << -1;
    }
    void findsTheRow()
    {
        QFETCH(QString, rows);
        QFETCH(QString, keys);
        QFETCH(QString, id);
        QFETCH(int, expected);
        // Filled from the keys column, not from the rows searched, so a key can be absent or
        // disagree with its row.
        QHash<QString, ConversationInfo> keyOf;
        for (const ConversationInfo &row : rowsOf(keys))
            keyOf.insert(row.conversationId, rowSortKey(row));
        const QList<ConversationInfo> list = rowsOf(rows);
        // The written return type hands back a reference to the row; a deduced one would make a
        // copy.
        const auto self = [](const ConversationInfo &row) -> const ConversationInfo & {
            return row;
        };
        QCOMPARE(int(findKeyedRow(list, keyOf, id, self, newestFirst)), expected);
    }
};

NUVARIN_TEST_MAIN(TestKeyedRows)
#include "tst_keyedrows.moc"
