#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <list>
#include <string>

namespace nim {

// Messages of one-to-one and team talks.
//
//   nim_talk_reg_ack_cb          Talk::RegSendMsgCb
//   nim_talk_reg_receive_cb      Talk::RegReceiveCb
//   nim_talk_reg_recall_msg_cb   Talk::RegRecallMsgsCallback
class Talk
{
public:
    using SendMsgAckCallback = std::function<void(const SendMessageArc &)>;
    using ReceiveMsgCallback = std::function<void(const IMMessage &)>;
    using RecallMsgsCallback =
        std::function<void(int res_code, const std::list<RecallMsgNotify> &)>;

    static constexpr CallbackKey<SendMsgAckCallback> kSendAckKey{"nim_talk_reg_ack_cb"};
    static constexpr CallbackKey<ReceiveMsgCallback> kReceiveKey{"nim_talk_reg_receive_cb"};
    static constexpr CallbackKey<RecallMsgsCallback> kRecallKey{"nim_talk_reg_recall_msg_cb"};

    static void RegSendMsgCb(const SendMsgAckCallback &cb, const std::string &json_extension = "");
    static void RegReceiveCb(const ReceiveMsgCallback &cb, const std::string &json_extension = "");
    static void RegRecallMsgsCallback(const RecallMsgsCallback &cb,
                                      const std::string &json_extension = "");
};

} // namespace nim
