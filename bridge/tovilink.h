#pragma once

#include <stdint.h>

// The call-audio bridge: one RTC engine behind flat C functions. Callbacks run on the engine's
// thread and must hand their work to a thread of their own at once.

#if defined(TOVILINK_BUILDING)
#define TOVILINK_API __attribute__((visibility("default")))
#else
#define TOVILINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tovilink_join_channel_cb)(uint64_t channel_id, uint64_t uid, int result);
typedef void (*tovilink_leave_channel_cb)(int result);
typedef void (*tovilink_remote_user_joined_cb)(uint64_t uid);
typedef void (*tovilink_remote_user_left_cb)(uint64_t uid);
// message is never null.
typedef void (*tovilink_error_cb)(int code, const char *message);
typedef void (*tovilink_connection_state_changed_cb)(int state, int reason);

TOVILINK_API void tovilink_destroy(void);
TOVILINK_API int tovilink_enable_local_audio(int enabled);
// "" until a successful tovilink_init, then the engine's version text.
TOVILINK_API const char *tovilink_get_version(void);
// 0 on success or when an engine exists already; -1 when no engine can be made; else the
// engine's code.
TOVILINK_API int tovilink_init(const char *app_key, const char *log_dir);
TOVILINK_API int tovilink_join_channel(const char *token, const char *channel_name, uint64_t uid);
TOVILINK_API int tovilink_leave_channel(void);
TOVILINK_API int tovilink_mute_local_audio(int mute);
TOVILINK_API int tovilink_set_audio_profile(int profile, int scenario);
TOVILINK_API void
tovilink_set_callbacks(tovilink_join_channel_cb on_join_channel,
                       tovilink_leave_channel_cb on_leave_channel,
                       tovilink_remote_user_joined_cb on_remote_user_joined,
                       tovilink_remote_user_left_cb on_remote_user_left, tovilink_error_cb on_error,
                       tovilink_connection_state_changed_cb on_connection_state_changed);
// Turns the engine's playback off (0) or on: off, nothing of the call is played.
TOVILINK_API int tovilink_set_speaker(int enabled);

#ifdef __cplusplus
}
#endif
