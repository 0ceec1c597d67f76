/*
 * Translates between the kind names in room messages and RoomKind, leaving every name but
 * "groupCard" to the IM kinds' own table.
 */
#include "lanroom/RoomKind.h"

#include "core/MessageKind.h"

namespace roomkind {

RoomKind of(const QString &kind)
{
    if (kind == name(RoomKind::GroupCard))
        return RoomKind::GroupCard;
    return messagekind::fromName(kind) == MessageKind::Image ? RoomKind::Image : RoomKind::Text;
}

bool isKnown(const QString &kind)
{
    // An unknown name reads as Text, whose name differs from it, so the round trip fails;
    // "groupCard" comes back unchanged.
    return name(of(kind)) == kind;
}

QString name(RoomKind kind)
{
    switch (kind) {
    case RoomKind::Image:
        return messagekind::name(MessageKind::Image);
    case RoomKind::GroupCard:
        return QStringLiteral("groupCard");
    case RoomKind::Text:
        break;
    }
    return messagekind::name(MessageKind::Text);
}

bool isNotice(const QString &rawKind)
{
    return rawKind == QLatin1String("notification") || rawKind == QLatin1String("tips");
}

} // namespace roomkind
