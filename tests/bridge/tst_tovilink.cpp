/*
 * Drives the bridge's C functions against a recording test engine and checks both what the caller
 * gets back and which engine calls were made. The core is a table: exports_data() names a call as
 * text, callExport() turns that text into the real call, and exports() compares result, recorded
 * calls and engine counts. The remaining tests cover the engine's life: loading of the sound
 * stack, repeated init, failed creation, failed initialise and destroy. The bridge's engine and
 * the test engine's records are shared by the whole process, so init() puts both back before each
 * test.
 */
#include "support/EngineProbe.h"
#include "support/TestMain.h"

#include "bridge/tovilink.h"
#include "platform/nertc/testing.h"

#include <dlfcn.h>

using testsupport::engineCalls;
namespace engine = nertc::testing;

namespace {

// Differs from the key callExport() passes for "init", so the recorded initialize(...) text shows
// which of the two inits reached the engine.
const char kKey[] = "0123456789abcdef0123456789abcdef";
const char kLogDir[] = "/var/log/rtc";

// One export, called by name with fixed arguments; a void result is an invalid QVariant.
QVariant callExport(const QString &call)
{
    // The text is matched whole, arguments included, so a new row in exports_data() needs a branch
    // here with exactly the same spelling.
    if (call == "destroy") {
        tovilink_destroy();
        return {};
    }
    if (call == "set_callbacks") {
        tovilink_set_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        return {};
    }
    // The C string becomes a QString, so the variant compares equal to the QString the version
    // rows expect; the branches below yield an int.
    if (call == "get_version")
        return QString::fromUtf8(tovilink_get_version());
    if (call == "init")
        return tovilink_init("fedcba9876543210fedcba9876543210", "/tmp/other-logs");
    if (call == "enable_local_audio(1)")
        return tovilink_enable_local_audio(1);
    // Neither 0 nor 1: the row for it expects enableLocalAudio(true), which pins down that the
    // flag is tested for non-zero, not for 1.
    if (call == "enable_local_audio(2)")
        return tovilink_enable_local_audio(2);
    if (call == "enable_local_audio(0)")
        return tovilink_enable_local_audio(0);
    if (call == "join_channel(tok,room,7)")
        return tovilink_join_channel("tok", "room", 7);
    if (call == "join_channel(null,room,0)")
        return tovilink_join_channel(nullptr, "room", 0);
    if (call == "join_channel(tok,,0)")
        return tovilink_join_channel("tok", "", 0);
    // The largest 64-bit unsigned value, 2^64 - 1. Narrowing or a signed conversion on the way to
    // the engine would change the number in the recorded joinChannel call.
    if (call == "join_channel(big uid)")
        return tovilink_join_channel("", "room", 18446744073709551615ull);
    if (call == "leave_channel")
        return tovilink_leave_channel();
    if (call == "mute_local_audio(1)")
        return tovilink_mute_local_audio(1);
    if (call == "mute_local_audio(0)")
        return tovilink_mute_local_audio(0);
    if (call == "set_audio_profile(3,2)")
        return tovilink_set_audio_profile(3, 2);
    if (call == "set_speaker(1)")
        return tovilink_set_speaker(1);
    if (call == "set_speaker(0)")
        return tovilink_set_speaker(0);
    // Ends the program, so a misspelt row cannot pass for a void call with an invalid result.
    qFatal("unknown export call %s", qPrintable(call));
}

// Whether the library is in the process, without loading it.
bool loaded(const QString &file)
{
    // RTLD_NOLOAD gives a handle only when the library is already resident. That handle still adds
    // a reference, which the dlclose() below gives back; otherwise the probe itself would keep the
    // library loaded.
    void *handle = dlopen(file.toLocal8Bit().constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

// Qt Test runs the slots in the order they are declared, so soundStackComesWithTheFirstEngine()
// has to stay the first test: any earlier one that calls tovilink_init() would already have loaded
// the libraries it expects to be absent.
class TovilinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Destroy comes before reset, because ending a live engine is itself recorded
        // (leaveChannel() and one more destroyed). In the other order those traces would spill
        // into tests that compare absolute counts.
        tovilink_destroy();
        engine::reset();
        engine::setAutomaticEvents(false);
    }
    // Also runs after a failed check, which leaves the test function early, so no engine outlives
    // its test.
    void cleanup() { tovilink_destroy(); }

    // First of all: the sound stack is loaded by the first engine, not with the bridge.
    void soundStackComesWithTheFirstEngine()
    {
        const QString module = QCoreApplication::applicationDirPath() + "/libnertc_portaudio.so";
        // Without this check a missing module would satisfy the "not loaded" check below for the
        // wrong reason.
        QVERIFY(QFile::exists(module));
        QVERIFY(!loaded(module));
        QVERIFY(!loaded("libportaudio.so.2"));
        QCOMPARE(tovilink_init(kKey, kLogDir), 0);
        QVERIFY(loaded(module));
        QVERIFY(loaded("libportaudio.so.2"));
    }

    // Every export with and without an engine: its result and what reached the engine.
    void exports_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("withEngine");
        // scriptedOp and scriptedCode make one engine operation return a chosen code; an empty
        // name scripts nothing. The created and destroyed columns hold the change caused by the
        // call under test, not totals.
        QTest::addColumn<QString>("scriptedOp");
        QTest::addColumn<int>("scriptedCode");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("created");
        QTest::addColumn<int>("destroyed");

        // An invalid variant, equal to what callExport() returns for void exports.
        const QVariant none;
        const QString noScript;
        // The defaults describe the common row: nothing scripted, no engine made or ended. Rows
        // that only need the last two numbers pass noScript and 0 to reach them.
        auto row = [&](const char *name, const QString &call, bool withEngine,
                       const QVariant &result, const QStringList &calls,
                       const QString &op = QString(), int code = 0, int created = 0,
                       int destroyed = 0) {
            QTest::newRow(name) << call << withEngine << op << code << result << calls << created
                                << destroyed;
        };
        // The engine's own refusals and scripted codes come back unchanged.
        row("destroy", "destroy", true, none, {"leaveChannel()"}, noScript, 0, 0, 1);
        row("destroy, no engine", "destroy", false, none, {});
        row("enable 1", "enable_local_audio(1)", true, 0, {"enableLocalAudio(true)"});
        row("enable 2 is true", "enable_local_audio(2)", true, 0, {"enableLocalAudio(true)"});
        row("enable 0", "enable_local_audio(0)", true, 0, {"enableLocalAudio(false)"});
        // The scripted codes are arbitrary non-zero numbers; 41 must come back as 41, not folded
        // into -1, the result when there is no engine.
        row("enable, engine code", "enable_local_audio(1)", true, 41, {"enableLocalAudio(true)"},
            "enableLocalAudio", 41);
        row("enable, no engine", "enable_local_audio(1)", false, -1, {});
        // No getVersion() is expected here: the bridge asks the engine during init, as the "init"
        // row shows, and answers later requests from the text it kept. That is why the next row
        // still gets 9.1.0 after the engine is gone.
        row("version", "get_version", true, QString("9.1.0"), {});
        row("version, no engine", "get_version", false, QString("9.1.0"), {});
        row("init again", "init", true, 0, {});
        // The list is ordered: initialise first, then the audio profile, then the version query.
        row("init", "init", false, 0,
            {"initialize(fedcba9876543210fedcba9876543210,/tmp/other-logs,3,102400)",
             "setAudioProfile(1,1)", "getVersion()"},
            noScript, 0, 1);
        row("join", "join_channel(tok,room,7)", true, 0, {"joinChannel(tok,room,7)"});
        row("join, null token", "join_channel(null,room,0)", true, 0, {"joinChannel(,room,0)"});
        row("join, whole uid range", "join_channel(big uid)", true, 0,
            {"joinChannel(,room,18446744073709551615)"});
        // The call is still recorded, so the refusal of an empty channel is the engine's and the
        // bridge passes it on.
        row("join, empty channel refused", "join_channel(tok,,0)", true,
            int(nertc::kErrorInvalidArgument), {"joinChannel(tok,,0)"});
        row("join, engine code", "join_channel(tok,room,7)", true, 52, {"joinChannel(tok,room,7)"},
            "joinChannel", 52);
        row("join, no engine", "join_channel(tok,room,7)", false, -1, {});
        row("leave", "leave_channel", true, 0, {"leaveChannel()"});
        row("leave, engine code", "leave_channel", true, 5, {"leaveChannel()"}, "leaveChannel", 5);
        row("leave, no engine", "leave_channel", false, -1, {});
        row("mute 1", "mute_local_audio(1)", true, 0, {"muteLocalAudioStream(true)"});
        row("mute 0", "mute_local_audio(0)", true, 0, {"muteLocalAudioStream(false)"});
        row("mute, engine code", "mute_local_audio(1)", true, 6, {"muteLocalAudioStream(true)"},
            "muteLocalAudioStream", 6);
        row("mute, no engine", "mute_local_audio(1)", false, -1, {});
        row("profile", "set_audio_profile(3,2)", true, 0, {"setAudioProfile(3,2)"});
        row("profile, engine code", "set_audio_profile(3,2)", true, 8, {"setAudioProfile(3,2)"},
            "setAudioProfile", 8);
        row("profile, no engine", "set_audio_profile(3,2)", false, -1, {});
        row("callbacks", "set_callbacks", true, none, {});
        row("callbacks, no engine", "set_callbacks", false, none, {});
        row("speaker 1", "set_speaker(1)", true, 0, {"setSpeakerEnabled(true)"});
        row("speaker 0", "set_speaker(0)", true, 0, {"setSpeakerEnabled(false)"});
        row("speaker, engine code", "set_speaker(0)", true, 9, {"setSpeakerEnabled(false)"},
            "setSpeakerEnabled", 9);
        row("speaker 1, no engine", "set_speaker(1)", false, -1, {});
        row("speaker 0, no engine", "set_speaker(0)", false, -1, {});
    }
    void exports()
    {
        QFETCH(QString, call);
        QFETCH(bool, withEngine);
        QFETCH(QString, scriptedOp);
        QFETCH(int, scriptedCode);
        QFETCH(QVariant, result);
        QFETCH(QStringList, calls);
        QFETCH(int, created);
        QFETCH(int, destroyed);

        // Must precede init, which is when the bridge reads the version.
        engine::setVersion("9.1.0");
        // Rows without an engine also start one and then destroy it, so they test the state after
        // an engine, not a process that never had one.
        QCOMPARE(tovilink_init(kKey, kLogDir), 0);
        if (!withEngine)
            tovilink_destroy();
        if (!scriptedOp.isEmpty())
            engine::setResult(scriptedOp.toStdString(), scriptedCode);
        // Drops what the setup recorded, leaving only the calls of the export under test.
        engine::clearCalls();
        // The setup has already moved these totals. In the "init" row they stand at 1 created and
        // 1 destroyed; the call makes it 2 created, a difference of 1.
        const int createdBefore = engine::enginesCreated();
        const int destroyedBefore = engine::enginesDestroyed();

        QCOMPARE(callExport(call), result);
        QCOMPARE(engineCalls(), calls);
        QCOMPARE(engine::enginesCreated() - createdBefore, created);
        QCOMPARE(engine::enginesDestroyed() - destroyedBefore, destroyed);
    }

    // The engine gets the context's five members; the key and folder of a later init are ignored
    // while the first engine lives.
    void secondInitKeepsTheFirstEngine()
    {
        char key[] = "00112233445566778899aabbccddeeff";
        QCOMPARE(tovilink_init(key, kLogDir), 0);
        key[0] = 'X'; // the engine keeps its own copy
        const engine::ContextRecord context = engine::lastContext();
        QVERIFY(context.handler != nullptr);
        QCOMPARE(context.logLevel, 3);
        QCOMPARE(context.logFileMaxSize, 102400);

        engine::clearCalls();
        QCOMPARE(tovilink_init(kKey, "/elsewhere"), 0);
        QCOMPARE(engine::enginesCreated(), 1);
        QVERIFY(engineCalls().isEmpty());
        const engine::EngineState state = engine::engineState();
        // Fails if the engine kept the caller's pointer, since the text would then start with 'X',
        // and also if the second init had replaced the key with kKey.
        QCOMPARE(state.appKey, std::string("00112233445566778899aabbccddeeff"));
        QCOMPARE(state.logDir, std::string(kLogDir));
        // Both values come from the setAudioProfile(1,1) the bridge issues during init.
        QCOMPARE(state.audioProfile, 1);
        QCOMPARE(state.audioScenario, 1);
    }

    // A failed creation is not counted as an engine and leaves the bridge as if never initialised:
    // join returns -1 without reaching an engine, and a later init can succeed.
    void creationFailureLeavesNoEngine()
    {
        engine::setCreateFails(true);
        QCOMPARE(tovilink_init(kKey, kLogDir), -1);
        QCOMPARE(engine::enginesCreated(), 0);
        QCOMPARE(tovilink_join_channel("", "room", 0), -1);
        QVERIFY(engineCalls().isEmpty());

        engine::setCreateFails(false);
        QCOMPARE(tovilink_init(kKey, kLogDir), 0);
        QCOMPARE(tovilink_join_channel("", "room", 0), 0);
    }

    // A failed initialise destroys the engine at once and hands its code back.
    void initialiseFailure_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("scripted");
        QTest::addColumn<int>("code");
        QTest::newRow("engine code") << QByteArray(kKey) << 20042 << 20042;
        QTest::newRow("empty key refused")
            << QByteArray("") << 0 << int(nertc::kErrorInvalidArgument);
        QTest::newRow("null key refused") << QByteArray() << 0 << int(nertc::kErrorInvalidArgument);
    }
    void initialiseFailure()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, scripted);
        QFETCH(int, code);
        if (scripted)
            engine::setResult("initialize", scripted);
        // constData() of a null QByteArray points to an empty string, not null, so the null key
        // row needs this test to differ from the empty key row.
        QCOMPARE(tovilink_init(key.isNull() ? nullptr : key.constData(), kLogDir), code);
        QCOMPARE(engine::enginesCreated(), 1);
        QCOMPARE(engine::enginesDestroyed(), 1);
        // Only initialize is recorded: after a failure the bridge sets no profile, reads no
        // version and, unlike tovilink_destroy(), does not leave a channel first.
        QCOMPARE(engineCalls().size(), 1);
        QVERIFY(engineCalls().first().startsWith("initialize("));
        QCOMPARE(tovilink_leave_channel(), -1);
        // Still 1, so the leave above was answered by the bridge alone.
        QCOMPARE(engineCalls().size(), 1);
    }

    void destroyTwiceDoesNothingTheSecondTime()
    {
        QCOMPARE(tovilink_init(kKey, kLogDir), 0);
        tovilink_destroy();
        engine::clearCalls();
        tovilink_destroy();
        QVERIFY(engineCalls().isEmpty());
        QCOMPARE(engine::enginesDestroyed(), 1);

        // A new engine can follow.
        QCOMPARE(tovilink_init(kKey, kLogDir), 0);
        // The count runs on across engines within a test, so the second engine makes it 2.
        QCOMPARE(engine::enginesCreated(), 2);
        QVERIFY(engine::engineState().exists);
    }

    // The engine keeps the enable and mute states the bridge hands it.
    void engineKeepsAudioStates()
    {
        QCOMPARE(tovilink_init(kKey, kLogDir), 0);
        QCOMPARE(tovilink_enable_local_audio(0), 0);
        // Any non-zero value mutes; 7 must arrive as true.
        QCOMPARE(tovilink_mute_local_audio(7), 0);
        engine::EngineState state = engine::engineState();
        QCOMPARE(state.localAudioEnabled, false);
        QCOMPARE(state.localAudioMuted, true);
        QCOMPARE(tovilink_enable_local_audio(1), 0);
        QCOMPARE(tovilink_mute_local_audio(0), 0);
        state = engine::engineState();
        QCOMPARE(state.localAudioEnabled, true);
        QCOMPARE(state.localAudioMuted, false);
    }
};

NUVARIN_TEST_MAIN(TovilinkTest)
#include "tst_tovilink.moc"
