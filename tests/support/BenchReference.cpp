#include "support/BenchReference.h"

#include "mainwindow/ConversationListModel.h"
#include "mainwindow/ConversationListRules.h"
#include "support/Slowdown.h"
#include "support/ThreadCpu.h"

#include <QDate>
#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace testsupport {

namespace {

constexpr int kRows = 20000 / kBenchShare;
#if defined(NUVARIN_SANITIZE)
constexpr int kRuns = 1;
#else
constexpr int kRuns = 5;
#endif

QList<ConversationInfo> conversations(int round)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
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

} // namespace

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
