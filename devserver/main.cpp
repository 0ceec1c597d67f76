// Runs the stand-in back end and its IM service with three demo accounts, for trying the client
// locally (one or two instances on one machine).
#include "devserver/FakeBackend.h"
#include "devserver/ImServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>

namespace {

const QString kDemoRoomOwner = QStringLiteral("demo_room_master");
const QString kDemoTeam = QStringLiteral("900002");

// Every connection takes a descriptor: the stand-in takes all the system lets it, far more than
// one address may hold, so no one client can use them up.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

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

FakeAccount makeDemoAccount(int userId, const QString &username, const QString &password,
                            const QString &nickname, const QString &accid)
{
    FakeAccount account;
    account.userId = userId;
    account.username = username;
    account.password = password;
    account.loginCode = QStringLiteral("123456");
    account.nickname = nickname;
    account.accid = accid;
    return account;
}

// How `other` appears in a demo account's contacts; the demo lists its second friend by a note.
// Every demo account is an IM user from the start, so each lists the others as registered (the
// list's one status), whether or not they ever signed in.
FakeFriend friendEntry(const FakeAccount &other, bool byNote)
{
    FakeFriend entry;
    entry.friendId = 499 + other.userId % 100;
    entry.accid = other.accid;
    if (byNote)
        entry.noteName = other.nickname;
    else
        entry.nickName = other.nickname;
    entry.username = other.username;
    entry.status = 1;
    return entry;
}

} // namespace

int main(int argc, char *argv[])
{
    raiseDescriptorLimit();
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
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("SQLite file of the IM service's state (default: beside the program)"),
        QStringLiteral("path"));
    const QCommandLineOption demoFriendOption(
        QStringLiteral("demo-friend"),
        QStringLiteral("demo_friend_a answers the demo account's texts while it is signed out"));
    const QCommandLineOption weatherKeyOption(
        QStringLiteral("weather-key"),
        QStringLiteral("Key the map web service's stand-in accepts (default: none, every request "
                       "is refused)"),
        QStringLiteral("key"));
    const QCommandLineOption aiKeyOption(
        QStringLiteral("ai-key"),
        QStringLiteral("Key the AI bot's stand-in accepts (default: none, every request is "
                       "refused)"),
        QStringLiteral("key"));
    const QCommandLineOption completionKeyOption(
        QStringLiteral("ai-completion-key"),
        QStringLiteral("Key the summaries' completion stand-in accepts (default: none, every "
                       "request is refused)"),
        QStringLiteral("key"));
    const QCommandLineOption registrationsOption(
        QStringLiteral("registrations-per-hour"),
        QStringLiteral("Accounts one address may register an hour (default 5; all addresses "
                       "together ten times that)"),
        QStringLiteral("count"));
    parser.addOptions({portOption, accountOption, passwordOption, stateOption, demoFriendOption,
                       weatherKeyOption, aiKeyOption, completionKeyOption, registrationsOption});
    parser.process(app);

    FakeBackend backend;
    if (parser.isSet(registrationsOption)) {
        const int perAddress = std::clamp(parser.value(registrationsOption).toInt(), 1, 100000);
        backend.registrationLimits.perAddress = perAddress;
        backend.registrationLimits.total = perAddress * 10;
    }
    const QString password = parser.value(passwordOption);
    FakeAccount &demoAccount = backend.addAccount(
        makeDemoAccount(10001, parser.value(accountOption), password, QStringLiteral("演示用户"),
                        QStringLiteral("demo_accid_10001")));
    demoAccount.account = QStringLiteral("nuvarin_demo");
    demoAccount.area = QStringLiteral("上海");
    demoAccount.sign = QStringLiteral("你好，Nuvarin");
    demoAccount.gender = 1;
    // The demo's own avatar comes from the stand-in itself, named by the login reply.
    const QString demoAvatarName = QStringLiteral("demo-avatar.png");
    backend.setPicture(demoAvatarName, FakeBackend::demoAvatar());
    demoAccount.avatar = QStringLiteral("http://127.0.0.1:%1").arg(parser.value(portOption)) +
                         FakeBackend::picturePath(demoAvatarName);
    FakeAccount &friendAccountA = backend.addAccount(
        makeDemoAccount(10002, QStringLiteral("13800000001"), password, QStringLiteral("小林"),
                        QStringLiteral("demo_friend_a")));
    FakeAccount &friendAccountB = backend.addAccount(
        makeDemoAccount(10003, QStringLiteral("13800000002"), password, QStringLiteral("王老师"),
                        QStringLiteral("demo_friend_b")));

    // The three demo accounts are friends of each other; the demo account also has two signed-in
    // devices, a phone and an e-mail binding.
    const QList<FakeAccount *> everyone{&demoAccount, &friendAccountA, &friendAccountB};
    for (FakeAccount *account : everyone) {
        FakeAccountSettings &settings = backend.settingsOf(*account);
        for (FakeAccount *other : everyone) {
            if (other != account)
                settings.friends.append(friendEntry(*other, other == &friendAccountB));
        }
    }
    backend.walletOf(demoAccount) = FakeBackend::demoWallet();
    // The AI partners of the Discover tiles; some charge coins a minute for a call.
    backend.addDemoAiPartners();
    FakeAccountSettings &demoSettings = backend.settingsOf(demoAccount);
    // The demo's real-name check passes at the third question after its start.
    demoSettings.realNamePassAfterPolls = 3;
    demoSettings.devices = {
        FakeDevice{1, true, QStringLiteral("Linux PC"), QStringLiteral("Debian 12"), 3, true},
        FakeDevice{2, false, QStringLiteral("Pixel 7"), QStringLiteral("Android 14"), 1, true}};
    demoSettings.phones = {{901, demoAccount.username}};
    demoSettings.emails = {{902, QStringLiteral("demo@nuvarin.test")}};
    demoAccount.emailBound = true;
    backend.addDemoMemos(demoAccount);
    backend.addDemoCircle(demoAccount,
                          QStringLiteral("http://127.0.0.1:%1").arg(parser.value(portOption)));

    // The demo's LAN room: the room team of its network, also listed among its rooms.
    const QString demoRoomTeam = QStringLiteral("900001");
    for (FakeAccount *account : everyone) {
        backend.setEnsuredRoom(
            *account, {demoRoomTeam, QStringLiteral("demo-network"), kDemoRoomOwner, true});
        backend.setMyRooms(*account, {demoRoomTeam});
    }

    // The IM service on the same port, with its state in SQLite; earlier sessions stay valid.
    const QString statePath =
        parser.isSet(stateOption)
            ? parser.value(stateOption)
            : QCoreApplication::applicationDirPath() + QStringLiteral("/devserver-state.sqlite");
    ImServer im(&backend, statePath);
    QTextStream out(stdout);
    if (!im.isOpen()) {
        out << "nuvarin-devserver: cannot open the state file " << statePath << Qt::endl;
        return 1;
    }
    QStringList accids;
    for (FakeAccount *account : everyone) {
        accids.append(account->accid);
        im.addCard({{QStringLiteral("accid"), account->accid},
                    {QStringLiteral("name"), account->nickname},
                    {QStringLiteral("icon_url"), account->avatar},
                    {QStringLiteral("signature"), account->sign},
                    {QStringLiteral("gender"), account->gender}});
    }
    for (int i = 0; i < accids.size(); ++i) {
        for (int j = i + 1; j < accids.size(); ++j)
            im.addFriendship(accids[i], accids[j]);
    }
    // The room's owner signs in nowhere, yet the room's members see it by its card.
    im.addCard({{QStringLiteral("accid"), kDemoRoomOwner},
                {QStringLiteral("name"), QStringLiteral("聊天室房主")}});
    im.addRoomTeam(demoRoomTeam, kDemoRoomOwner, QStringList{kDemoRoomOwner} + accids);
    // Beside the room's team, which every member's program shows as the room, an ordinary team of
    // the three for team chat.
    im.addTeam({{QStringLiteral("tid"), kDemoTeam},
                {QStringLiteral("name"), QStringLiteral("周末小组")},
                {QStringLiteral("creator"), demoAccount.accid},
                {QStringLiteral("type"), 1},
                {QStringLiteral("valid"), 1}},
               accids);
    if (parser.isSet(demoFriendOption))
        im.setAutoAnswer(friendAccountA.accid, demoAccount.accid);

    // The calendar's holiday marks for this year and the next.
    const int thisYear = QDate::currentDate().year();
    for (const int year : {thisYear, thisYear + 1})
        backend.setHolidayYear(year, FakeBackend::demoHolidayYear(year));

    // The map web service places everyone in Shanghai and knows four days of weather.
    backend.weatherKey = parser.value(weatherKeyOption);
    backend.locatedCity = QStringLiteral("上海市");
    backend.locatedAdcode = QStringLiteral("310000");
    backend.liveWeatherText = QStringLiteral("多云");
    backend.liveTemperature = QStringLiteral("21");
    backend.forecastDays = FakeBackend::demoForecast(QDate::currentDate(), 4);

    // The AI bot answers every question and scene; the dictionary has four scenes.
    backend.aiBotKey = parser.value(aiKeyOption);
    backend.aiCompletionKey = parser.value(completionKeyOption);

    // The ranking board: one activity, eight rows by day, the month not open yet.
    backend.installDemoRanking();

    const quint16 port = parser.value(portOption).toUShort();
    if (!backend.listenLocal(port)) {
        out << "nuvarin-devserver: cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    out << "nuvarin-devserver: " << backend.baseUrl() << " (demo accounts " << accids.size() << ": "
        << demoAccount.username << ", " << friendAccountA.username << ", "
        << friendAccountB.username << ")" << Qt::endl;
    out << "IM service: " << im.url() << " (state " << statePath << ")" << Qt::endl;
    QObject::connect(&backend, &FakeBackend::requestReceived, &app,
                     [&out, &backend](const QString &method, const QString &path) {
                         out << method << ' ' << path << Qt::endl;
                         printDemoSecrets(out, backend, path);
                     });
    return app.exec();
}
