// The chat settings page built alone on a signed-in service, without a main window: the rows of
// a team and of a one-to-one chat, its standing connections, the team operations' answers and
// the requests it hands to whoever placed it.
#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "app/Startup.h"
#include "im/Contacts.h"
#include "im/Teams.h"
#include "mainwindow/ChatSettingsPage.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/LoginDialogFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

using namespace testsupport;

namespace {

const QString kTeam = QStringLiteral("team_page");
// A second team shows whether a page reacts to lists and answers that belong to another one.
const QString kOtherTeam = QStringLiteral("team_other");
const QString kPeer = QStringLiteral("peer_1");
const char *const kUpdateOp = "nim_team_update_team_info_async";
const char *const kMuteOp = "nim_team_mute_async";
const char *const kLeaveOp = "nim_team_leave_async";

NimService *service()
{
    return NimService::instance();
}

// An empty nick leaves the name to the name cache or, when that has none, to the account id: "m2"
// is shown as m2 until a name card arrives.
Json::Value member(const std::string &accid, const std::string &nick, int type = 0)
{
    Json::Value m(Json::objectValue);
    m["accid"] = accid;
    m["nick"] = nick;
    m["type"] = type;
    return m;
}

// A team of the signed-in "me" (owner) and two others, in the engine and the team cache.
void putTeam(const QString &teamId, const QString &name, bool muted)
{
    Json::Value info(Json::objectValue);
    info["tid"] = teamId.toStdString();
    info["name"] = name.toStdString();
    info["valid"] = 1;
    info["mute_all"] = muted ? 1 : 0;
    nim::testing::putTeam(info, true);
    // Sets the whole member list, so putting the team again in each init undoes what an earlier
    // test changed. The user's empty nick is what the pane shows as 未设置.
    nim::testing::putTeamMembers(teamId.toStdString(),
                                 {member("me", "", 2), member("m1", "阿一"), member("m2", "")});
    // The mute test reads this entry back to see whether an answer was kept, so it has to start
    // with the same mute state as the engine's record.
    TeamInfoData cached;
    cached.teamId = teamId;
    cached.name = name;
    cached.muteAll = muted;
    service()->teamCache.insert(teamId, cached);
}

// isMuted is set and pinning is left at its default, which gives the expected 消息免打扰:on and
// 置顶聊天:off. Every team entry is named 页面群, also one for kOtherTeam.
ConversationInfo entry(const QString &id, bool team)
{
    ConversationInfo info;
    info.conversationId = id;
    info.name = team ? QStringLiteral("页面群") : QStringLiteral("小彼");
    info.isTeam = team;
    info.isMuted = true;
    return info;
}

QStringList linkTitles(const QWidget *page)
{
    QStringList titles;
    for (QPushButton *cover :
         page->findChildren<QPushButton *>(QStringLiteral("settingsRowButton")))
        titles << cover->accessibleName();
    return titles;
}

// Joins title and state, for example "群禁言:on", so one comparison covers which switches exist,
// their order and their positions.
QStringList switchStates(const QWidget *page)
{
    QStringList states;
    for (QCheckBox *box : page->findChildren<QCheckBox *>())
        states << box->accessibleName() + (box->isChecked() ? ":on" : ":off");
    return states;
}

// Needs a team page, because the strip is taken to exist. Replaced cells stay children of the
// strip until they are deleted and are counted until then, so callers retry or flush the deferred
// deletes first.
QStringList memberNames(const QWidget *page)
{
    QStringList names;
    const QWidget *strip = page->findChild<QWidget *>(QStringLiteral("memberStrip"));
    for (QWidget *cell : strip->findChildren<QWidget *>(
             QRegularExpression(QStringLiteral("^(memberCell|addMemberCell)$")),
             Qt::FindDirectChildrenOnly))
        names << cell->findChild<QLabel *>(QStringLiteral("memberName"))->text();
    return names;
}

// Looks at one page only, which lets a test tell which of two open pages showed a toast.
QStringList toasts(const QWidget *page)
{
    QStringList texts;
    for (const QLabel *label : toastsOn(page))
        texts << label->text();
    return texts;
}

// A missing row fails the test, but QFAIL returns only from this helper, so the lines after the
// call still run.
void clickRow(QWidget *page, const QString &title)
{
    for (QPushButton *cover :
         page->findChildren<QPushButton *>(QStringLiteral("settingsRowButton"))) {
        if (cover->accessibleName() == title) {
            // Waits until the layout has stretched the button beyond Qt's initial 100 pixels,
            // since the click goes to its middle.
            TRY_VERIFY(cover->width() > 100);
            QTest::mouseClick(cover, Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row ") + title));
}

// The text is captured by value, because the driver calls the returned function after this one has
// ended.
std::function<void(QDialog *)> typeAndAccept(const QString &text)
{
    return [text](QDialog *d) {
        qobject_cast<QInputDialog *>(d)->setTextValue(text);
        d->accept();
    };
}

// Clicks the real button, so the page gets the same result as from a user. The box must offer that
// button, as the pointer to it is used directly.
std::function<void(QDialog *)> answer(QMessageBox::StandardButton button)
{
    return [button](QDialog *d) { qobject_cast<QMessageBox *>(d)->button(button)->click(); };
}

} // namespace

// Tests get their pages from open(), which keeps them alive in one list until cleanup. init
// refills the caches and both engine teams and then empties the call log, so call counts start
// from zero in each test. Answers come either from the engine, after a wait for it to go idle, or
// from a service signal that the test emits itself.
class TestChatSettingsPage : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<ChatSettingsPage>> pages;
    // One "url|fallback|size" entry for each avatar the page asks to have filled, in the order of
    // the requests.
    QStringList filledAvatars;

    // Shows a page for the conversation and returns it once it is exposed and the engine is idle,
    // or null if either does not happen. The caller must not delete it. Several pages can be open
    // at once.
    ChatSettingsPage *open(const ConversationInfo &conversation)
    {
        pages.push_back(std::make_unique<ChatSettingsPage>(
            chatServicesOf(service()), conversation,
            [this](QLabel *, const QString &url, const QString &fallback, int size) {
                // Stands in for a picture loader: the request is only written down, so nothing is
                // fetched and the label stays as it is.
                filledAvatars << QStringLiteral("%1|%2|%3").arg(url, fallback).arg(size);
            }));
        // The list holds pointers, so this address stays good when a later open() makes the vector
        // grow.
        ChatSettingsPage *page = pages.back().get();
        page->resize(600, 760);
        page->show();
        if (!QTest::qWaitForWindowExposed(page) || !nim::testing::waitForIdle())
            return nullptr;
        return page;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        nim::testing::reset();
        QVERIFY(signInToSdk(service()));
    }
    void init()
    {
        // The mute test switches this off, and the operations of a page would then be refused at
        // once.
        service()->sdkLoggedIn = true;
        service()->teamCache.clear();
        service()->teamMembers.clear();
        service()->teamMemberNicks.clear();
        service()->nameCache.clear();
        service()->avatarCache.clear();
        // The two teams differ in their mute state, so a page reading the wrong one would show the
        // wrong switch.
        putTeam(kTeam, QStringLiteral("页面群"), true);
        putTeam(kOtherTeam, QStringLiteral("别的群"), false);
        filledAvatars.clear();
        // Done after the setup, so that only calls made by the test itself are counted.
        nim::testing::clearCalls();
    }
    void cleanup()
    {
        // The pages go before the wait, so an answer still under way finds no page left to react
        // to it.
        pages.clear();
        service()->sdkLoggedIn = true;
        QVERIFY(nim::testing::waitForIdle());
    }

    void rowsFollowTheKindOfChat_data()
    {
        QTest::addColumn<bool>("team");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QStringList>("members");
        // The strip shows "me" and "m2" by account id, since neither has a nick or a cached name,
        // and "阿一" by its nick.
        QTest::newRow("team") << true << QStringList{"群聊名称",     "群公告",   "在群内显示的名称",
                                                     "查找聊天内容", "聊天背景", "清空聊天记录",
                                                     "投诉"}
                              << QStringList{"群禁言:on", "消息免打扰:on", "置顶聊天:off"}
                              << QStringList{"me", "阿一", "m2", "添加"};
        // The empty member list is only a filler: the test reads the strip for a team alone.
        QTest::newRow("one-to-one")
            << false << QStringList{"查找聊天内容", "聊天背景", "清空聊天记录", "投诉"}
            << QStringList{"消息免打扰:on", "置顶聊天:off"} << QStringList();
    }
    void rowsFollowTheKindOfChat()
    {
        QFETCH(bool, team);
        QFETCH(QStringList, links);
        QFETCH(QStringList, switches);
        QFETCH(QStringList, members);
        ChatSettingsPage *page = open(entry(team ? kTeam : kPeer, team));
        QVERIFY(page);
        QCOMPARE(linkTitles(page), links);
        QCOMPARE(switchStates(page), switches);
        // The pointer is turned into a bool, so one line checks that the button is there for a
        // team and absent otherwise.
        QCOMPARE(bool(page->findChild<QPushButton *>(QStringLiteral("leaveTeamButton"))), team);
        QCOMPARE(bool(page->findChild<QWidget *>(QStringLiteral("memberCard"))), team);
        // Only a team asks for its members; the strip shows the engine's answer.
        QCOMPARE(nim::testing::calls(QStringLiteral("nim_team_query_team_members_async")).size(),
                 team ? 1 : 0);
        // Reading the strip on a one-to-one page would go through a null pointer, so these checks
        // stay behind the condition.
        if (team) {
            TRY_COMPARE(memberNames(page), members);
            QCOMPARE(page->findChild<QLabel *>(QStringLiteral("teamNickValue"))->text(),
                     QStringLiteral("未设置"));
        }
        saveScreenshot(page, team ? QStringLiteral("chatsettingspage_team")
                                  : QStringLiteral("chatsettingspage_p2p"));
    }

    void memberStripFollowsItsOwnTeam()
    {
        ChatSettingsPage *page = open(entry(kTeam, true));
        QVERIFY(page);
        TRY_COMPARE(memberNames(page), (QStringList{"me", "阿一", "m2", "添加"}));
        TeamMemberData stranger;
        stranger.accid = QStringLiteral("x9");
        // Emitted by hand, as if the service had just loaded the other team's list.
        emit service()->teams()->teamMembersLoaded(kOtherTeam, {stranger});
        // Replaced cells go on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Had the page taken the list, the strip would now read "x9" and "添加".
        QCOMPARE(memberNames(page), (QStringList{"me", "阿一", "m2", "添加"}));

        // A name card that comes after the list renames the member and brings its picture.
        service()->nameCache.insert(QStringLiteral("m2"), QStringLiteral("二号"));
        service()->avatarCache.insert(QStringLiteral("m2"), QStringLiteral("http://127.0.0.1:1/2"));
        emit service()->contacts()->userInfoFetched();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(memberNames(page), (QStringList{"me", "阿一", "二号", "添加"}));
        // m2 is the last member, so its avatar is the last one filled. The fallback has become
        // "二", the first character of the new name.
        QCOMPARE(filledAvatars.last(), QStringLiteral("http://127.0.0.1:1/2|二|40"));
    }

    // The switch starts on and the click asks for off. "checked" is the state expected afterwards,
    // both in the switch and in the team cache: false once accepted, true when the request is
    // refused.
    void refusedMuteSwitchGoesBack_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("toast");
        QTest::newRow("accepted") << 200 << true << false << QStringLiteral("禁言设置已更新");
        QTest::newRow("refused") << 802 << true << true << QStringLiteral("设置失败");
        // Refused at once, before the call returns.
        QTest::newRow("not signed in") << 200 << false << true << QStringLiteral("SDK未登录");
    }
    void refusedMuteSwitchGoesBack()
    {
        QFETCH(int, code);
        QFETCH(bool, signedIn);
        QFETCH(bool, checked);
        QFETCH(QString, toast);
        ChatSettingsPage *page = open(entry(kTeam, true));
        QVERIFY(page);
        auto *mute = page->findChild<QCheckBox *>(QStringLiteral("teamMuteSwitch"));
        QVERIFY(mute->isChecked());
        // Without a set result the engine answers with success, so the accepted case needs none.
        if (code != 200)
            nim::testing::setNextResult(QLatin1String(kMuteOp), code);
        // Changed only after the page has opened, so that the click is the first thing to meet the
        // missing sign-in.
        service()->sdkLoggedIn = signedIn;
        mute->click();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(mute->isChecked(), checked);
        // Compares the whole list, so a second toast for the same click would fail as well.
        QCOMPARE(toasts(page), QStringList{toast});
        QCOMPARE(service()->teamCache.value(kTeam).muteAll, checked);
        // The switch put back sent nothing more.
        QCOMPARE(nim::testing::calls(QLatin1String(kMuteOp)).size(), signedIn ? 1 : 0);
    }

    // The result signal carries only a success flag and a text, with no team id. Each page
    // therefore has to know for itself whether the answer belongs to a request of its own.
    void eachPageToastsOnlyItsOwnAnswer()
    {
        ChatSettingsPage *first = open(entry(kTeam, true));
        ChatSettingsPage *second = open(entry(kOtherTeam, true));
        QVERIFY(first && second);
        QString offered;
        // Applies to the first page's rename, which is the next update sent. The second page's
        // rename is then accepted.
        nim::testing::setNextResult(QLatin1String(kUpdateOp), 802);
        {
            ModalDriver driver([&offered](QDialog *d) {
                // Notes the name the dialog offers before the shared callback overwrites it.
                offered = qobject_cast<QInputDialog *>(d)->textValue();
                typeAndAccept(QStringLiteral("新名"))(d);
            });
            clickRow(first, QStringLiteral("群聊名称"));
        }
        QCOMPARE(offered, QStringLiteral("页面群"));
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(toasts(first), QStringList{"更新失败"});
        QVERIFY(toasts(second).isEmpty());

        {
            ModalDriver driver(typeAndAccept(QStringLiteral("另一个名")));
            clickRow(second, QStringLiteral("群聊名称"));
        }
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(toasts(second), QStringList{"群名已更新"});
        // The other page's success added nothing here: the first page still has just its own
        // failure.
        QCOMPARE(toasts(first), QStringList{"更新失败"});
        const QList<nim::CallRecord> renames = nim::testing::calls(QLatin1String(kUpdateOp));
        // The refused rename is recorded too, so the second page's call is at index 1.
        QCOMPARE(renames.size(), 2);
        QCOMPARE(renames[1].args.value("name").toString(), QStringLiteral("另一个名"));

        // An answer nobody here asked for reaches neither page.
        emit service()->teams()->teamOperationResult(true, QStringLiteral("别人的"));
        // One toast on each page from before, and none for the answer emitted here.
        QCOMPARE(toasts(first).size() + toasts(second).size(), 2);
    }

    // The page only emits signals for going back, searching and choosing a background. The spies
    // take the place of the window that would act on them.
    void requestsGoToWhoeverPlacedThePage()
    {
        ChatSettingsPage *page = open(entry(kPeer, false));
        QVERIFY(page);
        QSignalSpy back(page, &ChatSettingsPage::backRequested);
        QSignalSpy find(page, &ChatSettingsPage::findRequested);
        QSignalSpy background(page, &ChatSettingsPage::backgroundRequested);
        QSignalSpy cleared(page, &ChatSettingsPage::historyCleared);
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("settingsBackButton")),
                          Qt::LeftButton);
        clickRow(page, QStringLiteral("查找聊天内容"));
        clickRow(page, QStringLiteral("聊天背景"));
        QCOMPARE(back.size(), 1);
        QCOMPARE(find.size(), 1);
        QCOMPARE(background.size(), 1);
        // The signal carries the conversation id, so the receiver knows whose background to
        // change.
        QCOMPARE(background.first().first().toString(), kPeer);

        MessageInfo kept;
        kept.msgId = QStringLiteral("keep-1");
        // Gives the page something to clear, which makes the difference between No and Yes visible
        // in the cache.
        service()->messageCache[kPeer] = {kept};
        {
            ModalDriver driver(answer(QMessageBox::No));
            clickRow(page, QStringLiteral("清空聊天记录"));
        }
        // After No there must be neither a signal nor a change to the cached messages.
        QVERIFY(cleared.isEmpty());
        QVERIFY(service()->messageCache.contains(kPeer));
        {
            ModalDriver driver(answer(QMessageBox::Yes));
            clickRow(page, QStringLiteral("清空聊天记录"));
        }
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.first().first().toString(), kPeer);
        // Yes drops the conversation's whole entry from the cache rather than leaving an empty
        // list in it.
        QVERIFY(!service()->messageCache.contains(kPeer));
    }

    void leavingTellsOnlyAConfirmedLeave()
    {
        ChatSettingsPage *page = open(entry(kTeam, true));
        QVERIFY(page);
        QSignalSpy left(page, &ChatSettingsPage::teamLeft);
        // The code set here has to turn up in the toast, as "退出失败: 803".
        nim::testing::setNextResult(QLatin1String(kLeaveOp), 803);
        {
            ModalDriver driver(answer(QMessageBox::Yes));
            QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("leaveTeamButton")),
                              Qt::LeftButton);
        }
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(toasts(page), QStringList{"退出失败: 803"});
        // A refused leave must not emit teamLeft, or the receiver would treat the user as gone
        // from a team they are still in.
        QVERIFY(left.isEmpty());
        {
            // The second try on the same page is accepted, which shows that a refusal leaves the
            // button usable.
            ModalDriver driver(answer(QMessageBox::Yes));
            QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("leaveTeamButton")),
                              Qt::LeftButton);
        }
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(toasts(page).last(), QStringLiteral("已退出群聊"));
        // One signal after two attempts: only the confirmed leave was reported, with the team's
        // id.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().first().toString(), kTeam);
    }
};

NUVARIN_TEST_MAIN(TestChatSettingsPage)
#include "tst_chatsettingspage.moc"
