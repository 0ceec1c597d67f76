// A LAN-room client for the namespace test: signs in as the given account, starts the room on
// the real multicast group and prints what it learns, one line each:
//   started <tcpPort> <announced address>
//   peers <domain> <accid>@<host>:<port> ...
// It ends by itself after the given number of seconds.
#include "core/NimService.h"
#include "lanroom/IntranetService.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s <accid> <nick> <seconds>\n", qPrintable(args.first()));
        return 2;
    }
    qSetMessagePattern("%{message}");
    NimService::instance()->currentUser.accid = args.at(1);
    NimService::instance()->currentUser.nickname = args.at(2);

    IntranetService *room = IntranetService::instance();
    QObject::connect(room, &IntranetService::peersChanged, room,
                     [room](const QList<IntranetPeer> &peers) {
                         QString line = "peers " + room->domain;
                         for (const IntranetPeer &peer : peers)
                             line += QString(" %1@%2:%3").arg(peer.accid, peer.host).arg(peer.port);
                         std::printf("%s\n", qPrintable(line));
                         std::fflush(stdout);
                     });
    room->start();
    if (!room->running) {
        std::fprintf(stderr, "room did not start\n");
        return 1;
    }
    std::printf("started %d %s\n", room->tcpServer->serverPort(),
                qPrintable(IntranetService::localIPv4Address()));
    std::fflush(stdout);
    QTimer::singleShot(args.at(3).toInt() * 1000, &app, [room] {
        room->stop();
        QCoreApplication::quit();
    });
    return app.exec();
}
