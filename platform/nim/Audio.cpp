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

#include <memory>

namespace nim {
namespace {

struct AudioState
{
    QMutex mutex;
    AudioModuleLoader loader;
    std::unique_ptr<AudioModule> module;
    std::shared_ptr<Audio::StopCaptureCallback> stopCapture;
    std::shared_ptr<Audio::StopPlayCallback> stopPlay;
};

AudioState &state()
{
    static AudioState s;
    return s;
}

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

// Stands for the desktop module until the first recording or playback loads it: the program
// initialises audio at start, where loading Qt Multimedia would delay the first window.
class DeferredModule : public AudioModule
{
public:
    explicit DeferredModule(const QString &loadDir)
        : m_loadDir(loadDir)
    {}

    bool init(const QString &userDataDir) override
    {
        m_dataDir = userDataDir;
        return QFileInfo(userDataDir).isDir();
    }
    bool startCapture(const QString &callId, int format, int volume) override
    {
        AudioModule *module = loaded();
        return module && module->startCapture(callId, format, volume);
    }
    void stopCapture() override
    {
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

private:
    AudioModule *loaded()
    {
        if (m_module || m_failed)
            return m_module.get();
        m_module = loadLibraryModule(m_loadDir);
        if (m_module) {
            m_module->setSink(m_sink);
            if (!m_module->init(m_dataDir))
                m_module.reset();
        }
        m_failed = !m_module;
        return m_module.get();
    }

    QString m_loadDir;
    QString m_dataDir;
    std::unique_ptr<AudioModule> m_module;
    bool m_failed = false;
};

// A folder without the module fails at once; one that has it loads it with the first use.
std::unique_ptr<AudioModule> loadDefaultModule(const QString &loadDir)
{
    if (!QFileInfo::exists(moduleFile(loadDir)))
        return nullptr;
    return std::make_unique<DeferredModule>(loadDir);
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
    const AudioModuleLoader loader = s.loader ? s.loader : AudioModuleLoader(loadDefaultModule);
    std::unique_ptr<AudioModule> module = loader(text(res_load_path));
    if (!module)
        return false;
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
    std::unique_ptr<AudioModule> module;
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
