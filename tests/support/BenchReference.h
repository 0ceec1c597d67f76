#pragma once

#include <QString>

class QObject;

namespace testsupport {

// A reference workload measured in the benchmark program's own run: the conversation list's full
// reload at 20,000 rows (the rows made from the records, then the model filled from empty and
// filled again with every preview changed), code that does not change from one figure to the
// next. A figure beside its ratio to it compares across machines and loads: a busy machine
// stretches both. Measured once per program, the first time it is asked for; the median of a
// few runs. In the sanitizer build it runs a tenth of the rows once: printed, meaning nothing.
class BenchReference
{
public:
    // A figure of wall-clock time compares with the reference's wall-clock time, one of a
    // thread's CPU time with the CPU time the reference took.
    enum class Clock { Wall, Cpu };

    // The reference's time, in milliseconds.
    static double ms(Clock clock = Clock::Wall);
    // `figureMs` in units of the reference.
    static double ratio(double figureMs, Clock clock = Clock::Wall);
    // "x.xx× the reference (r.r ms)", to print beside a figure.
    static QString besides(double figureMs, Clock clock = Clock::Wall);
    // "(x.xx× ref)", the short form for a line of several figures; the reference's own line is
    // printed when it is measured.
    static QString times(double figureMs, Clock clock = Clock::Wall);

    // QTest::qExec for a benchmark program: the reference is measured first, and each QBENCHMARK
    // figure of wall-clock time is printed again at the end with its ratio, unless the command
    // line chooses the output itself. Under the sanitizers each benchmark function and each
    // QBENCHMARK block runs once (Qt Test's event counter), unless the command line chooses how
    // to measure.
    static int runBenchmarks(QObject *test, int argc, char *argv[]);
};

} // namespace testsupport
