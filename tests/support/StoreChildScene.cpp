#include "support/StoreChildScene.h"

namespace testsupport {

StoreChildScene::StoreChildScene()
{
    m_ok = standIn.ok && bobDir.isValid() && aliceHome.isValid() &&
           signInRemotely(kBob, standIn.url(), "bob", "tk-bob", bobDir.path(), &bob) == 200;
}

QStringList StoreChildScene::aliceArguments() const
{
    return {aliceHome.path(), standIn.url()};
}

QString StoreChildScene::program()
{
    return QStringLiteral("nuvarin-storechild");
}

} // namespace testsupport
