/*
 * Drives the chat settings pane through a whole main window and checks what the widgets show,
 * which calls the test engine recorded and what the service caches hold. One signed-in fixture and
 * one service last for the whole run, while init gives each test a new window and an empty call
 * log. A team test calls addTeam before openSettings, because the pane opens only for a chat the
 * conversation list holds. Modal dialogs block the click that opens them, so a ModalDriver has to
 * be in place first and answers them from its callback. Most checks on engine calls wait for the
 * engine to go idle before they read the log or the toasts.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "im/Teams.h"
#include "mainwindow/ChatBackgroundDialog.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

using namespace testsupport;

namespace {

// The engine record, the conversation row and the cache entry share this id, and cleanup finds the
// row and the cache entry by it.
const char *const kTeam = "team_88";
// A new name and a new announcement both go out under this operation, so tests tell them apart by
// the recorded arguments or clear the log in between.
const char *const kUpdateOp = "nim_team_update_team_info_async";
const char *const kMuteOp = "nim_team_mute_async";

// The type decides the role text in the full member list: 2 is listed as 群主, 1 as 管理员, and 0 gets
// no suffix. With an empty nick the pane falls back to another name, such as the account id "m7".
Json::Value memberJson(const QString &accid, const QString &nick = QString(), int type = 0)
{
    Json::Value m(Json::objectValue);
    m["accid"] = accid.toStdString();
    m["nick"] = nick.toStdString();
    m["type"] = type;
    return m;
}

// The titles come in the order of the object tree, so comparing them with a list checks the order
// of the rows as well as their presence.
QStringList linkTitles(QWidget *page)
{
    QStringList titles;
    for (QPushButton *cover :
         page->findChildren<QPushButton *>(QStringLiteral("settingsRowButton")))
        titles.append(cover->accessibleName());
    return titles;
}

// Takes every check box below the page, whatever its object name, so a switch added to the pane
// changes this list.
QStringList switchTitles(QWidget *page)
{
    QStringList titles;
    for (QCheckBox *box : page->findChildren<QCheckBox *>())
        titles.append(box->accessibleName());
    return titles;
}

// Earlier toasts that still exist are returned too. Callers therefore take last() for the newest
// one, or value(0), which gives an empty string when there is none.
QStringList toastTexts(QWidget *host)
{
    QStringList texts;
    for (QLabel *toast : host->findChildren<QLabel *>(QStringLiteral("ToastLabel")))
        texts.append(toast->text());
    return texts;
}

// Compares channel by channel and ignores alpha. For "#0d0f14", which is 13, 15, 20, a red value
// from 9 to 17 passes with the default tolerance.
bool near(const QColor &got, const char *wanted, int tolerance = 4)
{
    const QColor want = QColor::fromString(QLatin1String(wanted));
    return qAbs(got.red() - want.red()) <= tolerance &&
           qAbs(got.green() - want.green()) <= tolerance &&
           qAbs(got.blue() - want.blue()) <= tolerance;
}

} // namespace

// The chat settings pane of one-to-one and team chats, its team entries, and the chat
// background dialog it opens.
class TestChatSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from the fixture, which holds the window. cleanup destroys it, so the pointer is
    // good only from init to cleanup.
    MainWindow *w = nullptr;
    // The shared instance outlives each window, so anything a test leaves in its lists and caches
    // would be seen by the next test.
    NimService *service = nullptr;

    // The friend's account id is also the id of the one-to-one conversation.
    QString amy() const { return fx->friends.at(0).accid; }
    QString self() const { return service->currentUser.accid; }
    QStackedWidget *stack() const { return fx->find<QStackedWidget>("rightStack"); }
    // Looked up anew at each call, so after a click it gives the page the stack has switched to.
    QWidget *page() const { return stack()->currentWidget(); }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }

    // A team of `count` members (the user first, as owner) in the engine, the conversation list
    // and the team cache.
    void addTeam(int count, bool muted = false)
    {
        const std::string tid = kTeam;
        const QString me = self();
        // Calls still under way finish before the state they work on is changed.
        nim::testing::waitForIdle();
        nim::Engine::instance().updateTeamState([&](nim::Engine::TeamState &teams) {
            nim::Engine::StoredTeam team;
            team.info["tid"] = tid;
            team.info["name"] = "周末群";
            team.info["valid"] = 1;
            team.info["announcement"] = "周五聚餐";
            team.info["mute_all"] = muted ? 1 : 0;
            team.local = true;
            // The user gets no team nick, which is why the pane shows 未设置 as the nickname.
            team.members.push_back(memberJson(me, QString(), 2));
            // Six characters are more than a cell of the strip shows, so this member tests the
            // shortening.
            team.members.push_back(
                memberJson(QStringLiteral("m1"), QStringLiteral("一二三四五六"), 1));
            team.members.push_back(memberJson(QStringLiteral("m2"), QStringLiteral("鱼")));
            // The three members above are there for any count, so the loop starts at 3. A count of
            // 12 adds m3 to m11, and a count below 3 still gives three members.
            for (int i = 3; i < count; ++i)
                team.members.push_back(memberJson(QStringLiteral("m%1").arg(i)));
            teams[tid] = team;
        });
        // Without this row the id would be unknown to the conversation list, and the pane does not
        // open for such a chat.
        ConversationInfo row;
        row.conversationId = QLatin1String(kTeam);
        row.name = QStringLiteral("周末群");
        row.isTeam = true;
        service->conversationList.append(row);
        // Repeats the engine's name, announcement and mute state, so the pane starts from the same
        // values whichever of the two it reads.
        TeamInfoData info;
        info.teamId = QLatin1String(kTeam);
        info.name = QStringLiteral("周末群");
        info.announcement = QStringLiteral("周五聚餐");
        info.muteAll = muted;
        service->teamCache.insert(info.teamId, info);
    }

    // Opens the conversation and its settings pane with the header button.
    QWidget *openSettings(const QString &id)
    {
        w->openConversation(id);
        // QVERIFY ends in a plain return, which does not fit a function with a return value.
        // Failures therefore go out as a null pointer.
        if (!firstPageShown(id))
            return nullptr;
        nim::testing::waitForIdle();
        QTest::mouseClick(fx->find<QPushButton>("chatSettingsButton"), Qt::LeftButton);
        // Lets the calls that the opening pane makes come back, so the caller finds it filled in.
        nim::testing::waitForIdle();
        // The stack stays on the chat page when the pane is refused, so the object name tells
        // whether it really opened.
        return page()->objectName() == QLatin1String("chatSettingsPage") ? page() : nullptr;
    }

    // Finds the row by its exact accessible name. QFAIL leaves only this helper, so after a
    // missing row the calling test runs on, already marked as failed.
    void clickRow(QWidget *pane, const QString &title)
    {
        for (QPushButton *cover :
             pane->findChildren<QPushButton *>(QStringLiteral("settingsRowButton"))) {
            if (cover->accessibleName() != title)
                continue;
            // A Qt child widget is 100 pixels wide until something sizes it. A greater width shows
            // that the layout has run and that a click in the middle lands on the row.
            TRY_VERIFY(cover->width() > 100);
            QTest::mouseClick(cover, Qt::LeftButton);
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no row ") + title));
    }

    // Returns the member cells and the add cell in strip order. The pane must be that of a team,
    // because the strip is taken to exist. The anchored pattern and the search among direct
    // children keep out the labels inside the cells.
    QList<QWidget *> cells(QWidget *pane)
    {
        return pane->findChild<QWidget *>(QStringLiteral("memberStrip"))
            ->findChildren<QWidget *>(
                QRegularExpression(QStringLiteral("^(memberCell|addMemberCell)$")),
                Qt::FindDirectChildrenOnly);
    }

    // The colour in the transcript's empty upper part.
    QColor transcriptColour()
    {
        // The image's width and pixelColor both count device pixels, so the middle is right at any
        // scale factor. The point, 12 pixels from the top, shows the background only while no
        // message reaches that high.
        const QImage shot = view()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, 12);
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        // Has to come after the sign-in, because self() reads the current user from the service.
        service = NimService::instance();
        QVERIFY(!self().isEmpty());
    }
    void init()
    {
        QVERIFY(nim::testing::waitForIdle());
        w = fx->createWindow();
        QVERIFY(w);
        QVERIFY(nim::testing::waitForIdle());
        // Comes last, so that calls made by the starting window do not count among those a test
        // looks for.
        nim::testing::clearCalls();
    }
    void cleanup()
    {
        // The window goes first and its calls are waited for. Otherwise it could still react while
        // the lists and caches under it are being emptied.
        fx->window.reset();
        QVERIFY(nim::testing::waitForIdle());
        // Removes just the team's row, since the fixture's own conversations are needed by the
        // next test.
        service->conversationList.removeIf(
            [](const ConversationInfo &c) { return c.conversationId == QLatin1String(kTeam); });
        service->teamCache.remove(QLatin1String(kTeam));
        service->teamMembers.clear();
        service->teamMemberNicks.clear();
        nim::Engine::instance().updateTeamState(
            [](nim::Engine::TeamState &teams) { teams.clear(); });
        // Chosen backgrounds are kept as files. Left on disk, they would colour the transcript of
        // a later test that expects the plain one.
        QDir(chatBackgroundDir()).removeRecursively();
    }
    void cleanupTestCase() { fx.reset(); }

    // Covers both ways to get no pane: with no conversation open a message box says so, and for a
    // conversation missing from the list the chat page simply stays.
    void paneNeedsAKnownOpenConversation()
    {
        QString title;
        QString text;
        {
            // The texts are copied out here because the dialog is gone by the time
            // showChatSettings returns.
            ModalDriver driver([&](QDialog *d) {
                title = d->windowTitle();
                text = qobject_cast<QMessageBox *>(d)->text();
            });
            w->showChatSettings();
            QCOMPARE(driver.opened, 1);
        }
        QCOMPARE(title, QStringLiteral("提示"));
        QCOMPARE(text, QStringLiteral("请先选择一个会话"));
        // A chat the conversation list does not hold shows nothing.
        QVERIFY(!openSettings(QStringLiteral("stranger_1")));
        QCOMPARE(page()->objectName(), QStringLiteral("chatPage"));
    }

    void oneToOnePane()
    {
        QWidget *pane = openSettings(amy());
        QVERIFY(pane);
        QCOMPARE(linkTitles(pane),
                 QStringList({"查找聊天内容", "聊天背景", "清空聊天记录", "投诉"}));
        QCOMPARE(switchTitles(pane), QStringList({"消息免打扰", "置顶聊天"}));
        QVERIFY(!pane->findChild<QWidget *>(QStringLiteral("memberCard")));
        QVERIFY(!pane->findChild<QPushButton *>(QStringLiteral("leaveTeamButton")));
        const QImage shot = saveScreenshot(pane, QStringLiteral("chatsettings_p2p"));
        // The corner of the pane has the same dark colour as a transcript without a chosen
        // background.
        QVERIFY(near(shot.pixelColor(5, 5), "#0d0f14"));

        // Pinning a one-to-one chat pins the user session (kind 0).
        pane->findChild<QCheckBox *>(QStringLiteral("stickTopSwitch"))->click();
        QVERIFY(nim::testing::waitForIdle());
        const QList<nim::CallRecord> pins =
            nim::testing::calls(QStringLiteral("nim_session_set_top"));
        // init emptied the log, so exactly one record means that opening the pane pinned nothing
        // and the click sent a single request.
        QCOMPARE(pins.size(), 1);
        QCOMPARE(pins[0].args.value("to_type").toInt(), 0);
        QCOMPARE(pins[0].args.value("id").toString(), amy());
        QCOMPARE(pins[0].args.value("top").toBool(), true);

        // "查找聊天内容" goes back to the chat with the search field focused.
        clickRow(pane, QStringLiteral("查找聊天内容"));
        QCOMPARE(page()->objectName(), QStringLiteral("chatPage"));
        // QWidget::focusWidget also answers for a window that is not active, so the check does not
        // depend on the desktop giving the test window the focus.
        TRY_COMPARE(w->focusWidget(), fx->find<QWidget>("chatSearchEdit"));
    }

    void teamPaneShowsEightMembersAndTheAddCell()
    {
        // Twelve members are more than the strip's eight, so the strip and the full list have to
        // differ.
        addTeam(12);
        QWidget *pane = openSettings(QLatin1String(kTeam));
        QVERIFY(pane);
        QCOMPARE(linkTitles(pane),
                 QStringList({"群聊名称", "群公告", "在群内显示的名称", "查找聊天内容", "聊天背景",
                              "清空聊天记录", "投诉"}));
        QCOMPARE(switchTitles(pane), QStringList({"群禁言", "消息免打扰", "置顶聊天"}));
        QVERIFY(pane->findChild<QPushButton *>(QStringLiteral("leaveTeamButton")));
        QCOMPARE(pane->findChild<QLabel *>(QStringLiteral("teamNickValue"))->text(),
                 QStringLiteral("未设置"));

        // The engine's answer has redrawn the strip: 8 of 12 members, then the add cell.
        TRY_COMPARE(service->getTeamMembers(QLatin1String(kTeam)).size(), 12);
        TRY_COMPARE(cells(pane).size(), 9);
        // Fetched only after the strip has settled, because a redraw replaces the cells and an
        // older list would point to deleted widgets.
        const QList<QWidget *> shown = cells(pane);
        QCOMPARE(shown.last()->objectName(), QStringLiteral("addMemberCell"));
        auto nameOf = [&](int i) {
            return shown[i]->findChild<QLabel *>(QStringLiteral("memberName"))->text();
        };
        auto avatarOf = [&](int i) {
            return shown[i]->findChild<QLabel *>(QStringLiteral("memberAvatar"))->text();
        };
        // "一二三四五六" is cut to its first four characters plus three dots, while the avatar takes
        // just the first character. "m7" below is short enough to stay whole.
        QCOMPARE(nameOf(1), QStringLiteral("一二三四..."));
        QCOMPARE(avatarOf(1), QStringLiteral("一"));
        QCOMPARE(nameOf(2), QStringLiteral("鱼"));
        QCOMPARE(avatarOf(2), QStringLiteral("鱼"));
        // Index 0 is the user, so index 7 is m7, the eighth and last member shown.
        QCOMPARE(nameOf(7), QStringLiteral("m7"));
        // The add cell keeps its caption in a label of the same name as the member cells, so the
        // same lookup reads it.
        QCOMPARE(nameOf(8), QStringLiteral("添加"));

        // "查看全部 ›" lists all twelve with their roles.
        QString list;
        {
            ModalDriver driver([&](QDialog *d) { list = qobject_cast<QMessageBox *>(d)->text(); });
            QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("allMembersButton")),
                              Qt::LeftButton);
        }
        // The text stops before the user's own name, which depends on the signed-in account. The
        // next check picks up right after that name, at the role.
        QVERIFY(list.startsWith(QStringLiteral("群成员列表（共 12 人）：\n\n1. ")));
        QVERIFY(list.contains(QStringLiteral("（群主）\n2. 一二三四五六（管理员）\n3. 鱼\n")));
        QVERIFY(list.endsWith(QStringLiteral("12. m11\n")));

        // The whole column, also the part below the pane's bottom edge.
        QVERIFY(!saveScreenshot(pane->findChild<QWidget *>(QStringLiteral("chatSettingsColumn")),
                                QStringLiteral("chatsettings_team_column"))
                     .isNull());
        const QImage shot = saveScreenshot(pane, QStringLiteral("chatsettings_team"));
        const QWidget *card = pane->findChild<QWidget *>(QStringLiteral("memberCard"));
        // The point is given in the card's coordinates, 4 pixels from its left edge and half way
        // down. The card's colour is 6, 6 and 7 steps from the pane's #0d0f14, more than the
        // tolerance of 4, so a missing card background would fail.
        QVERIFY(near(colorAt(shot, pane, card, 4, card->height() / 2), "#13151b"));

        // Pinning a team pins the team session (kind 1).
        pane->findChild<QCheckBox *>(QStringLiteral("stickTopSwitch"))->click();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(nim::testing::calls(QStringLiteral("nim_session_set_top"))
                     .last()
                     .args.value("to_type")
                     .toInt(),
                 1);
    }

    void reopeningReplacesThePage()
    {
        addTeam(4);
        // A QPointer turns null when its page is deleted, which makes it possible to see the old
        // page go.
        QPointer<QWidget> first = openSettings(QLatin1String(kTeam));
        QVERIFY(first);
        QPointer<QWidget> second = openSettings(QLatin1String(kTeam));
        QVERIFY(second && second != first);
        // Retried, because the old page may be deleted only after the new one is already shown.
        TRY_VERIFY(first.isNull());
        int pages = 0;
        for (int i = 0; i < stack()->count(); ++i)
            pages += stack()->widget(i)->objectName() == QLatin1String("chatSettingsPage");
        QCOMPARE(pages, 1);
        // Four members and the add cell make five.
        TRY_COMPARE(cells(second).size(), 5);

        // Only the newest strip follows member lists, and only of its own team.
        TeamMemberData one;
        one.accid = QStringLiteral("solo");
        emit service->teams()->teamMembersLoaded(QStringLiteral("other_team"), {one});
        // Compared at once and without a retry, because a list for another team must leave the
        // strip as it is.
        QCOMPARE(cells(second).size(), 5);
        emit service->teams()->teamMembersLoaded(QLatin1String(kTeam), {one});
        // The list now holds one member, so one cell and the add cell remain. The retry gives the
        // replaced cells time to go.
        TRY_COMPARE(cells(second).size(), 2);

        // Back to the chat keeps the page in the stack until the next call.
        QTest::mouseClick(second->findChild<QPushButton *>(QStringLiteral("settingsBackButton")),
                          Qt::LeftButton);
        QCOMPARE(page()->objectName(), QStringLiteral("chatPage"));
        QVERIFY(stack()->indexOf(second) >= 0);
    }

    void teamMuteStartsFromTheRealStateAndReportsTheAnswer()
    {
        // Muted from the start, so a switch that ignored the team's state and began unchecked
        // would be noticed.
        addTeam(3, true);
        QWidget *pane = openSettings(QLatin1String(kTeam));
        auto *mute = pane->findChild<QCheckBox *>(QStringLiteral("teamMuteSwitch"));
        QVERIFY(mute->isChecked());

        mute->click();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(nim::testing::calls(QLatin1String(kMuteOp)).last().args.value("mute").toBool(),
                 false);
        QCOMPARE(toastTexts(w).last(), QStringLiteral("禁言设置已更新"));
        QVERIFY(!mute->isChecked());

        // A refusal is told and the switch goes back.
        nim::testing::setNextResult(QLatin1String(kMuteOp), 802);
        mute->click();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(toastTexts(w).last(), QStringLiteral("设置失败"));
        // The accepted click left the switch off and this one asked for on. After the refusal it
        // is off again, the last state the engine accepted.
        QVERIFY(!mute->isChecked());

        // A new pane starts from the state the service confirmed.
        pane = openSettings(QLatin1String(kTeam));
        // addTeam stored the team as muted. An unchecked switch here shows that the accepted
        // answer was kept for later panes and the refused one was not.
        QVERIFY(!pane->findChild<QCheckBox *>(QStringLiteral("teamMuteSwitch"))->isChecked());
    }

    void announcementStartsWithTheCurrentText()
    {
        addTeam(3);
        QWidget *pane = openSettings(QLatin1String(kTeam));
        QString shown;
        {
            ModalDriver driver([&](QDialog *d) {
                // Read before accept(), while the field still holds the text the pane put there.
                shown = qobject_cast<QInputDialog *>(d)->textValue();
                d->accept();
            });
            clickRow(pane, QStringLiteral("群公告"));
            QCOMPARE(driver.opened, 1);
        }
        QCOMPARE(shown, QStringLiteral("周五聚餐"));
        QVERIFY(nim::testing::waitForIdle());
        // Accepting the unchanged text sends no update. The wait before this gives a call sent by
        // mistake time to reach the log.
        QVERIFY(nim::testing::calls(QLatin1String(kUpdateOp)).isEmpty());

        {
            ModalDriver driver([](QDialog *d) {
                qobject_cast<QInputDialog *>(d)->setTextValue(QStringLiteral("周六聚餐"));
                d->accept();
            });
            clickRow(pane, QStringLiteral("群公告"));
        }
        QVERIFY(nim::testing::waitForIdle());
        const QList<nim::CallRecord> updates = nim::testing::calls(QLatin1String(kUpdateOp));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].args.value("announcement").toString(), QStringLiteral("周六聚餐"));
        QCOMPARE(toastTexts(w).last(), QStringLiteral("公告已更新"));
        // The cache has to hold the new text as well, not just the toast and the request.
        QCOMPARE(service->teamCache.value(QLatin1String(kTeam)).announcement,
                 QStringLiteral("周六聚餐"));
    }

    void renameNicknameAndLeaveTellTheRealResult()
    {
        addTeam(3);
        QWidget *pane = openSettings(QLatin1String(kTeam));
        // Builds the dialog callback for a given text. The text is captured by value because the
        // callback runs after this lambda has returned.
        auto type = [](const QString &text) {
            return [text](QDialog *d) {
                qobject_cast<QInputDialog *>(d)->setTextValue(text);
                d->accept();
            };
        };
        {
            ModalDriver driver(type(QStringLiteral("新群名")));
            clickRow(pane, QStringLiteral("群聊名称"));
        }
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(nim::testing::calls(QLatin1String(kUpdateOp)).last().args.value("name").toString(),
                 QStringLiteral("新群名"));
        QCOMPARE(toastTexts(w).last(), QStringLiteral("群名已更新"));

        // Has to be set before the dialog is answered, because accepting it is what sends the
        // request.
        nim::testing::setNextResult(QLatin1String(kUpdateOp), 802);
        {
            ModalDriver driver(type(QStringLiteral("再改")));
            clickRow(pane, QStringLiteral("群聊名称"));
        }
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(toastTexts(w).last(), QStringLiteral("更新失败"));

        // An empty name sends nothing.
        nim::testing::clearCalls();
        {
            ModalDriver driver(type(QString()));
            clickRow(pane, QStringLiteral("群聊名称"));
        }
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(nim::testing::calls(QLatin1String(kUpdateOp)).isEmpty());

        // The nickname is trimmed and shown at once.
        {
            ModalDriver driver(type(QStringLiteral("  小王 ")));
            clickRow(pane, QStringLiteral("在群内显示的名称"));
        }
        // Checked before the wait for the engine, so the label must have changed without its
        // answer.
        QCOMPARE(pane->findChild<QLabel *>(QStringLiteral("teamNickValue"))->text(),
                 QStringLiteral("小王"));
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(nim::testing::calls(QStringLiteral("nim_team_update_my_property_async"))
                     .last()
                     .args.value("nick")
                     .toString(),
                 QStringLiteral("小王"));

        {
            ModalDriver driver([](QDialog *d) {
                auto *box = qobject_cast<QMessageBox *>(d);
                // A failed QCOMPARE leaves only this callback. Yes is then not clicked, and the
                // count of leave calls below fails too.
                QCOMPARE(box->text(), QStringLiteral("确定要退出该群聊吗？"));
                box->button(QMessageBox::Yes)->click();
            });
            QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("leaveTeamButton")),
                              Qt::LeftButton);
        }
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(nim::testing::calls(QStringLiteral("nim_team_leave_async")).size(), 1);
        QCOMPARE(toastTexts(w).last(), QStringLiteral("已退出群聊"));
        // Leaving the team does not switch pages: the pane is still the current one after the
        // answer.
        QCOMPARE(page(), pane);
    }

    void clearHistoryEmptiesTheTranscript()
    {
        // Puts a message into the transcript first, since clearing an empty one would prove
        // nothing.
        QVERIFY(fx->injectPeerText(amy(), QStringLiteral("clear-1"), QStringLiteral("要清掉的")));
        QWidget *pane = openSettings(amy());
        QVERIFY(view()->shownItemCount() > 0);
        {
            ModalDriver driver([](QDialog *d) {
                qobject_cast<QMessageBox *>(d)->button(QMessageBox::No)->click();
            });
            clickRow(pane, QStringLiteral("清空聊天记录"));
        }
        // Answering No must leave the messages where they are.
        QVERIFY(view()->shownItemCount() > 0);
        {
            ModalDriver driver([](QDialog *d) {
                qobject_cast<QMessageBox *>(d)->button(QMessageBox::Yes)->click();
            });
            clickRow(pane, QStringLiteral("清空聊天记录"));
        }
        // No wait is needed: the transcript is already empty when the click returns.
        QCOMPARE(view()->shownItemCount(), 0);
    }

    void chosenColourShowsBehindTheTranscript()
    {
        w->openConversation(amy());
        const QColor plain = transcriptColour();
        // Fixes the starting colour, which the last step of this test has to bring back.
        QVERIFY(near(plain, "#0d0f14"));

        // The global background first, then the conversation's own on top of it.
        {
            ModalDriver driver([](QDialog *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("全局聊天背景"));
                // The third swatch, index 2, is the one that gives #EAF2FB below.
                d->findChildren<QPushButton *>(QStringLiteral("backgroundColour")).at(2)->click();
            });
            w->showChatBackgroundDialog(QLatin1String(kGlobalChatBackgroundKey));
        }
        TRY_VERIFY(near(transcriptColour(), "#EAF2FB"));

        QWidget *pane = openSettings(amy());
        QString toast;
        {
            ModalDriver driver([&](QDialog *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("聊天背景"));
                const QList<QPushButton *> swatches =
                    d->findChildren<QPushButton *>(QStringLiteral("backgroundColour"));
                QCOMPARE(swatches.size(), 6);
                QCOMPARE(swatches[3]->toolTip(), QStringLiteral("#FDF2E3"));
                // Two colours at once: their files have the same size and time stamp, and the
                // rewritten file must not show the first one.
                swatches[0]->click();
                swatches[1]->click();
                // The toast sits on the dialog, not on the main window, so it has to be read while
                // the dialog exists.
                toast = toastTexts(d).value(0);
                saveScreenshot(d, QStringLiteral("chatbackground_dialog"));
            });
            clickRow(pane, QStringLiteral("聊天背景"));
            QCOMPARE(driver.opened, 1);
        }
        QCOMPARE(toast, QStringLiteral("背景已更新"));
        // The transcript belongs to the chat page, so the test goes back there before it looks at
        // the colour.
        QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("settingsBackButton")),
                          Qt::LeftButton);
        // The global #EAF2FB differs from this colour by only 2 in red and in green, but by 17 in
        // blue. The blue channel alone tells the two apart within the tolerance of 4.
        TRY_VERIFY2(near(transcriptColour(), "#E8F4EA"), qPrintable(transcriptColour().name()));
        saveScreenshot(w, QStringLiteral("chatbackground_transcript"));

        // Another chat shows the global background; back here the own one again.
        w->openConversation(fx->friends.at(1).accid);
        QVERIFY(near(transcriptColour(), "#EAF2FB"));
        w->openConversation(amy());
        QVERIFY(near(transcriptColour(), "#E8F4EA"));

        // "恢复默认" falls back to the global background, a failed picture changes nothing.
        {
            ModalDriver driver([](QDialog *d) {
                auto *dialog = qobject_cast<ChatBackgroundDialog *>(d);
                // Hands the path straight to the dialog, so no file chooser has to be driven.
                dialog->choosePicture(QStringLiteral("/nonexistent/bg.png"));
                // Read before the default button is pressed, so the toast can come only from the
                // failed picture.
                QCOMPARE(toastTexts(d).value(0), QStringLiteral("图片加载失败"));
                d->findChild<QPushButton *>(QStringLiteral("backgroundDefaultButton"))->click();
            });
            w->showChatBackgroundDialog(amy());
        }
        QVERIFY(near(transcriptColour(), "#EAF2FB"));
        {
            ModalDriver driver([](QDialog *d) {
                d->findChild<QPushButton *>(QStringLiteral("backgroundDefaultButton"))->click();
            });
            w->showChatBackgroundDialog(QLatin1String(kGlobalChatBackgroundKey));
        }
        // The conversation's own background was already removed, so without the global one the
        // colour measured at the start returns.
        QVERIFY(near(transcriptColour(), "#0d0f14"));
    }
};

NUVARIN_TEST_MAIN(TestChatSettings)
#include "tst_chatsettings.moc"
