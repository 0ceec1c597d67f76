#include "calls/CallRules.h"
#include "support/TestMain.h"

using namespace callrules;

// What the call window and the incoming dialog show and decide, without widgets.
class TestCallRules : public QObject
{
    Q_OBJECT

private slots:
    void duration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << "00:00";
        QTest::newRow("59") << 59 << "00:59";
        QTest::newRow("60") << 60 << "01:00";
        QTest::newRow("an hour and a second") << 3601 << "60:01";
        QTest::newRow("minutes not limited") << 6000 << "100:00";
    }
    void duration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    // Device warnings let the call go on; every other code ends it with the engine's message.
    void rtcErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("fatal");
        QTest::addColumn<QString>("status");
        QTest::newRow("40000") << 40000 << false << "麦克风无权限";
        QTest::newRow("40001") << 40001 << false << "麦克风不可用，通话继续";
        QTest::newRow("40002") << 40002 << false << "麦克风不可用，通话继续";
        QTest::newRow("40003") << 40003 << false << "设备异常，通话继续";
        QTest::newRow("40008") << 40008 << false << "设备异常，通话继续";
        QTest::newRow("40009") << 40009 << true << "错误: 坏了";
        QTest::newRow("49999") << 49999 << true << "错误: 坏了";
        QTest::newRow("50000") << 50000 << false << "摄像头异常，通话继续";
        QTest::newRow("39999") << 39999 << true << "错误: 坏了";
        QTest::newRow("-1") << -1 << true << "错误: 坏了";
    }
    void rtcErrors()
    {
        QFETCH(int, code);
        QFETCH(bool, fatal);
        QFETCH(QString, status);
        const ErrorOutcome outcome = errorOutcome(code, QStringLiteral("坏了"));
        QCOMPARE(outcome.fatal, fatal);
        QCOMPARE(outcome.status, status);
    }

    // The engine's missing-device reports have codes of their own: the device errors of the
    // table above keep their texts.
    void missingDevices_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("device");
        QTest::newRow("no microphone") << 49001 << int(MissingDevice::Microphone);
        QTest::newRow("no speaker") << 49003 << int(MissingDevice::Speaker);
        QTest::newRow("40001 is a device error") << 40001 << int(MissingDevice::None);
        QTest::newRow("40003 is a device error") << 40003 << int(MissingDevice::None);
        QTest::newRow("49002") << 49002 << int(MissingDevice::None);
        QTest::newRow("0") << 0 << int(MissingDevice::None);
    }
    void missingDevices()
    {
        QFETCH(int, code);
        QFETCH(int, device);
        QCOMPARE(int(missingDevice(code)), device);
    }

    // The request id names an invitation; without it the channel id does; without both nothing
    // does, so such an invitation is never a repeat.
    void invitationKeys_data()
    {
        QTest::addColumn<QString>("requestId");
        QTest::addColumn<QString>("channelId");
        QTest::addColumn<QString>("key");
        QTest::newRow("both") << "r1" << "c1" << "r1";
        QTest::newRow("channel only") << "" << "c1" << "c1";
        QTest::newRow("neither") << "" << "" << "";
    }
    void invitationKeys()
    {
        QFETCH(QString, requestId);
        QFETCH(QString, channelId);
        QFETCH(QString, key);
        Invitation invitation;
        invitation.requestId = requestId;
        invitation.channelId = channelId;
        QCOMPARE(invitationKey(invitation), key);
    }

    void channelNameCarriesPeerAndMilliseconds()
    {
        QCOMPARE(channelName(QStringLiteral("accid_bo"), 1765000000123),
                 QStringLiteral("call_accid_bo_1765000000123"));
        QCOMPARE(channelName(QStringLiteral("p"), 7), QStringLiteral("call_p_7"));
    }

    void videoOnlyForTheExactType()
    {
        QVERIFY(isVideo(QStringLiteral("video")));
        QVERIFY(!isVideo(QStringLiteral("Video")));
        QVERIFY(!isVideo(QStringLiteral("audio")));
        QVERIFY(!isVideo(QString()));
    }

    // A peer's name as the labels and the bar show it: markup stays text, direction overrides
    // line breaks become blanks, long names are cut; the letter is the first character shown.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("letter");
        QTest::newRow("plain") << "艾米" << "艾米" << "艾";
        QTest::newRow("markup") << "<b>Bo</b>" << "<b>Bo</b>" << "<";
        QTest::newRow("override first") << QString(QChar(0x202E)) + "evil"
                                        << "evil"
                                        << "e";
        QTest::newRow("line break") << "a\nb" << "a b" << "a";
        QTest::newRow("emoji first") << "😀x" << "😀x" << "😀";
        QTest::newRow("long") << QString(70, QLatin1Char('n'))
                              << QString(64, QLatin1Char('n')) + QChar(0x2026) << "n";
        QTest::newRow("empty") << "" << "" << "";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, letter);
        QCOMPARE(shownName(name), shown);
        QCOMPARE(letterOf(name), letter);
        QCOMPARE(barText(name, QStringLiteral("01:02")),
                 QStringLiteral("📞 %1  01:02").arg(shown));
    }
};

NUVARIN_TEST_MAIN(TestCallRules)
#include "tst_callrules.moc"
