#include "support/TestMain.h"

#include "core/ListShift.h"
#include "core/ListShiftRing.h"

#include <QRandomGenerator>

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

QList<int> orderOf(const ShiftRing &ring)
{
    QList<int> order;
    for (qsizetype place = 0; place < ring.size(); ++place)
        order.append(ring.at(place));
    return order;
}

ShiftRing ringOf(int count)
{
    ShiftRing ring;
    ring.insert(0, count, [](qsizetype i) { return int(i); });
    return ring;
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

    // The ring's order after a move is a plain list's, and the numbers it moved are those on the
    // shorter side: none when the last goes first, at most half the ring otherwise.
    void ringMovesFewNumbers_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("mostShifted");
        QTest::newRow("last to top") << 20000 << 19999 << 0 << 0;
        QTest::newRow("first to last") << 20000 << 0 << 19999 << 0;
        QTest::newRow("last below the pinned") << 20000 << 19999 << 3 << 3;
        QTest::newRow("middle to top") << 20000 << 10000 << 0 << 9999;
        QTest::newRow("three quarters to top") << 20000 << 15000 << 0 << 4999;
        QTest::newRow("one up, mid-ring") << 20000 << 9001 << 9000 << 1;
        QTest::newRow("one down, mid-ring") << 20000 << 9000 << 9001 << 1;
        QTest::newRow("in place") << 20 << 7 << 7 << 0;
        QTest::newRow("two items") << 2 << 1 << 0 << 0;
    }
    void ringMovesFewNumbers()
    {
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, mostShifted);
        ShiftRing ring = ringOf(count);
        QList<int> plain = orderOf(ring);
        const qsizetype before = ring.shifted();
        ring.move(from, to);
        plain.move(from, to);
        QCOMPARE(orderOf(ring), plain);
        QVERIFY2(ring.shifted() - before <= mostShifted,
                 qPrintable(QString::number(ring.shifted() - before)));
    }

    // Inserts, removes and moves of runs at any place, again and again, the ring growing and
    // wrapping round its end: its order stays a plain list's.
    void ringFollowsAPlainList_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("from empty") << 0 << 1u;
        QTest::newRow("from a few") << 5 << 2u;
        QTest::newRow("from a full ring") << 16 << 3u;
        QTest::newRow("from many") << 300 << 4u;
    }
    void ringFollowsAPlainList()
    {
        QFETCH(int, start);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        ShiftRing ring = ringOf(start);
        QList<int> plain = orderOf(ring);
        int next = start;
        for (int step = 0; step < 3000; ++step) {
            const int size = int(plain.size());
            const int kind = size == 0 ? 0 : random.bounded(3);
            if (kind == 0) {
                const int place = random.bounded(size + 1);
                const int count = 1 + random.bounded(4);
                ring.insert(place, count, [next](qsizetype i) { return next + int(i); });
                for (int i = 0; i < count; ++i)
                    plain.insert(place + i, next + i);
                next += count;
            } else if (kind == 1) {
                const int place = random.bounded(size);
                const int count = 1 + random.bounded(std::min(3, size - place));
                ring.remove(place, count);
                plain.remove(place, count);
            } else {
                const int from = random.bounded(size);
                const int to = random.bounded(size);
                ring.move(from, to);
                plain.move(from, to);
            }
            // std::equal: QList's own == hands an empty list's null data to memcmp.
            const QList<int> order = orderOf(ring);
            QVERIFY2(std::equal(order.cbegin(), order.cend(), plain.cbegin(), plain.cend()),
                     qPrintable(QStringLiteral("step %1").arg(step)));
        }
        ring.clear();
        QVERIFY(ring.isEmpty());
        ring.insert(0, 7);
        QCOMPARE(orderOf(ring), QList<int>{7});
    }
};

NUVARIN_TEST_MAIN(TestListShift)
#include "tst_listshift.moc"
