#include "support/BenchReference.h"

#include "mainwindow/ConversationListModel.h"
#include "mainwindow/ConversationListRules.h"
#include "support/Slowdown.h"
#include "support/ThreadCpu.h"

#include <QDate>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace testsupport {

namespace {

constexpr int kRows = kBenchShare.of(20000);
#if defined(NUVARIN_SANITIZE)
constexpr int kRuns = 1;
#else
constexpr int kRuns = 5;
#endif

QList<ConversationInfo> conversations(int round)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(notASize(1700000000000LL));
    QList<ConversationInfo> list;
    list.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        ConversationInfo info;
        info.conversationId = QStringLiteral("ref_%1").arg(i);
        info.name = QStringLiteral("参考会话 %1").arg(i);
        info.lastMessage = QStringLiteral("第%1轮 今天的天气 orange %2").arg(round).arg(i);
        info.time = start.addSecs(qint64(kRows - i) * 60);
        info.unreadCount = i % 7;
        info.isStickTop = i % 500 == 0;
        list.append(info);
    }
    return list;
}

// One full reload: the rows made anew from the records, the model filled from them.
void reload(ConversationListModel &model, const QList<ConversationInfo> &list)
{
    const convrules::Lookups lookups;
    const QDate today(2024, 1, 1);
    QList<convrules::Row> rows;
    rows.reserve(list.size());
    for (const ConversationInfo &info : list)
        rows.append(convrules::makeRow(info, lookups, today));
    model.setRows(rows);
}

struct Times
{
    double wallMs = 0;
    double cpuMs = 0;
};

Times measure()
{
    // Made before the clock starts: what is measured is the list's own work.
    const QList<ConversationInfo> first = conversations(0);
    const QList<ConversationInfo> second = conversations(1);
    std::vector<Times> runs;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        {
            ConversationListModel model;
            reload(model, first);
            reload(model, second);
        }
        runs.push_back({double(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore});
    }
    std::sort(runs.begin(), runs.end(),
              [](const Times &a, const Times &b) { return a.wallMs < b.wallMs; });
    const Times median = runs.at(runs.size() / 2);
    qInfo().noquote() << QStringLiteral("[bench] reference: the conversation list's full reload "
                                        "at %1 rows, median of %2: %3 ms, %4 ms of CPU")
                             .arg(kRows)
                             .arg(kRuns)
                             .arg(median.wallMs, 0, 'f', 1)
                             .arg(median.cpuMs, 0, 'f', 1);
    return median;
}

// The command line names an output of its own: Qt Test's loggers are left as it says.
bool choosesOutput(const QStringList &arguments)
{
    static const QStringList outputs = {"-o",        "-txt",      "-csv",      "-xml",
                                        "-junitxml", "-lightxml", "-teamcity", "-tap"};
    return std::any_of(arguments.cbegin(), arguments.cend(),
                       [](const QString &argument) { return outputs.contains(argument); });
}

#if defined(NUVARIN_SANITIZE)
// The command line names how a benchmark is measured.
bool choosesMeasurer(const QStringList &arguments)
{
    static const QStringList measurers = {"-tickcounter",  "-eventcounter", "-callgrind",
                                          "-perf",         "-iterations",   "-median",
                                          "-minimumvalue", "-minimumtotal"};
    return std::any_of(arguments.cbegin(), arguments.cend(),
                       [](const QString &argument) { return measurers.contains(argument); });
}
#endif

// A CSV line's fields; a quoted field may hold commas (a data row's tag).
QStringList csvFields(const QString &line)
{
    QStringList fields(1);
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted)
            fields.append(QString());
        else
            fields.last().append(c);
    }
    return fields;
}

// Qt Test's CSV lines: "function","tag","metric",value,total,iterations.
void printRatios(const QString &csvPath)
{
    QFile csv(csvPath);
    if (!csv.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!csv.atEnd()) {
        const QStringList fields = csvFields(QString::fromUtf8(csv.readLine()).trimmed());
        if (fields.size() < 4)
            continue;
        const QString &tag = fields.at(1);
        const QString &metric = fields.at(2);
        const double value = fields.at(3).toDouble();
        const bool wall = metric == QLatin1String("WalltimeMilliseconds");
        const QString figure = QStringLiteral("[bench] %1%2: %3 %4 per iteration")
                                   .arg(fields.at(0))
                                   .arg(tag.isEmpty() ? QString() : QStringLiteral("(%1)").arg(tag))
                                   .arg(value)
                                   .arg(wall ? QStringLiteral("ms") : metric);
        qInfo().noquote() << (wall ? figure + QStringLiteral(", ") + BenchReference::besides(value)
                                   : figure);
    }
}

} // namespace

QString BenchReference::times(double figureMs, Clock clock)
{
    return QStringLiteral("(%1× ref%2)")
        .arg(ratio(figureMs, clock), 0, 'f', 2)
        .arg(clock == Clock::Cpu ? QStringLiteral(" CPU") : QString());
}

int BenchReference::runBenchmarks(QObject *test, int argc, char *argv[])
{
    ms();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // The program's own lines must not use up Qt Test's budget of messages before the figures.
    if (!arguments.contains(QLatin1String("-maxwarnings")))
        arguments << QStringLiteral("-maxwarnings") << QStringLiteral("0");
#if defined(NUVARIN_SANITIZE)
    // The figures mean nothing here: each benchmark function runs once and each QBENCHMARK block
    // once, counting events, and none is printed again. Measured by the wall clock, Qt Test runs
    // a function once more to warm up, and again with twice the iterations until a run lasts
    // 50 ms, its setup each time.
    if (!choosesMeasurer(arguments))
        return QTest::qExec(test, arguments << QStringLiteral("-eventcounter"));
#endif
    if (choosesOutput(arguments))
        return QTest::qExec(test, arguments);
    const QTemporaryDir dir;
    const QString csv = dir.path() + QStringLiteral("/figures.csv");
    arguments << QStringLiteral("-o") << QStringLiteral("-,txt") << QStringLiteral("-o")
              << csv + QStringLiteral(",csv");
    const int failed = QTest::qExec(test, arguments);
    printRatios(csv);
    return failed;
}

double BenchReference::ms(Clock clock)
{
    static const Times measured = measure();
    return clock == Clock::Wall ? measured.wallMs : measured.cpuMs;
}

double BenchReference::ratio(double figureMs, Clock clock)
{
    const double reference = ms(clock);
    return reference > 0 ? figureMs / reference : 0;
}

QString BenchReference::besides(double figureMs, Clock clock)
{
    return QStringLiteral("%1× the reference (%2 ms%3)")
        .arg(ratio(figureMs, clock), 0, 'f', 2)
        .arg(ms(clock), 0, 'f', 1)
        .arg(clock == Clock::Cpu ? QStringLiteral(" of CPU") : QString());
}

} // namespace testsupport
