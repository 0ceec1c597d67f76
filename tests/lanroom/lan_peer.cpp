// A LAN-room client for the namespace test: signs in as the given account, starts the room on
// the real multicast group and prints what it learns, one line each:
//   started <tcpPort> <announced address>
//   peers <domain> <accid>@<host>:<port> ...
//   message <from> text <text>        (a message of another client)
//   message <from> image <width>x<height>
// On standard input it takes one command a line, as the room page would send them:
//   text <text>
//   image <picture file>               (prepared into the room's folder, then sent)
// It ends by itself after the given number of seconds.
#include "app/NimService.h"
#include "lanroom/IntranetService.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void runCommand(IntranetService *room, const QString &line)
{
    if (line.startsWith("text "))
        room->sendText(line.mid(5));
    if (!line.startsWith("image "))
        return;
    QFile file(line.mid(6));
    const QString prepared =
        file.open(QIODevice::ReadOnly) ? room->prepareImage(file.readAll()) : QString();
    if (prepared.isEmpty())
        std::fprintf(stderr, "picture not prepared: %s\n", qPrintable(line.mid(6)));
    else
        room->sendImage(prepared);
}

} // namespace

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
    QObject::connect(room, &IntranetService::messagesChanged, room, [room] {
        static QSet<QString> printed;
        for (const IntranetMessage &message : room->recentMessages) {
            if (message.mine || printed.contains(message.guid))
                continue;
            printed.insert(message.guid);
            if (message.kind == "image") {
                const QImage picture(message.imageSource);
                printLine(QString("message %1 image %2x%3")
                              .arg(message.from)
                              .arg(picture.width())
                              .arg(picture.height()));
            } else {
                printLine(
                    QString("message %1 %2 %3").arg(message.from, message.kind, message.text));
            }
        }
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, room, [room, &input, &pending] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, int(got));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            runCommand(room, QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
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
