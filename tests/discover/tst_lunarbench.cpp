// How long the lunar conversion and the full label take over every date of the range. Prints the
// figures; asserts only what the walk must produce.
#include "discover/LunarCalendar.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

namespace {

const QDate kFirst(1900, 1, 31);
// The table's whole range in every build: each year is a path of its own, and the walk takes a
// second under the sanitizers.
const QDate kLast = kFirst.addYears(testsupport::kBenchShare.of(200, 200)).addMonths(11);

} // namespace

class TestLunarBench : public QObject
{
    Q_OBJECT

private slots:
    void solarToLunarOverRange()
    {
        int valid = 0;
        QBENCHMARK
        {
            valid = 0;
            for (QDate date = kFirst; date <= kLast; date = date.addDays(1))
                valid += solarToLunar(date).valid ? 1 : 0;
        }
        QCOMPARE(qint64(valid), kFirst.daysTo(kLast) + 1);
    }

    void lunarLabelOverRange()
    {
        qint64 labelled = 0;
        QBENCHMARK
        {
            labelled = 0;
            for (QDate date = kFirst; date <= kLast; date = date.addDays(1))
                labelled += lunarLabel(date).isEmpty() ? 0 : 1;
        }
        QCOMPARE(labelled, kFirst.daysTo(kLast) + 1);
    }
};

NUVARIN_TEST_MAIN(TestLunarBench)
#include "tst_lunarbench.moc"
