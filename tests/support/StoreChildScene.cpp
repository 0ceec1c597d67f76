/*
 * Signs bob in while the scene is constructed and keeps the reason of a failure as text; an empty
 * reason means success, so a test checks ok() before it uses the rest.
 */
#include "support/StoreChildScene.h"

namespace testsupport {

StoreChildScene::StoreChildScene()
{
    if (!standIn.ok || !bobDir.isValid() || !aliceHome.isValid()) {
        m_why = QStringLiteral("the stand-in or a home folder could not be made");
        return;
    }
    const int code = signInRemotely(kBob, standIn.url(), "bob", "tk-bob", bobDir.path(), &bob);
    if (code != 200)
        m_why = QStringLiteral("bob's sign-in answered %1").arg(code);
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
