#pragma once

#include "support/ImStandIn.h"
#include "support/LineProcess.h"

#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// The stand-in's IM service with bob signed in as engine client 0, and a home for alice's program
// in a helper process of its own (storechild.cpp), which a test starts, kills and starts again.
class StoreChildScene
{
public:
    static constexpr int kBob = 0;

    StoreChildScene();
    // The stand-in runs and bob is signed in.
    bool ok() const { return m_why.isEmpty(); }
    // Why not, when not ok().
    QString why() const { return m_why; }
    // Alice's program's arguments: her home and the IM server's address.
    QStringList aliceArguments() const;
    // The helper's name beside the test.
    static QString program();

    ImStandIn standIn;
    QTemporaryDir bobDir;
    QTemporaryDir aliceHome;
    Heard bob;

private:
    QString m_why;
};

} // namespace testsupport
