// The calendar page's two dialogs driven as a user would: the task editor (validation, the
// multi-day and time rules, the saved task, the page's jump and toast) and the calendar manager
// (lists, adding, colours, showing, deleting after the question, the page rebuilt on close).
#include "CalendarFixture.h"
#include "app/Startup.h"
#include "core/Clock.h"
#include "discover/CalendarWidget.h"
#include "discover/DayCell.h"
#include "discover/SourceManagerDialog.h"
#include "discover/TaskEditorDialog.h"
#include "support/Looks.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>

using namespace calendarfixture;

namespace {

// Finds a descendant at any depth by type and object name and returns null when there is none.
// Most callers use the result unchecked, so a renamed control crashes the test. defaultLists()
// instead turns the pointer into a bool to ask whether a row has a badge or a delete button at
// all.
template<typename T>
T *child(QWidget *in, const char *name)
{
    return in->findChild<T *>(QLatin1String(name));
}

// Sends a press and release to the widget's centre, then handles pending events, so what the click
// queued has run before the caller looks. QVERIFY leaves just this helper: a null widget is
// recorded as a failure while the calling test goes on.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    QCoreApplication::processEvents();
}

void typeInto(QLineEdit *edit, const QString &text)
{
    // Selecting the old text first makes the insert replace it. blankCalendarName() relies on this
    // when a real name takes the place of the three blanks.
    edit->setFocus();
    edit->selectAll();
    // keyClicks knows only ASCII keys; insert() types like an input method.
    edit->insert(text);
}

QColor textColour(QLabel *label)
{
    // A style sheet's colour reaches the palette when the widget is polished, so the colour is
    // read after that.
    label->ensurePolished();
    return label->palette().color(label->foregroundRole());
}

// What a message box showed, copied out as plain values because the box itself belongs to the code
// that asked. A defaultButton of 0 means the box had no default.
struct Box
{
    QString title;
    QString text;
    int defaultButton = 0;
};

} // namespace

class TestCalendarDialogs : public QObject
{
    Q_OBJECT

private:
    // Declared before the page, which works on a raw pointer to it: members are destroyed in
    // reverse order, so the page goes first. cleanup() keeps the same order.
    std::unique_ptr<CalendarStore> store;
    std::unique_ptr<CalendarWidget> page;
    // The id of the "工作" calendar in the current store, looked up by name in init() since each
    // test gets a new store.
    QString workId;
    QList<Box> boxes;
    // The button the runner reports as pressed. It is No unless a test changes it, so nothing gets
    // confirmed by accident.
    int boxAnswer = QMessageBox::No;

    std::unique_ptr<TaskEditorDialog> editor()
    {
        auto dialog = std::make_unique<TaskEditorDialog>(store.get(), kToday);
        dialog->show();
        // QVERIFY expands to a bare return, which does not compile in a function that returns a
        // value, hence the lambda called on the spot. If the window is not exposed, the failure is
        // recorded and the dialog is still returned.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(dialog.get())); }();
        return dialog;
    }
    // Takes the place of showing a question: the box is recorded in boxes and answered at once, so
    // no nested event loop waits for a user. boxAnswer is read at the time of the question, so a
    // test may change it after the dialog was made.
    SourceManagerDialog::BoxRunner runner()
    {
        return [this](QMessageBox &box) {
            boxes.append({box.windowTitle(), box.text(),
                          box.defaultButton() ? int(box.standardButton(box.defaultButton())) : 0});
            return boxAnswer;
        };
    }
    std::unique_ptr<SourceManagerDialog> manager()
    {
        auto dialog = std::make_unique<SourceManagerDialog>(store.get(), runner());
        dialog->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(dialog.get())); }();
        return dialog;
    }
    // The names of the rows shown in the first ("我的日历") or second ("订阅日历") list.
    static QList<QWidget *> listRows(QDialog *dialog, int list)
    {
        QCoreApplication::processEvents();
        // Both lists use the same object name, so they are told apart by their order among the
        // dialog's children: 0 is the user's own calendars, 1 the subscribed ones.
        QWidget *host = dialog->findChildren<QWidget *>(QStringLiteral("srcListHost")).at(list);
        QList<QWidget *> rows;
        for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("srcRow"))) {
            // isHidden() looks at the row's own flag, whereas isVisible() would also depend on the
            // ancestors being shown.
            if (!row->isHidden())
                rows.append(row);
        }
        return rows;
    }
    // Names come in the order of the child widgets. Tests compare whole lists and take the last
    // entry as the newest calendar, so that order matters.
    static QStringList rowNames(QDialog *dialog, int list)
    {
        QStringList names;
        for (QWidget *row : listRows(dialog, list))
            names.append(child<QLabel>(row, "srcName")->text());
        return names;
    }
    // Searches the user's own list first, so a name present in both lists gives that row, and
    // returns null when neither has it. Tests look a row up again after a change to the lists,
    // since the widget they held may have been replaced.
    static QWidget *rowNamed(QDialog *dialog, const QString &name)
    {
        for (int list = 0; list < 2; ++list) {
            for (QWidget *row : listRows(dialog, list)) {
                if (child<QLabel>(row, "srcName")->text() == name)
                    return row;
            }
        }
        return nullptr;
    }
    // The page gets the same runner as manager(), so a question asked through it is recorded too.
    // The view may be finished after refresh() returns, hence the wait for isBuilt() before a test
    // looks for day cells.
    void openPage()
    {
        page = std::make_unique<CalendarWidget>(store.get(), runner());
        page->resize(380, 760);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->refresh();
        TRY_VERIFY(page->isBuilt());
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // The fonts are mapped before the first widget exists, and the holiday feed and cache are
        // set before init() makes the first store.
        startup::mapWindowsFonts();
        quietHolidays();
    }
    void init()
    {
        // The clock is fixed before the store is made, so both agree on the day. The odd 41
        // minutes and 27 seconds let savedFields() recognise this clock in createdAt, and keep the
        // editor's 09:00 default apart from the current time.
        clock::setNow(QDateTime(kToday, QTime(9, 41, 27)));
        // Starts from a removed calendar file, so calendars and tasks added or deleted by one test
        // or data row do not reach the next.
        store = freshStore();
        workId = sourceId(*store, QStringLiteral("工作"));
        boxes.clear();
        boxAnswer = QMessageBox::No;
    }
    void cleanup()
    {
        page.reset();
        store.reset();
    }
    void cleanupTestCase() { clock::reset(); }

    void blankTitleKeepsTheDialogOpen()
    {
        auto dialog = editor();
        // A widget reports focus only while its window is active, so the focus check further down
        // needs this wait.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // Where the form and the buttons are, once the layout has placed them.
        const auto placed = [&] {
            // Delivers pending layout requests before measuring. Otherwise the old geometry could
            // be read, and a form that is about to shift would still compare equal.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            auto *title = child<QLineEdit>(dialog.get(), "titleEdit");
            auto *save = child<QPushButton>(dialog.get(), "saveButton");
            // The positions are mapped into the dialog's coordinates, so a move of any container
            // in between shows up as well.
            return QList<QRect>{dialog->rect(),
                                QRect(title->mapTo(dialog.get(), QPoint()), title->size()),
                                QRect(save->mapTo(dialog.get(), QPoint()), save->size())};
        };
        const QList<QRect> before = placed();
        typeInto(child<QLineEdit>(dialog.get(), "titleEdit"), QStringLiteral("   "));
        // Moves the focus away from the title, so that finding it there after the click proves the
        // refused save put it back.
        child<QLineEdit>(dialog.get(), "noteEdit")->setFocus();
        click(child<QPushButton>(dialog.get(), "saveButton"));
        auto *error = child<QLabel>(dialog.get(), "errorLabel");
        QVERIFY(error->isVisible());
        QCOMPARE(placed(), before);
        QCOMPARE(error->text(), QStringLiteral("请填写标题"));
        QCOMPARE(textColour(error), QColor("#EF4444"));
        QVERIFY(dialog->isVisible());
        // Rejected is 0, also the result of a dialog that has not finished. Together with the
        // visible window it shows that the save neither accepted nor closed the dialog.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        TRY_VERIFY(child<QLineEdit>(dialog.get(), "titleEdit")->hasFocus());

        // More blanks leave the error; the first letter of a title takes it away.
        QTest::keyClick(child<QLineEdit>(dialog.get(), "titleEdit"), Qt::Key_Space);
        QVERIFY(error->isVisible());
        QTest::keyClick(child<QLineEdit>(dialog.get(), "titleEdit"), Qt::Key_A);
        QVERIFY(!error->isVisible());
        // The form holds still as the error comes and goes.
        QCOMPARE(placed(), before);
        testsupport::saveScreenshot(dialog.get(), QStringLiteral("task_editor_title_typed"));
    }

    // The expected dates follow one rule: the end is at least the day after the start. With the
    // start on the 15th the minimum is the 16th, so a chosen 20th stays and a chosen 10th becomes
    // the 16th. The stored text is empty whenever the box is unchecked, whatever the end field
    // shows.
    void crossDay_data()
    {
        QTest::addColumn<bool>("cross");
        QTest::addColumn<QDate>("end");   // invalid: left as it is
        QTest::addColumn<QDate>("start"); // set last; invalid: left at the page's day
        QTest::addColumn<QDate>("endShown");
        QTest::addColumn<QString>("stored");
        // A default QDate is invalid, and crossDay() takes that to mean "do not touch this field".
        const QDate none;
        QTest::newRow("unchecked: no end date stored")
            << false << none << none << QDate(2025, 10, 16) << "";
        QTest::newRow("checked: the next day") << true << none << none << QDate(2025, 10, 16)
                                               << "2025-10-16";
        QTest::newRow("checked: a chosen end") << true << QDate(2025, 10, 20) << none
                                               << QDate(2025, 10, 20) << "2025-10-20";
        QTest::newRow("an end before the minimum") << true << QDate(2025, 10, 10) << none
                                                   << QDate(2025, 10, 16) << "2025-10-16";
        // The end is first put on the 20th. Moving the start to the 25th raises the minimum to the
        // 26th and takes the end along.
        QTest::newRow("the start moved past the end")
            << true << QDate(2025, 10, 20) << QDate(2025, 10, 25) << QDate(2025, 10, 26)
            << "2025-10-26";
        // The boundary case: an end equal to the start is not a span of days, so a start on the
        // 20th pushes the end to the 21st.
        QTest::newRow("the start moved onto the end")
            << true << QDate(2025, 10, 20) << QDate(2025, 10, 20) << QDate(2025, 10, 21)
            << "2025-10-21";
        QTest::newRow("unchecked: the end still follows the start")
            << false << none << QDate(2025, 10, 25) << QDate(2025, 10, 26) << "";
    }
    void crossDay()
    {
        QFETCH(bool, cross);
        QFETCH(QDate, end);
        QFETCH(QDate, start);
        auto dialog = editor();
        auto *endEdit = child<QDateEdit>(dialog.get(), "endEdit");
        QVERIFY(!endEdit->isEnabled());
        if (cross)
            click(child<QCheckBox>(dialog.get(), "crossDayCheck"));
        QCOMPARE(endEdit->isEnabled(), cross);
        // The end is set before the start, so that the change of start meets an end already chosen
        // and has to push it.
        if (end.isValid())
            endEdit->setDate(end);
        if (start.isValid())
            child<QDateEdit>(dialog.get(), "startEdit")->setDate(start);
        QTEST(endEdit->date(), "endShown");
        // A blank title is refused, so one is typed even though this test is about dates.
        typeInto(child<QLineEdit>(dialog.get(), "titleEdit"), QStringLiteral("旅行"));
        click(child<QPushButton>(dialog.get(), "saveButton"));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QTEST(dialog->builtTask().endDateKey, "stored");
    }

    void timeAndReminder()
    {
        auto dialog = editor();
        auto *timeCheck = child<QCheckBox>(dialog.get(), "timeCheck");
        auto *timeEdit = child<QTimeEdit>(dialog.get(), "timeEdit");
        auto *remind = child<QCheckBox>(dialog.get(), "remindCheck");
        // The field shows 09:00 while still disabled, not the 09:41 of the test's clock.
        QCOMPARE(timeEdit->time(), QTime(9, 0));
        QVERIFY(!timeEdit->isEnabled() && !remind->isEnabled());
        click(timeCheck);
        QVERIFY(timeEdit->isEnabled() && remind->isEnabled());
        click(remind);
        QVERIFY(remind->isChecked());
        // Turning the time off again must clear the reminder as well as disable it. A tick left on
        // the disabled box could otherwise be saved with an all-day task.
        click(timeCheck);
        QVERIFY(!remind->isChecked());
        QVERIFY(!remind->isEnabled());
        typeInto(child<QLineEdit>(dialog.get(), "titleEdit"), QStringLiteral("全天的事"));
        click(child<QPushButton>(dialog.get(), "saveButton"));
        QCOMPARE(dialog->builtTask().time, QString());
        QVERIFY(!dialog->builtTask().remind);

        auto timed = editor();
        click(child<QCheckBox>(timed.get(), "timeCheck"));
        child<QTimeEdit>(timed.get(), "timeEdit")->setTime(QTime(7, 5));
        click(child<QCheckBox>(timed.get(), "remindCheck"));
        typeInto(child<QLineEdit>(timed.get(), "titleEdit"), QStringLiteral("早班车"));
        click(child<QPushButton>(timed.get(), "saveButton"));
        // Hour and minute are both padded to two digits: 7:05 is stored as "07:05".
        QCOMPARE(timed->builtTask().time, QStringLiteral("07:05"));
        QVERIFY(timed->builtTask().remind);
    }

    void savedFields_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("storedId");
        // The first two choices look alike but store different things: "默认日历" leaves the id empty,
        // while "默认" stores the id of the default source.
        QTest::newRow("默认日历 stores no id") << "默认日历" << "";
        QTest::newRow("the default source by name") << "默认" << "cal_default";
        QTest::newRow("work") << "工作" << "work";
    }
    void savedFields()
    {
        QFETCH(QString, calendar);
        QFETCH(QString, storedId);
        // "work" in the table is a placeholder. Qt Test runs the data function before init(), when
        // this row's store and its ids do not exist yet, so the real id is filled in here.
        if (storedId == "work")
            storedId = workId;
        auto dialog = editor();
        auto *combo = child<QComboBox>(dialog.get(), "calendarCombo");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        // The subscribed holiday calendar is missing from the choices: tasks go into the user's
        // own calendars. Comparing the whole list also ensures that findText() below does not
        // return -1.
        QCOMPARE(items, (QStringList{"默认日历", "默认", "工作", "个人"}));
        combo->setCurrentIndex(combo->findText(calendar));
        QCOMPARE(child<QDateEdit>(dialog.get(), "startEdit")->date(), kToday);
        typeInto(child<QLineEdit>(dialog.get(), "titleEdit"), QStringLiteral("  周末爬山 "));
        typeInto(child<QLineEdit>(dialog.get(), "noteEdit"), QStringLiteral(" 带水 "));
        click(child<QPushButton>(dialog.get(), "saveButton"));
        const CalendarTask task = dialog->builtTask();
        // The id is a lower-case UUID in groups of 8, 4, 4, 4 and 12 digits, without the braces
        // QUuid writes by default.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(task.id)
                    .hasMatch());
        QCOMPARE(task.dateKey, QStringLiteral("2025-10-15"));
        QCOMPARE(task.title, QStringLiteral("周末爬山"));
        QCOMPARE(task.note, QStringLiteral("带水"));
        QCOMPARE(task.calendarId, storedId);
        QVERIFY(!task.isDone);
        // Whole seconds since the epoch kept as a double, taken from the fixed clock and not from
        // the system time.
        QCOMPARE(task.createdAt, double(QDateTime(kToday, QTime(9, 41, 27)).toSecsSinceEpoch()));
        // Both default choices draw in the default calendar's colour.
        QCOMPARE(store->sourceColor(task.calendarId),
                 storedId == workId ? QStringLiteral("10B981") : QStringLiteral("6366F1"));
    }

    void pageAddsTheTaskAndJumpsToIt()
    {
        openPage();
        // Starts in the week view, so that the return to mode 1 after saving is a visible change.
        page->setViewMode(2);
        // The driver must be in place before the click: the dialog is opened, filled in and closed
        // while click() runs, and the count is read right after it.
        testsupport::ModalDriver driver([](QDialog *d) {
            typeInto(child<QLineEdit>(d, "titleEdit"), QStringLiteral("体检"));
            child<QDateEdit>(d, "startEdit")->setDate(QDate(2025, 12, 3));
            click(child<QPushButton>(d, "saveButton"));
        });
        click(page->findChild<QPushButton *>(QStringLiteral("calNew")));
        QCOMPARE(driver.opened, 1);
        QCOMPARE(store->tasksForDate(QDate(2025, 12, 3)).size(), 1);
        QCOMPARE(page->viewMode(), 1);
        QCOMPARE(page->selectedDate(), QDate(2025, 12, 3));
        // The anchor is the first day of the month shown, whichever day is selected: 3 December
        // gives 1 December.
        QCOMPARE(page->anchorMonth(), QDate(2025, 12, 1));
        QVERIFY(shown(page.get(), QStringLiteral("day_2025-12-03")));
        QStringList toasts;
        for (QLabel *toast : page->window()->findChildren<QLabel *>(QStringLiteral("ToastLabel")))
            toasts.append(toast->text());
        QCOMPARE(toasts, QStringList{QStringLiteral("已添加任务：体检")});

        // Cancelling changes nothing.
        testsupport::ModalDriver cancel([](QDialog *d) {
            // The title is filled in so that the form could be saved. An unchanged count then
            // comes from cancelling and not from a refused blank title.
            typeInto(child<QLineEdit>(d, "titleEdit"), QStringLiteral("不要了"));
            click(child<QPushButton>(d, "cancelButton"));
        });
        click(page->findChild<QPushButton *>(QStringLiteral("calNew")));
        QCOMPARE(cancel.opened, 1);
        QCOMPARE(store->tasksForDate(QDate(2025, 12, 3)).size(), 1);
    }

    void defaultLists()
    {
        auto dialog = manager();
        QCOMPARE(rowNames(dialog.get(), 0), (QStringList{"默认", "工作", "个人"}));
        QCOMPARE(rowNames(dialog.get(), 1), QStringList{"中国节假日"});
        for (QWidget *row : listRows(dialog.get(), 0) + listRows(dialog.get(), 1)) {
            const QString name = child<QLabel>(row, "srcName")->text();
            // The badge belongs to "默认" alone, and the delete button to "工作" and "个人". The default
            // calendar and the holiday subscription therefore cannot be deleted from here.
            QCOMPARE(bool(child<QLabel>(row, "srcBadge")), name == "默认");
            QCOMPARE(bool(child<QPushButton>(row, "srcDelete")), name == "工作" || name == "个人");
            QVERIFY(child<QCheckBox>(row, "srcShow")->isChecked());
        }
        QCOMPARE(child<QLabel>(rowNamed(dialog.get(), "默认"), "srcBadge")->text(),
                 QStringLiteral("默认"));
    }

    void addCalendar_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("colour");
        // An empty swatch means none is clicked, so the colour expected is the one chosen when the
        // dialog opens.
        QTest::newRow("trimmed, first colour") << "  旅行  " << "" << "旅行" << "3B82F6";
        QTest::newRow("a chosen colour") << "学习" << "EC4899" << "学习" << "EC4899";
    }
    void addCalendar()
    {
        QFETCH(QString, typed);
        QFETCH(QString, swatch);
        QFETCH(QString, name);
        QFETCH(QString, colour);
        auto dialog = manager();
        if (!swatch.isEmpty())
            click(dialog->findChild<QPushButton *>(QStringLiteral("swatch_") + swatch));
        typeInto(child<QLineEdit>(dialog.get(), "nameEdit"), typed);
        click(child<QPushButton>(dialog.get(), "addButton"));
        // A new calendar goes to the end of the store's list and of the rows shown, so the last
        // entry is the one just added.
        const CalendarSource added = store->mySources().constLast();
        QCOMPARE(added.name, name);
        QCOMPARE(added.colorHex, colour);
        QVERIFY(!added.isSystem && added.isVisible && !added.isSubscription);
        QCOMPARE(rowNames(dialog.get(), 0).constLast(), name);
        QVERIFY(child<QPushButton>(listRows(dialog.get(), 0).constLast(), "srcDelete"));
        QCOMPARE(child<QLineEdit>(dialog.get(), "nameEdit")->text(), QString());
        // The colour stays chosen for the next one.
        typeInto(child<QLineEdit>(dialog.get(), "nameEdit"), QStringLiteral("再一个"));
        click(child<QPushButton>(dialog.get(), "addButton"));
        QCOMPARE(store->mySources().constLast().colorHex, colour);
    }

    void blankCalendarName()
    {
        auto dialog = manager();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        typeInto(child<QLineEdit>(dialog.get(), "nameEdit"), QStringLiteral("   "));
        click(child<QPushButton>(dialog.get(), "addButton"));
        auto *error = child<QLabel>(dialog.get(), "errorLabel");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("请填写日历名称"));
        QCOMPARE(textColour(error), QColor("#EF4444"));
        // Still the three default calendars: the blank name added nothing. The valid name below
        // makes it four.
        QCOMPARE(store->mySources().size(), 3);
        TRY_VERIFY(child<QLineEdit>(dialog.get(), "nameEdit")->hasFocus());
        typeInto(child<QLineEdit>(dialog.get(), "nameEdit"), QStringLiteral("健身"));
        click(child<QPushButton>(dialog.get(), "addButton"));
        QVERIFY(error->isHidden());
        QCOMPARE(store->mySources().size(), 4);
    }

    void swatchBorders()
    {
        auto dialog = manager();
        // Samples two pixels down the swatch's top edge, 12 pixels in from its left side. A chosen
        // swatch has a light border covering both rows; another has a dark line one pixel thick
        // and then its own fill. The dialog is grabbed anew on each call, so the samples after the
        // click show the new state.
        const auto edge = [&](const QString &hex) {
            QWidget *swatch = dialog->findChild<QPushButton *>(QStringLiteral("swatch_") + hex);
            const QImage shot = dialog->grab().toImage();
            return QStringList{testsupport::colorAt(shot, dialog.get(), swatch, 12, 0).name(),
                               testsupport::colorAt(shot, dialog.get(), swatch, 12, 1).name()};
        };
        QCOMPARE(edge("3B82F6"), (QStringList{"#e0e0e0", "#e0e0e0"}));
        QCOMPARE(edge("10B981"), (QStringList{"#262a33", "#10b981"}));
        click(dialog->findChild<QPushButton *>(QStringLiteral("swatch_10B981")));
        QCOMPARE(edge("10B981"), (QStringList{"#e0e0e0", "#e0e0e0"}));
        QCOMPARE(edge("3B82F6"), (QStringList{"#262a33", "#3b82f6"}));
        QCOMPARE(dialog->selectedColor(), QStringLiteral("10B981"));
    }

    void showReachesTheStore()
    {
        // Put in the "工作" calendar before the page is built. It is the day's one task, so hiding
        // that calendar must take the dots from 1 to 0.
        store->addTask(task("2025-10-15", "08:00", QStringLiteral("开会"), workId));
        openPage();
        QCOMPARE(shown<DayCell>(page.get(), "day_2025-10-15")->dotColors().size(), 1);
        auto dialog = manager();
        QWidget *row = rowNamed(dialog.get(), "工作");
        click(child<QCheckBox>(row, "srcShow"));
        QVERIFY(!store->sourceById(workId).isVisible);
        QVERIFY(store->tasksForDate(kToday).isEmpty());
        // The test does not refresh the page: the change has to get there through the shared
        // store. The cell is looked up again because a rebuild may have replaced it.
        QCOMPARE(shown<DayCell>(page.get(), "day_2025-10-15")->dotColors().size(), 0);
        // Only the store changed: the row is still the same.
        QCOMPARE(rowNamed(dialog.get(), "工作"), row);
        click(child<QCheckBox>(row, "srcShow"));
        QVERIFY(store->sourceById(workId).isVisible);
        QCOMPARE(shown<DayCell>(page.get(), "day_2025-10-15")->dotColors().size(), 1);
    }

    void deleteOnlyAfterYes()
    {
        store->addTask(task("2025-10-15", "08:00", QStringLiteral("开会"), workId));
        auto dialog = manager();
        // The answer is still No from init(), so this click must ask once and leave both the
        // calendar and its task alone.
        click(child<QPushButton>(rowNamed(dialog.get(), "工作"), "srcDelete"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).title, QStringLiteral("删除日历"));
        QCOMPARE(boxes.at(0).text, QStringLiteral("删除「工作」后，其下任务会归入默认日历。确定删除？"));
        QCOMPARE(boxes.at(0).defaultButton, int(QMessageBox::No));
        QCOMPARE(rowNames(dialog.get(), 0), (QStringList{"默认", "工作", "个人"}));
        QCOMPARE(store->tasksForDate(kToday).at(0).calendarId, workId);

        boxAnswer = QMessageBox::Yes;
        click(child<QPushButton>(rowNamed(dialog.get(), "工作"), "srcDelete"));
        QCOMPARE(rowNames(dialog.get(), 0), (QStringList{"默认", "个人"}));
        // The task outlives its calendar. Its id becomes empty, the same value the editor stores
        // for "默认日历".
        QCOMPARE(store->tasksForDate(kToday).at(0).calendarId, QString());
    }

    void pageRebuildsWhenTheManagerCloses_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("关闭") << false;
        QTest::newRow("Escape") << true;
    }
    void pageRebuildsWhenTheManagerCloses()
    {
        QFETCH(bool, escape);
        openPage();
        // The container of the day cells stands for the old view. QPointer turns null if the
        // rebuild deletes it, so the check at the end can tell deleted from merely hidden without
        // touching freed memory; either one proves the view was replaced.
        QPointer<QWidget> grid = shown(page.get(), "day_2025-10-15")->parentWidget();
        testsupport::ModalDriver driver([escape](QDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("日历管理"));
            if (escape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                click(child<QPushButton>(d, "closeButton"));
        });
        click(page->findChild<QPushButton *>(QStringLiteral("calManage")));
        QCOMPARE(driver.opened, 1);
        QVERIFY(!grid || grid->isHidden());
    }

    void screenshots()
    {
        auto edit = editor();
        click(child<QCheckBox>(edit.get(), "crossDayCheck"));
        click(child<QCheckBox>(edit.get(), "timeCheck"));
        typeInto(child<QLineEdit>(edit.get(), "titleEdit"), QStringLiteral("周末爬山"));
        const QImage editorShot = testsupport::saveScreenshot(edit.get(), "calendar_task_editor");
        QVERIFY(!editorShot.isNull());
        // A point 3 pixels in from the bottom left corner, clear of the controls, shows the
        // dialog's own background.
        QCOMPARE(testsupport::colorAt(editorShot, edit.get(), edit.get(), 3, edit->height() - 3),
                 QColor("#13151b"));
        // Checked boxes show a tick, an unchecked one its box.
        using testsupport::CheckBoxLook;
        for (const char *name : {"crossDayCheck", "timeCheck"}) {
            QVERIFY2(testsupport::checkBoxLook(editorShot, edit.get(),
                                               child<QCheckBox>(edit.get(), name)) ==
                         CheckBoxLook::Ticked,
                     name);
        }
        QVERIFY(testsupport::checkBoxLook(editorShot, edit.get(),
                                          child<QCheckBox>(edit.get(), "remindCheck")) ==
                CheckBoxLook::Empty);

        store->addSource(QStringLiteral("一个名字非常非常长的日历，用来看看省略号是否正常显示"),
                         "EC4899");
        auto dialog = manager();
        const QImage managerShot = testsupport::saveScreenshot(dialog.get(), "calendar_manager");
        QVERIFY(!managerShot.isNull());
        QCOMPARE(testsupport::colorAt(managerShot, dialog.get(), dialog.get(), 3,
                                      dialog->height() - 3),
                 QColor("#13151b"));
        QLabel *longName = child<QLabel>(listRows(dialog.get(), 0).constLast(), "srcName");
        // text() keeps the full name while the label is narrower than that name needs, so the row
        // has to shorten it in painting and the long name does not stretch the dialog.
        QVERIFY(longName->width() < longName->fontMetrics().horizontalAdvance(longName->text()));
        auto *shown = child<QCheckBox>(listRows(dialog.get(), 0).constFirst(), "srcShow");
        QVERIFY(shown->isChecked());
        QVERIFY(testsupport::checkBoxLook(managerShot, dialog.get(), shown) ==
                testsupport::CheckBoxLook::Ticked);
        shown->setChecked(false);
        // A new grab is needed here, as managerShot was taken while the box was still ticked.
        QVERIFY(testsupport::checkBoxLook(dialog->grab().toImage(), dialog.get(), shown) ==
                testsupport::CheckBoxLook::Empty);
        shown->setChecked(true);

        // The refusal of a blank name is read whole: nothing of it is cut off.
        click(child<QPushButton>(dialog.get(), "addButton"));
        auto *error = child<QLabel>(dialog.get(), "errorLabel");
        QVERIFY(error->isVisible());
        // The visible region equals the label's whole rectangle once no parent clips it and no
        // sibling covers it. The check is retried because the layout may still be making room for
        // the label.
        TRY_COMPARE(error->visibleRegion(), QRegion(error->rect()));
        const QImage errorShot =
            testsupport::saveScreenshot(dialog.get(), "calendar_manager_error");
        QVERIFY(error->height() >= error->sizeHint().height());
        QVERIFY(error->width() >= error->fontMetrics().horizontalAdvance(error->text()));
        // Its red strokes reach the text's last line: the label's lower half has some.
        bool red = false;
        // Looks at the lower half only: for a label 20 pixels high, rows 10 to 19. Strokes in the
        // upper half would prove nothing about text cut off at the bottom.
        for (int y = error->height() / 2; y < error->height(); ++y) {
            for (int x = 0; x < error->width(); ++x) {
                const QColor c = testsupport::colorAt(errorShot, dialog.get(), error, x, y);
                // The error colour #EF4444 has red 239 and green 68 and passes. The background
                // #13151B has red 19 and fails, as do faint edge pixels blended mostly from it.
                red = red || (c.red() > 150 && c.green() < 120);
            }
        }
        QVERIFY(red);
    }
};

NUVARIN_TEST_MAIN(TestCalendarDialogs)
#include "tst_calendardialogs.moc"
