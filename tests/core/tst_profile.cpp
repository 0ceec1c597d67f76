#include "app/NimService.h"
#include "devserver/FakeBackend.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

namespace {

// The old- values let a test tell a field that was kept from one that was overwritten or cleared.
// Gender starts at 1, which differs both from the 2 most replies carry and from the 0 that
// unreadable text gives.
struct Scripted : testsupport::ScriptedService
{
    // The token given here is the one uploadReplies expects back in the request as "Bearer tok".
    Scripted()
        : ScriptedService(QStringLiteral("tok"))
    {
        // Also the key under which the fetch test looks up avatarCache, so the two must change
        // together.
        service.currentUser.accid = QStringLiteral("me");
        service.currentUser.nickname = QStringLiteral("old-nick");
        service.currentUser.avatarUrl = QStringLiteral("http://img/old.png");
        service.currentUser.area = QStringLiteral("old-area");
        service.currentUser.account = QStringLiteral("old-account");
        service.currentUser.sign = QStringLiteral("old-sign");
        service.currentUser.gender = 1;
    }
};

// A small text file to upload; empty when it could not be written.
QString writtenNote(const QTemporaryDir &dir)
{
    // The path is valid only while the caller's QTemporaryDir lives, since its destructor deletes
    // the folder. Callers therefore keep the directory in a local for the whole test.
    const QString path = dir.filePath("note.txt");
    QFile file(path);
    // The write may still sit in QFile's buffer here; the file object closes on return, which
    // flushes the five bytes before an upload opens the path.
    if (!file.open(QIODevice::WriteOnly) || file.write("hello") != 5)
        return QString();
    return path;
}

// The account Live hands to its back end. Its username and password are repeated as literals in
// Live::signIn and in the password tests, and its accid is the avatarCache key in the round trip,
// so a change here has to be made there too.
FakeAccount demoAccount()
{
    FakeAccount account;
    account.userId = 321;
    account.username = QStringLiteral("13900000000");
    account.password = QStringLiteral("first-pw");
    account.nickname = QStringLiteral("小明");
    account.avatar = QStringLiteral("http://img.test/m.png");
    account.accid = QStringLiteral("accid_321");
    account.gender = 1;
    return account;
}

// A service signed in to the stand-in back end over loopback.
struct Live : testsupport::LiveService
{
    Live()
        : LiveService(demoAccount())
    {}
    // Hides the base class's signIn and supplies the demo credentials. The qualified call is
    // needed: inside this struct the plain name finds only this overload without arguments.
    bool signIn()
    {
        return LiveService::signIn(QStringLiteral("13900000000"), QStringLiteral("first-pw"));
    }
};

} // namespace

// QtTest runs the private slots as tests in the order they are declared. A slot whose name ends in
// _data is not a test itself but fills the rows for the slot it is named after.
class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the "data" object of a reply and the state expected afterwards. The avatar
    // column is what the reply itself supplied, so it is empty where the reply has no picture,
    // even though the record then keeps its old one.
    void profileFetchUpdatesRecord_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<int>("gender");

        QTest::newRow("icon when no avatar")
            << QByteArray("{\"icon\":\"http://img/i.png\",\"nickname\":\"N\"}")
            << "http://img/i.png"
            << "N"
            << "old-sign" << 1;
        // Empty text counts as absent. The nickname "" leaves "old-nick" in place, and the sign ""
        // falls through to "introduction", giving "intro". With both picture keys filled, "avatar"
        // is taken before "icon".
        QTest::newRow("avatar wins, empties keep old")
            << QByteArray("{\"avatar\":\"http://img/a.png\",\"icon\":\"http://img/i.png\","
                          "\"nickname\":\"\",\"sign\":\"\",\"introduction\":\"intro\"}")
            << "http://img/a.png"
            << "old-nick"
            << "intro" << 1;
        QTest::newRow("gender as text")
            << QByteArray("{\"gender\":\"2\"}") << QString() << "old-nick"
            << "old-sign" << 2;
        // "sex" stands in only when "gender" is missing, and "headImgUrl" is a further accepted
        // name for the picture.
        QTest::newRow("sex when gender absent")
            << QByteArray("{\"sex\":2,\"headImgUrl\":\"http://img/h.png\"}") << "http://img/h.png"
            << "old-nick"
            << "old-sign" << 2;
        // Text that is no number still overwrites the record: "male" turns the seeded 1 into 0
        // instead of leaving it.
        QTest::newRow("gender text not a number")
            << QByteArray("{\"gender\":\"male\"}") << QString() << "old-nick"
            << "old-sign" << 0;
        // A null "gender" is still a present key, so "sex" is not consulted: the 2 is ignored and
        // the seeded 1 stays.
        QTest::newRow("gender null leaves it")
            << QByteArray("{\"gender\":null,\"sex\":2}") << QString() << "old-nick"
            << "old-sign" << 1;
    }
    void profileFetchUpdatesRecord()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, avatar);
        QFETCH(QString, nickname);
        QFETCH(QString, sign);
        QFETCH(int, gender);

        Scripted f;
        f.manager->respond("/user/profile",
                           ScriptedResponse::json(
                               {{"code", 0}, {"data", QJsonDocument::fromJson(data).object()}}));
        QSignalSpy spy(&f.service, &NimService::userProfileLoaded);
        f.service.fetchUserProfile();
        QVERIFY(spy.wait(5000));
        // The signal reports the picture from the reply, not the one in the record. For the row
        // with only "gender" in it this is an empty string, while avatarUrl remains the old
        // picture.
        QCOMPARE(spy.first(), (QList<QVariant>{true, avatar, "获取成功"}));
        const QString expectedAvatar = avatar.isEmpty() ? "http://img/old.png" : avatar;
        QCOMPARE(f.service.currentUser.avatarUrl, expectedAvatar);
        // Unlike the record, the cache does not fall back to the old picture. The lookup gives an
        // empty string both for a missing entry and for an empty one, so this line accepts either.
        QCOMPARE(f.service.avatarCache.value("me"), avatar);
        QCOMPARE(f.service.currentUser.nickname, nickname);
        QCOMPARE(f.service.currentUser.sign, sign);
        QCOMPARE(f.service.currentUser.gender, gender);
    }

    // One refusing reply serves three different calls. The values passed differ from the seeded
    // ones, so a record changed before the reply was judged would show up in the comparisons
    // below.
    void refusedProfileCallsLeaveTheRecord()
    {
        Scripted f;
        f.manager->respond("/user/improve",
                           ScriptedResponse::json({{"code", 500}, {"msg", "昵称违规"}}));
        // A copy taken before the calls, so later changes to currentUser do not reach it.
        const UserInfo before = f.service.currentUser;
        QSignalSpy improved(&f.service, &NimService::profileImproved);
        QSignalSpy updated(&f.service, &NimService::userInfoUpdated);
        f.service.improveProfile("X", 2, "http://img/x.png", "X");
        f.service.updateUserProfile("X", "2", "X", "X", "");
        f.service.updateAvatar("http://img/x.png");
        // updateUserProfile and updateAvatar both report through userInfoUpdated, hence two
        // signals here, while improveProfile has a signal of its own. Waiting for all three makes
        // sure that every reply was handled before the record is compared.
        TRY_COMPARE(updated.size(), 2);
        TRY_COMPARE(improved.size(), 1);
        QCOMPARE(improved.first().at(1).toString(), QStringLiteral("昵称违规"));
        QCOMPARE(f.service.currentUser.nickname, before.nickname);
        QCOMPARE(f.service.currentUser.avatarUrl, before.avatarUrl);
        QCOMPARE(f.service.currentUser.gender, before.gender);
        QCOMPARE(f.service.currentUser.area, before.area);
        QCOMPARE(f.service.currentUser.sign, before.sign);
    }

    // Shows which arguments are left out of the request and what the record holds afterwards. The
    // empty nickname is not sent and keeps the old value, whereas the empty area and signature are
    // sent and clear theirs.
    void profileUpdateGenderAndFallbacks()
    {
        Scripted f;
        f.manager->respond("/user/improve", ScriptedResponse::json({{"code", 0}}));
        QSignalSpy spy(&f.service, &NimService::userInfoUpdated);
        f.service.updateUserProfile("", "0", "", "", "");
        QVERIFY(spy.wait(5000));
        const QJsonObject sent = QJsonDocument::fromJson(f.manager->sent.last().body).object();
        // The comparison covers the whole body, so an additional key would fail it. Gender "0" is
        // missing from the request, yet the record below goes from 1 to 0.
        QCOMPARE(sent, (QJsonObject{{"area", ""}, {"introduction", ""}}));
        QCOMPARE(spy.first(), (QList<QVariant>{true, "资料更新成功"}));
        QCOMPARE(f.service.currentUser.gender, 0);
        QCOMPARE(f.service.currentUser.nickname, QStringLiteral("old-nick"));
        QCOMPARE(f.service.currentUser.area, QString());
        QCOMPARE(f.service.currentUser.sign, QString());

        // A gender beyond 32 bits is not sent, and reads 0 afterwards.
        f.service.updateUserProfile("N", "99999999999", "A", "S", "I");
        QVERIFY(spy.wait(5000));
        const QJsonObject second = QJsonDocument::fromJson(f.manager->sent.last().body).object();
        QVERIFY(!second.contains("gender"));
        // The signature travels under the key "introduction". The fourth argument "S" wins over
        // the fifth, "I"; the round trip further down leaves the fourth empty and there the fifth
        // is used.
        QCOMPARE(second.value("introduction").toString(), QStringLiteral("S"));
        QCOMPARE(f.service.currentUser.gender, 0);
        QCOMPARE(f.service.currentUser.sign, QStringLiteral("S"));
    }

    // An empty area is handled differently here than in updateUserProfile: it is left out of the
    // request and "old-area" survives. The reply's code is 200 where the test above used 0; both
    // count as success.
    void improveProfileCompletesTheRecord()
    {
        Scripted f;
        // The flag has to be lowered by hand because a new UserInfo starts with it set. Otherwise
        // the last check would pass without the call doing anything.
        f.service.currentUser.userInfoComplete = false;
        f.manager->respond("/user/improve", ScriptedResponse::json({{"code", 200}}));
        QSignalSpy spy(&f.service, &NimService::profileImproved);
        f.service.improveProfile("New", 2, "http://img/n.png", "");
        QVERIFY(spy.wait(5000));
        QVERIFY(!QJsonDocument::fromJson(f.manager->sent.last().body).object().contains("area"));
        QCOMPARE(spy.first(), (QList<QVariant>{true, "资料完善成功"}));
        QCOMPARE(f.service.currentUser.nickname, QStringLiteral("New"));
        QCOMPARE(f.service.currentUser.gender, 2);
        QCOMPARE(f.service.currentUser.avatarUrl, QStringLiteral("http://img/n.png"));
        QCOMPARE(f.service.currentUser.area, QStringLiteral("old-area"));
        QVERIFY(f.service.currentUser.userInfoComplete);
    }

    void emptyAvatarSendsNothing()
    {
        Scripted f;
        QSignalSpy spy(&f.service, &NimService::userInfoUpdated);
        f.service.updateAvatar(QString());
        // Gives queued events a chance to run, so that a request or signal put off to the event
        // loop would be seen by the two checks below.
        QCoreApplication::processEvents();
        QVERIFY(f.manager->sent.isEmpty());
        QVERIFY(spy.isEmpty());
    }

    // The expected list holds the signal's arguments in order: whether an update exists, the
    // version, the download address and the description.
    void updateCheck_data()
    {
        QTest::addColumn<QString>("own");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QList<QVariant>>("expected");

        const QJsonObject full{{"version", "1.0.1"}, {"url", "u"}, {"content", "d"}};
        QTest::newRow("newer patch") << "1.0.0" << full << QList<QVariant>{true, "1.0.1", "u", "d"};
        // Missing parts count as 0, so 1.0 equals 1.0.0 and is no update.
        QTest::newRow("shorter equal") << "1.0.0" << QJsonObject{{"versionName", "1.0"}}
                                       << QList<QVariant>{false, "1.0", "", ""};
        QTest::newRow("same") << "1.0.0" << QJsonObject{{"lastVersion", "1.0.0"}}
                              << QList<QVariant>{false, "1.0.0", "", ""};
        // A part that is not wholly a number counts as 0. The last part "1-beta" becomes 0, which
        // makes 1.0.1-beta equal to 1.0.0, while the signal still carries the text unchanged.
        QTest::newRow("suffix counts 0") << "1.0.0" << QJsonObject{{"versionNo", "1.0.1-beta"}}
                                         << QList<QVariant>{false, "1.0.1-beta", "", ""};
        QTest::newRow("empty version still passes url and desc")
            << "1.0.0" << QJsonObject{{"version", ""}, {"downloadUrl", "u2"}, {"describe", "d2"}}
            << QList<QVariant>{false, "", "u2", "d2"};
        QTest::newRow("older") << "2.0.0" << full << QList<QVariant>{false, "1.0.1", "u", "d"};
        QTest::newRow("longer is newer") << "1.0" << QJsonObject{{"version", "1.0.0.1"}}
                                         << QList<QVariant>{true, "1.0.0.1", "", ""};
        // Parts are compared as numbers. As text, "10" would sort before "9" and the update would
        // be missed.
        QTest::newRow("ten beats nine") << "1.9.0" << QJsonObject{{"version", "1.10.0"}}
                                        << QList<QVariant>{true, "1.10.0", "", ""};
        // A key of the wrong type is passed over as if absent. The number 2 under "version" gives
        // way to "versionName", and the 5 under "url" to "path".
        QTest::newRow("non-text keys skipped")
            << "1.0.0"
            << QJsonObject{{"version", 2}, {"versionName", "1.1"}, {"url", 5}, {"path", "p"}}
            << QList<QVariant>{true, "1.1", "p", ""};
    }
    void updateCheck()
    {
        QFETCH(QString, own);
        QFETCH(QJsonObject, data);
        QFETCH(QList<QVariant>, expected);
        Scripted f;
        f.service.appVersion = own;
        f.manager->respond("/app-update/last-version",
                           ScriptedResponse::json({{"code", 200}, {"data", data}}));
        QSignalSpy spy(&f.service, &NimService::appUpdateChecked);
        f.service.checkAppUpdate();
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.first(), expected);
    }

    // Three uploads meet three outcomes: accepted, refused by the reply's code, and failed on the
    // network. The queued replies are handed out in order, so the results can be checked by
    // position.
    void uploadReplies()
    {
        QTemporaryDir dir;
        const QString path = writtenNote(dir);
        QVERIFY(!path.isEmpty());

        Scripted f;
        QSignalSpy spy(&f.service, &NimService::fileUploaded);
        // Success does not depend on an address being returned: with an empty "data" object the
        // signal still says true, with an empty address.
        f.manager->enqueue("/upload", ScriptedResponse::json(
                                          {{"code", 200}, {"msg", "ok"}, {"data", QJsonObject()}}));
        f.manager->enqueue("/upload", ScriptedResponse::json({{"code", 413}, {"msg", "太大"}}));
        f.manager->enqueue("/upload",
                           ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError));
        for (int i = 0; i < 3; ++i)
            f.service.uploadFile(path);
        TRY_COMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0), (QList<QVariant>{true, QString(), "ok"}));
        QCOMPARE(spy.at(1), (QList<QVariant>{false, QString(), "太大"}));
        // The number at the end is the value of QNetworkReply::ConnectionRefusedError, which is 1.
        QCOMPARE(spy.at(2), (QList<QVariant>{false, QString(), "scripted error 1"}));
        const QNetworkRequest &sent = f.manager->sent.first().request;
        // Only the beginning is compared because the boundary that follows is not fixed by the
        // test.
        QVERIFY(sent.header(QNetworkRequest::ContentTypeHeader)
                    .toByteArray()
                    .startsWith("multipart/form-data; boundary="));
        QCOMPARE(sent.rawHeader("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(!sent.rawHeader("x-date").isEmpty());
    }

    void uploadAnsweredAsSignedOutEndsTheSession()
    {
        // An upload is no sign-in request: a 401 on it ends the session like any other call's.
        QTemporaryDir dir;
        const QString path = writtenNote(dir);
        QVERIFY(!path.isEmpty());

        Scripted f;
        QSignalSpy uploaded(&f.service, &NimService::fileUploaded);
        QSignalSpy expired(&f.service, &NimService::sessionExpired);
        f.manager->enqueue("/upload", ScriptedResponse::httpError(
                                          401, QNetworkReply::AuthenticationRequiredError));
        f.service.uploadFile(path);
        TRY_COMPARE(uploaded.size(), 1);
        // Compared without a wait of its own, so sessionExpired must have been emitted by the time
        // the upload's signal was seen, and exactly once.
        QCOMPARE(expired.size(), 1);
    }

    void uploadOfMissingFileFailsAtOnce()
    {
        Scripted f;
        QSignalSpy spy(&f.service, &NimService::fileUploaded);
        f.service.uploadFile("/nonexistent/pic.png");
        // No wait comes before this check: the failure has to be signalled inside uploadFile
        // itself, before any request is made.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first(),
                 (QList<QVariant>{false, QString(), "文件打开失败: /nonexistent/pic.png"}));
        QVERIFY(f.manager->sent.isEmpty());
    }

    // Against the stand-in back end.
    void registrationFromCaptchaToSignedIn()
    {
        Live f;
        QVERIFY(f.listening);
        QSignalSpy captcha(&f.service, &NimService::imageCaptchaLoaded);
        f.service.fetchImageCaptcha("REGISTER");
        QVERIFY(captcha.wait(5000));
        QVERIFY(captcha.first().at(0).toBool());
        QVERIFY(captcha.first().at(1).toString().startsWith("data:image/png;base64,"));
        // The third argument names the captcha. It goes back with the typed answer, and the back
        // end is asked for the right answer under the same id.
        const QString codeId = captcha.first().at(2).toString();

        const QString username = QStringLiteral("new+user@mail.test");
        QSignalSpy codeSent(&f.service, &NimService::registerCodeSent);
        // A wrong answer must not use up the captcha, since the next call succeeds with the same
        // codeId.
        f.service.sendRegisterCode(username, "wrong", codeId);
        QVERIFY(codeSent.wait(5000));
        // takeFirst empties the spy again, so the next check reads the second attempt's signal and
        // not this one.
        QCOMPARE(codeSent.takeFirst(), (QList<QVariant>{false, "图形验证码错误"}));
        f.service.sendRegisterCode(username, f.backend.captchaAnswer(codeId), codeId);
        QVERIFY(codeSent.wait(5000));
        QCOMPARE(codeSent.takeFirst(), (QList<QVariant>{true, "验证码已发送"}));

        QSignalSpy result(&f.service, &NimService::registerResult);
        QSignalSpy signedIn(&f.service, &NimService::loginSuccess);
        f.service.registerAccount(username, f.backend.codeSentTo(username));
        QVERIFY(signedIn.wait(5000));
        // Read without waiting: the registration result has to be out by the time the sign-in
        // signal arrives, because registering also signs the user in.
        QCOMPARE(result.first(), (QList<QVariant>{true, "注册成功"}));
        QVERIFY(!f.service.currentUser.token.isEmpty());
        // An account made with a code has no password yet. This flag stays false until
        // setLoginPassword succeeds further down.
        QVERIFY(!f.service.currentUser.hasPwd);
        QCOMPARE(f.backend.accountByUsername(username)->token, f.service.currentUser.token);

        QSignalSpy pwdSet(&f.service, &NimService::loginPasswordSet);
        f.service.setLoginPassword("pw-9", "pw-9");
        QVERIFY(pwdSet.wait(5000));
        QCOMPARE(pwdSet.first(), (QList<QVariant>{true, "密码设置成功"}));
        QVERIFY(f.service.currentUser.hasPwd);
        QCOMPARE(f.backend.accountByUsername(username)->password, QStringLiteral("pw-9"));
        f.service.stopKeepOnline();
    }

    // A code requested for signing in is also accepted for resetting the password. The refused
    // attempt in between leaves that code usable, and no sign-in is needed at any point.
    void resetPasswordWithLoginCode()
    {
        Live f;
        QVERIFY(f.listening);
        QSignalSpy sent(&f.service, &NimService::verifyCodeSent);
        f.service.sendLoginCode("13900000000");
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent.first(), (QList<QVariant>{true, "验证码已发送"}));

        QSignalSpy reset(&f.service, &NimService::passwordResetResult);
        f.service.resetPassword("13900000000", "000000", "pw-new", "pw-new");
        QVERIFY(reset.wait(5000));
        QCOMPARE(reset.takeFirst(), (QList<QVariant>{false, "验证码错误"}));
        f.service.resetPassword("13900000000", f.backend.codeSentTo("13900000000"), "pw-new",
                                "pw-new");
        QVERIFY(reset.wait(5000));
        QCOMPARE(reset.takeFirst(), (QList<QVariant>{true, "密码重置成功，请重新登录"}));
        QCOMPARE(f.backend.accountByUsername("13900000000")->password, QStringLiteral("pw-new"));
    }

    void profileRoundTripAndPasswordChange()
    {
        Live f;
        QVERIFY(f.listening);
        QVERIFY(f.signIn());

        QSignalSpy updated(&f.service, &NimService::userInfoUpdated);
        f.service.updateUserProfile("小红", "2", "北京", "", "你好");
        QVERIFY(updated.wait(5000));
        QCOMPARE(updated.takeFirst(), (QList<QVariant>{true, "资料更新成功"}));
        f.service.updateAvatar("http://img.test/new.png");
        QVERIFY(updated.wait(5000));
        QCOMPARE(updated.takeFirst(), (QList<QVariant>{true, "头像更新成功"}));

        // A fetch keeps the old value when the reply has none, so these are cleared first.
        // Whatever stands there afterwards can only have come from the back end.
        f.service.currentUser.nickname.clear();
        f.service.currentUser.sign.clear();
        QSignalSpy loaded(&f.service, &NimService::userProfileLoaded);
        f.service.fetchUserProfile();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.first(), (QList<QVariant>{true, "http://img.test/new.png", "获取成功"}));
        QCOMPARE(f.service.currentUser.nickname, QStringLiteral("小红"));
        QCOMPARE(f.service.currentUser.sign, QStringLiteral("你好"));
        QCOMPARE(f.service.currentUser.gender, 2);
        QCOMPARE(f.service.avatarCache.value("accid_321"),
                 QStringLiteral("http://img.test/new.png"));

        QSignalSpy changed(&f.service, &NimService::passwordChanged);
        // The wrong old password is refused without ending the session: the second call works with
        // no new sign-in.
        f.service.changePassword("not-it", "pw-2");
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.takeFirst(), (QList<QVariant>{false, "原密码错误"}));
        f.service.changePassword("first-pw", "pw-2");
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.takeFirst(), (QList<QVariant>{true, "修改成功"}));
        QCOMPARE(f.backend.accountByUsername("13900000000")->password, QStringLiteral("pw-2"));
        f.service.stopKeepOnline();
    }

    void uploadReachesTheBackEndWithItsType()
    {
        Live f;
        QVERIFY(f.listening);
        QVERIFY(f.signIn());
        QTemporaryDir dir;
        const QString path = dir.filePath("avatar.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray png =
            QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
                                   "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
        file.write(png);
        // Closing flushes the buffer, so that the upload reads the complete file from disk.
        file.close();

        QSignalSpy uploaded(&f.service, &NimService::fileUploaded);
        f.service.uploadFile(path);
        QVERIFY(uploaded.wait(5000));
        QCOMPARE(uploaded.first(),
                 (QList<QVariant>{true, f.backend.pictureUrl("uploads/1/avatar.png"), "上传成功"}));
        QCOMPARE(f.backend.uploads().size(), 1);
        // The test passes only a path, so the type the back end received was worked out on the
        // service's side.
        QCOMPARE(f.backend.uploads().first().mimeType, QStringLiteral("image/png"));
        QCOMPARE(f.backend.uploads().first().content, png);

        QSignalSpy checked(&f.service, &NimService::appUpdateChecked);
        // The service's own version is not set here, so 9.0.0 counts as an update only while that
        // version is lower.
        f.backend.latestVersion = QStringLiteral("9.0.0");
        f.service.checkAppUpdate();
        QVERIFY(checked.wait(5000));
        QCOMPARE(checked.first().at(0).toBool(), true);
        f.service.stopKeepOnline();
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its generated moc code included after the
// definition, or the program will not link.
NUVARIN_TEST_MAIN(TestProfile)
#include "tst_profile.moc"
