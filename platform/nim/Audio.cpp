#include "platform/nim/Audio.h"

#include "platform/nim/Engine.h"
#include "platform/nim/QtAudioModule.h"
#include "platform/nim/QtText.h"

#include <QCoreApplication>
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

std::unique_ptr<AudioModule> loadDefaultModule(const QString &)
{
    return std::make_unique<QtAudioModule>();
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
