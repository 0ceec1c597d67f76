#pragma once

#include <QDateTime>

// The one source of "now" for pages and rules, so a test can choose today and the time of day.
// A class of static functions rather than a namespace: a namespace may not share its name with
// the C library's clock().
class clock
{
public:
    static QDateTime now();
    // Tests only: "now" stays at `fixed` until reset(); an invalid value means the real time.
    static void setNow(const QDateTime &fixed);
    static void reset();

    clock() = delete;
};
