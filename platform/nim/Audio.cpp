#include "platform/nim/Audio.h"

#include "platform/nim/Engine.h"
#include "platform/nim/QtText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace nim {
namespace {

constexpr int kCaptureFailed = 500;

// The library stays loaded for the program's life: modules made from it may outlive any owner.
QString moduleFile(const QString &loadDir)
{
    return QDir(loadDir).filePath(QLatin1String(kAudioModuleFile));
}

std::unique_ptr<AudioModule> loadLibraryModule(const QString &loadDir)
{
    QLibrary library(moduleFile(loadDir));
    const auto entry = reinterpret_cast<AudioModuleEntry>(library.resolve(kAudioModuleEntry));
    if (!entry) {
        qDebug().noquote() << "[nim] audio module not loaded:" << library.errorString();
        return nullptr;
    }
    return std::unique_ptr<AudioModule>(entry());
}

// A folder without the module fails at once; one that has it loads it later.
AudioModuleLoader defaultLoader()
{
    return {[](const QString &loadDir) { return QFileInfo::exists(moduleFile(loadDir)); },
            loadLibraryModule};
}

// Stands for the module until it is loaded: the program initialises audio at start, where loading
// the sound stack would delay the first window. The load comes with the first recording or
// playback, or before it on a thread of its own (prepareSoon); a use that comes while that load
// runs waits for it. Everything but the load itself runs on the thread that drives the module.
class DeferredModule : public AudioModule
{
public:
    DeferredModule(const AudioModuleLoader &loader, const QString &loadDir)
        : m_loader(loader)
        , m_loadDir(loadDir)
    {}
    // A load under way ends before the module goes: it hands its result to nothing then.
    ~DeferredModule() override
    {
        if (m_pending.valid())
            m_pending.wait();
    }

    bool init(const QString &userDataDir) override
    {
        m_dataDir = userDataDir;
        return QFileInfo(userDataDir).isDir();
    }
    // A press while the load readied at the sign-in still runs does not wait for it: the
    // capture starts when the module comes, or fails then.
    bool startCapture(const QString &callId, int format, int volume) override
    {
        if (loading()) {
            m_queuedStart = QueuedStart{callId, format, volume};
            return true;
        }
        AudioModule *module = loaded();
        return module && module->startCapture(callId, format, volume);
    }
    // A capture still waiting for the module heard nothing: it fails at once.
    void stopCapture() override
    {
        if (m_queuedStart) {
            m_queuedStart.reset();
            captureFailed();
            return;
        }
        if (m_module)
            m_module->stopCapture();
    }
    bool play(const QString &filePath, int format) override
    {
        AudioModule *module = loaded();
        return module && module->play(filePath, format);
    }
    void stopPlay() override
    {
        if (m_module)
            m_module->stopPlay();
    }

    // Starts the load on a thread of its own; the module comes back to this thread readied.
    void prepareSoon()
    {
        if (m_module || m_failed || m_pending.valid())
            return;
        QThread *driver = QThread::currentThread();
        const std::weak_ptr<bool> alive = m_alive;
        m_pending = std::async(
            std::launch::async, [this, alive, driver, loader = m_loader, dir = m_loadDir] {
                std::unique_ptr<AudioModule> module = loadWarm(loader, dir, driver);
                adoptLater(alive);
                return module;
            });
    }

private:
    // On the loading thread: the module, warmed up and handed to the thread that drives it.
    static std::unique_ptr<AudioModule> loadWarm(const AudioModuleLoader &loader,
                                                 const QString &dir, QThread *driver)
    {
        std::unique_ptr<AudioModule> module = loader.load(dir);
        if (module) {
            module->warmUp();
            if (auto *object = dynamic_cast<QObject *>(module.get()))
                object->moveToThread(driver);
        }
        return module;
    }
    // From the loading thread: the driving thread takes the load's result, if this still is.
    void adoptLater(const std::weak_ptr<bool> &alive)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [this, alive] {
                if (alive.lock())
                    adoptPending();
            },
            Qt::QueuedConnection);
    }
    AudioModule *loaded()
    {
        if (m_module || m_failed)
            return m_module.get();
        if (m_pending.valid())
            take(m_pending.get(), true);
        else
            take(m_loader.load(m_loadDir), false);
        return m_module.get();
    }
    void adoptPending()
    {
        if (m_pending.valid() && !m_module && !m_failed)
            take(m_pending.get(), true);
    }
    bool loading() const
    {
        return !m_module && !m_failed && m_pending.valid() &&
               m_pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }
    void captureFailed()
    {
        if (m_sink.captureStopped)
            m_sink.captureStopped(kCaptureFailed, nullptr, 0);
    }
    void take(std::unique_ptr<AudioModule> module, bool readyInput)
    {
        m_module = std::move(module);
        if (m_module) {
            m_module->setSink(m_sink);
            if (!m_module->init(m_dataDir))
                m_module.reset();
            else if (readyInput)
                m_module->prepare();
        }
        m_failed = !m_module;
        if (!m_queuedStart)
            return;
        const QueuedStart start = *std::exchange(m_queuedStart, std::nullopt);
        if (!m_module || !m_module->startCapture(start.callId, start.format, start.volume))
            captureFailed();
    }

    AudioModuleLoader m_loader;
    QString m_loadDir;
    QString m_dataDir;
    std::unique_ptr<AudioModule> m_module;
    bool m_failed = false;
    std::future<std::unique_ptr<AudioModule>> m_pending;
    struct QueuedStart
    {
        QString callId;
        int format = 0;
        int volume = 0;
    };
    std::optional<QueuedStart> m_queuedStart;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

struct AudioState
{
    QMutex mutex;
    AudioModuleLoader loader;
    std::unique_ptr<DeferredModule> module;
    std::shared_ptr<Audio::StopCaptureCallback> stopCapture;
    std::shared_ptr<Audio::StopPlayCallback> stopPlay;
};

AudioState &state()
{
    static AudioState s;
    return s;
}

// The module's media objects must go while the application object still exists.
void releaseModuleAtExit()
{
    Audio::Cleanup();
}

// The module reports on the thread that drives it; its callbacks run on the engine's thread.
AudioModule::Sink moduleSink()
{
    AudioModule::Sink sink;
    sink.captureStopped = [](int code, const QString *path, int durationMs) {
        const bool hasPath = path != nullptr;
        const std::string file = hasPath ? path->toStdString() : std::string();
        Engine::instance().post([code, hasPath, file, durationMs] {
            std::shared_ptr<Audio::StopCaptureCallback> cb;
            {
                QMutexLocker lock(&state().mutex);
                cb = state().stopCapture;
            }
            if (cb && *cb)
                (*cb)(code, hasPath ? file.c_str() : nullptr, durationMs);
        });
    };
    sink.playStopped = [](int code, const QString &path) {
        const std::string file = path.toStdString();
        Engine::instance().post([code, file] {
            std::shared_ptr<Audio::StopPlayCallback> cb;
            {
                QMutexLocker lock(&state().mutex);
                cb = state().stopPlay;
            }
            if (cb && *cb)
                (*cb)(code, file.c_str());
        });
    };
    return sink;
}

} // namespace

bool Audio::Init(const std::string &user_data_path, const std::string &res_load_path)
{
    Engine::instance().beginCall("nim_audio_init_module", {{"user_data_path", text(user_data_path)},
                                                           {"res_load_path", text(res_load_path)}});
    AudioState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.module)
        return true;
    const AudioModuleLoader loader = s.loader.load ? s.loader : defaultLoader();
    if (!loader.available(text(res_load_path)))
        return false;
    auto module = std::make_unique<DeferredModule>(loader, text(res_load_path));
    module->setSink(moduleSink());
    if (!module->init(text(user_data_path)))
        return false;
    s.module = std::move(module);
    static bool releaseRegistered = false;
    if (!releaseRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(releaseModuleAtExit);
        releaseRegistered = true;
    }
    return true;
}

void Audio::Cleanup()
{
    std::unique_ptr<DeferredModule> module;
    {
        AudioState &s = state();
        QMutexLocker lock(&s.mutex);
        module = std::move(s.module);
        s.stopCapture.reset();
        s.stopPlay.reset();
    }
    if (module)
        Engine::instance().beginCall("nim_audio_uninit_module");
}

bool Audio::IsLoaded()
{
    QMutexLocker lock(&state().mutex);
    return state().module != nullptr;
}

void Audio::Prepare()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // On the thread that drives the module, where it is made and destroyed.
    QMetaObject::invokeMethod(
        app,
        [] {
            QMutexLocker lock(&state().mutex);
            DeferredModule *module = state().module.get();
            lock.unlock();
            if (module)
                module->prepareSoon();
        },
        Qt::QueuedConnection);
}

bool Audio::RegStopCaptureCb(const StopCaptureCallback &cb)
{
    Engine::instance().beginCall("nim_audio_reg_stop_capture_cb");
    QMutexLocker lock(&state().mutex);
    if (!state().module)
        return false;
    state().stopCapture = std::make_shared<StopCaptureCallback>(cb);
    return true;
}

bool Audio::RegStopPlayCb(const StopPlayCallback &cb)
{
    Engine::instance().beginCall("nim_audio_reg_stop_play_cb");
    QMutexLocker lock(&state().mutex);
    if (!state().module)
        return false;
    state().stopPlay = std::make_shared<StopPlayCallback>(cb);
    return true;
}

bool Audio::StartCapture(const std::string &call_id, const std::string &res_id, int audio_format,
                         int volume, int capture_device)
{
    Engine::instance().beginCall("nim_audio_start_capture", {{"call_id", text(call_id)},
                                                             {"res_id", text(res_id)},
                                                             {"audio_format", audio_format},
                                                             {"volume", volume},
                                                             {"capture_device", capture_device}});
    QMutexLocker lock(&state().mutex);
    AudioModule *module = state().module.get();
    lock.unlock();
    return module && module->startCapture(text(call_id), audio_format, volume);
}

bool Audio::StopCapture()
{
    Engine::instance().beginCall("nim_audio_stop_capture");
    QMutexLocker lock(&state().mutex);
    AudioModule *module = state().module.get();
    lock.unlock();
    if (!module)
        return false;
    module->stopCapture();
    return true;
}

bool Audio::PlayAudio(const std::string &file_path, const std::string &call_id,
                      const std::string &res_id, int audio_format)
{
    Engine::instance().beginCall("nim_audio_play_audio", {{"file_path", text(file_path)},
                                                          {"call_id", text(call_id)},
                                                          {"res_id", text(res_id)},
                                                          {"audio_format", audio_format}});
    QMutexLocker lock(&state().mutex);
    AudioModule *module = state().module.get();
    lock.unlock();
    return module && module->play(text(file_path), audio_format);
}

void Audio::SetModuleLoader(const AudioModuleLoader &loader)
{
    QMutexLocker lock(&state().mutex);
    state().loader = loader;
}

} // namespace nim
