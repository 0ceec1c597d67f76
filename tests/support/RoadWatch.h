#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Keeps, while it lives, the named steps the code passes (core/RoadSteps), in order, as
// "Class::method": a test reads which steps a road went through, and how often. One at a time.
class RoadWatch
{
public:
    RoadWatch();
    ~RoadWatch();
    RoadWatch(const RoadWatch &) = delete;
    RoadWatch &operator=(const RoadWatch &) = delete;

    const QStringList &steps() const { return m_steps; }
    int count(const QString &step) const { return int(m_steps.count(step)); }
    void clear() { m_steps.clear(); }

private:
    QStringList m_steps;
};

} // namespace testsupport
