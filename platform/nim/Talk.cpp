#include "platform/nim/Talk.h"

namespace nim {

void Talk::RegSendMsgCb(const SendMsgAckCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kSendAckKey, cb);
}

void Talk::RegReceiveCb(const ReceiveMsgCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kReceiveKey, cb);
}

void Talk::RegRecallMsgsCallback(const RecallMsgsCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kRecallKey, cb);
}

} // namespace nim
