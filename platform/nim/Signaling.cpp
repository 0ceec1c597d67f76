#include "platform/nim/Signaling.h"

namespace nim {

void Signaling::RegOnlineNotifyCb(const OnlineNotifyCallback &cb)
{
    Engine::instance().setCallback(kOnlineNotifyKey, cb);
}

void Signaling::RegOfflineNotifyCb(const OfflineNotifyCallback &cb)
{
    Engine::instance().setCallback(kOfflineNotifyKey, cb);
}

} // namespace nim
