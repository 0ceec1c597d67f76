#include "platform/nim/Audio.h"
#include "support/TestMain.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

namespace {

bool mapped(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// How long the load waits for the test before it lets itself go: a start that waited for the load
// is then seen to have waited, rather than hanging the test.
constexpr int kLoadLetGoMs = 5000;

// A module whose load waits at a gate the test opens, and which notes what it was asked.
class GatedLoad
{
public:
    GatedLoad()
    {
        nim::Audio::SetModuleLoader(
            {[](const QString &) { return true; }, [this](const QString &) { return load(); }});
        m_watchdog = std::thread([this] {
            if (!m_done.tryAcquire(1, kLoadLetGoMs)) {
                m_letGo = true;
                m_gate.release();
            }
        });
    }
    ~GatedLoad()
    {
        open();
        m_watchdog.join();
        nim::Audio::Cleanup();
        nim::Audio::SetModuleLoader({});
    }
    void open()
    {
        if (!m_opened.exchange(true)) {
            m_done.release();
            m_gate.release();
        }
    }
    // The load let itself go: whoever waited for it waited kLoadLetGoMs.
    bool letGo() const { return m_letGo; }
    QStringList actions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_actions;
    }

private:
    class Module : public nim::AudioModule
    {
    public:
        explicit Module(GatedLoad *load)
            : m_load(load)
        {}
        bool init(const QString &) override { return true; }
        bool startCapture(const QString &callId, int, int) override
        {
            return m_load->note("capture:" + callId);
        }
        void stopCapture() override { m_load->note("stop"); }
        bool play(const QString &, int) override { return false; }
        void stopPlay() override {}

    private:
        GatedLoad *m_load;
    };

    std::unique_ptr<nim::AudioModule> load()
    {
        m_gate.acquire();
        return std::make_unique<Module>(this);
    }
    bool note(const QString &action)
    {
        QMutexLocker lock(&m_mutex);
        m_actions.append(action);
        return true;
    }

    QSemaphore m_gate;
    QSemaphore m_done;
    std::atomic<bool> m_letGo{false};
    std::atomic<bool> m_opened{false};
    std::thread m_watchdog;
    mutable QMutex m_mutex;
    QStringList m_actions;
};

} // namespace

// The desktop audio module readied ahead, as the IM sign-in does: loaded with Qt Multimedia on a
// thread of its own, without any recording or playback.
class AudioPrepareTest : public QObject
{
    Q_OBJECT

private slots:
    void preparedModuleIsLoadedBeforeTheFirstUse()
    {
        QTemporaryDir data;
        QVERIFY(nim::Audio::Init(data.path().toStdString(),
                                 QCoreApplication::applicationDirPath().toStdString()));
        QVERIFY(!mapped("libnim_audio_module"));
        nim::Audio::Prepare();
        TRY_VERIFY(mapped("libnim_audio_module"));
        QVERIFY(mapped("libQt6Multimedia"));
        // The first playback finds the module there: a missing file is its answer, not a load's.
        QVERIFY(!nim::Audio::PlayAudio((data.path() + "/missing.aac").toStdString(), "", ""));
        nim::Audio::Cleanup();
    }

    // A module that goes while its load runs waits for the load; nothing comes back to it.
    void cleanupDuringTheLoad()
    {
        QTemporaryDir data;
        QVERIFY(nim::Audio::Init(data.path().toStdString(),
                                 QCoreApplication::applicationDirPath().toStdString()));
        nim::Audio::Prepare();
        QCoreApplication::processEvents();
        nim::Audio::Cleanup();
        QVERIFY(!nim::Audio::IsLoaded());
        QCoreApplication::processEvents();
        QVERIFY(!nim::Audio::IsLoaded());
    }

    // A press while the load readied at the sign-in still runs returns at once: the capture
    // starts when the module comes. A stop before then fails the capture at once, and none
    // starts when the module comes.
    void pressDuringTheLoadDoesNotWaitForIt_data()
    {
        QTest::addColumn<bool>("stoppedFirst");
        QTest::newRow("held until the module came") << false;
        QTest::newRow("let go before") << true;
    }
    void pressDuringTheLoadDoesNotWaitForIt()
    {
        QFETCH(bool, stoppedFirst);
        QTemporaryDir data;
        GatedLoad load;
        QVERIFY(nim::Audio::Init(data.path().toStdString(), data.path().toStdString()));
        std::atomic<int> ended{0};
        std::atomic<int> endCode{0};
        QVERIFY(nim::Audio::RegStopCaptureCb([&](int code, const char *, int) {
            endCode = code;
            ++ended;
        }));
        nim::Audio::Prepare();
        QCoreApplication::processEvents();

        QVERIFY(nim::Audio::StartCapture("voice_msg", "", 0, 180));
        QVERIFY2(!load.letGo(), "the press waited for the load");
        if (stoppedFirst) {
            QVERIFY(nim::Audio::StopCapture());
            TRY_COMPARE(ended.load(), 1);
            QCOMPARE(endCode.load(), 500);
        }
        load.open();
        if (stoppedFirst) {
            // A play takes the module as soon as its load ended.
            QVERIFY(!nim::Audio::PlayAudio((data.path() + "/missing.aac").toStdString(), "", ""));
            QCoreApplication::processEvents();
            QCOMPARE(load.actions(), QStringList{});
            QCOMPARE(ended.load(), 1);
            return;
        }
        TRY_COMPARE(load.actions(), QStringList{"capture:voice_msg"});
        QVERIFY(nim::Audio::StopCapture());
        QCOMPARE(load.actions(), (QStringList{"capture:voice_msg", "stop"}));
        QCOMPARE(ended.load(), 0);
    }
};

NUVARIN_TEST_MAIN(AudioPrepareTest)
#include "tst_audioprepare.moc"
