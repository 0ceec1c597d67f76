/*
 * Gives the real local time unless a valid fixed time is held in one static shared by the three
 * functions.
 */
#include "core/Clock.h"

namespace {

QDateTime &fixedNow()
{
    static QDateTime value;
    return value;
}

} // namespace

QDateTime clock::now()
{
    const QDateTime &fixed = fixedNow();
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}

void clock::setNow(const QDateTime &fixed)
{
    fixedNow() = fixed;
}

void clock::reset()
{
    fixedNow() = QDateTime();
}
