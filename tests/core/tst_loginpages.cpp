/*
 * Puts the login dialog on one page at a time, works its widgets and checks the status line,
 * button texts and toasts against the requests the fixture's back end recorded. Input that the
 * dialog refuses itself must give a message and no request; accepted input must send the right
 * body and then show the answer. The signals come from the one NimService instance that all tests
 * share, and some tests emit them by hand to play an answer the back end would not give. Busy
 * texts are read right after a click, before the event loop can deliver the reply.
 */
#include "core/AccountApi.h"
#include "core/Palette.h"
#include "support/LoginDialogFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace testsupport;

// The registration, set-password, profile and reset-password pages of the login dialog.

namespace {

// What a tool tip shows: text that looks like markup is rendered as markup.
QString toolTipShows(const QString &toolTip)
{
    // The same guess Qt makes for a tool tip of automatic format. A tip whose markup was escaped
    // comes back as the original characters, while raw tags vanish from the result, so comparing
    // with the original message tells the two apart.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

const QString kPhone = QStringLiteral("13900000000");
// The blanks at both ends are part of the password.
const QString kPassword = QStringLiteral(" secret pw ");
// 1x1 PNG
const char kPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJ"
    "RU5ErkJggg==";

// The one account the back end knows at the start of each test. The registration tests use other
// numbers, and the reset test changes this account's password.
FakeAccount phoneAccount()
{
    FakeAccount account;
    account.userId = 501;
    account.username = kPhone;
    account.password = kPassword;
    account.loginCode = QStringLiteral("654321");
    account.nickname = QStringLiteral("小红");
    account.accid = QStringLiteral("accid_501");
    return account;
}

QStackedWidget *stack(const LoginDialog &dialog)
{
    return child<QStackedWidget>(&dialog, "pageStack");
}
} // namespace

// Each data row is a run of its own with init() before it and cleanup() after it, so request
// counts start at zero for each row.
class TestLoginPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoginDialogFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<LoginDialogFixture>();
        fx->backend.addAccount(phoneAccount());
        // The file and the service instance outlive a fixture. Without these two lines a
        // remembered account or a signed-in user from an earlier test could show up in the next
        // dialog.
        QFile::remove(LoginDialog::rememberFilePath());
        NimService::instance()->currentUser = UserInfo();
    }
    void cleanup() { fx.reset(); }

    // Rows sit on the limits of 6 and 30 characters: 5 and 31 are refused, 30 is sent. Both texts
    // of a refused length are equal, so only the length can be the cause.
    void setPasswordChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("status"); // empty: sent
        QTest::newRow("five") << "12345"
                              << "12345"
                              << "密码长度为6-30位";
        QTest::newRow("thirty-one") << QString(31, 'a') << QString(31, 'a') << "密码长度为6-30位";
        // Both texts have a valid length of 6, so only the comparison can refuse them.
        QTest::newRow("mismatch") << "abcdef"
                                  << "abcdeg"
                                  << "两次密码输入不一致";
        QTest::newRow("thirty") << QString(30, 'a') << QString(30, 'a') << "";
        // One blank and five letters make 6 characters. If the dialog trimmed the text, 5 would be
        // left and the row would be refused instead of sent.
        QTest::newRow("spaces kept") << " abcde"
                                     << " abcde"
                                     << "";
    }
    void setPasswordChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, status);
        LoginDialog dialog(loginServices());
        dialog.showPage(LoginDialog::SetPasswordPage);
        fill(edit(&dialog, "newPasswordEdit"), password);
        fill(edit(&dialog, "confirmPasswordEdit"), confirmation);
        button(&dialog, "setPasswordButton")->click();
        // A refused row ends here, since there is no request to look at.
        if (!status.isEmpty()) {
            QCOMPARE(label(&dialog, "setPasswordStatus")->text(), status);
            QCOMPARE(label(&dialog, "setPasswordStatus")->styleSheet(),
                     palette::sheet("color: $error; font-size: 13px;"));
            return;
        }
        // The click returns before any reply is handled, so the button still shows its busy text.
        // After a wait it could have changed back.
        QCOMPARE(button(&dialog, "setPasswordButton")->text(), QStringLiteral("提交中..."));
        TRY_COMPARE(fx->requestCount("PUT", "/user/setLoginPwd"), 1);
        // Compared with the text as typed, blanks included, so any trimming on the way to the
        // request shows.
        QCOMPARE(
            fx->backend.requestsTo("PUT", "/user/setLoginPwd")[0].json().value("pwd").toString(),
            password);
        // Not signed in here: the failure comes back to the status line.
        TRY_COMPARE(button(&dialog, "setPasswordButton")->text(), QStringLiteral("完成注册"));
        // Only asks for some message, as its wording is not what this test settles.
        QVERIFY(!label(&dialog, "setPasswordStatus")->text().isEmpty());
    }

    // The choice column lists button names to click in order, separated by commas. The code is the
    // gender number in the request: 0 for no choice, 1 for male, 2 for female, and each has its
    // own default picture.
    void profileGenderAndDefaultAvatar_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << "" << 0 << "/default/chat-default-avator.png";
        QTest::newRow("male") << "maleButton" << 1 << "/default/male_avatar.png";
        QTest::newRow("female") << "femaleButton" << 2 << "/default/female_avatar.png";
        // The later click wins: the request carries 2 and the female picture, and maleButton must
        // lose its mark.
        QTest::newRow("male then female")
            << "maleButton,femaleButton" << 2 << "/default/female_avatar.png";
    }
    void profileGenderAndDefaultAvatar()
    {
        QFETCH(QString, choice);
        QFETCH(int, code);
        QFETCH(QString, path);
        LoginDialog dialog(loginServices());
        dialog.showPage(LoginDialog::ProfilePage);
        // An empty choice yields no names at all. If empty parts were kept, the loop would look
        // for a button without a name.
        for (const QString &name : choice.split(',', Qt::SkipEmptyParts))
            button(&dialog, name.toLatin1().constData())->click();
        // First try with an empty nickname: it must stop in the dialog with a prompt and send
        // nothing.
        button(&dialog, "profileButton")->click();
        QCOMPARE(label(&dialog, "profileStatus")->text(), QStringLiteral("请输入昵称"));
        QCOMPARE(fx->requestCount("PUT", "/user/improve"), 0);
        // Blanks leave the prompt; the first letter of a nickname takes it away.
        QTest::keyClick(edit(&dialog, "nicknameEdit"), Qt::Key_Space);
        QCOMPARE(label(&dialog, "profileStatus")->text(), QStringLiteral("请输入昵称"));
        // The field now holds a blank and a letter, the first content that counts as a nickname.
        QTest::keyClicks(edit(&dialog, "nicknameEdit"), QStringLiteral("a"));
        QVERIFY(label(&dialog, "profileStatus")->text().isEmpty());
        // One picture is enough, so only the row without a gender choice takes it.
        if (choice.isEmpty())
            testsupport::saveScreenshot(&dialog, QStringLiteral("login_profile_nickname_typed"));
        // The blanks around the name must be gone in the request, although the prompt check above
        // had to look past a blank as well.
        fill(edit(&dialog, "nicknameEdit"), QStringLiteral("  阿明 "));
        button(&dialog, "profileButton")->click();
        QCOMPARE(button(&dialog, "profileButton")->text(), QStringLiteral("提交中..."));
        TRY_COMPARE(fx->requestCount("PUT", "/user/improve"), 1);
        const QJsonObject body = fx->backend.requestsTo("PUT", "/user/improve")[0].json();
        QCOMPARE(body.value("nickname").toString(), QStringLiteral("阿明"));
        QCOMPARE(body.value("gender").toInt(), code);
        const QString icon = body.value("icon").toString();
        // Checks only the scheme and the end of the address, so the test does not depend on the
        // host that serves the default pictures.
        QVERIFY2(icon.startsWith("https://") && icon.endsWith(path), qPrintable(icon));
        const QString chosenStyle = palette::sheet("background-color: $accent");
        // Each button has to carry the accent colour exactly when its code was sent; for code 0
        // neither may have it.
        QCOMPARE(button(&dialog, "maleButton")->styleSheet().contains(chosenStyle), code == 1);
        QCOMPARE(button(&dialog, "femaleButton")->styleSheet().contains(chosenStyle), code == 2);
    }

    // The dialog listens to a signal that any upload raises, so it must react only while one of
    // its own is running. The test emits the results itself, directly after each choice, so the
    // dialog handles them before the back end's own reply can come in.
    void avatarUploadOnlyWhenPending()
    {
        QTemporaryDir dir;
        const QString picture = dir.filePath("face.png");
        // Twice as wide as high, so the 64x64 check below also covers a picture that isn't square.
        QImage(200, 100, QImage::Format_ARGB32).save(picture);
        NimService *service = NimService::instance();
        LoginDialog dialog(loginServices());
        dialog.showPage(LoginDialog::ProfilePage);
        dialog.show();
        // An upload made elsewhere changes nothing here.
        emit service->account()->fileUploaded(true, QStringLiteral("http://files.test/other.png"),
                                              QString());
        QVERIFY(toastsOn(&dialog).isEmpty());

        // The path that the next click on chooseAvatarLink takes as the user's choice.
        fx->chosenFile = picture;
        child<QPushButton>(&dialog, "chooseAvatarLink")->click();
        QCOMPARE(label(&dialog, "avatarLabel")->pixmap().size(), QSize(64, 64));
        // The same signal as before, but now an upload is pending, so the address is kept and a
        // toast appears.
        emit service->account()->fileUploaded(true, QStringLiteral("http://files.test/face.png"),
                                              QString());
        QCOMPARE(toastsOn(&dialog).value(0)->text(), QStringLiteral("头像上传成功"));
        TRY_COMPARE(fx->requestCount("POST", "/upload"), 1);

        // A file that is no picture is still sent; an empty failure message gets a text.
        fx->chosenFile = dir.filePath("notes.txt");
        QFile notes(fx->chosenFile);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("hello");
        notes.close();
        child<QPushButton>(&dialog, "chooseAvatarLink")->click();
        emit service->account()->fileUploaded(false, QString(), QString());
        // Takes the last toast because the one about the successful upload may still be on the
        // dialog.
        QCOMPARE(toastsOn(&dialog).last()->text(), QStringLiteral("头像上传失败"));
        TRY_COMPARE(fx->requestCount("POST", "/upload"), 2);

        fill(edit(&dialog, "nicknameEdit"), QStringLiteral("阿明"));
        button(&dialog, "profileButton")->click();
        TRY_COMPARE(fx->requestCount("PUT", "/user/improve"), 1);
        // The failed second upload must not replace the address from the first one, which is still
        // what the profile sends.
        QCOMPARE(fx->backend.requestsTo("PUT", "/user/improve")[0].json().value("icon").toString(),
                 QStringLiteral("http://files.test/face.png"));
    }

    // Each row is one answer to the request for a captcha picture: two that can be shown, one that
    // can't be read as a picture, and two failures. The last failure has a message with markup,
    // which must appear as plain characters and not be rendered.
    void captchaImage_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("text"); // empty: a picture is shown
        QTest::addColumn<QString>("tip");  // the back end's message, shown as a tool tip on failure
        const QString png = QString::fromLatin1(kPng);
        const QString plainTip = QStringLiteral("图片服务不可用");
        // Splits the data with line breaks and a blank, after the prefix and again 20 characters
        // into it. The picture must still load.
        QTest::newRow("data url with breaks")
            << true << "data:image/png;base64,\r\n" + png.left(20) + "\n " + png.mid(20) << ""
            << plainTip;
        QTest::newRow("bare base64") << true << png << "" << plainTip;
        // Well-formed as base64 but no picture, so the fault shows only when the image is read.
        // The request itself succeeded, hence the other text than in the failure rows.
        QTest::newRow("garbage") << true << "data:image/png;base64,AAAA"
                                 << "图片解析失败" << plainTip;
        QTest::newRow("failure") << false << ""
                                 << "加载失败\n点击重试" << plainTip;
        QTest::newRow("failure with markup") << false << ""
                                             << "加载失败\n点击重试"
                                             << "<img src='/etc/hostname'><b>x</b>";
    }
    void captchaImage()
    {
        QFETCH(bool, success);
        QFETCH(QString, image);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        LoginDialog dialog(loginServices());
        dialog.showPage(LoginDialog::RegisterPage);
        // Without an account the button must only give a message; the next check makes sure no
        // captcha dialog was opened.
        button(&dialog, "regSendCodeButton")->click();
        QCOMPARE(label(&dialog, "regStatusLabel")->text(), QStringLiteral("请输入手机号/邮箱"));
        QVERIFY(!child<QDialog>(&dialog, "captchaDialog"));
        fill(edit(&dialog, "regAccountEdit"), QStringLiteral("13700000000"));
        QSignalSpy loaded(NimService::instance(), &NimService::imageCaptchaLoaded);
        button(&dialog, "regSendCodeButton")->click();
        QDialog *captcha = child<QDialog>(&dialog, "captchaDialog");
        QVERIFY(captcha);
        // The real picture has to arrive first. Otherwise it could come after the hand-made answer
        // below and replace it.
        QVERIFY(loaded.wait(5000));
        QLabel *picture = label(captcha, "captchaImage");
        QVERIFY(!picture->pixmap().isNull()); // the back end's own data-URL picture
        emit NimService::instance()->account()->imageCaptchaLoaded(success, image, "cid-x", tip);
        if (text.isEmpty()) {
            // A picture was there before, but this still tells: a failed load puts a text on the
            // label, and setting a text on a QLabel drops its pixmap.
            QVERIFY(!picture->pixmap().isNull());
        } else {
            QCOMPARE(picture->text(), text);
            // The tip column has a meaning only for failures; the other rows fill it in but don't
            // check it.
            if (!success)
                QCOMPARE(toolTipShows(picture->toolTip()), tip);
        }
        captcha->close();
    }

    // Goes through the captcha dialog in the order a user could: confirm too early, with an empty
    // field, with a wrong answer and then with the right one. Only the last closes the dialog and
    // starts the countdown on the page.
    void captchaConfirm()
    {
        LoginDialog dialog(loginServices());
        dialog.showPage(LoginDialog::RegisterPage);
        dialog.show();
        const QString account = QStringLiteral("13700000000");
        fill(edit(&dialog, "regAccountEdit"), account);
        QSignalSpy loaded(NimService::instance(), &NimService::imageCaptchaLoaded);
        button(&dialog, "regSendCodeButton")->click();
        QPointer<QDialog> captcha = child<QDialog>(&dialog, "captchaDialog");
        QPushButton *confirm = nullptr;
        for (QPushButton *b : captcha->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确 认"))
                confirm = b;
        QLineEdit *answer = captcha->findChild<QLineEdit *>();
        // Before a picture (and its id) has arrived, and with an empty field, nothing is sent.
        fill(answer, QStringLiteral("k1"));
        // The event loop has not run since the dialog opened, so no picture id can have arrived
        // yet.
        confirm->click();
        QVERIFY(loaded.wait(5000));
        answer->clear();
        confirm->click();
        // One count covers both clicks above: the one without a picture id and the one with an
        // empty answer.
        QCOMPARE(fx->requestCount("GET", "/captcha-send/v2/register"), 0);

        // Wrong answer: error toast on the captcha dialog, field cleared, a new picture.
        fill(answer, QStringLiteral("wrong"));
        // Serves both attempts, the wrong answer and the right one, as wait() looks only for a new
        // emission.
        QSignalSpy codeSent(NimService::instance(), &NimService::registerCodeSent);
        confirm->click();
        QCOMPARE(confirm->text(), QStringLiteral("验证中..."));
        QVERIFY(codeSent.wait(5000));
        QCOMPARE(toastsOn(captcha).value(0)->text(), QStringLiteral("图形验证码错误"));
        QVERIFY(answer->text().isEmpty());
        QCOMPARE(confirm->text(), QStringLiteral("确 认"));
        QVERIFY(loaded.wait(5000));
        // One request came from opening the dialog, the second from the wrong answer.
        QCOMPARE(fx->requestCount("GET", "/captcha-send/image/REGISTER"), 2);

        // The wrong answer brought a new picture with a new id, so the answer must be looked up
        // for the last one recorded.
        const QString id = loaded.last().at(2).toString();
        fill(answer, fx->backend.captchaAnswer(id));
        confirm->click();
        QVERIFY(codeSent.wait(5000));
        // Waits for the deletion of the dialog, which clears the QPointer.
        TRY_VERIFY(!captcha);
        // The first value of the countdown, so it is read as soon as the dialog is gone.
        QCOMPARE(button(&dialog, "regSendCodeButton")->text(), QStringLiteral("60s"));
        QCOMPARE(label(&dialog, "regStatusLabel")->text(), QStringLiteral("验证码已发送"));
        QCOMPARE(toastsOn(&dialog).value(0)->text(), QStringLiteral("验证码已发送"));
        QVERIFY(!fx->backend.codeSentTo(account).isEmpty());
    }

    void registrationChecks()
    {
        LoginDialog dialog(loginServices());
        // With the box unticked, registering would first ask the user to agree; ticking it keeps
        // that question out of this test.
        tickAgreement(dialog);
        button(&dialog, "registerLink")->click();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("注册 - Nuvarin"));
        button(&dialog, "registerButton")->click();
        QCOMPARE(label(&dialog, "regStatusLabel")->text(), QStringLiteral("请输入手机号和验证码"));
        fill(edit(&dialog, "regAccountEdit"), QStringLiteral("13600000000"));
        // No code was requested for this number, so the form is complete for the dialog but the
        // back end refuses it.
        fill(edit(&dialog, "regCodeEdit"), QStringLiteral("000000"));
        QSignalSpy result(NimService::instance(), &NimService::registerResult);
        // Return in the code field must start the registration just like the button.
        QTest::keyClick(edit(&dialog, "regCodeEdit"), Qt::Key_Return);
        QCOMPARE(button(&dialog, "registerButton")->text(), QStringLiteral("注册中..."));
        QCOMPARE(label(&dialog, "regStatusLabel")->text(), QStringLiteral("正在注册..."));
        QVERIFY(result.wait(5000));
        QCOMPARE(label(&dialog, "regStatusLabel")->text(), QStringLiteral("验证码错误"));
        // After a refusal the button has to be usable again with its normal text, or the user
        // could not try another code.
        QVERIFY(button(&dialog, "registerButton")->isEnabled());
        QCOMPARE(button(&dialog, "registerButton")->text(), QStringLiteral("注 册"));
        button(&dialog, "loginLink")->click();
        QCOMPARE(stack(dialog)->currentIndex(), 0);
        // Going back to the sign-in page must not clear what was typed on the register page.
        QCOMPARE(edit(&dialog, "regAccountEdit")->text(), QStringLiteral("13600000000"));
    }

    // The rows follow the order of the checks: missing fields, then length, then equality. Each
    // row gets past the checks before its own, so its status can come from just one of them.
    void resetDialogChecks_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("status");
        QTest::newRow("no account") << ""
                                    << "1"
                                    << "abcdef"
                                    << "abcdef"
                                    << "请填写完整信息";
        // Two blanks count as no code, so the row gives the same message as an empty field.
        QTest::newRow("blank code") << "a"
                                    << "  "
                                    << "abcdef"
                                    << "abcdef"
                                    << "请填写完整信息";
        // Both passwords are the same 5 characters, one short of the limit, so a mismatch can't be
        // the reason.
        QTest::newRow("short") << "a"
                               << "1"
                               << "abcde"
                               << "abcde"
                               << "密码长度为6-30位";
        QTest::newRow("mismatch") << "a"
                                  << "1"
                                  << "abcdef"
                                  << "abcdeX"
                                  << "两次密码输入不一致";
        // Passes all checks in the dialog; the text comes from the back end, which never issued
        // the code.
        QTest::newRow("sent, refused") << "a"
                                       << "1"
                                       << "abcdef"
                                       << "abcdef"
                                       << "验证码错误";
    }
    void resetDialogChecks()
    {
        QFETCH(QString, account);
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, status);
        LoginDialog dialog(loginServices());
        child<QPushButton>(&dialog, "forgotLink")->click();
        QDialog *reset = child<QDialog>(&dialog, "resetPasswordDialog");
        QCOMPARE(reset->size(), QSize(360, 420));
        // The fields are told apart only by their order: account, code, password, confirmation. A
        // field added or moved in the dialog shifts these indexes, and the count of 4 catches an
        // added one.
        const QList<QLineEdit *> fields = reset->findChildren<QLineEdit *>();
        QCOMPARE(fields.size(), 4);
        fill(fields[0], account);
        fill(fields[1], code);
        fill(fields[2], password);
        fill(fields[3], confirmation);
        QPushButton *submit = nullptr;
        for (QPushButton *b : reset->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确认修改"))
                submit = b;
        submit->click();
        QLabel *line = nullptr;
        // The status line is recognised by its word wrap. If another label in this dialog also
        // wrapped, the last one found would be taken.
        for (QLabel *l : reset->findChildren<QLabel *>())
            if (l->wordWrap())
                line = l;
        // Derived from the expected text: only this row reaches the back end, so only it has to
        // wait for an answer and count one request.
        const bool sent = status == QStringLiteral("验证码错误");
        if (sent)
            TRY_COMPARE(line->text(), status);
        QCOMPARE(line->text(), status);
        QCOMPARE(fx->requestCount("PUT", "/user/restPassword"), sent ? 1 : 0);
        // Refused here or by the back end, the button must let the user submit again.
        QVERIFY(submit->isEnabled());
        reset->close();
    }

    // The reset dialog shares the service's signals with the page beneath it. This test checks
    // that a full reset works and leaves the sign-in page's account field and code button alone.
    void resetSucceedsAndKeepsSignInFields()
    {
        LoginDialog dialog(loginServices());
        dialog.show();
        fill(edit(&dialog, "accountEdit"), QStringLiteral("typed"));
        child<QPushButton>(&dialog, "forgotLink")->click();
        QPointer<QDialog> reset = child<QDialog>(&dialog, "resetPasswordDialog");
        const QList<QLineEdit *> fields = reset->findChildren<QLineEdit *>();
        // The account typed on the sign-in page is not carried over.
        QVERIFY(fields[0]->text().isEmpty());
        fill(fields[0], kPhone);
        QSignalSpy sent(NimService::instance(), &NimService::verifyCodeSent);
        // Searches only inside the reset dialog, because the sign-in page has a button with the
        // same text.
        for (QPushButton *b : reset->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("获取验证码"))
                b->click();
        QVERIFY(sent.wait(5000));
        // The same signal could have started this button's countdown too; it must keep its text
        // because the code was not asked for from there.
        QCOMPARE(button(&dialog, "sendCodeButton")->text(), QStringLiteral("获取验证码"));
        fill(fields[1], fx->backend.codeSentTo(kPhone));
        fill(fields[2], QStringLiteral("new-pass-1"));
        fill(fields[3], QStringLiteral("new-pass-1"));
        for (QPushButton *b : reset->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确认修改"))
                b->click();
        // The dialog closes and is deleted by itself after the back end accepts, which sets the
        // pointer to null.
        QTRY_VERIFY_WITH_TIMEOUT(!reset, 5000);
        QCOMPARE(fx->backend.accountByUsername(kPhone)->password, QStringLiteral("new-pass-1"));
        QCOMPARE(toastsOn(&dialog).value(0)->text(), QStringLiteral("密码重置成功，请重新登录"));
        QCOMPARE(edit(&dialog, "accountEdit")->text(), QStringLiteral("typed"));
    }
};

NUVARIN_TEST_MAIN(TestLoginPages)
#include "tst_loginpages.moc"
