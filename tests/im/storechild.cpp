// The program's services signed in as alice in a process of their own, for the test that kills
// it. Arguments: the HOME it keeps its files under, the IM server's address. Commands on stdin,
// one a line: "go" signs in, "send <text>" sends a text to bob (printing "queued <id>" as the send
// returns), "picture <path>" and "file <path>" send that file to bob, "clip <name>" records a clip
// of that name and sends it to bob, "flush" writes the message store's queue, "unread" asks for
// the unread count of the chat with bob, "delete <id>" deletes that message of the chat with bob,
// "clear" clears that chat, "signout" signs out, "full <bytes>" lets the process write no file
// past that many bytes, as a full disk would, and "room" lifts that again, "killatnotice" makes
// the process kill itself at the next message it announces: then the store has written that
// message's batch and the IM server has no acknowledgement of it yet. It prints "store <path>" at
// once, then "moving" when the store's file is being moved, "signed-in", "sending <id>" for each
// picture, file or clip as the send returns, "kept <id>" once the row of each of those and of
// each text sent is on disk, "sent <id>" for each own message the IM service answered, "failed
// <id>" for each that failed, "heard <id>" for each received message as it comes, "notice <id>"
// for each received message announced as new, "deleted", "cleared", "signed-out", "flushed",
// "armed", "full", "room", "unread <count>" and "unavailable" each time the program tells the
// user its history cannot be kept. Closing its input quits it as the
// program quits, through the store's quit.
#include "app/NimService.h"
#include "core/Paths.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/MessageStore.h"
#include "im/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace {

bool killAtNotice = false;

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void useHome(const QByteArray &home)
{
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
}

// Writes past `bytes` fail as on a full disk; RLIM_INFINITY lifts the limit.
void limitFileSize(rlim_t bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

void signIn(NimService *service)
{
    service->appKey = QStringLiteral("test-app-key");
    service->currentUser.accid = QStringLiteral("alice");
    service->currentUser.token = QStringLiteral("tk-alice");
    QObject::connect(&MessageStore::instance(), &MessageStore::opened, [] { say("open"); });
    QObject::connect(service->imLink(), &ImLink::storeUnavailable, [] { say("unavailable"); });
    QObject::connect(service->messages(), &Messages::sendStatusChanged,
                     [](const QString &, const QString &id, const QString &status) {
                         if (status == msgstatus::kSent || status == msgstatus::kFailed)
                             say(status + ' ' + id);
                     });
    QObject::connect(service->messages(), &Messages::received,
                     [](const MessageInfo &message) { say("heard " + message.msgId); });
    QObject::connect(service->messages(), &Messages::newMessageArrived,
                     [](const MessageInfo &message) {
                         say("notice " + message.msgId);
                         if (killAtNotice)
                             ::kill(::getpid(), SIGKILL);
                     });
    service->doSDKLogin();
    if (MessageStore::instance().isMoving())
        say("moving");
}

// Says "kept <id>" once the store wrote and synced everything queued up to the send.
QString keptLater(const QString &id)
{
    if (!id.isEmpty())
        MessageStore::instance().whenKept([id] { say("kept " + id); });
    return id;
}

void run(NimService *service, const QString &command)
{
    if (command == QLatin1String("go")) {
        signIn(service);
    } else if (command.startsWith(QLatin1String("send "))) {
        say("queued " + keptLater(service->messages()
                                      ->send(QStringLiteral("bob"), command.mid(5), MsgType::Text)
                                      .msgId));
    } else if (command.startsWith(QLatin1String("picture "))) {
        say("sending " + keptLater(service->messages()
                                       ->send(QStringLiteral("bob"), QStringLiteral("[图片]"),
                                              MsgType::Image, command.mid(8))
                                       .msgId));
    } else if (command.startsWith(QLatin1String("file "))) {
        say("sending " + keptLater(service->messages()
                                       ->send(QStringLiteral("bob"), QStringLiteral("[文件]"),
                                              MsgType::File, command.mid(5))
                                       .msgId));
    } else if (command.startsWith(QLatin1String("clip "))) {
        QDir().mkpath(paths::audioDir());
        QFile clip(QDir(paths::audioDir()).filePath(command.mid(5)));
        if (clip.open(QIODevice::WriteOnly))
            clip.write(QByteArray(2048, 'a'));
        clip.close();
        say("sending " + service->messages()
                             ->send(QStringLiteral("bob"), QStringLiteral("duration:3"),
                                    MsgType::Audio, clip.fileName())
                             .msgId);
    } else if (command.startsWith(QLatin1String("delete "))) {
        service->deleteMessage(QStringLiteral("bob"), command.mid(7), false);
        say("deleted");
    } else if (command == QLatin1String("clear")) {
        service->clearChatHistory(QStringLiteral("bob"), false);
        say("cleared");
    } else if (command == QLatin1String("signout")) {
        service->cleanup();
        say("signed-out");
    } else if (command == QLatin1String("flush")) {
        MessageStore::instance().flush();
        say("flushed");
    } else if (command.startsWith(QLatin1String("full "))) {
        limitFileSize(rlim_t(command.mid(5).toLongLong()));
        say("full");
    } else if (command == QLatin1String("room")) {
        limitFileSize(RLIM_INFINITY);
        say("room");
    } else if (command == QLatin1String("killatnotice")) {
        killAtNotice = true;
        say("armed");
    } else if (command == QLatin1String("unread")) {
        int unread = 0;
        for (const ConversationInfo &row : service->conversations()->getConversationList())
            if (row.conversationId == QLatin1String("bob"))
                unread += row.unreadCount;
        say("unread " + QString::number(unread));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return 2;
    useHome(argv[1]);
    // A write past the file size limit fails with an error, as on a full disk, instead of
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    ::setenv("NUVARIN_IM_SERVER", argv[2], 1);
    // Its log would drown the test's.
    ::setenv("QT_LOGGING_RULES", "*.debug=false;*.info=false", 1);
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // As the program's start wires it (app/Startup.cpp).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { MessageStore::instance().quit(); });
    NimService *service = NimService::instance();
    say("store " + MessageStore::folder() + '/' + MessageStore::fileNameFor("alice"));
    QObject::connect(service, &NimService::nimSDKLoginSuccess, [] { say("signed-in"); });
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            run(service, QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
