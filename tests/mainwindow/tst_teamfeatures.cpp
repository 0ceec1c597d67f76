/*
 * Works the window, its dialogs and its menus as a user would, then checks what the widgets show
 * and which calls the IM layer recorded. One fixture signs in once for the whole run; init gives
 * each test a new window with the team chat open and an empty call record, and cleanup undoes what
 * a test may have switched. A modal dialog holds up the code that opens it, so its checks are
 * handed to a ModalDriver beforehand, and the driver's opened count is compared afterwards to
 * prove that they ran. Answers from the IM layer arrive later, so tests wait for it to be idle
 * before they read results.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Palette.h"
#include "im/Teams.h"
#include "mainwindow/BadgeRowDelegate.h"
#include "mainwindow/BadgeRowModel.h"
#include "mainwindow/ChainRules.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/CreateTeamDialog.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/MyTeamsDialog.h"
#include "platform/nim/Engine.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QToolButton>

using namespace testsupport;

namespace {

// Operation names as the IM layer records them. The same strings pick out recorded calls, set the
// next result and hold back an answer.
const char *const kSendOp = "nim_talk_send_msg";
const char *const kCreateOp = "nim_team_create_team_async";
const char *const kTeamsOp = "nim_team_query_all_my_teams_info_async";
// The team session that initTestCase adds once and init opens before each test.
const QString kTeam = QStringLiteral("team_chain");

// Picks the custom messages out of the recorded sends; chains and check-ins travel that way, while
// plain text does not. open() clears the record, so the result holds only what was sent since the
// chat was opened.
QList<QVariantMap> customSends()
{
    QList<QVariantMap> out;
    for (const nim::CallRecord &call : nim::testing::calls(kSendOp)) {
        if (call.args.value("msg_type").toInt() == nim::kMessageTypeCustom)
            out.append(call.args);
    }
    return out;
}

// Hidden rows are included, so this gives the full contents of a list whatever its filter shows.
QStringList rowTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Leaves out the rows that a search has hidden; they are still in the list and keep their check
// state.
QStringList shownRowTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isHidden())
            out << list->item(i)->text();
    }
    return out;
}

QStringList textsOf(const QList<QLabel *> &labels)
{
    QStringList out;
    for (const QLabel *label : labels)
        out << label->text();
    return out;
}

// Finds a child at any depth by its object name and type. The result is null when no child has
// both, and callers use it unchecked, so renaming a widget in a dialog means renaming it here.
template<typename T>
T *part(const QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Contacts count as registered unless a test says otherwise; the creation dialog lists only
// registered ones.
FriendInfo contact(const QString &accid, const QString &name, bool registered = true)
{
    FriendInfo info;
    info.accid = accid;
    info.name = name;
    info.isRegistered = registered;
    return info;
}

} // namespace

// Chains, check-ins, my teams and team creation on the real window signed in against our IM
// layer.
class TestTeamFeatures : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Belongs to the fixture. It is set in init and dangles once cleanup has destroyed the window.
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    QString me() const { return service->currentUser.accid; }
    // The first friend of the signed-in account, used wherever a one-to-one chat or a team member
    // is needed. The fixture must have at least one friend.
    QString amy() const { return fx->friends.at(0).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    ChatPage *page() const { return w->chatPage(); }

    // Shows a chat and waits for its first page of messages. The call record is cleared last, so
    // that nothing the opening itself asked for is counted in a test. A failed QVERIFY leaves only
    // this helper, not the test that called it.
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(firstPageShown(id));
        QCoreApplication::processEvents();
        nim::testing::clearCalls();
    }
    // The chain dialog's parts.
    static QLineEdit *titleEdit(QDialog *d) { return part<QLineEdit>(d, "chainTitleEdit"); }
    static QLineEdit *entryEdit(QDialog *d) { return part<QLineEdit>(d, "chainEntryEdit"); }
    static QPushButton *sendButton(QDialog *d) { return part<QPushButton>(d, "chainSendBtn"); }
    static QStringList chainRows(QDialog *d) { return rowTexts(part<QListWidget>(d, "chainList")); }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        // Added before the first init, which opens this team and would find no session otherwise.
        QVERIFY(fx->addTeamSession(kTeam));
    }
    void init()
    {
        w = fx->createWindow();
        QVERIFY(w);
        // Lets the new window's own requests finish, so that they do not land in the record after
        // open() has cleared it.
        QVERIFY(nim::testing::waitForIdle());
        // Removes the names that earlier tests left in the shared service. A cached "显示名", for
        // one, would replace the account id that a new chain is expected to start with.
        service->teamMemberNicks.remove(kTeam);
        service->nameCache.remove(me());
        open(kTeam);
    }
    void cleanup()
    {
        // Tests of failed sends turn this flag off, and the service outlives them.
        service->sdkLoggedIn = true;
        // The message box seams hold references to a test's local lists, so they must be gone
        // before the next test can open a box.
        mainseams::set(MainWindowSeams());
        fx->window.reset();
        QVERIFY(nim::testing::waitForIdle());
    }
    void cleanupTestCase() { fx.reset(); }

    void newChainStartsWithTheStarterAndSendsTheDefaultTitle()
    {
        ModalDriver driver([this](QDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("发起接龙"));
            QCOMPARE(d->size(), QSize(420, 480));
            // No team nickname, no display name: the account id starts the chain.
            QCOMPARE(chainRows(d), QStringList{"1. " + me()});
            QCOMPARE(part<QLabel>(d, "chainCountLabel")->text(), QStringLiteral("已参与（1 条）"));
            QCOMPARE(entryEdit(d)->placeholderText(), QStringLiteral("第 2 条内容"));
            QCOMPARE(titleEdit(d)->text(), QStringLiteral("接龙"));
            QVERIFY(!titleEdit(d)->isReadOnly());
            QCOMPARE(sendButton(d)->text(), QStringLiteral("发起接龙"));
            QVERIFY(!sendButton(d)->isEnabled());
            // Spaces alone do not count as an entry, so the button stays disabled.
            entryEdit(d)->setText(QStringLiteral("   "));
            QVERIFY(!sendButton(d)->isEnabled());
            // With the title emptied, the sent chain falls back to the default "接龙".
            titleEdit(d)->clear();
            entryEdit(d)->setText(QStringLiteral("  甲  "));
            QVERIFY(sendButton(d)->isEnabled());
            saveScreenshot(d, QStringLiteral("chain_dialog_new"));
            QTest::mouseClick(sendButton(d), Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        page()->showChainDialog(QString());
        QCOMPARE(driver.opened, 1);
        const QList<QVariantMap> sent = customSends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("to_accid").toString(), kTeam);
        QCOMPARE(sent[0].value("msg_body").toString(), QStringLiteral("[接龙]"));
        // Compared as text, so the order of the keys counts as well as their values. The entry "
        // 甲  " was trimmed and numbered 2, after the starter's own line.
        QCOMPARE(sent[0].value("msg_attach").toString().toUtf8(),
                 QStringLiteral(R"({"items":["1. %1","2. 甲"],"title":"接龙","type":"chain"})")
                     .arg(me())
                     .toUtf8());
    }

    // Shows which name starts a chain: the nickname in this team comes first, then the cached
    // display name. With neither, as in the test above, it is the account id.
    void teamNicknameStartsTheChain()
    {
        service->teamMemberNicks[kTeam][me()] = QStringLiteral("群里的我");
        service->nameCache.insert(me(), QStringLiteral("显示名"));
        ModalDriver driver([](QDialog *d) { QCOMPARE(chainRows(d), QStringList{"1. 群里的我"}); });
        page()->showChainDialog(QString());
        QCOMPARE(driver.opened, 1);
        // Only the nicknames go; the display name stays cached, so the second dialog has to fall
        // back to it.
        service->teamMemberNicks[kTeam].clear();
        ModalDriver second([](QDialog *d) { QCOMPARE(chainRows(d), QStringList{"1. 显示名"}); });
        page()->showChainDialog(QString());
        QCOMPARE(second.opened, 1);
        // The dialogs closed without a press of the send button, and closing alone sends nothing.
        QVERIFY(customSends().isEmpty());
    }

    // The next number is the count of entries plus one, not the last number plus one. After "1. a"
    // and "3. b" there are two entries, so the new one becomes "3. c"; the gap and the repeated 3
    // are left as they are.
    void clickedCardContinuesByPosition()
    {
        ModalDriver driver([](QDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("继续接龙"));
            QCOMPARE(titleEdit(d)->text(), QStringLiteral("旧标题"));
            QVERIFY(titleEdit(d)->isReadOnly());
            QCOMPARE(chainRows(d), (QStringList{"1. a", "3. b"}));
            QCOMPARE(entryEdit(d)->placeholderText(), QStringLiteral("第 3 条内容"));
            QCOMPARE(sendButton(d)->text(), QStringLiteral("发送"));
            QTest::keyClicks(entryEdit(d), QStringLiteral("c"));
            QTest::mouseClick(sendButton(d), Qt::LeftButton);
        });
        // Through the view's card signal, as a click on the card does.
        emit view()->chainCardClicked(
            QStringLiteral(R"({"items":["1. a","3. b"],"title":"旧标题","type":"chain"})"));
        QCOMPARE(driver.opened, 1);
        const QList<QVariantMap> sent = customSends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(
            sent[0].value("msg_attach").toString(),
            QStringLiteral(R"({"items":["1. a","3. b","3. c"],"title":"旧标题","type":"chain"})"));
    }

    // Content that is not JSON is read as a chain with no entries and the default title. It still
    // counts as continuing, so the button says "发送" and the user's own name is not put in front:
    // the first entry is "1. x".
    void cardWithoutJsonContinuesAnEmptyChain()
    {
        ModalDriver driver([](QDialog *d) {
            QCOMPARE(titleEdit(d)->text(), QStringLiteral("接龙"));
            QVERIFY(chainRows(d).isEmpty());
            QCOMPARE(part<QLabel>(d, "chainCountLabel")->text(), QStringLiteral("已参与（0 条）"));
            QCOMPARE(entryEdit(d)->placeholderText(), QStringLiteral("第 1 条内容"));
            QCOMPARE(sendButton(d)->text(), QStringLiteral("发送"));
            entryEdit(d)->setText(QStringLiteral("x"));
            QTest::mouseClick(sendButton(d), Qt::LeftButton);
        });
        emit view()->chainCardClicked(QStringLiteral("[接龙]"));
        QCOMPARE(driver.opened, 1);
        QCOMPARE(customSends().size(), 1);
        QCOMPARE(customSends()[0].value("msg_attach").toString(),
                 QStringLiteral(R"({"items":["1. x"],"title":"接龙","type":"chain"})"));
    }

    // A send that fails must lose nothing: the dialog stays, the typed entry stays and the button
    // can be pressed again. The toast is looked for on the dialog, which is what the user has in
    // front of them.
    void failedSendKeepsTheDialogOpen()
    {
        ModalDriver driver([this](QDialog *d) {
            entryEdit(d)->setText(QStringLiteral("乙"));
            // Dropped only now, after the dialog has opened in the normal way, so that just the
            // send fails.
            service->sdkLoggedIn = false;
            QTest::mouseClick(sendButton(d), Qt::LeftButton);
            QVERIFY(d->isVisible());
            QCOMPARE(textsOf(toastsOn(d)), QStringList{"发送失败"});
            QCOMPARE(entryEdit(d)->text(), QStringLiteral("乙"));
            QVERIFY(sendButton(d)->isEnabled());
            QVERIFY(customSends().isEmpty());
            // A second press once sending works adds the entry once.
            service->sdkLoggedIn = true;
            QTest::mouseClick(sendButton(d), Qt::LeftButton);
            QVERIFY(!d->isVisible());
        });
        page()->showChainDialog(QString());
        QCOMPARE(driver.opened, 1);
        const QList<QVariantMap> sent = customSends();
        QCOMPARE(sent.size(), 1);
        // Exactly two items: had the failed press kept its entry, the chain would hold "乙" twice,
        // as 2 and as 3.
        QCOMPARE(chainrules::parseChain(sent[0].value("msg_attach").toString()).items,
                 (QStringList{"1. " + me(), "2. 乙"}));
    }

    // Both ways into the chain dialog, starting one and clicking a card, do nothing in a
    // one-to-one chat.
    void noChainOutsideTeams()
    {
        open(amy());
        // Has nothing to check; it is there to count a dialog that opens against the rule.
        ModalDriver driver([](QDialog *) {});
        page()->showChainDialog(QString());
        emit view()->chainCardClicked(QStringLiteral(R"({"items":["1. a"],"title":"t"})"));
        // An absence cannot be waited for, so the event loop runs for a moment to let a late
        // dialog appear before the count is read.
        QTest::qWait(50);
        QCOMPARE(driver.opened, 0);
        QVERIFY(customSends().isEmpty());
    }

    void moreMenuChecksInAndTheStatisticsShowIt()
    {
        QToolButton *more = fx->find<QToolButton>("moreBtn");
        QVERIFY(more->isVisible());
        QStringList entries;
        // The entries are copied out while the menu is open and compared once it has gone. The
        // order counts, and these two are the whole menu.
        QVERIFY(withPopupMenu([more] { QTest::mouseClick(more, Qt::LeftButton); },
                              [&entries](QMenu *menu) {
                                  entries = menuEntryTexts(menu);
                                  QVERIFY(chooseMenuEntry(menu, QStringLiteral("✅ 打卡")));
                              }));
        QCOMPARE(entries, (QStringList{"📋 发起接龙", "✅ 打卡"}));
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QList<QVariantMap> sent = customSends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("to_accid").toString(), kTeam);
        QCOMPARE(sent[0].value("msg_body").toString(), QStringLiteral("[打卡]"));
        // A check-in carries its day as yyyy-MM-dd and an empty note. That day is also the key by
        // which the page finds its records and the value the card's click passes on.
        QCOMPARE(sent[0].value("msg_attach").toString(),
                 QStringLiteral(R"({"date":"%1","note":"","type":"checkin"})").arg(today));

        // The echo drew the card and recorded the check-in; the card's click shows it.
        QVERIFY(nim::testing::waitForIdle());
        // Retried because the record is made from the sent message's echo, not by the menu entry
        // itself.
        TRY_COMPARE(page()->checkins(kTeam, today).size(), 1);
        ModalDriver driver([](QDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("打卡统计"));
            QCOMPARE(part<QLabel>(d, "checkinCountLabel")->text(), QStringLiteral("共 1 人打卡"));
            const QStringList rows = rowTexts(part<QListWidget>(d, "checkinList"));
            QCOMPARE(rows.size(), 1);
            // Only the number is compared, as the rest of the row holds the name and the moment of
            // the check-in.
            QVERIFY2(rows[0].startsWith(QStringLiteral("1. ")), qPrintable(rows[0]));
        });
        emit view()->checkinCardClicked(today);
        QCOMPARE(driver.opened, 1);
    }

    void moreMenuStartsAChain()
    {
        // Made before the menu is opened, because choosing the entry leads to a modal dialog.
        ModalDriver driver(
            [](QDialog *d) { QCOMPARE(d->windowTitle(), QStringLiteral("发起接龙")); });
        QToolButton *more = fx->find<QToolButton>("moreBtn");
        QVERIFY(withPopupMenu(
            [more] { QTest::mouseClick(more, Qt::LeftButton); },
            [](QMenu *menu) { QVERIFY(chooseMenuEntry(menu, QStringLiteral("📋 发起接龙"))); }));
        // The dialog may open only after the menu has closed, so the count is retried.
        TRY_COMPARE(driver.opened, 1);
    }

    // No dialog is open here, so the toast belongs on the main window. The chat is a one-to-one
    // one, and the attempt is still made, unlike a chain's.
    void failedCheckinToastsOverTheWindow()
    {
        open(amy());
        service->sdkLoggedIn = false;
        page()->sendCheckin();
        QCOMPARE(textsOf(toastsOn(w)), QStringList{"发送失败"});
        QVERIFY(customSends().isEmpty());
    }

    // Four records in the team, two people in the statistics. u1 checked in at 09:10 and 08:05 and
    // gets one row with the earlier time and the name from the record that had one. u2 came
    // without a name and gets the team nickname.
    void statisticsMergePerAccount()
    {
        const QString day = QStringLiteral("2026-03-07");
        service->teamMemberNicks[kTeam]["u2"] = QStringLiteral("二号");
        const QString card = QStringLiteral(R"({"date":"%1","type":"checkin"})").arg(day);
        // Gives a moment on the test's day from a text such as "09:10".
        const auto at = [day](const char *time) {
            return QDateTime(QDate::fromString(day, Qt::ISODate),
                             QTime::fromString(QLatin1String(time), QStringLiteral("HH:mm")));
        };
        page()->recordCheckin(kTeam, card, "u1", QStringLiteral("小王"), at("09:10"));
        page()->recordCheckin(kTeam, card, "u2", QString(), at("10:00"));
        page()->recordCheckin(kTeam, card, "u1", QString(), at("08:05"));
        // A record without an account cannot be assigned to a person, so it adds no row although
        // it has a name.
        page()->recordCheckin(kTeam, card, QString(), QStringLiteral("无名"), at("07:00"));
        // Another conversation's records of the same day are not counted.
        page()->recordCheckin(amy(), card, "u3", QStringLiteral("三"), at("06:00"));
        ModalDriver driver([](QDialog *d) {
            QCOMPARE(d->size(), QSize(360, 420));
            QCOMPARE(part<QLabel>(d, "checkinCountLabel")->text(), QStringLiteral("共 2 人打卡"));
            QCOMPARE(rowTexts(part<QListWidget>(d, "checkinList")),
                     (QStringList{"1. 小王  08:05", "2. 二号  10:00"}));
            QVERIFY(textsOf(d->findChildren<QLabel *>())
                        .contains(QStringLiteral("2026-03-07 打卡统计")));
            saveScreenshot(d, QStringLiteral("checkin_stats"));
        });
        emit view()->checkinCardClicked(day);
        QCOMPARE(driver.opened, 1);
        // The page keeps every record, the one without an account too; the merging happens only
        // for display.
        QCOMPARE(page()->checkins(kTeam, day).size(), 4);

        // A day without records still fills the list with one row, a notice, so the number of
        // people has to be read from the label and not from the row count.
        ModalDriver empty([](QDialog *d) {
            QCOMPARE(part<QLabel>(d, "checkinCountLabel")->text(), QStringLiteral("共 0 人打卡"));
            QCOMPARE(rowTexts(part<QListWidget>(d, "checkinList")), QStringList{"暂无打卡记录"});
        });
        emit view()->checkinCardClicked(QStringLiteral("2026-03-08"));
        QCOMPARE(empty.opened, 1);
    }

    // The conversation row shows the chat's last message, a card included, as soon as the chat
    // has it: after the user's own cards, and after a member's card whose session the IM layer
    // announced, and the list merged, before the card itself came (a card's session names only
    // its kind, so the merge could read no more than the message before it).
    void theRowFollowsTheLastCard_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("chainFirst");
        // The preview expected after the first message. A chain shows its title and its number of
        // entries: the starter's line and "甲" make the "2条" of the first row.
        QTest::addColumn<QString>("before");
        QTest::newRow("own chain, then a check-in") << true << true << "[接龙] 接龙（2条）";
        QTest::newRow("own text, then a check-in") << true << false << "先说一句";
        QTest::newRow("a member's chain, then a check-in") << false << true << "[接龙] 周末（2条）";
        QTest::newRow("a member's text, then a check-in") << false << false << "先说一句";
    }
    void theRowFollowsTheLastCard()
    {
        QFETCH(bool, own);
        QFETCH(bool, chainFirst);
        QFETCH(QString, before);
        // Static, so that they carry on from one data row to the next: every member message gets
        // an id and a time of its own.
        static qint64 lastTime = 0;
        static int serial = 0;
        // Builds a message from another member without delivering it; each branch below decides
        // how it arrives.
        const auto memberSays = [&](int type, const char *body, const QString &attach) {
            nim::IMMessage m;
            m.from_id = "member_b";
            m.to_accid = kTeam.toStdString();
            m.to_type = nim::kSessionTypeTeam;
            m.client_msg_id = "card-row-" + std::to_string(++serial);
            m.msg_type = type;
            m.msg_body = body;
            m.msg_attach = attach.toStdString();
            // Keeps the times rising even within one millisecond: if the last message had 1000 and
            // the clock still says 1000, this one gets 1001. The latest message is then never in
            // doubt.
            m.time = lastTime = std::max(QDateTime::currentMSecsSinceEpoch(), lastTime + 1);
            return m;
        };
        auto *list = fx->find<QListView>("conversationList");
        // Looks the row up again at each call, since a merge may move it. A missing row gives a
        // text of its own, which makes a failed comparison tell that case from a wrong preview.
        const auto row = [&](int role) {
            const int place = shownConversationIds(list).indexOf(kTeam);
            return place < 0 ? QVariant(QStringLiteral("<no row>")) : rowData(list, place, role);
        };
        // Lets the IM layer finish first, then delivers the events already posted to the window's
        // objects.
        const auto settle = [] {
            QVERIFY(nim::testing::waitForIdle());
            QCoreApplication::sendPostedEvents();
        };

        if (own && chainFirst) {
            ModalDriver driver([](QDialog *d) {
                entryEdit(d)->setText(QStringLiteral("甲"));
                QTest::mouseClick(sendButton(d), Qt::LeftButton);
            });
            page()->showChainDialog(QString());
            QCOMPARE(driver.opened, 1);
        } else if (own) {
            QVERIFY(service->sendMessage(kTeam, QStringLiteral("先说一句"), MsgType::Text));
        } else if (chainFirst) {
            nim::testing::injectReceivedMessage(memberSays(
                nim::kMessageTypeCustom, "[接龙]",
                QStringLiteral(R"({"items":["1. a","2. b"],"title":"周末","type":"chain"})")));
        } else {
            nim::testing::injectReceivedMessage(
                memberSays(nim::kMessageTypeText, "先说一句", QString()));
        }
        settle();
        // The session of the first message merged, as the turn's end merges it.
        service->conversationRefreshTimer->stop();
        service->fetchConversationList();
        settle();
        QCOMPARE(row(ConversationListModel::PreviewRole).toString(), before);

        QDateTime checkinTime;
        if (own) {
            page()->sendCheckin();
            // Sending puts the card into the message cache before it returns, so its time can be
            // read there without waiting.
            checkinTime = service->messageCache.value(kTeam).constLast().time;
        } else {
            const nim::IMMessage checkin =
                memberSays(nim::kMessageTypeCustom, "[打卡]",
                           chainrules::checkinContent(QDate::currentDate()));
            checkinTime = QDateTime::fromMSecsSinceEpoch(checkin.time);
            // The session first, merged before the card itself comes.
            nim::Engine::instance().recordMessage(checkin, true);
            settle();
            service->conversationRefreshTimer->stop();
            service->fetchConversationList();
            settle();
            nim::testing::inject(nim::Talk::kReceiveKey, checkin);
        }
        settle();
        QCOMPARE(row(ConversationListModel::PreviewRole).toString(), QStringLiteral("[打卡]"));
        const ConversationInfo info =
            row(ConversationListModel::InfoRole).value<ConversationInfo>();
        // The stored conversation has to agree with the preview, and its time has to be the
        // card's, not that of the message before it.
        QCOMPARE(info.lastMessage, QStringLiteral("[打卡]"));
        QCOMPARE(info.time, checkinTime);
    }

    // Follows the dialog through an unanswered fetch: the notice is shown first, and the list
    // takes its place once teams arrive.
    void myTeamsShowTheNoticeUntilTheFetchAnswers()
    {
        QSignalSpy created(service, &NimService::teamOperationResult);
        service->createTeam(QStringLiteral("研发群"), {amy()});
        // A team without a name, to see what its row and badge fall back to.
        service->createTeam(QString(), {amy()});
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(created.size(), 2);
        // The second argument of a successful result is the new team's id. The spy's second entry
        // belongs to the team made second, the one without a name.
        const QString nameless = created.at(1).at(1).toString();
        // Emptied so that the dialog has nothing to list when it opens, although both teams exist
        // in the IM layer.
        service->teamList.clear();
        // A made team asks for the list again; only the dialog's own fetch counts here.
        nim::testing::clearCalls();
        // The dialog's own fetch stays unanswered until the test fetches again.
        nim::testing::neverAnswer(kTeamsOp);
        ModalDriver driver([&](QDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("我的群聊"));
            auto *list = part<QListView>(d, "myTeamsList");
            auto *notice = part<QLabel>(d, "myTeamsEmpty");
            QVERIFY(notice->isVisible());
            QVERIFY(!list->isVisible());
            QCOMPARE(nim::testing::calls(kTeamsOp).size(), 1);
            // This fetch does get its answer, which brings both teams into the open dialog.
            service->fetchTeamList();
            QVERIFY(nim::testing::waitForIdle());
            TRY_VERIFY(list->isVisible());
            QVERIFY(!notice->isVisible());
            QStringList names, badges;
            for (int i = 0; i < list->model()->rowCount(); ++i) {
                const QModelIndex row = list->model()->index(i, 0);
                names << row.data(BadgeRowModel::NameRole).toString();
                badges << row.data(BadgeRowModel::BadgeTextRole).toString();
            }
            QVERIFY2(names.contains(QStringLiteral("研发群")), qPrintable(names.join(',')));
            QVERIFY2(names.contains(nameless), qPrintable(names.join(',')));
            // The badge is the first character of the name. A nameless team shows its id as the
            // name, but its badge is "?" and not the id's first character.
            QCOMPARE(badges.at(names.indexOf(QStringLiteral("研发群"))), QStringLiteral("研"));
            QCOMPARE(badges.at(names.indexOf(nameless)), QStringLiteral("?"));
            saveScreenshot(d, QStringLiteral("my_teams"));
        });
        // From the contacts page's button, as a person opens it.
        w->switchMainPage(MainWindow::ContactsPage);
        QPushButton *button = nullptr;
        // The button is found by its text, and the two leading spaces are part of it.
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("  我的群聊"))
                button = b;
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        // The dialog is gone; a later team list change reaches nothing of it.
        emit service->teams()->teamListChanged();
    }

    // A team just made is a chat at once: it has its row, and a click on it in "my teams" opens
    // it, without a restart.
    void aTeamJustMadeOpensFromMyTeams()
    {
        // Stands in for the message box that team creation shows; a real one would wait for a
        // click that never comes.
        MainWindowSeams seams;
        seams.runMessageBox = [](QMessageBox &) { return int(QMessageBox::Ok); };
        mainseams::set(seams);
        QSignalSpy answers(service->teams(), &Teams::teamOperationResult);
        w->requestTeamCreation(QStringLiteral("读书会"), {amy()});
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(answers.size(), 1);
        const QString made = answers.first().at(1).toString();
        bool rowed = false;
        // Looks in the service's own list, with no fetch asked for by the test: the new team must
        // already be there under the name it was given.
        for (const ConversationInfo &c : service->conversationList)
            rowed = rowed || (c.conversationId == made && c.name == QStringLiteral("读书会"));
        QVERIFY(rowed);
        ModalDriver driver([&](QDialog *d) {
            auto *list = part<QListView>(d, "myTeamsList");
            TRY_VERIFY(list->isVisible());
            // Found by its key, the team id, because teams made by other tests may be listed too.
            QModelIndex row;
            for (int i = 0; i < list->model()->rowCount(); ++i) {
                const QModelIndex at = list->model()->index(i, 0);
                if (at.data(BadgeRowModel::KeyRole).toString() == made)
                    row = at;
            }
            QVERIFY(row.isValid());
            // Brings the row into view first, as the click below needs a point inside the
            // viewport.
            list->scrollTo(row);
            // Item views take mouse input on their viewport, and visualRect gives its rectangle in
            // the same coordinates.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        });
        w->switchMainPage(MainWindow::ContactsPage);
        QPushButton *button = nullptr;
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("  我的群聊"))
                button = b;
        }
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        // init had opened another team, so this id shows that the click changed the chat.
        QCOMPARE(page()->conversationId(), made);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("读书会"));
    }

    void myTeamsDialogAloneRedrawsWhileOpen()
    {
        TeamInfoData design;
        design.teamId = QStringLiteral("t_design");
        design.name = QStringLiteral("设计组");
        design.icon = QStringLiteral("http://127.0.0.1:1/design.png");
        TeamInfoData ops;
        ops.teamId = QStringLiteral("t_ops");
        service->teamList = {design, ops};
        nim::testing::clearCalls();
        // The dialog's own fetch stays unanswered, so the team list holds just what the test puts
        // into it.
        nim::testing::neverAnswer(kTeamsOp);
        QSet<QString> asked;
        // Notes each address and size asked for and returns an empty picture, so the badges have
        // to fall back to letters.
        MyTeamsDialog dialog(service->teams(), [&asked](const QString &url, int size) {
            asked << QStringLiteral("%1|%2").arg(url).arg(size);
            return QPixmap();
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = part<QListView>(&dialog, "myTeamsList");
        const auto column = [list](int role) {
            QStringList out;
            for (int i = 0; i < list->model()->rowCount(); ++i)
                out << list->model()->index(i, 0).data(role).toString();
            return out;
        };
        // A team without a name shows its id; only a team with an icon asks for a picture, and
        // without one the badge shows the name's first letter.
        QCOMPARE(column(BadgeRowModel::NameRole), (QStringList{"设计组", "t_ops"}));
        QCOMPARE(column(BadgeRowModel::BadgeTextRole), (QStringList{"设", "?"}));
        // A set, because painting again may ask for the same picture again. The team without an
        // icon adds nothing to it.
        TRY_COMPARE(asked, QSet<QString>{"http://127.0.0.1:1/design.png|36"});
        // The badge is painted on the accent colour; the row's two lines are the name and the
        // member count.
        const QModelIndex first = list->model()->index(0, 0);
        const QRect badge = dialog.delegate()->badgeRect(list->visualRect(first));
        const QImage shot = list->viewport()->grab().toImage();
        // Three pixels in from the left edge, at half the height, the badge shows its ground and
        // not the letter in its middle. The point is multiplied by the pixel ratio because the
        // grabbed image is measured in device pixels.
        QCOMPARE(shot.pixelColor(QPoint(badge.left() + 3, badge.center().y()) *
                                 shot.devicePixelRatio()),
                 palette::colour(palette::kAccent));
        QVERIFY(!first.data(BadgeRowModel::DetailRole).toString().isEmpty());
        QCOMPARE(nim::testing::calls(kTeamsOp).size(), 1);

        service->teamList = {ops};
        // Changing the list is silent; the dialog reads it again on this signal.
        emit service->teams()->teamListChanged();
        QCOMPARE(column(BadgeRowModel::NameRole), QStringList{"t_ops"});
        service->teamList.clear();
        // With the last team gone the notice comes back, so the switch works in both directions.
        emit service->teams()->teamListChanged();
        QVERIFY(part<QLabel>(&dialog, "myTeamsEmpty")->isVisible());
        QVERIFY(!list->isVisible());
    }

    // The member rows' check boxes are the program's: a white tick on the accent, and the name a
    // gap after the box rather than against it.
    void creationCheckBoxesHaveTheProgramsLook()
    {
        CreateTeamDialog dialog(NimService::instance()->contacts(),
                                {contact("a1", "Amy Chen"), contact("b1", "Bob")}, {}, w);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *list = part<QListWidget>(&dialog, "teamFriendList");
        list->item(0)->setCheckState(Qt::Checked);
        QCoreApplication::processEvents();
        const QImage shot = saveScreenshot(&dialog, QStringLiteral("create_team_checkboxes"));
        const QRect row = list->visualItemRect(list->item(0));
        // Reads a colour from the screenshot at a point given in the list viewport's coordinates.
        const auto pixel = [&](int x, int y) {
            return colorAt(shot, &dialog, list->viewport(), x, y);
        };
        int boxLeft = -1, boxRight = -1;
        // Searches the row's first 60 columns for the accent: strongly coloured pixels with a hue
        // between 201 and 249. Greys have no hue and are passed over. The first and last columns
        // found are taken as the edges of the box.
        for (int x = row.left(); x < row.left() + 60; ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y) {
                const QColor colour = pixel(x, y);
                const int hue = colour.hsvHue();
                if (colour.hsvSaturation() > 140 && hue > 200 && hue < 250) {
                    boxLeft = boxLeft < 0 ? x : boxLeft;
                    boxRight = x;
                }
            }
        }
        // Still -1 if no such pixel was found, and the searches below would then start from
        // nowhere.
        QVERIFY(boxRight >= 0);
        // Any nearly white pixel between the box's edges counts as the tick.
        bool tick = false;
        for (int x = boxLeft; x <= boxRight; ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y)
                tick = tick || pixel(x, y).lightness() > 230;
        }
        QVERIFY(tick);
        // The name begins at the first column right of the box with a light pixel. This depends on
        // light text over a darker row.
        int textLeft = -1;
        for (int x = boxRight + 1; x < row.right() && textLeft < 0; ++x) {
            for (int y = row.top(); y <= row.bottom(); ++y) {
                if (pixel(x, y).lightness() > 150) {
                    textLeft = x;
                    break;
                }
            }
        }
        QVERIFY(textLeft > 0);
        // Counts from the box's last column to the name's first: a box ending at 20 and a name
        // starting at 27 differ by 7 and pass, with six clear columns between them, while a name
        // at 26 fails.
        QVERIFY2(textLeft - boxRight > 6, qPrintable(QString::number(textLeft - boxRight)));
    }

    // Ticks and search are separate: a ticked row hidden by the search still has its chip, its
    // place in the count and its member id. The second half tries what the create button refuses,
    // the name first and then the members.
    void creationChipsCountHiddenTickedRows()
    {
        QStringList warnings;
        MainWindowSeams seams;
        // Records the title and text of each warning and answers Ok at once, so the refused
        // presses do not block.
        seams.runMessageBox = [&warnings](QMessageBox &box) {
            warnings << box.windowTitle() + ":" + box.text();
            return int(QMessageBox::Ok);
        };
        mainseams::set(seams);
        CreateTeamDialog dialog(NimService::instance()->contacts(),
                                {contact("a1", "Amy Chen"), contact("b1", "Bob"),
                                 contact("c1", "Carl Amy"), contact("x1", "离线", false),
                                 contact("n1", "")},
                                {}, w);
        dialog.show();
        auto *list = part<QListWidget>(&dialog, "teamFriendList");
        // Five contacts give four rows: the unregistered one is left out, and the one without a
        // name gets a placeholder.
        QCOMPARE(rowTexts(list), (QStringList{"Amy Chen", "Bob", "Carl Amy", "未知联系人"}));
        for (int row : {0, 1, 3})
            list->item(row)->setCheckState(Qt::Checked);
        // The search text is trimmed and its case ignored, so " amy " finds "Amy Chen" and also
        // "Carl Amy", where the match is not at the start.
        part<QLineEdit>(&dialog, "teamSearchEdit")->setText(QStringLiteral(" amy "));
        QCOMPARE(shownRowTexts(list), (QStringList{"Amy Chen", "Carl Amy"}));
        // Replaced chips go on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto *strip = part<QScrollArea>(&dialog, "teamChipStrip");
        QStringList chips, tips;
        for (QLabel *chip : strip->widget()->findChildren<QLabel *>()) {
            chips << chip->text();
            tips << chip->toolTip();
        }
        // The contact without a name has an empty chip and tip; the placeholder is used only in
        // its row.
        QCOMPARE(chips, (QStringList{"A", "B", ""}));
        QCOMPARE(tips, (QStringList{"Amy Chen", "Bob", ""}));
        QCOMPARE(part<QLabel>(&dialog, "teamCountLabel")->text(), QStringLiteral("已选择 3 人"));
        // Bob and the nameless contact are hidden at this point and are still members.
        QCOMPARE(dialog.members(), (QStringList{"a1", "b1", "n1"}));
        QCoreApplication::processEvents();
        saveScreenshot(&dialog, QStringLiteral("create_team_dialog"));

        auto *create = part<QPushButton>(&dialog, "teamCreateBtn");
        // A name made of spaces counts as missing, and three ticked members do not make up for it.
        part<QLineEdit>(&dialog, "teamNameEdit")->setText(QStringLiteral("   "));
        QTest::mouseClick(create, Qt::LeftButton);
        QCOMPARE(warnings, QStringList{"提示:请输入群聊名称"});
        QVERIFY(dialog.isVisible());
        // Unticking a hidden row takes its chip away.
        list->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(part<QLabel>(&dialog, "teamCountLabel")->text(), QStringLiteral("已选择 2 人"));
        for (int row : {0, 3})
            list->item(row)->setCheckState(Qt::Unchecked);
        // The name is valid now but nobody is ticked, so the same press brings the second warning.
        part<QLineEdit>(&dialog, "teamNameEdit")->setText(QStringLiteral(" 新群 "));
        QTest::mouseClick(create, Qt::LeftButton);
        QCOMPARE(warnings.last(), QStringLiteral("提示:请至少选择一个成员"));
        QVERIFY(dialog.isVisible());
        list->item(2)->setCheckState(Qt::Checked);
        QTest::mouseClick(create, Qt::LeftButton);
        // Still two warnings: the last press went through without another box.
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.teamName(), QStringLiteral("新群"));
        QCOMPARE(dialog.members(), QStringList{"c1"});
    }

    void creationSaysTheRequestWentAndToastsOnlyARefusal_data()
    {
        // 200 stands for success here; any other value is what the IM layer is told to answer.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("created") << 200 << true << QStringList();
        QTest::newRow("refused") << 803 << true << QStringList{"创建群失败: 803"};
        // The code plays no part in this row: without a sign-in the toast gives that reason and
        // not a number.
        QTest::newRow("not signed in") << 200 << false << QStringList{"SDK未登录"};
    }
    void creationSaysTheRequestWentAndToastsOnlyARefusal()
    {
        QFETCH(int, code);
        QFETCH(bool, signedIn);
        QFETCH(QStringList, toasts);
        QStringList boxes;
        MainWindowSeams seams;
        seams.runMessageBox = [&boxes](QMessageBox &box) {
            boxes << box.windowTitle() + ":" + box.text();
            return int(QMessageBox::Ok);
        };
        mainseams::set(seams);
        if (code != 200)
            nim::testing::setNextResult(kCreateOp, code);
        // Turned off only after the window has opened its chat, so that the creation alone is
        // affected.
        service->sdkLoggedIn = signedIn;
        // Connected before the request, so that an answer given during the call is caught as well.
        QSignalSpy answers(service->teams(), &Teams::teamOperationResult);
        w->requestTeamCreation(QStringLiteral("新群"), {amy()});
        // The box says only that the request was sent, so it is the same in all three rows. It is
        // checked before the wait, when the outcome may still be open.
        QCOMPARE(boxes, QStringList{"提示:群聊创建请求已发送"});
        QVERIFY(nim::testing::waitForIdle());
        // Checked only when signed in, because first() needs a recorded call to read.
        if (signedIn)
            QCOMPARE(nim::testing::calls(kCreateOp).first().args.value("ids").toStringList(),
                     QStringList{amy()});
        TRY_COMPARE(answers.size(), 1);
        QCOMPARE(textsOf(toastsOn(w)), toasts);
        // Only the answer to this request: later team results toast nothing here.
        emit service->teams()->teamOperationResult(false, QStringLiteral("later"));
        QCOMPARE(textsOf(toastsOn(w)), toasts);
    }
};

NUVARIN_TEST_MAIN(TestTeamFeatures)
#include "tst_teamfeatures.moc"
