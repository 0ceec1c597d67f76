// A second client process in a call: joins the channel named on the command line through
// RtcService and reports on stdout what it sees ("joined <cid> <uid>", "remote-joined <uid>",
// "remote-left <uid>", "left", "error <code>"). Commands on stdin: "leave", "join <channel>".
// It ends when stdin closes, so it never outlives the test that started it.
#include "calls/RtcService.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    RtcService *rtc = RtcService::instance();
    QObject::connect(rtc, &RtcService::joinedChannel, [](const QString &cid, const QString &uid) {
        say("joined " + cid + ' ' + uid);
    });
    QObject::connect(rtc, &RtcService::remoteUserJoined,
                     [](const QString &uid) { say("remote-joined " + uid); });
    QObject::connect(rtc, &RtcService::remoteUserLeft,
                     [](const QString &uid) { say("remote-left " + uid); });
    QObject::connect(rtc, &RtcService::leftChannel, [] { say("left"); });
    QObject::connect(rtc, &RtcService::errorOccurred,
                     [](int code, const QString &) { say("error " + QString::number(code)); });

    if (!rtc->init(QStringLiteral("0123456789abcdef0123456789abcdef")) ||
        !rtc->startVoiceCall(QString::fromLocal8Bit(argv[1]), "peer", ""))
        return 1;

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            rtc->destroyEngine();
            app.quit();
            return;
        }
        pending.append(buffer, int(n));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (command == "leave")
                rtc->endCall();
            else if (command.startsWith("join "))
                rtc->startVoiceCall(command.mid(5), "peer", "");
        }
    });
    return app.exec();
}
