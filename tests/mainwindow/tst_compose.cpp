/*
 * Drives a signed-in main window through the two helpers of its chat input and checks what lands
 * in the text and in the window's record of mentions. One sign-in serves the whole class, while
 * init() builds a window per case and cleanup() drops it with the team data put into the shared
 * NimService. Picker cases keep one order: openTeam() seeds the member cache, a ModalDriver gets
 * its callback, typeAt() types "@", and waitForPicker() sees the dialog come and go. What a case
 * wants to know about the dialog is copied out inside that callback. The emoji panel is a pop-up
 * and is clicked directly.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/EmojiTable.h"
#include "core/Palette.h"
#include "mainwindow/BadgeRowDelegate.h"
#include "mainwindow/BadgeRowModel.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>

#include <functional>

using namespace testsupport;

namespace {

const char *const kMembersOp = "nim_team_query_team_members_async";
// The same id keys the conversation row, the member cache and the nickname cache, which ties the
// three to one chat.
const char *const kTeam = "team_88";

// Holds one list row by value, so that it can be compared after the dialog and its model are gone.
struct PickerRow
{
    QString accid;
    // 1 for the row that stands for the whole team, 0 for a member.
    int everyone = 0;
    QString name;
    QString badge;
    QColor badgeColour; // as painted, beside the letter
};

// Finds the list by object name and gives null if the dialog has none; rowsOf() turns that into an
// empty result, while clickRow() needs the list to exist.
QListView *pickerList(QDialog *dialog)
{
    return dialog->findChild<QListView *>(QStringLiteral("mentionList"));
}

// Takes the texts from the model's roles but the badge colour from painted pixels, so it has to
// run while the dialog is on screen, that is inside a driver's callback. The colour holds for rows
// within the viewport, as the shot covers nothing else.
QList<PickerRow> rowsOf(QDialog *dialog)
{
    QList<PickerRow> rows;
    QListView *list = pickerList(dialog);
    if (!list)
        return rows;
    const auto *delegate = qobject_cast<BadgeRowDelegate *>(list->itemDelegate());
    const QImage shot = list->viewport()->grab().toImage();
    // On a scaled screen the shot has more pixels than the widget has units, so points are
    // multiplied before reading: at a ratio of 2, (14, 20) is read at (28, 40).
    const qreal ratio = shot.devicePixelRatio();
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        // Asking the delegate for the badge's place ties the sample point to its layout instead of
        // to numbers kept here.
        const QRect badge = delegate->badgeRect(list->visualRect(index));
        rows.append({index.data(Qt::UserRole).toString(), index.data(Qt::UserRole + 1).toInt(),
                     index.data(Qt::UserRole + 2).toString(),
                     index.data(BadgeRowModel::BadgeTextRole).toString(),
                     shot.pixelColor(QPoint(badge.left() + 4, badge.center().y()) * ratio)});
    }
    return rows;
}

QStringList namesOf(const QList<PickerRow> &rows)
{
    QStringList names;
    for (const PickerRow &row : rows)
        names.append(row.name);
    return names;
}

// Clicks the row as a user does.
void clickRow(QDialog *dialog, int index)
{
    QListView *list = pickerList(dialog);
    // An item view takes its mouse events on the viewport, and visualRect() is in viewport
    // coordinates, so the two fit without mapping.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(index, 0)).center());
}

// The type is the role in the team: 0 for a plain member, 1 for a manager, 2 for the owner.
TeamMemberData member(const QString &accid, int type = 0)
{
    TeamMemberData m;
    m.accid = accid;
    m.type = type;
    return m;
}

} // namespace

// The chat input's helpers: the @-member picker of team chats and the emoji panel.
class TestCompose : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set by init() and valid until cleanup() resets the fixture's window, so it must not be
    // carried from one case to the next.
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    QString self() const { return service->currentUser.accid; }
    // Looked up on every call, since each case has a window of its own.
    ChatInputWidget *input() const { return w->findChild<ChatInputWidget *>(); }
    QTextEdit *editor() const { return input()->findChild<QTextEdit *>(); }

    void addTeamRow()
    {
        // The row has to be listed before openConversation() runs, because that call is given
        // nothing but the id.
        ConversationInfo row;
        row.conversationId = QLatin1String(kTeam);
        row.name = QStringLiteral("周末群");
        row.isTeam = true;
        service->conversationList.append(row);
    }
    void removeTeamRow()
    {
        service->conversationList.removeIf(
            [](const ConversationInfo &c) { return c.conversationId == QLatin1String(kTeam); });
    }
    // Opens the team chat with these members cached; fetches of the opening are over.
    void openTeam(const QList<TeamMemberData> &members)
    {
        // Removing first keeps a single row for the team, however often it is opened.
        removeTeamRow();
        addTeamRow();
        w->openConversation(QLatin1String(kTeam));
        // Requests of the opening have to end before the cache is filled, or a late answer could
        // replace these members. The call log is cleared last, so that later counts cover just
        // what "@" asks for.
        QVERIFY(nim::testing::waitForIdle());
        service->teamMembers.insert(QLatin1String(kTeam), members);
        // Nicknames of an earlier opening go here, so a case sets its own after openTeam(), not
        // before.
        service->teamMemberNicks.remove(QLatin1String(kTeam));
        nim::testing::clearCalls();
    }
    // Types "@" as a user does; the picker, if any, has run when this returns.
    void typeAt() { QTest::keyClick(editor(), '@'); }
    // Expects a count of exactly 1, so a driver serves one picker; a case that opens a second one
    // needs a new driver.
    void waitForPicker(const ModalDriver &driver)
    {
        TRY_COMPARE(driver.opened, 1);
        TRY_VERIFY(!QApplication::activeModalWidget());
        // Each "@" builds its own dialog, gone when its run ends.
        TRY_VERIFY(driver.last.isNull());
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        // The picker leaves out the signed-in user, and the cases that expect this need a real id
        // to compare with.
        QVERIFY(!self().isEmpty());
    }
    void init()
    {
        // This first wait lets requests left by the previous case finish before a window exists to
        // receive them; the one after createWindow() does the same for the new window's own start.
        QVERIFY(nim::testing::waitForIdle());
        w = fx->createWindow();
        QVERIFY(w);
        QVERIFY(nim::testing::waitForIdle());
    }
    void cleanup()
    {
        // The window goes first, so that it is not there to show the shared lists while they are
        // emptied.
        fx->window.reset();
        removeTeamRow();
        service->teamMembers.clear();
        service->teamMemberNicks.clear();
    }
    void cleanupTestCase() { fx.reset(); }

    void pickerOnlyInTeamChats()
    {
        ModalDriver driver([](QDialog *) {});
        w->openConversation(amy());
        typeAt();
        // Gives a picker that opens through the event loop its chance to appear before the count
        // is checked for 0.
        QCoreApplication::processEvents();
        QCOMPARE(driver.opened, 0);
        QCOMPARE(input()->toPlainText(), QStringLiteral("@"));

        // The chat opened as a team stays one when the conversation list lets its row go.
        openTeam({member(self(), 2), member(amy())});
        removeTeamRow();
        input()->clear();
        typeAt();
        // The driver still stands at 0 from the friend chat, so the 1 awaited here is this picker
        // alone.
        waitForPicker(driver);
    }

    // The rows differ in the role of the signed-in user. For 1 and 2 the entry 所有人 leads the list;
    // the members follow in the order of the cache, without the user.
    void everyoneOnlyForManagersAndOwners_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("names");
        const QString amyName = QStringLiteral("艾米");
        const QString boName = QStringLiteral("小波");
        QTest::newRow("member") << 0 << QStringList{amyName, "群里的老张", "accid_zed"};
        QTest::newRow("manager") << 1 << QStringList{"所有人", amyName, "群里的老张", "accid_zed"};
        QTest::newRow("owner") << 2 << QStringList{"所有人", amyName, "群里的老张", "accid_zed"};
    }
    void everyoneOnlyForManagersAndOwners()
    {
        QFETCH(int, role);
        // The user sits between two others, which shows that leaving out a row keeps the order of
        // the rest.
        openTeam({member(amy()), member(self(), role), member(bo()), member("accid_zed")});
        // A team nickname wins over the friend's name; an unknown member shows its account id.
        service->teamMemberNicks[QLatin1String(kTeam)][bo()] = QStringLiteral("群里的老张");
        QList<PickerRow> rows;
        ModalDriver driver([&](QDialog *dialog) {
            rows = rowsOf(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("@ 群成员"));
            QCOMPARE(dialog->size(), QSize(320, 400));
            if (role == 2)
                saveScreenshot(dialog, QStringLiteral("mention_picker"));
        });
        typeAt();
        waitForPicker(driver);
        // QTEST compares with the "names" column of the current data row.
        QTEST(namesOf(rows), "names");
        if (role > 0) {
            // This row has a marker where the others have an account id.
            QCOMPARE(rows.first().accid, QStringLiteral("__ALL__"));
            QCOMPARE(rows.first().everyone, 1);
            QCOMPARE(rows.first().badge, QStringLiteral("@"));
            QCOMPARE(rows.first().badgeColour, palette::colour(palette::kMentionAll));
        }
        // The leading entry shifts the members by one: 艾米 is at 1 for a manager or owner and at 0
        // for a plain member.
        const PickerRow &amyRow = rows.at(role > 0 ? 1 : 0);
        QCOMPARE(amyRow.accid, amy());
        QCOMPARE(amyRow.everyone, 0);
        // The badge letter is the first character of the name shown.
        QCOMPARE(amyRow.badge, QStringLiteral("艾"));
        QCOMPARE(amyRow.badgeColour, palette::colour(palette::kAvatarPlaceholder));
        // Closed without a pick: the "@" stays, nothing is recorded.
        QCOMPARE(input()->toPlainText(), QStringLiteral("@"));
        QVERIFY(w->pickedMentionAccounts().isEmpty());
        QVERIFY(!w->everyoneMentionPicked());
    }

    void pickingAMemberInsertsTheNameAndRecordsTheAccount()
    {
        openTeam({member(self()), member(amy()), member(bo())});
        input()->setPlainText(QStringLiteral("你好 "));
        // setPlainText() leaves the cursor at the start, where the "@" would land in front of the
        // greeting.
        editor()->moveCursor(QTextCursor::End);
        // The user is left out, so the rows are 艾米 at 0 and 小波 at 1.
        ModalDriver driver([](QDialog *dialog) { clickRow(dialog, 1); });
        typeAt();
        waitForPicker(driver);
        QCOMPARE(input()->toPlainText(), QStringLiteral("你好 @小波 "));
        // Keyed by the name as shown, without the "@", and holding the account id.
        QCOMPARE(w->pickedMentionAccounts(), (QMap<QString, QString>{{"小波", bo()}}));
        QVERIFY(!w->everyoneMentionPicked());
        TRY_COMPARE(w->focusWidget(), editor());
        // A send mentions the picked account while its name is still in the text.
        bool everyone = true;
        // The flag starts as true, so the false checked next must have been written by
        // collectMentions().
        QCOMPARE(w->collectMentions(input()->toPlainText(), everyone), QStringList{bo()});
        QVERIFY(!everyone);
        // The name alone is not enough: without its "@" the account is not collected, although the
        // pick is still on record.
        QCOMPARE(w->collectMentions(QStringLiteral("你好 小波"), everyone), QStringList());
    }

    // The keyboard moves along the rows and Escape closes the picker without a pick; a row under
    // the pointer is painted tinted, the others on the list's colour.
    void keyboardAndHover()
    {
        openTeam({member(self()), member(amy()), member(bo())});
        QColor hovered, plain;
        ModalDriver driver([&](QDialog *dialog) {
            QListView *list = pickerList(dialog);
            const QModelIndex first = list->model()->index(0, 0);
            // Paints row 0 through the delegate into an image of its own. The hover state is set
            // by hand, so the result does not depend on where the pointer is, and it is the sole
            // difference between the two calls.
            const auto sideOf = [&](bool underPointer) {
                QStyleOptionViewItem option;
                option.rect = list->visualRect(first);
                option.state = QStyle::State_Enabled;
                if (underPointer)
                    option.state |= QStyle::State_MouseOver;
                // The image is just one row in size. Row 0 of an unscrolled list starts at the top
                // of the viewport, so painting at option.rect falls inside it.
                QImage row(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
                // Filled with the list's colour first, so a delegate that paints no background
                // leaves exactly that colour at the sample point.
                row.fill(palette::colour(palette::kField));
                QPainter painter(&row);
                list->itemDelegate()->paint(&painter, option, first);
                painter.end();
                return row.pixelColor(option.rect.width() - 4, option.rect.height() / 2);
            };
            hovered = sideOf(true);
            plain = sideOf(false);
            list->setFocus();
            // Starting on row 0 makes the expected row after one Down key 1.
            list->setCurrentIndex(first);
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex().row(), 1);
            QTest::keyClick(list, Qt::Key_Escape);
            QVERIFY(!dialog->isVisible());
        });
        typeAt();
        waitForPicker(driver);
        QCOMPARE(plain, palette::colour(palette::kField));
        QVERIFY(hovered != plain);
        QCOMPARE(input()->toPlainText(), QStringLiteral("@"));
        QVERIFY(w->pickedMentionAccounts().isEmpty());
        QVERIFY(!w->everyoneMentionPicked());
    }

    // A member who is not a friend shows the nickname of the name card, asked for as the list
    // opens, not the account id.
    void membersKnownByAccountTakeTheirCardsNames()
    {
        nim::testing::putNameCard({"accid_room_master", "群主大人", "", ""}, true);
        openTeam({member(self()), member("accid_room_master"), member(amy())});
        const QStringList expected{"群主大人", "艾米"};
        QStringList names;
        bool named = false;
        ModalDriver driver([&](QDialog *dialog) {
            // Waits inside the dialog's own run, as the card's answer arrives while the list is
            // already open.
            named =
                QTest::qWaitFor([&] { return namesOf(rowsOf(dialog)) == expected; }, kTryLimitMs);
            // Read again after the wait, so that a timeout reports the names really shown and not
            // just a false.
            names = namesOf(rowsOf(dialog));
            dialog->reject();
        });
        typeAt();
        waitForPicker(driver);
        QCOMPARE(names, expected);
        QVERIFY(named);
    }

    void pickingEveryoneSetsTheFlag()
    {
        // Role 1 puts 所有人 at row 0, the row clicked here.
        openTeam({member(self(), 1), member(amy())});
        ModalDriver driver([](QDialog *dialog) { clickRow(dialog, 0); });
        typeAt();
        waitForPicker(driver);
        QCOMPARE(input()->toPlainText(), QStringLiteral("@所有人 "));
        QVERIFY(w->everyoneMentionPicked());
        // The flag and the map are separate records; picking everyone adds no account.
        QVERIFY(w->pickedMentionAccounts().isEmpty());
        bool everyone = false;
        QCOMPARE(w->collectMentions(input()->toPlainText(), everyone), QStringList());
        QVERIFY(everyone);
    }

    void sameNickTwiceLastPickWins()
    {
        openTeam({member(self()), member(amy()), member(bo())});
        service->teamMemberNicks[QLatin1String(kTeam)][amy()] = QStringLiteral("小王");
        service->teamMemberNicks[QLatin1String(kTeam)][bo()] = QStringLiteral("小王");
        // The first round picks 艾米 and the second 小波, both shown as 小王. The map is keyed by that
        // name, so the second pick replaces the account of the first, while the text keeps both
        // mentions.
        for (int row : {0, 1}) {
            QList<PickerRow> rows;
            ModalDriver driver([&](QDialog *dialog) {
                rows = rowsOf(dialog);
                clickRow(dialog, row);
            });
            typeAt();
            waitForPicker(driver);
            QCOMPARE(namesOf(rows), (QStringList{"小王", "小王"}));
        }
        QCOMPARE(input()->toPlainText(), QStringLiteral("@小王 @小王 "));
        QCOMPARE(w->pickedMentionAccounts(), (QMap<QString, QString>{{"小王", bo()}}));
    }

    void emptyMemberCacheStartsAFetch()
    {
        openTeam({});
        // Starts with one blank row, so an empty list afterwards proves that the callback ran.
        QList<PickerRow> rows{{}};
        ModalDriver driver([&](QDialog *dialog) { rows = rowsOf(dialog); });
        typeAt();
        waitForPicker(driver);
        QVERIFY(rows.isEmpty());
        const auto calls = nim::testing::calls(QLatin1String(kMembersOp));
        // openTeam() cleared the log, so this one call comes from the "@".
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().args.value(QStringLiteral("tid")).toString(), QLatin1String(kTeam));

        // With members cached the next "@" lists them and asks nothing. The fetch's own answer
        // lands first, so it cannot overwrite the cache set here.
        QVERIFY(nim::testing::waitForIdle());
        service->teamMembers.insert(QLatin1String(kTeam), {member(self()), member(amy())});
        nim::testing::clearCalls();
        ModalDriver again([&](QDialog *dialog) { rows = rowsOf(dialog); });
        typeAt();
        waitForPicker(again);
        QCOMPARE(namesOf(rows), QStringList{"艾米"});
        QVERIFY(nim::testing::calls(QLatin1String(kMembersOp)).isEmpty());
    }

    void emojiPanelGridAndPlace()
    {
        w->openConversation(amy());
        auto *button = fx->find<QToolButton>("emojiBtn");
        QTest::mouseClick(button, Qt::LeftButton);
        auto *panel = w->findChild<QWidget *>(QStringLiteral("emojiPanel"));
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QVERIFY(panel->windowFlags().testFlag(Qt::Popup));
        QCOMPARE(panel->size(), QSize(304, 240));
        // The panel's left edge meets the button's, and 246 is its height of 240 plus a gap of 6
        // above the button: a button at y 700 puts the panel at 454.
        const QPoint anchor = button->mapToGlobal(QPoint(0, 0));
        // Where the window was put: the offscreen platform draws a frame around pop-ups too.
        QCOMPARE(panel->windowHandle()->framePosition(), QPoint(anchor.x(), anchor.y() - 246));

        auto *grid = panel->findChild<QWidget *>(QStringLiteral("emojiGrid"));
        auto *layout = qobject_cast<QGridLayout *>(grid->layout());
        // With 8 columns, 100 buttons fill 12 rows (96) and leave 4 for row 12, columns 0 to 3.
        // The last one is thus at (12, 3), which is entry 12 * 8 + 3 = 99 of the table, and (12,
        // 4) is empty.
        QCOMPARE(grid->findChildren<QToolButton *>().size(), 100);
        QCOMPARE(layout->rowCount(), 13);
        QCOMPARE(layout->columnCount(), 8);
        auto *last = layout->itemAtPosition(12, 3)->widget();
        QCOMPARE(last->toolTip(), emojiTable().at(99).first);
        QVERIFY(!layout->itemAtPosition(12, 4));
        QCOMPARE(layout->itemAtPosition(0, 0)->widget()->toolTip(), QStringLiteral("[笑]"));
        QVERIFY(!qobject_cast<QToolButton *>(last)->icon().isNull());

        auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("emojiScrollArea"));
        QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        TRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        const QImage shot = saveScreenshot(panel, QStringLiteral("emoji_panel"));
        QCOMPARE(colorAt(shot, panel, panel, 4, 120), QColor(palette::kField));
        panel->close();
    }

    void emojiPickInsertsAtTheCursor()
    {
        w->openConversation(amy());
        input()->setPlainText(QStringLiteral("你好"));
        QTextCursor cursor = editor()->textCursor();
        // Between the two characters, so the result tells insertion at the cursor from appending.
        cursor.setPosition(1);
        editor()->setTextCursor(cursor);
        QTest::mouseClick(fx->find<QToolButton>("emojiBtn"), Qt::LeftButton);
        // A QPointer turns null when its widget is destroyed, which is how the deletion after the
        // pick is seen.
        QPointer<QWidget> panel = w->findChild<QWidget *>(QStringLiteral("emojiPanel"));
        QVERIFY(panel);
        auto *grid = panel->findChild<QWidget *>(QStringLiteral("emojiGrid"));
        auto *first = qobject_cast<QGridLayout *>(grid->layout())->itemAtPosition(0, 0)->widget();
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(input()->toPlainText(), QStringLiteral("你[笑]好"));
        TRY_VERIFY(panel.isNull());
        TRY_COMPARE(w->focusWidget(), editor());
        // Every click builds a new panel.
        QTest::mouseClick(fx->find<QToolButton>("emojiBtn"), Qt::LeftButton);
        // The first panel had to be gone by now, since a lookup by the same name could otherwise
        // return it.
        QPointer<QWidget> second = w->findChild<QWidget *>(QStringLiteral("emojiPanel"));
        QVERIFY(second);
        second->close();
        TRY_VERIFY(second.isNull());
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included below it.
NUVARIN_TEST_MAIN(TestCompose)
#include "tst_compose.moc"
