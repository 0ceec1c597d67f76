/*
 * Registers six types with Qt's meta-type system by name; a repeated call is harmless, since Qt
 * returns the same ids.
 */
#include "core/Records.h"

void registerRecordMetaTypes()
{
    qRegisterMetaType<ConversationInfo>("ConversationInfo");
    qRegisterMetaType<TeamInfoData>("TeamInfoData");
    qRegisterMetaType<QList<TeamMemberData>>("QList<TeamMemberData>");
    qRegisterMetaType<QList<IntranetRawMsg>>("QList<IntranetRawMsg>");
    qRegisterMetaType<MessageInfo>("MessageInfo");
    qRegisterMetaType<UserInfo>("UserInfo");
}
