#pragma once

#include "devserver/CappedTcpServer.h"
#include "devserver/FakeContacts.h"
#include "devserver/FakeMemos.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <deque>
#include <functional>

class QImage;
class QTcpSocket;
class QTemporaryFile;

// One request as the stand-in back end received it.
struct RecordedRequest
{
    QByteArray method;
    QString path; // below the API prefix, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order
    QByteArray body;
    QHostAddress from; // the client's address

    QByteArray header(const QByteArray &name) const;
    QJsonObject json() const;
    QString bearerToken() const;
};

// What the back end does with one request.
struct FakeReply
{
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    bool closeWithoutAnswer = false;
    // A body of this many bytes, `body` first and blanks after it, written as the socket drains
    // so the server never holds it whole (0: `body` as it is).
    qint64 streamedBytes = 0;
    // Without a Content-Length header the body ends when the server closes the connection.
    bool announceLength = true;
    // The status line and headers go out, then nothing: the connection stays open.
    bool stallAfterHeaders = false;
    // The status line and headers go out, then `body` one byte every this many ms (0: at once).
    int dripIntervalMs = 0;
    QByteArray contentType = QByteArrayLiteral("application/json;charset=UTF-8");
    // The body is this file's bytes, read as the socket drains (empty: `body`).
    QString bodyFile;
    // A body without a length in these writes, `chunkIntervalMs` apart; then the connection is
    // closed, or left open with `leaveOpen`.
    QList<QByteArray> chunks;
    int chunkIntervalMs = 0;
    bool leaveOpen = false;
    // The chunks again and again until the client goes: a stream that never ends. A write waits
    // while the socket still holds what the client has not taken.
    bool repeatChunks = false;

    // `object` as the compact JSON body of an HTTP 200 answer.
    static FakeReply json(const QJsonObject &object);
    static FakeReply envelope(int code, const QString &msg, const QJsonValue &data = QJsonValue());
    static FakeReply ok(const QJsonValue &data = QJsonValue());
    // The 401 envelope of a request without a valid bearer token.
    static FakeReply notSignedIn();
    static FakeReply httpStatus(int status, const QByteArray &body = QByteArray());
    static FakeReply closeConnection();
    static FakeReply streamed(const QByteArray &head, qint64 totalBytes,
                              bool announceLength = true);
    static FakeReply stalledAfterHeaders();
    static FakeReply dripped(const QByteArray &body, int intervalMs);
    FakeReply delayed(int ms) const;
};

// A back-end account with the state the client changes.
struct FakeAccount
{
    int userId = 0;
    QString username;
    QString password;
    QString loginCode;
    QString nickname;
    QString avatar;
    QString account;
    bool emailBound = false;
    QString area;
    QString accid;
    QString sign;
    int gender = 0;
    bool hasPwd = true;
    bool userInfoComplete = true;
    bool approveStatus = false;
    int riskValue = 0;
    // Made by "/register": the state file keeps the account itself, not only its profile.
    bool registered = false;
    // Session state. Each sign-in gets a token of its own and keeps it until it signs out, so two
    // devices of one account stay signed in side by side; `token` is the newest one (a test may
    // set it to start the account signed in).
    QString token;
    QStringList otherTokens;
    bool keptOnline = false;
    int heartbeats = 0;
    // A password an earlier run of the stand-in kept: its salted digest only, while `password`
    // is empty (the state file holds no password).
    QByteArray keptPasswordSalt;
    QByteArray keptPasswordDigest;

    bool passwordIs(const QString &candidate) const;
    void setPassword(const QString &newPassword);
};

// The stand-in for the service's REST back end, on 127.0.0.1. Routes answer by method and path
// under "/app-prod/app-api"; the newest requests are logged; faults can be injected per route. Each
// endpoint family keeps its state and routes in FakeBackend_<family>.cpp, installed by the
// constructor.
class FakeBackend : public QAbstractHttpServer, private RequestGate
{
    Q_OBJECT

public:
    using Handler = std::function<FakeReply(const RecordedRequest &)>;
    // A route whose body goes into a temporary file as it arrives, never whole in memory. Before
    // the body, `admit` answers 200 to take it or another status to refuse it (the request's
    // body is empty then); `answer` gets the whole body, which it may keep by renaming the file.
    // The connection closes after the answer.
    struct FileRoute
    {
        QString folder;
        Handler admit;
        std::function<FakeReply(const RecordedRequest &, QTemporaryFile &)> answer;
    };

    static QString apiPrefix();

    // The log keeps the newest requests: at most `requests` of them, with bodies of `bodyBytes`
    // together.
    struct LogLimits
    {
        int requests = 4096;
        qint64 bodyBytes = 64 * 1024 * 1024;
    };

    explicit FakeBackend(QObject *parent = nullptr);
    explicit FakeBackend(const LogLimits &logLimits, QObject *parent = nullptr);

    // Port 0 picks a free port. Returns false when the port cannot be bound.
    bool listenLocal(quint16 port = 0);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>/app-prod/app-api"

    void route(const QByteArray &method, const QString &path, Handler handler);
    void routeFileBody(const QByteArray &method, const QString &path, FileRoute route);
    // Answers every path below `prefix` (ids in the last path segment).
    void routePrefix(const QByteArray &method, const QString &prefix, Handler handler);
    // The next `times` requests to the route get `reply` instead (times < 0: until cleared).
    void injectFault(const QByteArray &method, const QString &path, const FakeReply &reply,
                     int times = 1);
    void clearFaults();

    // The IM service's WebSocket path, the only one a connection may upgrade on.
    static QByteArray imPath();
    // The listening socket that meters every request (null before listenLocal()); tests shorten
    // its deadlines and lower its caps.
    CappedTcpServer *capped() const;
    // What requests not whole yet hold: bodies in memory and bodies under way (see
    // CappedTcpServer).
    qint64 bodyBytesInMemory() const;
    qint64 bodyBytesInFiles() const;
    int unfinishedBodies() const;
    // The most bytes of answers one connection has held written and not taken by its client,
    // since the start or the last reset (see AnswerQueue).
    qint64 mostUnsentAnswerBytes() const { return mostUnsentAnswer; }
    void resetMostUnsentAnswerBytes() { mostUnsentAnswer = 0; }

    // Changes every answer before it goes out (a test makes every text of every family hostile).
    std::function<void(const RecordedRequest &, FakeReply &)> rewriteReply;
    // The IM service names the account signed in on each of its connections.
    std::function<QHash<const QTcpSocket *, QString>()> signedInOnConnections;

    QList<RecordedRequest> requests() const { return log; }
    QList<RecordedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    void clearRequests()
    {
        log.clear();
        loggedBodyBytes = 0;
    }

    // Accounts
    FakeAccount &addAccount(const FakeAccount &account);
    FakeAccount *accountByUsername(const QString &username);
    FakeAccount *accountByToken(const QString &token);
    // A session of an earlier run of the stand-in, signed in again under the same token.
    void restoreSession(FakeAccount &account, const QString &token);
    // The session of `token` ends as if its time ran out; its clients are told.
    void expireSession(const QString &token);
    // The account a request's bearer token belongs to, or null.
    FakeAccount *authorised(const RecordedRequest &request);
    // A route handler for a signed-in account, which is never null.
    using AccountHandler = std::function<FakeReply(FakeAccount *, const RecordedRequest &)>;
    // Answers requests without a valid bearer token with FakeReply::notSignedIn().
    Handler signedIn(AccountHandler handler);

    // Registration, codes, profile, uploads and releases (FakeBackend_profile.cpp)
    struct Upload
    {
        QString fileName;
        QString mimeType;
        QByteArray content;
        QString url;
    };
    QString captchaAnswer(const QString &codeId) const { return captchas.value(codeId); }
    QString lastCaptchaId() const { return latestCaptchaId; }
    QString codeSentTo(const QString &username) const { return sentCodes.value(username); }
    // "/register" makes at most perAddress accounts from one address, and total from all
    // addresses together (a local client may take any 127.x.y.z), within each window.
    struct RegistrationLimits
    {
        int perAddress = 5;
        int total = 50;
        qint64 windowMs = 60 * 60 * 1000;
    };
    RegistrationLimits registrationLimits;
    // Milliseconds since the epoch; tests move it on instead of waiting.
    std::function<qint64()> clock;
    QList<Upload> uploads() const { return uploaded; }
    // What the state file keeps of a password: PBKDF2 over SHA-256 with the salt.
    static QByteArray passwordDigest(const QString &password, const QByteArray &salt);
    QString latestVersion = QStringLiteral("1.0.0");
    QString latestUrl = QStringLiteral("https://download.test/Ardelix-setup.exe");
    QString latestDescription;
    // Contacts and account settings, per account
    FakeAccountSettings &settingsOf(const FakeAccount &account);
    FakeAccount *accountByAccid(const QString &accid);
    // Friend messages posted through "/friend-msg/send", oldest first: sender's user id, "toAccid",
    // "msgContent".
    struct FriendMessage
    {
        int fromUserId = 0;
        QString toAccid;
        QString content;
    };
    QList<FriendMessage> friendMessages() const { return sentFriendMessages; }
    // Public-holiday feed (FakeBackend_holidays.cpp): the year's document under the CDN path and
    // the mirror path of the feed owner's repository; a year without one answers 404.
    QString holidayFeedOwner;
    QString holidayPrimaryPath(int year) const;
    QString holidayMirrorPath(int year) const;
    void setHolidayYear(int year, const QByteArray &body);
    // A small made-up feed document for the demo.
    static QByteArray demoHolidayYear(int year);
    // LAN-room binding (FakeBackend_intranet.cpp): "room/ensure" names the room team of the
    // caller's network, "my-rooms" the teams of its rooms; both need the session token as bearer.
    struct FakeRoom
    {
        QString teamId;
        QString networkKey;
        QString masterAccid;
        bool alreadyMember = true;
    };
    static QString intranetPath(const QString &call); // "/intranet/" + call
    void setEnsuredRoom(const FakeAccount &account, const FakeRoom &room);
    // wrapped: "data" is {"rooms": [...]} instead of the bare array.
    void setMyRooms(const FakeAccount &account, const QStringList &teamIds, bool wrapped = false);

    // Map web service (FakeBackend_weather.cpp): "/v3/ip" places the caller, and
    // "/v3/weather/weatherInfo" answers the live weather ("extensions=base") and the forecast
    // ("extensions=all") of any area code. Only requests carrying weatherKey are answered with
    // data; an empty located city or area code answers with empty arrays, as the service does for
    // an address it cannot place. Neither path lies below the API prefix.
    struct FakeWeatherDay
    {
        QString date; // yyyy-MM-dd
        QString dayWeather;
        QString dayTemp;
        QString nightTemp;
    };
    QString weatherKey;
    QString locatedCity;
    QString locatedAdcode;
    QString liveWeatherText; // empty: no live weather ("lives" is an empty array)
    QString liveTemperature;
    QList<FakeWeatherDay> forecastDays; // empty: "forecasts" is an empty array
    // How long the live-weather and the forecast answers wait, so a test picks their order.
    int liveWeatherDelayMs = 0;
    int forecastDelayMs = 0;
    static QString weatherPath();
    // A made-up forecast of `days` days from `first`, for the demo.
    static QList<FakeWeatherDay> demoForecast(const QDate &first, int days);

    // Ranking board (FakeBackend_ranking.cpp): the read-only ranking service under "/paihangbang/"
    // answers its calls "activities", "config", "board" ("board/<id>"), "top" ("board/<id>/top")
    // and "me" ("me/<id>") with a standing reply per call, or with the next queued one; and
    // "/user/details/userid/<id>" on the back end names a user's chat account ("nimAccount",
    // bearer token required).
    static QString rankingPrefix(); // "/paihangbang/api/public/"
    void setRankingReply(const QString &call, const FakeReply &reply);
    void queueRankingReply(const QString &call, const FakeReply &reply);
    QList<RecordedRequest> rankingRequests(const QString &call) const;
    QHash<QString, QString> chatAccountsByUserId;
    // One activity with day, week and month; eight rows by day, the month not open yet.
    void installDemoRanking();
    // Pictures served from the stand-in's own address (FakeBackend_pictures.cpp): GET
    // "/files/<name>" answers the bytes stored under the name, 404 for an unknown name.
    static QString picturePath(const QString &name); // "/files/<name>"
    QString pictureUrl(const QString &name) const;    // "http://127.0.0.1:<port>/files/<name>"
    void setPicture(const QString &name, const QByteArray &bytes);
    // A PNG avatar drawn for the demo account.
    static QByteArray demoAvatar();
    // The picture as PNG bytes, for the pictures drawn for the demo.
    static QByteArray png(const QImage &image);
    // Wallet (FakeBackend_wallet.cpp), on the wallet's fixed paths; the account is the bearer's.
    struct FakeWallet
    {
        int coins = 0;
        int diamonds = 0;
        // The reply's "data" of the coin packs: pack type -> {"payAmt", "coin"} as the back end
        // sends them (JSON strings).
        QJsonObject packs;
        QJsonArray bills;
        QJsonArray memberConfigs;
        // Orders made, "<type>/<phone>", and the pay text each one answers.
        QStringList orders;
        QString payInfo = QStringLiteral("<form id='pay'>demo</form>");
    };
    FakeWallet &walletOf(const FakeAccount &account);
    // A balance, four packs, bills of every kind and two memberships.
    static FakeWallet demoWallet();
    // AI partners' voice prices by IM account id, answered as "servicePrice" by their contact
    // details ("/friend/details/accid/<id>").
    QHash<QString, double> aiVoicePrices;
    // Memo folders, memos and AI-circle posts, per account (FakeBackend_memos.cpp).
    FakeMemoBook &memoBookOf(const FakeAccount &account);
    // A few folders, memos and posts, so the demo's pages have content.
    void addDemoMemos(const FakeAccount &account);
    // AI-circle posts of other users, with pictures served from `pictureOrigin`
    // ("http://127.0.0.1:<port>") and replies, across three months (FakeBackend_circle.cpp).
    void addDemoCircle(const FakeAccount &account, const QString &pictureOrigin);

    // AI bot (FakeBackend_ai.cpp): POST aiCompletionsPath() with aiBotKey as bearer answers as
    // server-sent events: the next queued stream, else the demo answer to the prompt; any other
    // key gets a 401 JSON error. GET "/dic-data/list-by-dic-type/ai_scene" under the API prefix
    // answers the aiScenes dictionary.
    static QString aiCompletionsPath(); // "/api/v3/bots/chat/completions"
    QString aiBotKey;
    int aiChunkIntervalMs = 40;
    void queueAiStream(const QList<QByteArray> &chunks, bool leaveOpen = false);
    // A stream of these chunks over and over that ends only when the client closes it.
    void queueEndlessAiStream(const QList<QByteArray> &chunks);
    QJsonArray aiScenes;
    static QJsonArray demoAiScenes();
    // One "data:" event carrying `text` as the first choice's delta content.
    static QByteArray aiEvent(const QString &text);
    // AI application completion of summaries (FakeBackend_completion.cpp): POST
    // aiAppCompletionPath() with aiCompletionKey as bearer answers {"output": {"text": ...}}, a
    // made-up summary of the prompt; any other key gets a 401 with "message". Tests inject faults
    // on the path.
    static QString aiAppCompletionPath(); // "/api/v1/apps/<the build's app id>/completion"
    QString aiCompletionKey;
    // A request with "stream" false is answered at once with the whole answer as the first
    // choice's message content, or with the next queued answer.
    void queueAiAnswer(const FakeReply &reply);

    // AI partners (FakeBackend_aipartners.cpp): POST "/friend/list/ai" answers aiPartnerGroups
    // (group key -> partner array) as "data"; with a "type" query only the partners whose
    // "userType" is that type. GET "/dic-data/list-by-dic-type/ai_user_type" answers
    // aiPartnerTypes. Both start empty.
    QJsonObject aiPartnerGroups;
    QJsonArray aiPartnerTypes;
    // Partners of the three types in two groups and their dictionary; some are priced.
    void addDemoAiPartners();

signals:
    void requestReceived(const QString &method, const QString &path);
    // A sign-in started a session, or a session ended (logout).
    void sessionStarted(const QString &token, const QString &accid);
    void sessionEnded(const QString &token);
    // The account was named the room team of its network: it may join that team.
    void roomEnsured(const QString &teamId, const QString &accid);
    // A profile route changed the account (its profile, account number or password), or
    // "/register" made it; emitted before the answer goes out, so whoever keeps it has it before
    // the client is told.
    void accountChanged(const FakeAccount &account, bool passwordChanged);
    // An upload was stored under `name`, served from the picture route.
    void pictureUploaded(const QString &name, const QByteArray &bytes);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QByteArray accountOf(const QByteArray &token) override;
    QByteArray upgradePath() const override { return imPath(); }
    int fileBody(const RequestHead &head, QString *folder) override;
    QHash<const QTcpSocket *, QString> signedInAccounts() override;
    void answerFileBody(const RequestHead &head, QTemporaryFile &body, QTcpSocket *socket) override;
    static RecordedRequest recordHead(const QByteArray &method, const QByteArray &target,
                                      const QList<QPair<QByteArray, QByteArray>> &headers);
    QHash<QString, FileRoute> fileRoutes;
    qint64 mostUnsentAnswer = 0;

    struct Fault
    {
        FakeReply reply;
        int remaining = 1;
    };

    static QString routeKey(const QByteArray &method, const QString &path);
    FakeReply answer(const RecordedRequest &request);
    void respond(QTcpSocket *socket, const FakeReply &reply);
    void noteUnsentAnswer(qint64 bytes);
    void installAccountRoutes();
    void installRegisterRoutes();
    void installProfileRoutes();
    void installMessageRoutes();
    QJsonObject loginData(const FakeAccount &account) const;
    FakeReply startSession(FakeAccount &account);
    void endSession(FakeAccount &account, const QString &token);
    void installContactRoutes();
    void installDeviceRoutes();
    void installRealNameRoutes();
    void installIntranetRoutes();
    void installWeatherRoutes();
    void installRankingRoutes();
    FakeReply rankingAnswer(const QString &call);
    QHash<QString, FakeReply> rankingReplies;
    QHash<QString, QList<FakeReply>> queuedRankingReplies;
    void installPictureRoutes();
    void installWalletRoutes();
    void installMemoRoutes();
    void installCommentRoutes();
    void installAiRoutes();
    void installCompletionRoutes();
    void installAiPartnerRoutes();
    QList<FakeReply> queuedAiAnswers;
    FakeReply wholeAiAnswer(const RecordedRequest &request);
    static void sendChunks(QTcpSocket *socket, const FakeReply &reply);
    QList<FakeReply> queuedAiStreams;

    QHash<QString, Handler> routes;
    QList<QPair<QString, Handler>> prefixRoutes;
    QHash<int, FakeAccountSettings> accountSettings; // by user id
    int entrySerial = 0;
    QHash<QString, Fault> faults;
    void logRequest(const RecordedRequest &request);
    QList<RecordedRequest> log;
    qint64 loggedBodyBytes = 0;
    LogLimits m_logLimits;
    std::deque<FakeAccount> accounts; // stable addresses for the pointers handed out
    int tokenSerial = 0;
    QHash<QString, QString> captchas; // codeId -> answer
    QString latestCaptchaId;
    QHash<QString, QString> sentCodes; // username -> last code sent
    // When each account of the window was made, and from where, oldest first.
    QList<QPair<qint64, QHostAddress>> registrations;
    bool mayRegister(const QHostAddress &from);
    int nextUserId() const;
    QList<Upload> uploaded;
    int codeSerial = 0;
    QList<FriendMessage> sentFriendMessages;
    QHash<int, QByteArray> holidayBodies;
    struct FakeRooms
    {
        bool ensured = false;
        FakeRoom room;
        QStringList mine;
        bool wrapped = false;
    };
    QHash<int, FakeRooms> intranetRooms; // by user id
    QHash<QString, QByteArray> pictures; // by name
    QHash<int, FakeWallet> wallets;      // by user id
    QHash<int, FakeMemoBook> memoBooks;    // by user id
    int memoSerial = 0;
};
