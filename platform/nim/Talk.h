#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <list>
#include <string>

namespace nim {

// Messages of one-to-one and team talks.
//
//   nim_talk_send_msg            Talk::SendMsg (a message record, or the JSON text of one)
//   nim_talk_recall_msg          Talk::RecallMsg
//   nim_talk_reg_ack_cb          Talk::RegSendMsgCb
//   nim_talk_reg_receive_cb      Talk::RegReceiveCb
//   nim_talk_reg_recall_msg_cb   Talk::RegRecallMsgsCallback
//   nimCreateTipMessage          Talk::CreateTipMessage
//   image / audio writers        Talk::CreateImageAttach, Talk::CreateAudioAttach
//   attachment readers           Talk::ParseAudioMessageAttach, ParseFileMessageAttach,
//                                Talk::ParseLocationMessageAttach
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

    // The outcome comes only through the acknowledgement registered with RegSendMsgCb, on the
    // engine thread. A sent message enters the log and the recent sessions when it succeeds.
    // Against an IM server, a picture, voice clip or file naming a local file (local_res_path)
    // first puts the file on the server's store and goes out with its address (MediaUpload);
    // in-process it goes as it is.
    static void SendMsg(const IMMessage &msg, const std::string &json_extension = "");
    static void SendMsg(const std::string &json_msg, const std::string &json_extension = "");

    // Recalls a message of the log; the answer lists the notice of the recalled message.
    static void RecallMsg(const IMMessage &msg, const std::string &notify,
                          const RecallMsgsCallback &cb, const std::string &json_extension = "");

    // A ready tip message as JSON text (message settings unset).
    static std::string CreateTipMessage(const std::string &receiver_id, int session_type,
                                        const std::string &client_msg_id, const std::string &body,
                                        int64_t timetag);

    static std::string CreateImageAttach(const IMImage &image);
    static std::string CreateAudioAttach(const IMAudio &audio);
    static bool ParseAudioMessageAttach(const IMMessage &msg, IMAudio &audio);
    static bool ParseFileMessageAttach(const IMMessage &msg, IMFile &file);
    static bool ParseLocationMessageAttach(const IMMessage &msg, IMLocation &location);

    // The message's JSON form, named by the keys of IMMessage.
    static std::string MessageToJson(const IMMessage &msg);
    static bool MessageFromJson(const std::string &json, IMMessage &msg);
};

} // namespace nim
