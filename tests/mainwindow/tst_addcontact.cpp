/*
 * Drives the add-contact dialog, the user profile dialog and the main window against a
 * FakeBackend, and checks both what the user sees and which HTTP requests arrived. One fixture,
 * signed in once, serves the whole run, while init() gives each case a new window, a reset friend
 * list and an emptied request log. Warning boxes do not open: a seam appends their title and text
 * to a shared list and answers Ok at once. A case that gets Cleo added waits before it ends until
 * the friend list holds her, because init() of the next case takes the first list that loads as
 * its own.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "im/Contacts.h"
#include "mainwindow/AddContactDialog.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QItemSelectionModel>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace testsupport;

namespace {

// One account seen from two sides: the phone and the number are what a user types to find it,
// while the accid is what the add request carries and what the friend list is searched for.
const char kCleoAccid[] = "accid_cleo";
const char kCleoPhone[] = "13712345678";
const char kCleoNumber[] = "nv_cleo";
const char kCleoNick[] = "克里奥";

} // namespace

// Friend requests from the window: the add-contact dialog against the stand-in back end, the
// profile of a user who is not a friend yet, and the request's result.
class TestAddContact : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set by init() for each case and not deleted here: cleanup() resets the fixture's window
    // instead, so the pointer must not be used between cases.
    MainWindow *w = nullptr;
    QStringList boxes; // "title|text" of every warning box, in order
    // Held here although the window is passed to its constructor, so it has to be reset before the
    // window goes; cleanup() keeps that order.
    std::unique_ptr<AddContactDialog> dialog;

    // Usable only between initTestCase() and cleanupTestCase(), because it dereferences the
    // fixture without a check.
    FakeBackend &backend() { return fx->login.backend; }
    // Looks the field up by object name in the current dialog and gives null when no line edit has
    // that name, which enterSearches() relies on.
    QLineEdit *box(const char *name) const { return dialog->findChild<QLineEdit *>(name); }
    QPushButton *confirmButton() const
    {
        return dialog->findChild<QPushButton *>("addContactConfirm");
    }
    // Counts start from the clearRequests() at the end of init(), so a case sees its own requests
    // and not those of sign-in or the friend list reset.
    QList<RecordedRequest> searches() { return backend().requestsTo("GET", "/user/search"); }
    QList<RecordedRequest> adds() { return backend().requestsTo("POST", "/friend/add"); }
    QString lastToast() const
    {
        // The newest toast is taken to be the last one in the list. With no toast the result is a
        // null string, so a comparison fails instead of reading past an empty list.
        const QList<QLabel *> toasts = toastsOn(w);
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        for (const QLabel *toast : toastsOn(w))
            texts << toast->text();
        return texts;
    }
    // A request the back end took is followed by a fresh friend list; the next case must not
    // catch that one.
    void waitForCleoListed()
    {
        // The lambda is called inside the macro's expression so that the friend list is read
        // afresh on each try, not once before the waiting starts.
        TRY_VERIFY([] {
            for (const FriendInfo &info : NimService::instance()->getFriendList()) {
                if (info.accid == QLatin1String(kCleoAccid))
                    return true;
            }
            return false;
        }());
    }

    void openDialog(const QString &name, const QString &phone, const QString &number,
                    const QString &email)
    {
        // Assigning a new dialog destroys the one before it, so a case may call this twice, as
        // outcomeIsToasted() does. After it returns, box() and confirmButton() refer to the new
        // dialog.
        dialog = std::make_unique<AddContactDialog>(NimService::instance()->contacts(), w);
        // show() returns at once, unlike exec(), so the test itself can type, click and look at
        // the dialog between steps.
        dialog->show();
        box("addContactName")->setText(name);
        box("addContactPhone")->setText(phone);
        box("addContactAccount")->setText(number);
        box("addContactEmail")->setText(email);
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        // Cleo is a second account at the back end, there to be found by searches; the user who
        // signs in is the fixture's own account.
        FakeAccount cleo;
        cleo.userId = 777;
        cleo.username = QLatin1String(kCleoPhone);
        cleo.password = QStringLiteral("pw-777");
        cleo.account = QLatin1String(kCleoNumber);
        cleo.nickname = QString::fromUtf8(kCleoNick);
        cleo.accid = QLatin1String(kCleoAccid);
        backend().addAccount(cleo);
        QVERIFY(fx->signIn());
        MainWindowSeams seams;
        // Returning Ok without showing the box keeps a warning from blocking the event loop. The
        // lambda captures this test object, which is why cleanupTestCase() takes the seam out
        // again.
        seams.runMessageBox = [this](QMessageBox &message) {
            boxes << message.windowTitle() + QLatin1Char('|') + message.text();
            return int(QMessageBox::Ok);
        };
        mainseams::set(seams);
    }
    void init()
    {
        w = fx->createWindow();
        QVERIFY(w);
        boxes.clear();
        // A canned answer that the case before injected but did not use up would otherwise be
        // given to this case's first matching request.
        backend().clearFaults();
        // Each case starts with Cleo not a friend, whatever the one before did.
        backend().settingsOf(fx->account).friends = fx->friends;
        NimService *service = NimService::instance();
        // The spy has to exist before the fetch starts, or a quick answer could be missed and the
        // wait would run to its limit.
        QSignalSpy loaded(service, &NimService::friendListLoaded);
        service->fetchFriendList();
        QVERIFY(loaded.wait(kTryLimitMs));
        // The size shows that the service now holds the reset list. If Cleo were still in it, an
        // add would be answered as "已经是好友" and no request would be sent.
        QCOMPARE(service->getFriendList().size(), fx->friends.size());
        // Comes last so that the fetch above is not counted among the case's requests.
        backend().clearRequests();
    }
    void cleanup()
    {
        // The dialog goes first: the window would delete a child dialog that the unique_ptr still
        // holds, and the reset would then delete it a second time.
        dialog.reset();
        fx->window.reset();
    }
    void cleanupTestCase()
    {
        mainseams::set({});
        fx.reset();
    }

    void refusedInputSendsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("warning");
        QTest::newRow("only the name") << "小明"
                                       << ""
                                       << ""
                                       << "提示|手机号、Nuvarin号、邮箱至少填写一项";
        // One digit short: eleven are needed.
        QTest::newRow("ten-digit phone") << ""
                                         << "1371234567"
                                         << ""
                                         << "提示|手机号格式不正确";
        // Both fields are wrong, the phone by its second digit 2 and the email by a domain without
        // a dot. Only the email is named, so the email check comes before the phone check.
        QTest::newRow("bad email and bad phone") << ""
                                                 << "12712345678"
                                                 << "a@example"
                                                 << "提示|邮箱格式不正确";
    }
    void refusedInputSendsNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, email);
        QFETCH(QString, warning);
        openDialog(name, phone, QString(), email);
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        // Compared without waiting: refused input has to raise its warning during the click
        // itself, and exactly one.
        QCOMPARE(boxes, QStringList{warning});
        QVERIFY(confirmButton()->isEnabled());
        QCOMPARE(confirmButton()->text(), QStringLiteral("确认添加"));
        // Gives a request sent by mistake time to reach the back end; checked at once, the log
        // would be empty either way.
        QTest::qWait(50);
        QVERIFY(searches().isEmpty());
        QVERIFY(dialog->isVisible());
    }

    // Enter in a field, or with the focus on 取消, is the search of 确认添加: it never closes the
    // dialog, and while a search runs it does nothing at all.
    void enterSearches_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("in the number field") << "addContactAccount";
        QTest::newRow("in the name field") << "addContactName";
        QTest::newRow("on 取消") << "取消";
    }
    void enterSearches()
    {
        QFETCH(QString, focus);
        openDialog(QString(), QString(), QStringLiteral("nv_nobody"), QString());
        // The row's text is either a field's object name or a button's caption. For "取消" no field
        // is found and target stays null until the loop below meets the button; for a field name
        // no caption matches and the field is kept.
        QWidget *target = box(focus.toLatin1().constData());
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == focus)
                target = button;
        }
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        // 0 is also the code of a rejected dialog, so it says little alone; together with the
        // visible check above it shows that Enter did not close the dialog.
        QCOMPARE(dialog->result(), 0);
        QVERIFY(!confirmButton()->isEnabled());
        // Sent while the first search is still unanswered. The single search counted below proves
        // that this second key, the keypad's Enter, started nothing.
        QTest::keyClick(target, Qt::Key_Enter);
        TRY_COMPARE(boxes, QStringList{"添加失败|未找到该用户"});
        QCOMPARE(searches().size(), 1);
        QVERIFY(dialog->isVisible());

        // A found user: Enter adds and closes the dialog as accepted.
        box("addContactAccount")->setText(QLatin1String(kCleoNumber));
        QTest::keyClick(target, Qt::Key_Return);
        TRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        TRY_COMPARE(adds().size(), 1);
        waitForCleoListed();
    }

    void failedSearchThenSuccessSendsOneRequest()
    {
        openDialog(QString(), QString(), QStringLiteral("nv_nobody"), QString());
        // "nv_nobody" matches no account, so the back end answers the search without a user and
        // the dialog has to come back to its first state for another try.
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        // Between the search and its answer the button waits.
        QVERIFY(!confirmButton()->isEnabled());
        QCOMPARE(confirmButton()->text(), QStringLiteral("搜索中..."));
        TRY_COMPARE(boxes, QStringList{"添加失败|未找到该用户"});
        QVERIFY(confirmButton()->isEnabled());
        QCOMPARE(confirmButton()->text(), QStringLiteral("确认添加"));
        QVERIFY(dialog->isVisible());
        QVERIFY(adds().isEmpty());

        box("addContactAccount")->setText(QLatin1String(kCleoNumber));
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        TRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        TRY_COMPARE(adds().size(), 1);
        const QJsonObject body = adds().first().json();
        QCOMPARE(body.value("faccid").toString(), QLatin1String(kCleoAccid));
        // The name field was left empty, so the note name falls back to the nickname that the
        // search returned.
        QCOMPARE(body.value("noteName").toString(), QString::fromUtf8(kCleoNick));
        QCOMPARE(body.value("remark").toString(), QString());
        // 4 is the method for a search by number; a phone or email search would send 0.
        QCOMPARE(body.value("addMethod").toInt(), 4);
        // One search for "nv_nobody" and one for Cleo: the second click searches again and does
        // not reuse the failed answer.
        QCOMPARE(searches().size(), 2);
        // The back end's answer comes back through the window as a toast.
        TRY_COMPARE(lastToast(), QStringLiteral("好友添加成功"));
        waitForCleoListed();
        // Counted again once the refreshed friend list is in, so a repeated add sent in the
        // meantime would show up here.
        QCOMPARE(adds().size(), 1);
        QCOMPARE(boxes.size(), 1);
    }

    void requestCarriesKeywordNameAndMethod_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("withoutNickname");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("noteName");
        QTest::addColumn<int>("method");

        const QString phone = QLatin1String(kCleoPhone);
        const QString number = QLatin1String(kCleoNumber);
        const QString nick = QString::fromUtf8(kCleoNick);
        // Number and phone are both filled in: the number is searched for, and the method is 4
        // because of it.
        QTest::newRow("number before phone")
            << "" << phone << number << "" << false << number << nick << 4;
        // The typed name wins over the nickname and loses its blanks: " 小克 " is sent as "小克".
        QTest::newRow("phone, typed name") << " 小克 " << phone << ""
                                           << "" << false << phone << QStringLiteral("小克") << 0;
        QTest::newRow("phone before email")
            << "" << phone << ""
            << "cleo@mail.example.cn" << false << phone << nick << 0;
        // With neither a typed name nor a nickname, the note name ends up as the keyword, here the
        // email after its outer blanks are removed.
        QTest::newRow("no nickname: the keyword")
            << ""
            << ""
            << ""
            << " cleo@mail.example.cn " << true << "cleo@mail.example.cn"
            << "cleo@mail.example.cn" << 0;
    }
    void requestCarriesKeywordNameAndMethod()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, number);
        QFETCH(QString, email);
        QFETCH(bool, withoutNickname);
        QFETCH(QString, keyword);
        QFETCH(QString, noteName);
        QFETCH(int, method);
        if (withoutNickname) {
            // Replaces the back end's own answer with a user who has an accid and nothing else, so
            // there is no nickname to fall back on. It must be in place before the click.
            backend().injectFault(
                "GET", "/user/search",
                FakeReply::json({{"success", true},
                                 {"data", QJsonObject{{"accid", QLatin1String(kCleoAccid)}}}}));
        }
        openDialog(name, phone, number, email);
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        TRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(searches().size(), 1);
        // Decoded before comparing, so the check holds whether or not a character such as the "@"
        // was percent-encoded in the request.
        QCOMPARE(searches().first().query.queryItemValue("keyword", QUrl::FullyDecoded), keyword);
        TRY_COMPARE(adds().size(), 1);
        const QJsonObject body = adds().first().json();
        QCOMPARE(body.value("faccid").toString(), QLatin1String(kCleoAccid));
        QCOMPARE(body.value("noteName").toString(), noteName);
        QCOMPARE(body.value("addMethod").toInt(), method);
        QVERIFY(boxes.isEmpty());
        waitForCleoListed();
    }

    // An add that goes through closes the dialog and says so on the window; a user who is a
    // friend already is not asked for again, and the window says that.
    void outcomeIsToasted()
    {
        openDialog(QString(), QLatin1String(kCleoPhone), QString(), QString());
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        TRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        TRY_COMPARE(toastTexts(), QStringList{"好友添加成功"});
        saveScreenshot(w, QStringLiteral("add_contact_added"));
        // The second attempt is recognised as a friend through the loaded list, so that list must
        // hold Cleo before the dialog opens again.
        waitForCleoListed();

        openDialog(QString(), QLatin1String(kCleoPhone), QString(), QString());
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        TRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        // Compared without a wait and in order: the first toast must still be there when the
        // second appears. The add count stays at 1, so the second attempt searched but did not
        // ask.
        QCOMPARE(toastTexts(), (QStringList{"好友添加成功", "已经是好友"}));
        QCOMPARE(adds().size(), 1);
        QVERIFY(boxes.isEmpty());
    }

    void searchFailureShowsTheServiceText()
    {
        // The reply carries no message, so the text in the warning has to come from the client and
        // not from the back end.
        backend().injectFault("GET", "/user/search", FakeReply::json({{"success", false}}));
        openDialog(QString(), QLatin1String(kCleoPhone), QString(), QString());
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        TRY_COMPARE(boxes, QStringList{"添加失败|搜索失败"});
        QVERIFY(dialog->isVisible());
        QVERIFY(confirmButton()->isEnabled());
        QVERIFY(adds().isEmpty());
    }

    void answerAfterTheDialogClosedSendsNothing()
    {
        // The delay of 200 ms keeps the answer away until the dialog has been rejected and
        // destroyed, and until the spy below is in place.
        backend().injectFault(
            "GET", "/user/search",
            FakeReply::json({{"success", true}, {"data", QJsonObject{{"accid", kCleoAccid}}}})
                .delayed(200));
        openDialog(QString(), QString(), QLatin1String(kCleoNumber), QString());
        QTest::mouseClick(confirmButton(), Qt::LeftButton);
        dialog->reject();
        dialog.reset();
        NimService *service = NimService::instance();
        // Listens to the service, which outlives the dialog. Its signal proves that the answer did
        // arrive, so the empty add list afterwards is not just a search still under way.
        QSignalSpy answered(service, &NimService::searchUserResult);
        QVERIFY(answered.wait(kTryLimitMs));
        QTest::qWait(100);
        QVERIFY(adds().isEmpty());
        QVERIFY(boxes.isEmpty());
    }

    void requestResultIsToasted()
    {
        NimService *service = NimService::instance();
        // Raised straight from the contacts object, with no request behind it. The toast is
        // checked on the next line without waiting, so the window has to react within the emit,
        // for failure and success alike.
        emit service->contacts()->addFriendResult(false, QStringLiteral("已是好友"));
        QCOMPARE(lastToast(), QStringLiteral("已是好友"));
        emit service->contacts()->addFriendResult(true, QStringLiteral("好友添加成功"));
        QCOMPARE(lastToast(), QStringLiteral("好友添加成功"));
    }

    void searchUserOnlyAnnounces()
    {
        w->switchMainPage(MainWindow::ContactsPage);
        auto *search = fx->find<QLineEdit>("searchEdit");
        QVERIFY(search);
        search->setText(QStringLiteral("   "));
        // Toasts are counted and not expected to be none: three blanks must add nothing to
        // whatever the window already shows.
        const qsizetype before = toastTexts().size();
        w->onSearchUser();
        QCOMPARE(toastTexts().size(), before);
        search->setText(QStringLiteral(" 小王 "));
        w->onSearchUser();
        QCOMPARE(lastToast(), QStringLiteral("搜索用户: 小王\n(功能开发中...)"));
        QVERIFY(searches().isEmpty());
    }

    // The add-contact dialog opens only for a user who passed the real-name check.
    void realNameGate_data()
    {
        // The limit lies between 64, which still opens the dialog, and 65, which does not. A
        // negative value counts as not checked, and approval lets 65 through.
        QTest::addColumn<int>("riskValue");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no risk value") << -1 << false << false;
        QTest::newRow("risk 64") << 64 << false << true;
        QTest::newRow("risk 65") << 65 << false << false;
        QTest::newRow("risk 65, approved") << 65 << true << true;
    }
    void realNameGate()
    {
        QFETCH(int, riskValue);
        QFETCH(bool, approved);
        QFETCH(bool, opens);
        // A reference to the service's live user, changed in place; the copy taken next is what
        // puts it back.
        UserInfo &user = NimService::instance()->currentUser;
        const UserInfo before = user;
        user.riskValue = riskValue;
        user.approveStatus = approved;
        QString title;
        ModalDriver driver([&](QDialog *shown) { title = shown->windowTitle(); });
        // Ends the loop entered below after 300 ms. That loop is there for the refused rows only:
        // it leaves time for a dialog that opens late to be noticed by the driver.
        QTimer::singleShot(300, &QTestEventLoop::instance(),
                           [] { QTestEventLoop::instance().exitLoop(); });
        w->onAddFriend();
        if (!opens)
            QTestEventLoop::instance().enterLoop(1);
        // Restored before the first check, because a failing QCOMPARE returns from the function
        // and would leave the changed user to the cases that follow.
        user = before;
        QCOMPARE(driver.opened, opens ? 1 : 0);
        QCOMPARE(title, opens ? QStringLiteral("添加联系人") : QString());
        QCOMPARE(toastTexts().contains(QStringLiteral("请先完成实名认证")), !opens);
        QVERIFY(searches().isEmpty());
    }

    void strangerProfile()
    {
        NimService *service = NimService::instance();
        QString title, name, initial;
        int result = -1;
        ModalDriver driver([&](QDialog *profile) {
            // Connected before the buttons are clicked, so that the code is stored when sending a
            // message closes the profile. The test reads the copy and never touches the dialog
            // after the call has returned.
            QObject::connect(profile, &QDialog::finished, [&](int code) { result = code; });
            title = profile->windowTitle();
            name = profile->findChild<QLabel *>("profileName")->text();
            initial = profile->findChild<QLabel *>("profileAvatar")->text();
            saveScreenshot(profile, "addcontact_profile");
            QTest::mouseClick(profile->findChild<QPushButton *>("profileAddFriend"),
                              Qt::LeftButton);
            QVERIFY(profile->isVisible()); // stays open after a request
            QTest::mouseClick(profile->findChild<QPushButton *>("profileSendMessage"),
                              Qt::LeftButton);
        });
        w->showUserProfileDialog(QLatin1String(kCleoAccid), QString::fromUtf8(kCleoNick),
                                 QString());
        QCOMPARE(driver.opened, 1);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(title, QStringLiteral("他人资料"));
        QCOMPARE(name, QString::fromUtf8(kCleoNick));
        // The avatar shows the first character of the nickname, "克" out of "克里奥".
        QCOMPARE(initial, QStringLiteral("克"));
        QVERIFY(toastTexts().contains(QStringLiteral("已发送好友申请")));

        TRY_COMPARE(adds().size(), 1);
        const QJsonObject body = adds().first().json();
        QCOMPARE(body.value("faccid").toString(), QLatin1String(kCleoAccid));
        QCOMPARE(body.value("noteName").toString(), QString::fromUtf8(kCleoNick));
        // 3 marks a request made from a profile, unlike the 0 and 4 of the add-contact dialog. No
        // search is involved, since the accid is known already.
        QCOMPARE(body.value("addMethod").toInt(), 3);

        // "发消息" opened the chat with Cleo, added to the list under her name.
        bool listed = false;
        // Id and name have to match on the same row; a row with Cleo's id under another name does
        // not count.
        for (const ConversationInfo &row : service->getConversationList())
            listed |= row.conversationId == QLatin1String(kCleoAccid) &&
                      row.name == QString::fromUtf8(kCleoNick);
        QVERIFY(listed);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QString::fromUtf8(kCleoNick));
        waitForCleoListed();
    }

    // "发消息" on a stranger's profile (as from a card in a chat) opens the chat and selects its
    // row once the list holds it; the chat open before is no longer highlighted.
    void chatFromAProfileSelectsItsRow()
    {
        NimService *service = NimService::instance();
        auto *pane = w->findChild<ConversationListPane *>();
        // init() waits for friends only, so the conversations may still be on their way when the
        // case starts.
        TRY_VERIFY(!service->getConversationList().isEmpty());
        pane->reload();
        const QString before = service->getConversationList().first().conversationId;
        QVERIFY(before != QLatin1String(kCleoAccid));
        w->openConversation(before);
        QCOMPARE(pane->currentConversationId(), before);

        ModalDriver driver([](QDialog *profile) {
            QTest::mouseClick(profile->findChild<QPushButton *>("profileSendMessage"),
                              Qt::LeftButton);
        });
        w->showUserProfileDialog(QLatin1String(kCleoAccid), QString::fromUtf8(kCleoNick),
                                 QString());
        QCOMPARE(driver.opened, 1);
        // Checked at once, before the new row need exist: the old highlight must be gone by the
        // time the call returns. Only the move to Cleo's row may take longer, hence the waiting
        // check after it.
        QVERIFY(pane->currentConversationId() != before);
        TRY_COMPARE(pane->currentConversationId(), QLatin1String(kCleoAccid));
        auto *list = pane->findChild<QListView *>(QStringLiteral("conversationList"));
        QCOMPARE(list->selectionModel()->selectedIndexes().size(), 1);
    }

    void profileWithoutNameOrOfAFriend()
    {
        QString name, initial;
        int result = -1;
        {
            ModalDriver driver([&](QDialog *profile) {
                QObject::connect(profile, &QDialog::finished, [&](int code) { result = code; });
                name = profile->findChild<QLabel *>("profileName")->text();
                initial = profile->findChild<QLabel *>("profileAvatar")->text();
            });
            w->showUserProfileDialog(QStringLiteral("accid_x"), QString(), QString());
            QCOMPARE(driver.opened, 1);
            // The handler clicks nothing, so the profile closes as rejected; the initial -1 would
            // mean that it never finished.
            QCOMPARE(result, int(QDialog::Rejected));
        }
        QCOMPARE(name, QStringLiteral("未知用户"));
        QCOMPARE(initial, QStringLiteral("?"));

        // A friend's profile is the friend detail page, and no account is no profile at all.
        ModalDriver driver([](QDialog *) {});
        w->showUserProfileDialog(fx->friends.at(0).accid, QStringLiteral("艾米"), QString());
        w->showUserProfileDialog(QString(), QStringLiteral("谁"), QString());
        QTest::qWait(50);
        QCOMPARE(driver.opened, 0);
        QVERIFY(adds().isEmpty());
    }

    void dialogLooks()
    {
        openDialog(QStringLiteral("张三"), QLatin1String(kCleoPhone), QString(), QString());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("添加联系人"));
        QCOMPARE(dialog->size(), QSize(480, 520));
        QCOMPARE(box("addContactEmail")->placeholderText(), QStringLiteral("请输入邮箱地址"));
        // The colours below are read from this image and not from the live widgets, so it must not
        // be null.
        const QImage shot = saveScreenshot(dialog.get(), "addcontact_dialog");
        QVERIFY(!shot.isNull());
        QCOMPARE(colorAt(shot, dialog.get(), dialog.get(), 4, 4), QColor("#13151b"));
        QCOMPARE(colorAt(shot, dialog.get(), confirmButton(), 60, 20), QColor("#4d7cff"));
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its moc output is included at the end,
// where the class is already known.
NUVARIN_TEST_MAIN(TestAddContact)
#include "tst_addcontact.moc"
