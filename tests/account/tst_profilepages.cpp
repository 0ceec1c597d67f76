#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nim/testing.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"
#include "support/TranscriptProbe.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace testsupport;

// The profile, keyword and password items against the stand-in back end, through the window
// that opens them.
class TestProfilePages : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set once in initTestCase() and not cleared when fx is reset, so use it only between
    // initTestCase() and cleanupTestCase().
    MainWindow *w = nullptr;
    // Holds the pictures the tests write and removes them when the test object goes.
    QTemporaryDir dir;
    // The answer of the replaced file dialog. It is read when the dialog is asked for, so a test
    // sets it before it clicks the avatar row; an empty path stands for a cancelled dialog.
    QString chosenFile;

    NimService *service() const { return NimService::instance(); }
    FakeBackend &backend() { return fx->login.backend; }
    FakeAccount *me() { return backend().accountByUsername(fx->account.username); }
    // Counts what was recorded since init() last cleared the list, so 0 means that the current
    // test or data row sent nothing there.
    int requests(const QByteArray &method, const QString &path)
    {
        return backend().requestsTo(method, path).size();
    }
    QStackedWidget *stack(const char *name) const
    {
        return w->findChild<QStackedWidget *>(QLatin1String(name));
    }
    QWidget *content() const { return stack("rightStack")->currentWidget(); }
    QString title() const
    {
        auto *label = content()->findChild<QLabel *>(QStringLiteral("itemTitle"));
        return label ? label->text() : QString();
    }
    // Looks in the page that is current at the time of the call, so the same name finds another
    // widget once another item is open. Null when the page has no such child.
    template<typename T>
    T *find(const QString &name) const
    {
        return content()->findChild<T *>(name);
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Returns the page now on the right. Tests that put values into currentUser or the back end do
    // so before this call, since the page is expected to show them when it opens.
    QWidget *open(const QString &tag)
    {
        w->openSettingsItem(tag);
        return content();
    }
    QString meName() const { return w->findChild<QLabel *>(QStringLiteral("meNameLabel"))->text(); }
    // A square of colour; wider pictures have a red right half.
    QString picture(const QString &name, const QColor &colour, int width = 64)
    {
        // Only the leftmost 64 columns get the colour: at width 128 the columns 64 to 127 stay
        // red, at the default 64 no red is left.
        QImage image(width, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The temporary painter ends with this statement, so nothing is painting on the image any
        // more when it is saved.
        QPainter(&image).fillRect(0, 0, 64, 64, colour);
        const QString path = dir.filePath(name);
        // The suffix of the name picks the file format. A failed save gives an empty path, which
        // the replaced dialog passes on like a cancelled choice.
        return image.save(path) ? path : QString();
    }
    QStringList keywordEdits() const
    {
        QStringList texts;
        // The edits are numbered from 1 to 8, and empty ones are kept in the list, so an entry's
        // place tells which edit it came from.
        for (int i = 1; i <= 8; ++i)
            texts << find<QLineEdit>(QStringLiteral("keywordEdit%1").arg(i))->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        // The seams are set before the window is made, so that no test quits the program, depends
        // on a real tray or stops at a real file dialog.
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        // The path is handed out only for the exact caption and filter of the avatar dialog. Any
        // other dialog gets a name that is no picture file, so a test that waits for an upload
        // fails.
        seams.chooseFile = [this](QWidget *, const QString &caption, const QString &filter) {
            return caption == "选择头像" && filter == "图片文件 (*.png *.jpg *.jpeg *.bmp)"
                       ? chosenFile
                       : QStringLiteral("wrong dialog");
        };
        mainseams::set(seams);
        QVERIFY(dir.isValid());
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanupTestCase() { fx.reset(); }
    void init()
    {
        // An answer still on its way from the last test would take this test's faults.
        TRY_VERIFY(testsupport::noReplyRunning());
        backend().clearFaults();
        backend().clearRequests();
    }

    void genderShown_data()
    {
        QTest::addColumn<int>("gender");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1") << 1 << "男";
        QTest::newRow("2") << 2 << "女";
        QTest::newRow("0") << 0 << "未设置";
        // A value that is neither 1 nor 2 has to read as not set, just like 0.
        QTest::newRow("3") << 3 << "未设置";
    }
    void genderShown()
    {
        QFETCH(int, gender);
        // Written straight into the shared user without a request, and before open(), because the
        // combo box is filled from it. The value is not put back afterwards.
        service()->currentUser.gender = gender;
        open("edit_profile");
        QTEST(find<QComboBox>("genderCombo")->currentText(), "shown");
    }

    void bindingRows_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("bound") << "已绑定";
        QTest::newRow("not bound") << "未绑定";
    }
    void bindingRows()
    {
        QFETCH(QString, email);
        // The field holds the wording itself, not an address, and the row shows it unchanged. The
        // phone row must say bound in both cases, so it may not follow the email.
        service()->currentUser.email = email;
        open("edit_profile");
        QCOMPARE(find<QLabel>("emailValue")->text(), email);
        QCOMPARE(find<QLabel>("phoneValue")->text(), QStringLiteral("已绑定"));
    }

    // The button waits, comes back, and a success shows the new nickname on the Me page, which
    // stays the fourth page of the list stack; "未设置" sends no gender.
    void saveProfile_data()
    {
        QTest::addColumn<int>("genderIndex");
        // What the request must carry; -1 means that the body may not have a gender key at all.
        QTest::addColumn<int>("sentGender");
        QTest::newRow("female") << 2 << 2;
        QTest::newRow("unset") << 0 << -1;
    }
    void saveProfile()
    {
        QFETCH(int, genderIndex);
        // The index makes the name differ between the rows, \"新名字2\" and then \"新名字0\", so the
        // check on the Me page cannot pass on the name left by the row before.
        const QString nickname = QStringLiteral("新名字%1").arg(genderIndex);
        open("edit_profile");
        find<QLineEdit>("nicknameEdit")->setText(nickname);
        find<QComboBox>("genderCombo")->setCurrentIndex(genderIndex);
        find<QLineEdit>("areaEdit")->setText("杭州");
        find<QTextEdit>("introductionEdit")->setPlainText("爱跑步");
        auto *save = find<QPushButton>("saveProfileButton");
        ToastWatch toasts(w);
        click(save);
        // Read straight after the click, before TRY_COMPARE lets the event loop run and the answer
        // come in. Later the button would have its normal text back.
        QCOMPARE(save->text(), QStringLiteral("保存中..."));
        QVERIFY(!save->isEnabled());
        TRY_COMPARE(toasts.texts(), QStringList{"资料更新成功"});
        QCOMPARE(save->text(), QStringLiteral("保存修改"));
        QVERIFY(save->isEnabled());
        QCOMPARE(meName(), nickname);
        QCOMPARE(stack("leftStack")->count(), 4);
        QCOMPARE(stack("leftStack")->currentIndex(), int(MainWindow::MePage));
        QCOMPARE(title(), QStringLiteral("个人信息"));

        // init() has cleared the requests of earlier rows, so the last one is the one this click
        // sent.
        const QJsonObject body = backend().requestsTo("PUT", "/user/improve").last().json();
        QCOMPARE(body.value("nickname").toString(), nickname);
        QCOMPARE(body.value("area").toString(), QStringLiteral("杭州"));
        QCOMPARE(body.value("introduction").toString(), QStringLiteral("爱跑步"));
        QFETCH(int, sentGender);
        // contains() is needed here, since toInt() gives 0 for a missing key and could not tell
        // \"not sent\" from a sent 0.
        QCOMPARE(body.contains("gender"), sentGender >= 0);
        if (sentGender >= 0)
            QCOMPARE(body.value("gender").toInt(), sentGender);
    }

    // A refusal comes in a box; the button comes back and the typed name stays.
    void saveRefused()
    {
        backend().injectFault("PUT", "/user/improve", FakeReply::envelope(500, "昵称含敏感词"));
        open("edit_profile");
        // Taken from the window instead of written out, because the name depends on which tests
        // ran before.
        const QString before = meName();
        find<QLineEdit>("nicknameEdit")->setText("坏名字");
        // The driver has to exist before the click, as it is what checks the box and closes it
        // with OK.
        ModalDriver driver([](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QCOMPARE(box->windowTitle() + "|" + box->text(), QStringLiteral("提示|昵称含敏感词"));
            box->button(QMessageBox::Ok)->click();
        });
        click(find<QPushButton>("saveProfileButton"));
        TRY_COMPARE(driver.opened, 1);
        // Waits, because the box having been opened does not yet mean that the page has finished
        // dealing with the refusal.
        TRY_VERIFY(find<QPushButton>("saveProfileButton")->isEnabled());
        QCOMPARE(find<QPushButton>("saveProfileButton")->text(), QStringLiteral("保存修改"));
        QCOMPARE(find<QLineEdit>("nicknameEdit")->text(), QStringLiteral("坏名字"));
        QCOMPARE(meName(), before);
    }

    // Upload, avatar update, and the round picture downloaded from the stand-in, cut from the
    // picture's top-left corner; the side bar's button and the Me card take the new picture at once
    // too.
    void avatarChange()
    {
        const QColor green(0x30, 0xc0, 0x60);
        // At 128 by 64 the two possible cuts differ: a square from the corner takes columns 0 to
        // 63, all green, while one from the centre takes 32 to 95 and is red on its right. In the
        // 44 pixel avatar, x = 40 falls on about column 58 for the corner cut and column 90 for
        // the centre cut.
        chosenFile = picture("face.png", green, 128);
        open("edit_profile");
        ToastWatch toasts(w);
        click(find<QPushButton>("avatarRow"));
        TRY_COMPARE(toasts.texts(), QStringList{"头像更新成功"});
        QCOMPARE(backend().uploads().size(), 1);
        const QString url = backend().uploads().last().url;
        QCOMPARE(me()->avatar, url);
        auto *avatar = find<QLabel>("profileAvatar");
        // The toast tells of the update, not of the download, so the picture may still be on its
        // way here.
        TRY_VERIFY(!avatar->pixmap().isNull());
        // At least one and not exactly one, since the side bar and the Me card show the same
        // picture and may fetch it too.
        QVERIFY(requests("GET", QUrl(url).path()) >= 1);
        const QImage shown = avatar->pixmap().toImage();
        QCOMPARE(shown.size(), QSize(44, 44));
        QCOMPARE(shown.pixelColor(22, 22).rgb(), green.rgb());
        // The right half of the picture is cut, not the sides around its centre.
        QCOMPARE(shown.pixelColor(40, 22).rgb(), green.rgb());
        // A clear corner pixel proves that the square was masked to a circle.
        QCOMPARE(shown.pixelColor(1, 1).alpha(), 0);
        // No text may be left on the label once it has a picture.
        QCOMPARE(avatar->text(), QString());
        QVERIFY(
            !testsupport::saveScreenshot(find<QPushButton>("avatarRow"), "account_profile_avatar")
                 .isNull());

        auto *side = w->findChild<QPushButton *>(QStringLiteral("avatarBtn"));
        TRY_COMPARE(side->property("avatarUrl").toString(), url);
        // Left of the middle: green whether a picture is cut from its centre or its corner.
        QCOMPARE(side->icon().pixmap(36, 36).toImage().pixelColor(9, 18).rgb(), green.rgb());
        auto *card = w->findChild<QLabel *>(QStringLiteral("meAvatarLabel"));
        // Samples a quarter of the way across, not the middle, for the same reason as the side bar
        // check: column 16 or 48 of the source, green for either cut. Without a picture it gives
        // 0, which is not the opaque green, so TRY_COMPARE goes on waiting.
        const auto cardCentre = [card] {
            const QImage image = card->pixmap().toImage();
            return image.isNull() ? QRgb(0) : image.pixel(image.width() / 4, image.height() / 2);
        };
        TRY_COMPARE(cardCentre(), green.rgb());
    }

    // With a chat open, the own bubbles take the new avatar at once; the peer's keep theirs.
    void openChatFollowsTheAvatar()
    {
        const QString amy = fx->friends.at(0).accid;
        w->openConversation(amy);
        // Lets the calls made by opening the conversation finish before the recorded ones are
        // cleared and the message is sent.
        QVERIFY(nim::testing::waitForIdle());
        ChatPage *chat = w->chatPage();
        auto *edit = chat->input()->findChild<QTextEdit *>();
        edit->setPlainText(QStringLiteral("换头像之前"));
        // Drops the calls made so far, so that the count of 1 below speaks of this send alone.
        nim::testing::clearCalls();
        QTest::mouseClick(chat->findChild<QPushButton *>(QStringLiteral("sendBtn")),
                          Qt::LeftButton);
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sends.size(), 1);
        // The id given to the send call is also the id of the row in the transcript, so it finds
        // the own bubble in all the checks below.
        const QString own = sends.last().args.value("client_msg_id").toString();
        MessageDisplayWidget *view = chat->transcript();
        QVERIFY(transcriptRow(view, own));
        // An address of its own for the peer, so that the last comparison shows that her row was
        // left alone and did not merely stay empty.
        const QString peerAvatar = backend().pictureUrl(QStringLiteral("amy-face.png"));
        // Hands in a message from the peer directly. Sender and session are both her account,
        // which makes it an incoming message of the open chat.
        chat->receiveMessage([&] {
            MessageInfo peer;
            peer.msgId = QStringLiteral("amy-before");
            peer.sessionId = amy;
            peer.senderId = amy;
            peer.receiverId = service()->currentUser.accid;
            peer.content = QStringLiteral("你好");
            peer.kind = MessageKind::Text;
            peer.time = QDateTime::currentDateTime();
            peer.status = QStringLiteral("received");
            return peer;
        }());
        TRY_VERIFY(transcriptRow(view, QStringLiteral("amy-before")));
        view->updatePeerAvatar(peerAvatar);
        // Looks the row up by message id on each call, not by a stored row number. An id without a
        // row gives an empty string, which matches neither of the expected addresses.
        const auto avatarUrlOf = [view](const QString &id) {
            const ShownRow row = transcriptRow(view, id);
            return row ? view->model()->rowAt(row.row).message.avatarUrl : QString();
        };

        // Not the green of avatarChange(), so a bubble that still draws the earlier picture fails.
        const QColor blue(0x30, 0x60, 0xe0);
        chosenFile = picture("blue-face.png", blue);
        open("edit_profile");
        ToastWatch toasts(w);
        click(find<QPushButton>("avatarRow"));
        TRY_COMPARE(toasts.texts(), QStringList{"头像更新成功"});
        const QString url = backend().uploads().last().url;
        QCOMPARE(service()->currentUser.avatarUrl, url);
        // The chat was not opened again.
        QCOMPARE(avatarUrlOf(own), url);
        QCOMPARE(avatarUrlOf(QStringLiteral("amy-before")), peerAvatar);
        // The address changes at once but the picture has to be downloaded first. Until then a
        // null image gives 0 and the comparison is tried again.
        const auto centre = [view, own] {
            const QImage image = view->messageAvatar(own).toImage();
            return image.isNull() ? QRgb(0) : image.pixel(image.width() / 2, image.height() / 2);
        };
        TRY_COMPARE(centre(), blue.rgb());

        // Back to the chats as the user goes: the same transcript, drawn with the new picture.
        click(w->findChild<QAbstractButton *>(QStringLiteral("chatNavBtn")));
        TRY_VERIFY(chat->isVisible());
        QCOMPARE(chat->conversationId(), amy);
        QVERIFY(transcriptRow(view, own));
        const QImage shot = testsupport::saveScreenshot(w, "account_chat_own_avatar");
        const QRect avatar = view->messageGeometry(own).avatar;
        // An empty rectangle would have no meaningful centre to sample in the screenshot.
        QVERIFY(!avatar.isEmpty());
        // The avatar's place is given in the viewport's coordinates while the screenshot is of the
        // whole window, so colorAt() gets both widgets.
        QCOMPARE(colorAt(shot, w, view->viewport(), avatar.center().x(), avatar.center().y()),
                 blue);
    }

    void avatarNotPicked_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("toasts");
        // Empty bytes mean that no file is written and the dialog returns an empty path, which
        // must pass without a word.
        QTest::newRow("nothing picked") << QByteArray() << QStringList();
        QTest::newRow("not a picture")
            << QByteArray("plain text") << QStringList{"图片文件无法读取"};
    }
    void avatarNotPicked()
    {
        QFETCH(QByteArray, bytes);
        // Needed for the first row, as an earlier test may have left the path of a real picture
        // here.
        chosenFile.clear();
        if (!bytes.isEmpty()) {
            // The name ends in .png although the content is text, so the refusal has to come from
            // reading the file and not from its name.
            chosenFile = dir.filePath("notes.png");
            // The file is closed at the end of this block, so its bytes are written out before the
            // click.
            QFile file(chosenFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        open("edit_profile");
        ToastWatch toasts(w);
        click(find<QPushButton>("avatarRow"));
        // There is no event to wait for when nothing should happen, so a fixed time is given in
        // which a wrong upload or toast would show.
        QTest::qWait(100);
        QTEST(toasts.texts(), "toasts");
        QCOMPARE(requests("POST", "/upload"), 0);
    }

    // Another item opened before the upload answers: the toasts come, nothing else changes.
    void otherItemBeforeTheUploadAnswers()
    {
        backend().setPicture("late.png", QByteArray());
        const QString url = backend().pictureUrl("late.png");
        // The 300 ms hold the answer back long enough for the other item to be opened first. The
        // reply names the prepared address, so the account's avatar can be compared with it.
        backend().injectFault("POST", "/upload",
                              FakeReply::envelope(200, "上传成功", url).delayed(300));
        chosenFile = picture("late.png", Qt::blue);
        // The guarded pointer turns null when the page is destroyed, which shows that the toast
        // and the update below do not depend on the page.
        QPointer<QWidget> page = open("edit_profile");
        ToastWatch toasts(w);
        click(find<QPushButton>("avatarRow"));
        open("about");
        TRY_VERIFY(!page);
        TRY_COMPARE(toasts.texts(), QStringList{"头像更新成功"});
        QCOMPARE(me()->avatar, url);
        QCOMPARE(title(), QStringLiteral("关于Nuvarin"));
    }

    void rowsOpenTheirItems()
    {
        // Two keywords are stored, but the row shows just the first.
        backend().settingsOf(*me()).keywords = {"夜跑", "读书"};
        QPointer<QWidget> page = open("edit_profile");
        TRY_COMPARE(find<QLabel>("keywordValue")->text(), QStringLiteral("夜跑"));
        click(find<QPushButton>("row_set_account"));
        QCOMPARE(title(), QStringLiteral("Nuvarin号设置"));
        // Waited for and not checked at once, since the old page may be deleted only after the new
        // one is shown.
        TRY_VERIFY(!page);
        page = open("edit_profile");
        click(find<QPushButton>("row_keyword_config"));
        QCOMPARE(title(), QStringLiteral("添加关键词"));
        TRY_VERIFY(!page);
    }

    void keywordsFill_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("three") << QStringList{"a", "b", "c"}
                               << QStringList{"a", "b", "c", "", "", "", "", ""};
        // There are eight edits, so the ninth and tenth keywords are not shown.
        QTest::newRow("ten") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}
                             << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
    }
    void keywordsFill()
    {
        QFETCH(QStringList, stored);
        backend().settingsOf(*me()).keywords = stored;
        // Made before the page is opened, so the signal cannot be missed.
        QSignalSpy loaded(service(), &NimService::userKeywordsLoaded);
        open("keyword_config");
        QVERIFY(loaded.wait(kTryLimitMs));
        QTEST(keywordEdits(), "shown");
        QVERIFY(find<QPushButton>("addKeywordsButton")->isEnabled());
    }

    void keywordsSaved()
    {
        backend().settingsOf(*me()).keywords.clear();
        QSignalSpy loaded(service(), &NimService::userKeywordsLoaded);
        open("keyword_config");
        // Typing starts after the stored list has arrived, so the answer cannot come in over the
        // typed words.
        QVERIFY(loaded.wait(kTryLimitMs));
        auto *add = find<QPushButton>("addKeywordsButton");
        QVERIFY(!add->isEnabled());
        // Blanks alone count as empty and do not enable the button.
        find<QLineEdit>("keywordEdit2")->setText("  ");
        QVERIFY(!add->isEnabled());
        // Spaces are trimmed and empty edits left out: \" 夜跑 \" in the second and \"读书\" in the
        // fifth edit are sent as \"夜跑,读书\", in the order of the edits.
        find<QLineEdit>("keywordEdit2")->setText(" 夜跑 ");
        find<QLineEdit>("keywordEdit5")->setText("读书");
        QVERIFY(add->isEnabled());
        ToastWatch toasts(w);
        click(add);
        QVERIFY(!add->isEnabled());
        TRY_COMPARE(toasts.texts(), QStringList{"添加成功"});
        const RecordedRequest sent =
            backend().requestsTo("POST", "/user/service/config/keyword").last();
        // Fully decoded, since the Chinese text and the comma may travel percent-encoded in the
        // query.
        QCOMPARE(sent.query.queryItemValue("keywords", QUrl::FullyDecoded),
                 QStringLiteral("夜跑,读书"));
        QCOMPARE(backend().settingsOf(*me()).keywords, (QStringList{"夜跑", "读书"}));
        // Unlike the profile's save button, this one stays disabled after a success.
        QVERIFY(!add->isEnabled());
        find<QLineEdit>("keywordEdit5")->setText("   ");
        find<QLineEdit>("keywordEdit2")->setText("");
        QVERIFY(!add->isEnabled());
    }

    // Each row gets one check further than the last: old password, new password, then the
    // comparison. An empty confirmation has no message of its own and counts as a mismatch.
    void passwordRefusedHere_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("toast");
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "请输入旧密码";
        QTest::newRow("no new") << "pw-601"
                                << ""
                                << ""
                                << "请输入新密码";
        QTest::newRow("no confirmation") << "pw-601"
                                         << "n-1"
                                         << ""
                                         << "两次输入的新密码不一致";
        QTest::newRow("mismatch") << "pw-601"
                                  << "n-1"
                                  << "n-2"
                                  << "两次输入的新密码不一致";
    }
    void passwordRefusedHere()
    {
        open("change_password");
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        find<QLineEdit>("oldPasswordEdit")->setText(oldPassword);
        find<QLineEdit>("newPasswordEdit")->setText(newPassword);
        find<QLineEdit>("confirmPasswordEdit")->setText(confirmation);
        ToastWatch toasts(w);
        click(find<QPushButton>("changePasswordButton"));
        // Compared without waiting, because these refusals are made in the window before any
        // request. Joining the list also makes a second toast fail the row.
        QTEST(toasts.texts().join("|"), "toast");
        QTest::qWait(50);
        QCOMPARE(requests("PUT", "/user/setPassword"), 0);
    }

    // The button waits for the back end; its answer is shown, and no password reaches the log.
    void passwordChangeResults()
    {
        // Created first, so that it covers both submissions and the opening of the pages.
        const LogCapture logged;
        const QString oldPassword = me()->password;
        const QString newPassword = QStringLiteral("Secret-n3w");
        const QString wrong = QStringLiteral("Wr0ng-old");
        // One full round on a fresh page with the given old password. A failed check in here
        // leaves only the lambda, though Qt Test still counts it as a failure of the test.
        const auto submit = [&](const QString &from, const QString &toast) {
            open("change_password");
            find<QLineEdit>("oldPasswordEdit")->setText(from);
            find<QLineEdit>("newPasswordEdit")->setText(newPassword);
            find<QLineEdit>("confirmPasswordEdit")->setText(newPassword);
            auto *button = find<QPushButton>("changePasswordButton");
            ToastWatch toasts(w);
            click(button);
            QCOMPARE(button->text(), QStringLiteral("提交中..."));
            QVERIFY(!button->isEnabled());
            TRY_COMPARE(toasts.texts(), QStringList{toast});
            QCOMPARE(button->text(), QStringLiteral("确认修改"));
            QVERIFY(button->isEnabled());
        };
        // The wrong password has to go first: after the success the account has the new password,
        // and oldPassword would be refused as well.
        submit(wrong, QStringLiteral("原密码错误"));
        QCOMPARE(me()->password, oldPassword);
        submit(oldPassword, QStringLiteral("修改成功"));
        QCOMPARE(me()->password, newPassword);
        // Both rounds reach the back end, as only it can tell that the old password is wrong.
        QCOMPARE(requests("PUT", "/user/setPassword"), 2);
        const QStringList lines = logged.lines();
        // An empty capture would let the search below pass without having looked at anything.
        QVERIFY(!lines.isEmpty());
        for (const QString &secret : {oldPassword, newPassword, wrong})
            QVERIFY2(lines.filter(secret).isEmpty(), qPrintable(lines.filter(secret).join('\n')));
    }
};

NUVARIN_TEST_MAIN(TestProfilePages)
#include "tst_profilepages.moc"
