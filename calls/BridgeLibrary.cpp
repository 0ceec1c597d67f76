/*
 * Loads the bridge library from the program's own folder and fills one shared table of function
 * pointers. The table is handed out complete or not at all: success is remembered and later calls
 * return the same table, while a failure returns null and the next call tries again.
 */
#include "calls/BridgeLibrary.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

constexpr int kBridgeMajorVersion = 1;

// Function is deduced from the table's field, and lookup is by name alone, so a field whose type
// differs from the exported function goes unnoticed here.
template<typename Function>
bool resolve(QLibrary &library, const char *name, Function *function)
{
    *function = reinterpret_cast<Function>(library.resolve(name));
    return *function != nullptr;
}

} // namespace

const BridgeLibrary *BridgeLibrary::load(QString *error)
{
    static BridgeLibrary bridge;
    static bool loaded = false;
    if (loaded)
        return &bridge;
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/tovilink"),
                     kBridgeMajorVersion);
    // The chain stops at the first missing symbol, leaving earlier fields set; the reset below
    // clears them.
    const bool complete =
        library.load() && resolve(library, "tovilink_destroy", &bridge.destroy) &&
        resolve(library, "tovilink_enable_local_audio", &bridge.enableLocalAudio) &&
        resolve(library, "tovilink_get_version", &bridge.getVersion) &&
        resolve(library, "tovilink_init", &bridge.init) &&
        resolve(library, "tovilink_join_channel", &bridge.joinChannel) &&
        resolve(library, "tovilink_leave_channel", &bridge.leaveChannel) &&
        resolve(library, "tovilink_mute_local_audio", &bridge.muteLocalAudio) &&
        resolve(library, "tovilink_set_callbacks", &bridge.setCallbacks) &&
        resolve(library, "tovilink_set_speaker", &bridge.setSpeaker);
    if (!complete) {
        if (error)
            *error = library.errorString();
        bridge = BridgeLibrary();
        return nullptr;
    }
    loaded = true;
    return &bridge;
}
