/*
 * Checks what the contact widgets show, which signals they emit and which requests reach the fake
 * back end. One sign-in in initTestCase() loads five friends that the cases share, so a case that
 * changes the list puts it back or must come after those that need it whole. Clicks and typed text
 * go in; signal spies, request counts by method and path, and sampled pixels tell the outcome. A
 * seam answers message boxes from boxAnswer and counts them in boxesShown, and init() sets both
 * back and empties the request log. The edit dialog runs for real, under a ModalDriver.
 */
#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "app/Startup.h"
#include "core/Palette.h"
#include "im/Contacts.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/FriendDetailPage.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

using namespace testsupport;

namespace {

// The id is the number at the end of request paths such as "/friend/add-blacklist/2". Status 1
// marks a registered user and 0 one who is not, which is what the pane's tabs filter by.
FakeFriend contact(int id, const QString &accid, const QString &name, int status)
{
    FakeFriend entry;
    entry.friendId = id;
    entry.accid = accid;
    entry.nickName = name;
    entry.status = status;
    return entry;
}

// Letter headers come back as "[A]" and a notice in place of friends as "(...)"; both count as
// rows, so positions here are not positions in the service's list.
QStringList shownRows(const QAbstractItemView *list)
{
    return shownContactRows(list);
}

// The brackets give the letters the form that headers have in shownRows(), so that the two lists
// can be compared directly.
QStringList letterKeys(const ContactsPane &pane)
{
    QStringList keys;
    for (const QPushButton *button : pane.findChildren<QPushButton *>("letterButton"))
        keys << QLatin1Char('[') + button->text() + QLatin1Char(']');
    return keys;
}

// Gives the first button whose text matches exactly, leading blanks included, or null if there is
// none.
QPushButton *buttonWithText(const QWidget *root, const QString &text)
{
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The contacts pane and the friend detail page, each built alone on a signed-in service (no main
// window) against the stand-in back end's friends.
class TestContactPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Read at the moment a box would run, so a case can change the answer between two clicks.
    int boxAnswer = QMessageBox::No;
    int boxesShown = 0;

    NimService *service() const { return NimService::instance(); }
    FakeBackend &backend() const { return fx->login.backend; }
    int requestsTo(const QByteArray &method, const QString &path) const
    {
        return backend().requestsTo(method, path).size();
    }
    // Searches the service's current list on every call, so it can be polled. A friend who is not
    // listed comes back as a default FriendInfo, recognised by its empty accid.
    FriendInfo listed(const QString &accid) const
    {
        for (const FriendInfo &info : service()->getFriendList()) {
            if (info.accid == accid)
                return info;
        }
        return FriendInfo();
    }
    // A detail page on screen, as the content pane shows it.
    std::unique_ptr<FriendDetailPage> shownDetailPage()
    {
        // The caller owns the page, and it goes with the case, so no page is left to react to a
        // later case's signals.
        auto page = std::make_unique<FriendDetailPage>(chatServicesOf(service()));
        page->resize(800, 680);
        page->show();
        return page;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QList<FakeFriend> friends = fx->friends; // 艾米 (1) and 小波 (2), both registered
        friends << contact(3, "accid_apple", "apple", 0) << contact(4, "accid_banana", "Banana", 1)
                << contact(5, "accid_zhang", "张三", 0);
        // Only 小波 gets a remark, a phone and an e-mail; editStartsFromTheStoredDetails() looks for
        // these values.
        friends[1].remark = QStringLiteral("老同学");
        friends[1].phones = {QStringLiteral("13911112222")};
        friends[1].emails = {QStringLiteral("bo@example.cn")};
        // The back end needs the friends before signIn(), as the list is expected to be complete
        // right after it.
        backend().settingsOf(fx->account).friends = friends;
        QVERIFY(fx->signIn());
        QCOMPARE(service()->getFriendList().size(), friends.size());
        MainWindowSeams seams;
        // Replaces the running of a message box, which would otherwise block the case until
        // someone answered it.
        seams.runMessageBox = [this](QMessageBox &) {
            ++boxesShown;
            return boxAnswer;
        };
        mainseams::set(seams);
    }
    void init()
    {
        boxAnswer = QMessageBox::No;
        boxesShown = 0;
        // Drops the requests of the sign-in and of earlier cases, so that a count covers the
        // current case alone.
        backend().clearRequests();
    }
    void cleanupTestCase()
    {
        // The seam's function holds a pointer to this object, so it is taken out before the
        // teardown goes on.
        mainseams::set({});
        fx.reset();
    }

    // Chinese names stand under the first letter of their pinyin: 艾米 shares "A" with apple, 小波 is
    // under "X" and 张三 under "Z". A letter without a friend left after filtering has no header.
    void paneGroupsAndFilters_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all") << "全部"
                             << "" << QStringList{"[A]", "艾米", "apple", "[B]", "Banana",
                                                  "[X]", "小波", "[Z]",   "张三"};
        QTest::newRow("registered")
            << "注册用户"
            << "" << QStringList{"[A]", "艾米", "[B]", "Banana", "[X]", "小波"};
        QTest::newRow("unregistered") << "未注册用户"
                                      << "" << QStringList{"[A]", "apple", "[Z]", "张三"};
        // Trimmed and without regard to case this is "an", which is in Banana. It is also in the
        // account id accid_zhang and in the pinyin of 张三, who is not expected: neither of these is
        // searched.
        QTest::newRow("search ignores case and blanks") << "全部"
                                                        << " AN " << QStringList{"[B]", "Banana"};
        QTest::newRow("search within a tab") << "未注册用户"
                                             << "张" << QStringList{"[Z]", "张三"};
        QTest::newRow("search without a match")
            << "全部"
            << "zz" << QStringList{"(未找到与\"zz\"匹配的好友)"};
        // apple exists but is not registered, so the tab and the search together leave nobody, and
        // the notice names the search text.
        QTest::newRow("tab without a friend of the search")
            << "注册用户"
            << "apple" << QStringList{"(未找到与\"apple\"匹配的好友)"};
    }
    void paneGroupsAndFilters()
    {
        QFETCH(QString, tab);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        ContactsPane pane(service()->contacts());
        pane.resize(300, 700);
        pane.show();
        auto *list = pane.findChild<QListView *>("friendList");
        pane.reload();
        // Four headers and five friends: each data row starts from the unfiltered list, so what is
        // missing later was removed by the tab or the search.
        QCOMPARE(shownRows(list).size(), 4 + 5);
        QTest::mouseClick(buttonWithText(&pane, tab), Qt::LeftButton);
        // Typed as one paste: key clicks carry Latin-1 only.
        pane.findChild<QLineEdit *>("searchEdit")->insert(search);
        QCOMPARE(shownRows(list), rows);
        QCOMPARE(pane.searchText(), search.trimmed());
        // The letter bar offers exactly the headers shown; the buttons of earlier fills go
        // with the next turn of the event loop.
        TRY_COMPARE(letterKeys(pane), rows.filter(QRegularExpression("^\\[")));
        // The colours below assume that 全部 is the chosen tab, which is so just for this row of
        // data.
        if (QTest::currentDataTag() != QLatin1String("all"))
            return;
        const QImage shot = saveScreenshot(&pane, "contactpages_pane");
        QCOMPARE(colorAt(shot, &pane, buttonWithText(&pane, "全部"), 4, 14),
                 QColor(palette::kAccent));
        QCOMPARE(colorAt(shot, &pane, buttonWithText(&pane, "注册用户"), 4, 14),
                 QColor(palette::kField));
        auto *field = pane.findChild<QLineEdit *>("searchEdit");
        // Near the right end, away from the text, which starts at the left.
        QCOMPARE(colorAt(shot, &pane, field, field->width() - 20, field->height() / 2),
                 QColor(palette::kField));
    }

    void paneFollowsTheServiceList()
    {
        // Neither shown nor reloaded before the first check, so its rows can come from the signal
        // alone.
        ContactsPane pane(service()->contacts());
        auto *list = pane.findChild<QListView *>("friendList");
        // Kept because the case edits the service's own list, which the following cases read.
        const QList<FriendInfo> before = service()->friendList;
        service()->friendList = {listed("accid_banana")};
        emit service()->contacts()->friendListChanged();
        QCOMPARE(shownRows(list), (QStringList{"[B]", "Banana"}));
        // An empty service list counts as still loading and gets a notice of its own, different
        // from that of a search without a match.
        service()->friendList.clear();
        pane.reload();
        QCOMPARE(shownRows(list), QStringList{"(通讯录加载中...)"});
        service()->friendList = before;
    }

    void rowClickActivatesThatFriend()
    {
        ContactsPane pane(service()->contacts());
        pane.resize(300, 700);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.reload();
        auto *list = pane.findChild<QListView *>("friendList");
        QSignalSpy activated(&pane, &ContactsPane::friendActivated);
        // The lambda's name hides the helper's, hence the qualified call inside it.
        const auto clickRow = [list](int row) { testsupport::clickRow(list, row); };
        clickRow(0); // the "[A]" header
        QCOMPARE(activated.size(), 0);
        // Headers take up rows too: [A], 艾米, apple, [B], Banana, [X], 小波 puts him at row 6 of the
        // list, while he is second among the friends. The signal must carry the friend, not the
        // row.
        clickRow(shownRows(list).indexOf("小波"));
        QCOMPARE(activated.size(), 1);
        const auto info = activated.first().first().value<FriendInfo>();
        QCOMPARE(info.accid, QStringLiteral("accid_bo"));
        QCOMPARE(info.name, QStringLiteral("小波"));
        // A place outside the service's list announces nothing.
        pane.activateFriend(service()->getFriendList().size());
        // With the size tried before it, one past the last place, both ends of the range are
        // covered.
        pane.activateFriend(-1);
        QCOMPARE(activated.size(), 1);
    }

    void paneButtonsAskTheWindow()
    {
        ContactsPane pane(service()->contacts());
        QSignalSpy add(&pane, &ContactsPane::addFriendRequested);
        QSignalSpy create(&pane, &ContactsPane::createTeamRequested);
        QSignalSpy teams(&pane, &ContactsPane::myTeamsRequested);
        pane.findChild<QPushButton *>("addFriendButton")->click();
        buttonWithText(&pane, "  发起群聊")->click();
        buttonWithText(&pane, "  我的群聊")->click();
        // Compared as lists, so that a failure shows which of the three signals is off.
        QCOMPARE((QList<int>{int(add.size()), int(create.size()), int(teams.size())}),
                 (QList<int>{1, 1, 1}));
    }

    void detailShowsTheFriend()
    {
        auto page = shownDetailPage();
        page->setFriend(listed("accid_bo"));
        QCOMPARE(page->findChild<QLabel *>("detailNameLabel")->text(), QStringLiteral("小波"));
        QCOMPARE(page->findChild<QLabel *>("detailNickLabel")->text(),
                 QStringLiteral("昵称: 小波"));
        // Without a picture the avatar shows the first character of the name.
        QCOMPARE(page->findChild<QLabel *>("detailAvatarLabel")->text(), QStringLiteral("小"));
        QCOMPARE(page->shownFriend().accid, QStringLiteral("accid_bo"));
        const QImage shot = saveScreenshot(page.get(), "contactpages_detail");
        QCOMPARE(colorAt(shot, page.get(), page.get(), 4, 60), QColor(palette::kContent));
        QCOMPARE(colorAt(shot, page.get(), page->findChild<QLabel *>("detailAvatarLabel"), 8, 40),
                 QColor(palette::kAccent));
    }

    void buttonsBeforeAnyFriendDoNothing()
    {
        auto page = shownDetailPage();
        QSignalSpy message(page.get(), &FriendDetailPage::messageRequested);
        QSignalSpy call(page.get(), &FriendDetailPage::callRequested);
        // With Yes as the answer, a delete button that did ask would also go on to delete, and the
        // checks below would show it.
        boxAnswer = QMessageBox::Yes;
        for (const char *name : {"detailMessageButton", "detailVoiceCallButton",
                                 "detailVideoCallButton", "contactDeleteFriendBtn"})
            page->findChild<QPushButton *>(name)->click();
        page->findChild<QCheckBox *>("detailBlacklistSwitch")->click();
        ModalDriver edit([](QDialog *) {});
        page->findChild<QPushButton *>("contactEditBtn")->click();
        // That nothing happens cannot be polled for, so a late dialog or request gets a fixed 100
        // ms to turn up.
        QTest::qWait(100);
        QCOMPARE(message.size() + call.size(), 0);
        QCOMPARE(boxesShown, 0);
        QCOMPARE(edit.opened, 0);
        QVERIFY(backend().requests().isEmpty());
    }

    // Showing A and then B leaves nothing of A behind: every button acts on B, once.
    void buttonsActOnTheLastFriendShown()
    {
        auto page = shownDetailPage();
        const FriendInfo amy = listed("accid_amy");
        const FriendInfo bo = listed("accid_bo");
        page->setFriend(amy);
        page->setFriend(bo);
        QSignalSpy message(page.get(), &FriendDetailPage::messageRequested);
        QSignalSpy call(page.get(), &FriendDetailPage::callRequested);
        page->findChild<QPushButton *>("detailMessageButton")->click();
        page->findChild<QPushButton *>("detailVoiceCallButton")->click();
        page->findChild<QPushButton *>("detailVideoCallButton")->click();
        QCOMPARE(message.size(), 1);
        QCOMPARE(message.first().first().toString(), QStringLiteral("accid_bo"));
        QCOMPARE(call.size(), 2);
        // The arguments are the account id, the name and whether it is a video call: false from
        // the voice button, true from the video button.
        QCOMPARE(call.at(0), (QVariantList{"accid_bo", bo.name, false}));
        QCOMPARE(call.at(1), (QVariantList{"accid_bo", bo.name, true}));

        auto *blacklist = page->findChild<QCheckBox *>("detailBlacklistSwitch");
        blacklist->click();
        // 小波 has id 2 and 艾米 id 1, so the path tells whom the switch acted on.
        TRY_COMPARE(requestsTo("GET", "/friend/add-blacklist/2"), 1);
        QCOMPARE(requestsTo("GET", "/friend/add-blacklist/1"), 0);
        // Showing a friend again turns the switch off without a request.
        page->setFriend(amy);
        page->setFriend(bo);
        QVERIFY(!blacklist->isChecked());
        // The switch is off at this point: the first click blocks again, which brings the add
        // requests to 2, and the second takes the block back with one delete request.
        blacklist->click();
        blacklist->click();
        TRY_COMPARE(requestsTo("GET", "/friend/add-blacklist/2"), 2);
        TRY_COMPARE(requestsTo("GET", "/friend/del-blacklist/2"), 1);
        QCOMPARE(requestsTo("GET", "/friend/del-blacklist/1"), 0);
        QCOMPARE(requestsTo("GET", "/friend/add-blacklist/1"), 0);
        // Off the blacklist, 小波 is a listed friend again for the cases after this one.
        TRY_VERIFY(!listed("accid_bo").accid.isEmpty());
    }

    // Qt Test runs the slots in the order they are declared. This case takes 张三 out for good, so
    // it has to stay behind paneGroupsAndFilters(), which counts on all five friends.
    void deleteAsksAndRemovesOnlyTheFriendShown()
    {
        auto page = shownDetailPage();
        page->setFriend(listed("accid_amy"));
        page->setFriend(listed("accid_zhang"));
        QSignalSpy deleted(page.get(), &FriendDetailPage::friendDeleted);
        auto *remove = page->findChild<QPushButton *>("contactDeleteFriendBtn");
        // The answer is still No here: the question is asked once and nothing is deleted.
        remove->click();
        QCOMPARE(boxesShown, 1);
        QCOMPARE(deleted.size(), 0);
        boxAnswer = QMessageBox::Yes;
        remove->click();
        // Checked without waiting, so the signal has to come within the click; the request may
        // reach the back end later and is waited for.
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().first().toString(), QStringLiteral("accid_zhang"));
        TRY_COMPARE(requestsTo("DELETE", "/friend/defriend/5"), 1);
        QCOMPARE(requestsTo("DELETE", "/friend/defriend/1"), 0);
        // Counts every DELETE whatever its path, which also catches one sent to a path not thought
        // of above.
        int deletes = 0;
        for (const RecordedRequest &request : backend().requests())
            deletes += request.method == "DELETE" ? 1 : 0;
        QCOMPARE(deletes, 1);
    }

    void editStartsFromTheStoredDetails()
    {
        auto page = shownDetailPage();
        page->setFriend(listed("accid_amy"));
        page->setFriend(listed("accid_bo"));
        QSignalSpy saved(page.get(), &FriendDetailPage::friendSaved);
        QStringList start;
        ModalDriver edit([&start](QDialog *dialog) {
            // The fields are read before the nickname is overwritten, so this is what the dialog
            // opened with.
            for (const char *name : {"editNickname", "editRemark", "editPhone", "editEmail"})
                start << dialog->findChild<QLineEdit *>(name)->text();
            dialog->findChild<QLineEdit *>("editNickname")->setText(QStringLiteral("波波"));
            dialog->findChild<QPushButton *>("editSave")->click();
        });
        page->findChild<QPushButton *>("contactEditBtn")->click();
        // The dialog opens only once the details have come back, so its opening is waited for and
        // not expected from the click itself.
        TRY_COMPARE(edit.opened, 1);
        // The list carries no remark, phones or e-mails; the dialog shows what the back end keeps.
        QCOMPARE(start, (QStringList{"小波", "老同学", "13911112222", "bo@example.cn"}));
        QCOMPARE(requestsTo("GET", "/friend/details/accid/accid_bo"), 1);
        QCOMPARE(requestsTo("GET", "/friend/details/accid/accid_amy"), 0);
        TRY_COMPARE(requestsTo("PUT", "/friend/update/2"), 1);
        TRY_COMPARE(saved.size(), 1);
        const QJsonObject body = backend().requestsTo("PUT", "/friend/update/2").first().json();
        // The edited nickname travels as "noteName", and the remark is sent along although it was
        // not changed.
        QCOMPARE(body.value("noteName").toString(), QStringLiteral("波波"));
        QCOMPARE(body.value("remark").toString(), QStringLiteral("老同学"));
    }

    // The details come back for a friend the page no longer shows: no dialog opens for them.
    void editAnswerForAnEarlierFriendOpensNothing()
    {
        auto page = shownDetailPage();
        page->setFriend(listed("accid_bo"));
        auto *editButton = page->findChild<QPushButton *>("contactEditBtn");
        ModalDriver edit([](QDialog *) {});
        // Created before the click, so that the answer cannot slip past it.
        QSignalSpy details(service(), &NimService::contactDetailsLoaded);
        editButton->click();
        // The button stays disabled while the details are on their way, which keeps a second click
        // from asking again.
        QVERIFY(!editButton->isEnabled());
        // No event loop turn lies between the click and this call, so the answer for 小波 has to
        // find 艾米 on the page.
        page->setFriend(listed("accid_amy"));
        QVERIFY(details.wait(kTryLimitMs));
        // The signal says that the answer is in; a dialog opened just after it would show up
        // within these 50 ms.
        QTest::qWait(50);
        QCOMPARE(edit.opened, 0);
        // Even an answer that is dropped has to free the button, or 艾米 could not be edited.
        QVERIFY(editButton->isEnabled());
    }
};

NUVARIN_TEST_MAIN(TestContactPages)
#include "tst_contactpages.moc"
