#include "support/TestMain.h"

#include "bridge/tovilink.h"
#include "platform/nertc/testing.h"

namespace engine = nertc::testing;

// The bridge's version text over a whole process: its own program, since nothing may have
// initialised the bridge before the first check.
class VersionTest : public QObject
{
    Q_OBJECT

private slots:
    void versionLivesAcrossEngines()
    {
        const char *key = "0123456789abcdef0123456789abcdef";
        const char *before = tovilink_get_version();
        QVERIFY(before != nullptr);
        QCOMPARE(QByteArray(before), QByteArray(""));

        // A failed init leaves it alone, so does an engine without a version.
        engine::setResult("initialize", 20042);
        QCOMPARE(tovilink_init(key, "/tmp"), 20042);
        QCOMPARE(QByteArray(tovilink_get_version()), QByteArray(""));
        engine::reset();
        engine::setVersion(nullptr);
        QCOMPARE(tovilink_init(key, "/tmp"), 0);
        QCOMPARE(QByteArray(tovilink_get_version()), QByteArray(""));
        tovilink_destroy();

        engine::setVersion("7.7.1");
        QCOMPARE(tovilink_init(key, "/tmp"), 0);
        QCOMPARE(QByteArray(tovilink_get_version()), QByteArray("7.7.1"));
        tovilink_destroy();
        QCOMPARE(QByteArray(tovilink_get_version()), QByteArray("7.7.1"));

        engine::setVersion(nullptr);
        QCOMPARE(tovilink_init(key, "/tmp"), 0);
        QCOMPARE(QByteArray(tovilink_get_version()), QByteArray("7.7.1"));
        tovilink_destroy();

        engine::setVersion("8.0.2");
        QCOMPARE(tovilink_init(key, "/tmp"), 0);
        QCOMPARE(QByteArray(tovilink_get_version()), QByteArray("8.0.2"));
        tovilink_destroy();
    }
};

NUVARIN_TEST_MAIN(VersionTest)
#include "tst_version.moc"
