#include "platform/nertc/PortAudioDevice.h"

#include "platform/nertc/AudioFormat.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <cstring>

namespace nertc {
namespace {

// PortAudio's set-up and tear-down are not safe from two threads at once.
std::mutex &portAudioMutex()
{
    static std::mutex mutex;
    return mutex;
}

// ALSA prints every card it fails to find while PortAudio looks around; a machine without sound
// would fill the program's output with it.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

// PortAudio also asks a JACK server, whose client library reports on stderr that none runs.
// The library comes with PortAudio when it was built with JACK; it is looked up, not linked, so
// a PortAudio without JACK needs nothing.
void quietJack()
{
    using Reporter = void (*)(const char *);
    using SetReporter = void (*)(Reporter);
    static const Reporter silent = [](const char *) {};
    for (const char *name : {"jack_set_error_function", "jack_set_info_function"}) {
        if (void *setter = dlsym(RTLD_DEFAULT, name))
            reinterpret_cast<SetReporter>(setter)(silent);
    }
}

int onInput(const void *input, void *, unsigned long frames, const PaStreamCallbackTimeInfo *,
            PaStreamCallbackFlags, void *sink)
{
    // PortAudio hands over exactly the frame size the stream was opened with.
    if (input && frames == kFrameSamples)
        (*static_cast<AudioDevice::CaptureSink *>(sink))(static_cast<const std::int16_t *>(input));
    return paContinue;
}

int onOutput(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
             PaStreamCallbackFlags, void *source)
{
    auto *samples = static_cast<std::int16_t *>(output);
    if (frames == kFrameSamples)
        (*static_cast<AudioDevice::PlaybackSource *>(source))(samples);
    else
        std::memset(samples, 0, frames * sizeof(std::int16_t));
    return paContinue;
}

// Null when there is no such device or it refuses the format.
void *openStream(bool input, void *callbackTarget)
{
    std::lock_guard<std::mutex> lock(portAudioMutex());
    const snd_lib_error_handler_t kept = snd_lib_error;
    snd_lib_error_set_handler(quietAlsa);
    quietJack();
    PaStream *stream = nullptr;
    const bool initialized = Pa_Initialize() == paNoError;
    const PaDeviceIndex device = !initialized ? paNoDevice
                                 : input      ? Pa_GetDefaultInputDevice()
                                              : Pa_GetDefaultOutputDevice();
    const PaDeviceInfo *info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info) {
        PaStreamParameters params;
        std::memset(&params, 0, sizeof params);
        params.device = device;
        params.channelCount = 1;
        params.sampleFormat = paInt16;
        params.suggestedLatency =
            input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
        const PaError opened = Pa_OpenStream(&stream, input ? &params : nullptr,
                                             input ? nullptr : &params, kSampleRate, kFrameSamples,
                                             paClipOff, input ? onInput : onOutput, callbackTarget);
        if (opened != paNoError) {
            stream = nullptr;
        } else if (Pa_StartStream(stream) != paNoError) {
            Pa_CloseStream(stream);
            stream = nullptr;
        }
    }
    if (!stream && initialized)
        Pa_Terminate();
    // The handler the program set, if any, hears what the stream reports (an underrun).
    snd_lib_error_set_handler(kept);
    return stream;
}

void closeStream(void *stream)
{
    std::lock_guard<std::mutex> lock(portAudioMutex());
    // Stopping waits for the callback that runs, so none runs afterwards.
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    Pa_Terminate();
}

} // namespace

PortAudioDevice::~PortAudioDevice()
{
    stopCapture();
    stopPlayback();
}

bool PortAudioDevice::startCapture(CaptureSink sink)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_input)
        return true;
    m_sink = std::move(sink);
    m_input = openStream(true, &m_sink);
    return m_input != nullptr;
}

void PortAudioDevice::stopCapture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_input)
        closeStream(m_input);
    m_input = nullptr;
}

bool PortAudioDevice::startPlayback(PlaybackSource source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_output)
        return true;
    m_source = std::move(source);
    m_output = openStream(false, &m_source);
    return m_output != nullptr;
}

void PortAudioDevice::stopPlayback()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_output)
        closeStream(m_output);
    m_output = nullptr;
}

} // namespace nertc
