#include "platform/nim/Session.h"

namespace nim {

void Session::RegChangeCb(const ChangeCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kChangeKey, cb);
}

} // namespace nim
