#include "support/TestMain.h"

#include "core/ListShift.h"

#include <algorithm>
#include <vector>

namespace {

QList<QString> numbered(int count)
{
    QList<QString> items;
    for (int i = 0; i < count; ++i)
        items.append(QStringLiteral("row %1").arg(i));
    return items;
}

// What a move gives: the item at `from` taken out and put back at `to`.
QList<QString> movedByHand(QList<QString> items, qsizetype from, qsizetype to)
{
    const QString item = items.takeAt(from);
    items.insert(to, item);
    return items;
}

} // namespace

// One item of a list moves to a new place, through whichever end of the list is shorter.
class TestListShift : public QObject
{
    Q_OBJECT

private slots:
    void movesOneItem_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("last to top") << 20 << 19 << 0;
        QTest::newRow("last below the pinned") << 20 << 19 << 3;
        QTest::newRow("near the top to top") << 20 << 2 << 0;
        QTest::newRow("middle up") << 20 << 10 << 4;
        QTest::newRow("down") << 20 << 1 << 18;
        QTest::newRow("first to last") << 20 << 0 << 19;
        QTest::newRow("in place") << 20 << 7 << 7;
        QTest::newRow("two items") << 2 << 1 << 0;
        QTest::newRow("one item") << 1 << 0 << 0;
    }
    void movesOneItem()
    {
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, to);
        QList<QString> items = numbered(count);
        const QList<QString> held = items; // a copy someone keeps is left as it was
        shiftListItem(items, from, to);
        QCOMPARE(items, movedByHand(held, from, to));
        QCOMPARE(held, numbered(count));
    }

    // The oldest row getting the newest message, again and again: the room kept before the
    // first item is used up and made again, and the order stays right throughout.
    void manyMovesToTheTop()
    {
        QList<QString> items = numbered(1000);
        std::vector<QString> expected(items.cbegin(), items.cend());
        for (int round = 0; round < 3000; ++round) {
            const qsizetype pinned = round % 3;
            shiftListItem(items, items.size() - 1, pinned);
            std::rotate(expected.begin() + pinned, expected.end() - 1, expected.end());
            if (round % 250 == 0) {
                items.append(QStringLiteral("new %1").arg(round));
                expected.push_back(items.last());
            }
        }
        QCOMPARE(items, QList<QString>(expected.cbegin(), expected.cend()));
    }
};

NUVARIN_TEST_MAIN(TestListShift)
#include "tst_listshift.moc"
