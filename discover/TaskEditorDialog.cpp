/*
 * Collects the fields of one new calendar task and turns them into a CalendarTask. The constructor
 * lays out the form, the error line and the footer, while signal handlers keep dependent fields
 * consistent: the end date stays after the start, and a reminder needs a time. onSave checks the
 * title, copies the fields into m_builtTask and accepts. The store is read once, to list the
 * calendars, and is not written to, so the caller takes the result from builtTask() after
 * acceptance.
 */
#include "discover/TaskEditorDialog.h"

#include "core/Clock.h"
#include "core/Palette.h"
#include "discover/CalendarParts.h"
#include "discover/CalendarStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Used for the saved date keys as well as for display, so changing it changes the data.
// ScheduleReminder::isDue compares the start key with CalendarStore::dateKey as text.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Also the saved form, with two digits on each side: five past nine is "09:05", as isDue requires.
const QString kTimeFormat = QStringLiteral("HH:mm");
const QString kTitleMissing = QStringLiteral("请填写标题");

// Returns the widget with its own type, so it can be created, named and assigned to a typed member
// in one expression.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QDateEdit *dateEdit(const QDate &date, const char *name)
{
    auto *edit = named(new QDateEdit(date), name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(kDateFormat);
    return edit;
}

// A check box with its edit beside it, the edit taking the room.
QHBoxLayout *pairRow(QCheckBox *check, QWidget *edit)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(check);
    row->addWidget(edit, 1);
    return row;
}

} // namespace

TaskEditorDialog::TaskEditorDialog(CalendarStore *store, const QDate &date, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("新建任务"));
    setMinimumWidth(340);
    setStyleSheet(calendarui::dialogSheet());
    // Must exist before buildForm and buildFooter, which fetch it through layout() and cast it to
    // QVBoxLayout.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(calendarui::makeDialogTitle(QStringLiteral("新建任务")));
    // Runs before m_errorLabel exists. That works because the handler using the label waits for a
    // change of the title, which cannot come before the constructor ends.
    buildForm(store, date);

    m_errorLabel = named(new QLabel(kTitleMissing), "errorLabel");
    m_errorLabel->setStyleSheet(
        palette::sheet("QLabel { color: $calendarOffDay; font-size: 11px; }"));
    // Its line, text and all, stays reserved while hidden: the form holds still as the error
    // comes and goes.
    QSizePolicy keepRoom = m_errorLabel->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_errorLabel->setSizePolicy(keepRoom);
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);
    buildFooter();
}

void TaskEditorDialog::buildForm(CalendarStore *store, const QDate &date)
{
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_titleEdit = named(new QLineEdit, "titleEdit");
    m_titleEdit->setPlaceholderText(QStringLiteral("必填，例如：周末爬山"));
    form->addRow(QStringLiteral("标题"), m_titleEdit);
    // The missing-title error goes as soon as there is a title.
    connect(m_titleEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Spaces alone leave the error standing, matching the trimmed test in onSave.
        if (!text.trimmed().isEmpty())
            m_errorLabel->hide();
    });
    m_noteEdit = named(new QLineEdit, "noteEdit");
    m_noteEdit->setPlaceholderText(QStringLiteral("可选"));
    form->addRow(QStringLiteral("备注"), m_noteEdit);

    m_calendarCombo = named(new QComboBox, "calendarCombo");
    // The item data carries the calendar's id, which onSave reads instead of the text, so two
    // calendars with the same name stay distinct. This first entry is the one selected at opening.
    m_calendarCombo->addItem(QStringLiteral("默认日历"), QString());
    for (const CalendarSource &source : store->mySources()) {
        if (!source.isSubscription)
            m_calendarCombo->addItem(source.name, source.id);
    }
    form->addRow(QStringLiteral("日历"), m_calendarCombo);

    m_startEdit = dateEdit(date, "startEdit");
    form->addRow(QStringLiteral("日期"), m_startEdit);
    m_crossDayCheck = named(new QCheckBox(QStringLiteral("跨天")), "crossDayCheck");
    // Starts one day after the start date, already valid when the box is ticked.
    m_endEdit = dateEdit(date.addDays(1), "endEdit");
    m_endEdit->setEnabled(false);
    form->addRow(QStringLiteral("结束"), pairRow(m_crossDayCheck, m_endEdit));

    m_timeCheck = named(new QCheckBox(QStringLiteral("指定时间")), "timeCheck");
    m_timeEdit = named(new QTimeEdit(QTime(9, 0)), "timeEdit");
    m_timeEdit->setDisplayFormat(kTimeFormat);
    m_timeEdit->setEnabled(false);
    form->addRow(QStringLiteral("时间"), pairRow(m_timeCheck, m_timeEdit));
    m_remindCheck = named(new QCheckBox(QStringLiteral("到点提醒（仅本机前台运行时提醒）")),
                          "remindCheck");
    m_remindCheck->setEnabled(false);
    form->addRow(QString(), m_remindCheck);
    static_cast<QVBoxLayout *>(layout())->addLayout(form);

    connect(m_crossDayCheck, &QCheckBox::toggled, this, [this](bool checked) {
        m_endEdit->setEnabled(checked);
        keepEndAfterStart();
    });
    connect(m_startEdit, &QDateEdit::dateChanged, this, [this] { keepEndAfterStart(); });
    connect(m_timeCheck, &QCheckBox::toggled, this, [this](bool checked) {
        m_timeEdit->setEnabled(checked);
        m_remindCheck->setEnabled(checked);
        // A disabled box would keep its tick, so the reminder is cleared along with the time.
        // Ticking the time again does not bring it back.
        if (!checked)
            m_remindCheck->setChecked(false);
    });
}

void TaskEditorDialog::buildFooter()
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 4, 0, 0);
    footer->setSpacing(8);
    footer->addStretch();
    auto *cancel = named(new QPushButton(QStringLiteral("取消")), "cancelButton");
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(calendarui::dialogButtonStyle(
        QLatin1String(palette::kDiscoverCard),
        QStringLiteral("1px solid ") + QLatin1String(palette::kDiscoverCardBorder),
        QLatin1String(palette::kDiscoverSoft)));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *save = named(new QPushButton(QStringLiteral("保存")), "saveButton");
    save->setCursor(Qt::PointingHandCursor);
    // Enter in a line edit presses this button, so it goes through the same title check as a
    // click.
    save->setDefault(true);
    save->setStyleSheet(calendarui::dialogButtonStyle(QLatin1String(palette::kAccent),
                                                      QStringLiteral("none"),
                                                      QLatin1String(palette::kOnAccent)));
    connect(save, &QPushButton::clicked, this, [this] { onSave(); });
    footer->addWidget(cancel);
    footer->addWidget(save);
    static_cast<QVBoxLayout *>(layout())->addLayout(footer);
}

// Keeps the end at least one day after the start, even while the end field is disabled. With 10
// May to 11 May, moving the start to 15 May gives 16 May as the end; an end of 20 May would stay.
void TaskEditorDialog::keepEndAfterStart()
{
    const QDate next = m_startEdit->date().addDays(1);
    // The minimum also bars the user from picking an earlier end, and raises a current one that
    // falls below it.
    m_endEdit->setMinimumDate(next);
    if (m_startEdit->date() >= m_endEdit->date())
        m_endEdit->setDate(next);
}

// A refused save leaves the dialog open and m_builtTask as it was.
void TaskEditorDialog::onSave()
{
    const QString title = m_titleEdit->text().trimmed();
    if (title.isEmpty()) {
        m_errorLabel->show();
        m_titleEdit->setFocus();
        return;
    }
    CalendarTask task;
    // A fresh id for each save. ScheduleReminder puts it into its once-a-day key, so two tasks
    // with the same title and time remind separately.
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDate start = m_startEdit->date();
    task.dateKey = start.toString(kDateFormat);
    task.title = title;
    task.note = m_noteEdit->text().trimmed();
    task.calendarId = m_calendarCombo->currentData().toString();
    // For a one-day task endDateKey keeps its initial value, whatever the disabled end field
    // shows.
    if (m_crossDayCheck->isChecked()) {
        QDate end = m_endEdit->date();
        if (end <= start)
            end = start.addDays(1);
        task.endDateKey = end.toString(kDateFormat);
    }
    // The default 09:00 in the disabled field is not saved unless the time box is ticked.
    if (m_timeCheck->isChecked()) {
        task.time = m_timeEdit->time().toString(kTimeFormat);
        task.remind = m_remindCheck->isChecked();
    }
    task.createdAt = double(clock::now().toSecsSinceEpoch());
    // Stored before accept(), which ends exec() and emits accepted(), so a handler of that signal
    // already finds the new task.
    m_builtTask = task;
    accept();
}
