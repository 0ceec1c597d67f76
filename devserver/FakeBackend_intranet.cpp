/*
 * Answers the two LAN room calls from what setEnsuredRoom and setMyRooms stored for the account.
 * Each setter fills its own fields of one record per user id, so they can be called in either
 * order and repeated to change the answer.
 */
#include "devserver/FakeBackend.h"

#include <QJsonArray>
#include <QJsonObject>

// The intranet API of the LAN rooms: which IM team belongs to the caller's network, and the
// teams of the rooms the account belongs to. A refused token gets the 401 envelope.

QString FakeBackend::intranetPath(const QString &call)
{
    return QStringLiteral("/intranet/") + call;
}

void FakeBackend::setEnsuredRoom(const FakeAccount &account, const FakeRoom &room)
{
    // The record is created on first use, and the list of the account's own rooms in it is left as
    // it is.
    FakeRooms &rooms = intranetRooms[account.userId];
    rooms.ensured = true;
    rooms.room = room;
}

void FakeBackend::setMyRooms(const FakeAccount &account, const QStringList &teamIds, bool wrapped)
{
    FakeRooms &rooms = intranetRooms[account.userId];
    rooms.mine = teamIds;
    rooms.wrapped = wrapped;
}

void FakeBackend::installIntranetRoutes()
{
    route("POST", intranetPath(QStringLiteral("room/ensure")),
          signedIn([this](FakeAccount *account, const RecordedRequest &) {
              // value() returns a copy and adds no record for an unknown account. The copy also
              // keeps the reply steady if a listener of roomEnsured changes the stored rooms.
              const FakeRooms rooms = intranetRooms.value(account->userId);
              if (!rooms.ensured)
                  return FakeReply::envelope(404, QStringLiteral("no room for this network"));
              // Emitted before the reply is built, so a directly connected listener has run before
              // the client learns the team id.
              emit roomEnsured(rooms.room.teamId, account->accid);
              return FakeReply::ok(
                  QJsonObject{{QStringLiteral("teamId"), rooms.room.teamId},
                              {QStringLiteral("networkKey"), rooms.room.networkKey},
                              {QStringLiteral("masterAccid"), rooms.room.masterAccid},
                              {QStringLiteral("alreadyMember"), rooms.room.alreadyMember}});
          }));
    route("GET", intranetPath(QStringLiteral("my-rooms")),
          signedIn([this](FakeAccount *account, const RecordedRequest &) {
              const FakeRooms rooms = intranetRooms.value(account->userId);
              QJsonArray list;
              for (const QString &teamId : rooms.mine)
                  list.append(QJsonObject{{QStringLiteral("teamId"), teamId}});
              // The same list goes out in one of two shapes: as {"rooms": [...]} or as a bare
              // array.
              if (rooms.wrapped)
                  return FakeReply::ok(QJsonObject{{QStringLiteral("rooms"), list}});
              return FakeReply::ok(list);
          }));
}
