// Runs the stand-in back end with a demo account, for trying the client locally.
#include "devserver/FakeBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

namespace {

// The demo has no SMS or mail: the captcha answer and the codes it "sends" are printed instead.
void printDemoSecrets(QTextStream &out, const FakeBackend &backend, const QString &path)
{
    if (path == QLatin1String("/captcha-send/image/REGISTER")) {
        out << "  captcha answer: " << backend.captchaAnswer(backend.lastCaptchaId()) << Qt::endl;
        return;
    }
    if (path != QLatin1String("/captcha-send/login") &&
        path != QLatin1String("/captcha-send/v2/register"))
        return;
    const RecordedRequest last = backend.requests().constLast();
    const QString user = last.query.queryItemValue(path.endsWith(QLatin1String("login"))
                                                       ? QStringLiteral("phone")
                                                       : QStringLiteral("username"),
                                                   QUrl::FullyDecoded);
    const QString code = backend.codeSentTo(user);
    if (!code.isEmpty())
        out << "  code sent to " << user << ": " << code << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuvarin-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in back end for Nuvarin"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1"),
                                        QStringLiteral("port"), QStringLiteral("18080"));
    const QCommandLineOption accountOption(
        QStringLiteral("account"), QStringLiteral("Demo account name"), QStringLiteral("account"),
        QStringLiteral("13800000000"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"), QStringLiteral("Demo account password"),
        QStringLiteral("password"), QStringLiteral("nuvarin-demo"));
    parser.addOptions({portOption, accountOption, passwordOption});
    parser.process(app);

    FakeBackend backend;
    FakeAccount demo;
    demo.userId = 10001;
    demo.username = parser.value(accountOption);
    demo.password = parser.value(passwordOption);
    demo.loginCode = QStringLiteral("123456");
    demo.nickname = QStringLiteral("演示用户");
    demo.account = QStringLiteral("nuvarin_demo");
    demo.area = QStringLiteral("上海");
    demo.accid = QStringLiteral("demo_accid_10001");
    demo.sign = QStringLiteral("你好，Nuvarin");
    demo.gender = 1;
    FakeAccount &demoAccount = backend.addAccount(demo);

    // Contacts and a signed-in device for the demo account.
    FakeAccountSettings &demoSettings = backend.settingsOf(demoAccount);
    FakeFriend friendA;
    friendA.friendId = 501;
    friendA.accid = QStringLiteral("demo_friend_a");
    friendA.nickName = QStringLiteral("小林");
    friendA.username = QStringLiteral("13800000001");
    friendA.status = 1;
    FakeFriend friendB;
    friendB.friendId = 502;
    friendB.accid = QStringLiteral("demo_friend_b");
    friendB.noteName = QStringLiteral("王老师");
    friendB.username = QStringLiteral("13800000002");
    demoSettings.friends = {friendA, friendB};
    demoSettings.devices = {
        FakeDevice{1, true, QStringLiteral("Linux PC"), QStringLiteral("Debian 12"), 3, true}};

    // The demo's LAN room: the room team of its network, also listed among its rooms.
    const QString demoRoomTeam = QStringLiteral("900001");
    backend.setEnsuredRoom(demoAccount, {demoRoomTeam, QStringLiteral("demo-network"),
                                         QStringLiteral("demo_room_master"), true});
    backend.setMyRooms(demoAccount, {demoRoomTeam});

    // The calendar's holiday marks for this year and the next.
    const int thisYear = QDate::currentDate().year();
    for (const int year : {thisYear, thisYear + 1})
        backend.setHolidayYear(year, FakeBackend::demoHolidayYear(year));

    QTextStream out(stdout);
    const quint16 port = parser.value(portOption).toUShort();
    if (!backend.listenLocal(port)) {
        out << "nuvarin-devserver: cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    out << "nuvarin-devserver: " << backend.baseUrl() << " (demo account " << demo.username << ")"
        << Qt::endl;
    QObject::connect(&backend, &FakeBackend::requestReceived, &app,
                     [&out, &backend](const QString &method, const QString &path) {
                         out << method << ' ' << path << Qt::endl;
                         printDemoSecrets(out, backend, path);
                     });
    return app.exec();
}
