#pragma once

#include "platform/nim/AudioModule.h"

#include <functional>
#include <string>

namespace nim {

// The audio module: one process-wide state. Init and the capture and play calls are made on the
// GUI thread; the two stop callbacks come on the engine's thread.
//
//   nim_audio_init_module (with the module load)   Audio::Init
//   nim_audio_uninit_module (with the unload)      Audio::Cleanup
//   nim_audio_reg_stop_capture_cb                  Audio::RegStopCaptureCb
//   nim_audio_reg_stop_play_cb                     Audio::RegStopPlayCb
//   nim_audio_start_capture                        Audio::StartCapture
//   nim_audio_stop_capture                         Audio::StopCapture
//   nim_audio_play_audio                           Audio::PlayAudio
class Audio
{
public:
    // file_path is UTF-8 and null when nothing was recorded; the duration is in milliseconds.
    using StopCaptureCallback =
        std::function<void(int res_code, const char *file_path, int duration_ms)>;
    using StopPlayCallback = std::function<void(int res_code, const char *file_path)>;

    // Loads the module from res_load_path and initialises it with its user-data folder; a module
    // that cannot be loaded makes the initialisation fail.
    static bool Init(const std::string &user_data_path, const std::string &res_load_path);
    static void Cleanup();
    static bool IsLoaded();
    // Loads the module, when its load waits for the first use, on a thread of its own and readies
    // it without opening the microphone, so the first recording holds the press from its start.
    // Returns at once; a playback that comes first waits for the load, a recording's start
    // returns at once and the recording starts when the module came (or fails then). The
    // program calls it at its IM sign-in: the sign-in page's start does not pay for the sound
    // stack.
    static void Prepare();

    static bool RegStopCaptureCb(const StopCaptureCallback &cb);
    static bool RegStopPlayCb(const StopPlayCallback &cb);

    static bool StartCapture(const std::string &call_id, const std::string &res_id,
                             int audio_format = 0, int volume = 180, int capture_device = 0);
    static bool StopCapture();
    static bool PlayAudio(const std::string &file_path, const std::string &call_id,
                          const std::string &res_id, int audio_format = 0);

    // Replaces how the module is loaded (tests load a scripted one); an empty loader restores
    // the default.
    static void SetModuleLoader(const AudioModuleLoader &loader);
};

} // namespace nim
