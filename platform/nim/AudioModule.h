#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace nim {

// What the audio module does for Audio: records to and plays from files. It runs on the thread
// that drives it (the application's) and reports ends through the sink; Audio carries the
// reports to the callbacks.
class AudioModule
{
public:
    struct Sink
    {
        // path is null when no file was recorded; duration in milliseconds.
        std::function<void(int code, const QString *path, int durationMs)> captureStopped;
        std::function<void(int code, const QString &path)> playStopped;
    };

    virtual ~AudioModule() = default;
    void setSink(const Sink &sink) { m_sink = sink; }

    // Readies what needs no thread of its own (the sound system, the list of devices); runs on
    // the thread that loaded the module, which may not be the one that drives it.
    virtual void warmUp() {}
    // Readies what a capture needs, without opening its input (which only a capture holds):
    // the first capture then starts at once. Runs on the thread that drives the module, after
    // init().
    virtual void prepare() {}

    virtual bool init(const QString &userDataDir) = 0;
    virtual bool startCapture(const QString &callId, int format, int volume) = 0;
    virtual void stopCapture() = 0;
    virtual bool play(const QString &filePath, int format) = 0;
    virtual void stopPlay() = 0;

protected:
    Sink m_sink;
};

// The desktop module is a library of its own in the program's folder, loaded with the first
// Audio::Init: Qt Multimedia and the sound stack under it then cost the start nothing. Its entry
// point returns a new module.
inline constexpr char kAudioModuleFile[] = "libnim_audio_module.so";
inline constexpr char kAudioModuleEntry[] = "nim_audio_create_module";
using AudioModuleEntry = AudioModule *(*)();

// How the module comes from a folder: whether the folder has it (asked by Audio::Init, so cheap),
// and the load itself (null when it fails), made with the first use or by Audio::Prepare on a
// thread of its own.
struct AudioModuleLoader
{
    std::function<bool(const QString &loadDir)> available;
    std::function<std::unique_ptr<AudioModule>(const QString &loadDir)> load;
};

} // namespace nim
