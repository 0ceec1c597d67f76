/*
 * Drives the audio side of the NimService singleton against the SDK's test double: loading and
 * unloading the module, and how a finished capture or playback comes back. A test loads the module
 * through the service, starts audio through nim::Audio, then has nim::testing report the end.
 * Recordings collects what the service emits, and the double's call log shows which SDK functions
 * were reached. The service outlives each test, so the audio state is torn down before every one.
 */
#include "app/NimService.h"
#include "platform/nim/Audio.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QStandardPaths>
#include <QThread>

namespace {

struct Recordings : QObject
{
    explicit Recordings(NimService *s)
    {
        // The direct connection runs the lambda in whichever thread emits, so the thread check
        // sees the emitter's own. A queued delivery would land on this object's thread and hide an
        // emission from another one.
        connect(
            s, &NimService::voiceRecordFinished, this,
            [this](const QString &path, int duration) {
                entries.append(path + "|" + QString::number(duration));
                onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
            },
            Qt::DirectConnection);
    }
    QStringList entries;
    // Starts true and turns false for good at the first emission off the GUI thread. With no
    // emissions it stays true, so it says something only alongside a non-empty entries.
    bool onGuiThread = true;
};

NimService *service()
{
    return NimService::instance();
}

} // namespace

class TestVoiceClip : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Cleanup comes before the reset so that any SDK call it makes is wiped from the log;
        // tests compare the whole list of call names.
        service()->cleanupAudio();
        nim::testing::reset();
    }

    void initLoadsModuleWithItsFolders()
    {
        // An expected message that does not arrive fails the test, so this also asserts the result
        // of the load.
        QTest::ignoreMessage(QtDebugMsg, "[NimService] initAudio: true");
        service()->initAudio();
        const QString audioDir =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/audio";
        QVERIFY(QFileInfo(audioDir).isDir());
        // With no recorded call, value(0) gives an empty record and the comparisons below fail
        // instead of indexing out of range.
        const nim::CallRecord call = nim::testing::calls("nim_audio_init_module").value(0);
        QCOMPARE(call.args.value("user_data_path").toString(), audioDir);
        QCOMPARE(call.args.value("res_load_path").toString(),
                 QCoreApplication::applicationDirPath());
        QCOMPARE(nim::testing::callNames(),
                 (QStringList{"nim_audio_init_module", "nim_audio_reg_stop_capture_cb",
                              "nim_audio_reg_stop_play_cb"}));
    }

    void captureEnds_data()
    {
        QTest::addColumn<int>("code");
        // A QByteArray's constData() is not null even when empty, so a marker text stands for the
        // null pointer and keeps it apart from the empty path row.
        QTest::addColumn<QByteArray>("path"); // "<null>" for no path
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("200 with path")
            << 200 << QByteArray("/tmp/clip.aac") << QStringList{"/tmp/clip.aac|3200"};
        QTest::newRow("UTF-8 path")
            << 200 << QString("/tmp/语音.aac").toUtf8() << QStringList{"/tmp/语音.aac|3200"};
        QTest::newRow("other code") << 500 << QByteArray("/tmp/clip.aac") << QStringList();
        QTest::newRow("no path") << 200 << QByteArray("<null>") << QStringList();
        QTest::newRow("empty path") << 200 << QByteArray("") << QStringList();
    }

    void captureEnds()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, path);
        QFETCH(QStringList, expected);
        service()->initAudio();
        QVERIFY(nim::Audio::StartCapture("voice_msg", "", 0, 180));
        // Connected before the capture ends, so the emission cannot be missed; its destruction at
        // the end of the test drops the connection to the longer-lived service.
        Recordings recordings(service());
        nim::testing::finishCapture(code, path == "<null>" ? nullptr : path.constData(), 3200);
        // The rows that expect nothing need this wait: an empty list checked at once could just
        // mean the result had not arrived yet.
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(recordings.entries, expected);
        QVERIFY(recordings.onGuiThread);
        QCOMPARE(nim::testing::audioModuleActions(), QStringList{"capture:voice_msg"});
    }

    void playEndOnlyLogs()
    {
        service()->initAudio();
        QVERIFY(nim::Audio::PlayAudio("/tmp/clip.aac", "", "", 0));
        Recordings recordings(service());
        nim::testing::finishPlay(200, "/tmp/clip.aac");
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(recordings.entries.isEmpty());
        QCOMPARE(nim::testing::audioModuleActions(), QStringList{"play:/tmp/clip.aac"});
    }

    // When the module does not load, the init call is the sole one made: no callbacks are
    // registered, a capture cannot start, and a capture end reported anyway emits nothing.
    void failedLoadIsFailedInit()
    {
        nim::testing::setAudioModuleLoadable(false);
        QTest::ignoreMessage(QtDebugMsg, "[NimService] initAudio: false");
        service()->initAudio();
        QVERIFY(!nim::Audio::IsLoaded());
        QCOMPARE(nim::testing::callNames(), QStringList{"nim_audio_init_module"});
        QVERIFY(!nim::Audio::StartCapture("voice_msg", "", 0, 180));
        Recordings recordings(service());
        nim::testing::finishCapture(200, "/tmp/clip.aac", 10);
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(recordings.entries.isEmpty());
    }

    // init() has already cleaned up, so this is a cleanup with no module loaded; it must make no
    // SDK call.
    void cleanupWithoutModuleOnlyLogs()
    {
        QTest::ignoreMessage(QtDebugMsg, "[NimService] cleanupAudio done");
        service()->cleanupAudio();
        QVERIFY(nim::testing::callNames().isEmpty());
    }

    void cleanupThenSdkInitLoadsAgain()
    {
        service()->appKey = testsupport::kTestAppKey;
        QVERIFY(service()->initSDK());
        QVERIFY(nim::Audio::IsLoaded());
        service()->cleanup();
        QVERIFY(!nim::Audio::IsLoaded());
        QCOMPARE(nim::testing::calls("nim_audio_uninit_module").size(), 1);

        // Drops the first round's calls, so the single registration counted below belongs to the
        // second load.
        nim::testing::clearCalls();
        QVERIFY(service()->initSDK());
        QVERIFY(nim::Audio::IsLoaded());
        QCOMPARE(nim::testing::calls("nim_audio_reg_stop_capture_cb").size(), 1);
        QVERIFY(nim::Audio::StartCapture("voice_msg", "", 0, 180));
        Recordings recordings(service());
        nim::testing::finishCapture(200, "/tmp/again.aac", 900);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(recordings.entries, QStringList{"/tmp/again.aac|900"});
        // init() tears down just the audio part, so the SDK started here is shut down by the test
        // itself.
        service()->cleanup();
    }
};

NUVARIN_TEST_MAIN(TestVoiceClip)
#include "tst_voiceclip.moc"
