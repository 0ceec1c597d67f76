#pragma once

#include "bridge/tovilink.h"

#include <QString>

// The call-audio bridge's functions, resolved from the library beside the program on first use:
// most starts place no call, and the bridge with the engine under it would cost every start its
// loading time.
struct BridgeLibrary
{
    decltype(&tovilink_destroy) destroy = nullptr;
    decltype(&tovilink_enable_local_audio) enableLocalAudio = nullptr;
    decltype(&tovilink_get_version) getVersion = nullptr;
    decltype(&tovilink_init) init = nullptr;
    decltype(&tovilink_join_channel) joinChannel = nullptr;
    decltype(&tovilink_leave_channel) leaveChannel = nullptr;
    decltype(&tovilink_mute_local_audio) muteLocalAudio = nullptr;
    decltype(&tovilink_set_callbacks) setCallbacks = nullptr;
    decltype(&tovilink_set_speaker) setSpeaker = nullptr;

    // The bridge, loaded once and kept for the program's life; null with the reason in *error
    // when it cannot be loaded or lacks a function.
    static const BridgeLibrary *load(QString *error);
};
