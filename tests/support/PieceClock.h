#pragma once

#include "support/FakeTurnClock.h"

#include <QObject>
#include <QRegularExpression>
#include <QStringList>

namespace testsupport {

// Advances a FakeTurnClock by a millisecond for every widget put into a parent under a name that
// matches: the pieces of a page built in slices take the turn's budget by their count, not by
// how fast this machine builds them. Keeps the names in the order they went in.
class PieceClock : public QObject
{
public:
    PieceClock(FakeTurnClock &clock, const QString &namePattern);
    ~PieceClock() override;

    const QStringList &pieces() const { return m_pieces; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FakeTurnClock &m_clock;
    QRegularExpression m_names;
    QStringList m_pieces;
};

} // namespace testsupport
