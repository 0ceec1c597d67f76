#pragma once

#include <QString>

// The LAN room's message kinds. Its messages are its own records (IntranetMessage) in a wire
// format other members' programs read, so the room keeps these names: "text" and "image" as the
// IM kinds call them (core/MessageKind.h), and "groupCard", which only the room has.
enum class RoomKind { Text, Image, GroupCard };

namespace roomkind {

// A blank or unknown kind reads as Text.
RoomKind of(const QString &kind);
// Whether the room has that name for a kind, written exactly so.
bool isKnown(const QString &kind);
QString name(RoomKind kind);
inline bool is(const QString &kind, RoomKind roomKind)
{
    return of(kind) == roomKind;
}
// The IM layer's team notices and tips (IntranetRawMsg::kind), which are no room message.
bool isNotice(const QString &rawKind);

} // namespace roomkind
