/*
 * The constructor builds the whole row from left to right, and a helper builds the middle column
 * from the stored copy of the task, which must therefore be set before the helper runs. Colours
 * and texts are fixed at construction: nothing here updates a label later, so a changed task needs
 * a new row. A click passes the store the task's id and leaves the widgets as they are.
 */
#include "discover/TaskRowWidget.h"

#include "core/Palette.h"
#include "discover/CalendarParts.h"
#include "discover/CalendarRules.h"
#include "discover/CalendarStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format stops Qt from guessing at rich text, so a time or tag containing "<b>" shows
// those characters. The label has no parent until a layout installed on a widget takes it.
QLabel *plainLabel(const QString &text, const QString &sheet, const QString &name)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(sheet);
    label->setObjectName(name);
    return label;
}

// The name has to equal the "#name" selector inside the sheet, or the button loses its styling.
QPushButton *rowButton(const QString &text, const QString &name, int size, const QString &tip,
                       const QString &sheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    button->setStyleSheet(sheet);
    return button;
}

} // namespace

TaskRowWidget::TaskRowWidget(CalendarStore *store, const CalendarTask &task,
                             const QDate &listDate, QWidget *parent)
    : QWidget(parent)
    , m_task(task)
{
    // The text is kept beside the parsed colour because the text column passes it on to tint the
    // chip's background.
    const QString colourText = store->sourceColor(task.calendarId);
    const QColor colour =
        calendarui::colorFromHex(colourText, palette::colour(palette::kCalendarFallback));
    setObjectName(QStringLiteral("taskRow"));
    // Asks Qt to draw the sheet's background and border; a QWidget subclass without its own
    // paintEvent can't be relied on to do so.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the card's border to the row. A bare rule would reach the child
    // widgets too.
    setStyleSheet(palette::sheet("#taskRow { background-color: $discoverCard; "
                                 "border: 1px solid $discoverCardBorder; border-radius: 10px; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 8, 8);
    layout->setSpacing(8);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("taskBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedSize(3, 30);
    // name() gives "#rrggbb", so the bar is opaque even if the calendar's colour has an alpha
    // part.
    bar->setStyleSheet(
        QStringLiteral("#taskBar { background-color: %1; border: none; border-radius: 2px; }")
            .arg(colour.name()));
    layout->addWidget(bar, 0, Qt::AlignVCenter);

    // Copied so that the click handler below holds its own value and not a reference to the
    // caller's task.
    const bool done = task.isDone;
    QPushButton *check = rowButton(
        done ? QStringLiteral("✓") : QStringLiteral("○"), QStringLiteral("taskCheck"), 24,
        done ? QStringLiteral("标记未完成") : QStringLiteral("标记已完成"),
        palette::sheet(done ? "#taskCheck { background: transparent; border: none; "
                              "font-size: 16px; color: $calendarDone; }"
                              "#taskCheck:hover { color: $calendarDone; }"
                            : "#taskCheck { background: transparent; border: none; "
                              "font-size: 16px; color: $calendarSubtle; }"
                              "#taskCheck:hover { color: $discoverSoft; }"));
    const QString id = task.id;
    // The handler asks for the opposite of the state the row was built with, so two clicks on one
    // row request the same state twice instead of toggling back. With this as context, the
    // connection ends with the row; the store is a plain pointer and has to outlive it.
    connect(check, &QPushButton::clicked, this,
            [store, id, done] { store->setTaskDone(id, !done); });
    layout->addWidget(check, 0, Qt::AlignVCenter);

    // The stretch of 1 gives the column all spare width; the bar, buttons and time label have
    // none.
    layout->addWidget(buildTextColumn(colour, colourText, listDate), 1);

    // A task without a time gets no label at all, so the text column reaches up to the delete
    // button.
    if (!task.time.isEmpty()) {
        layout->addWidget(
            plainLabel(task.time,
                       QStringLiteral("QLabel { background-color: %1; border: none; "
                                      "border-radius: 6px; color: %2; font-size: 11px; "
                                      "font-weight: 600; padding: 3px 8px; }")
                           .arg(calendarui::rgbaText(QLatin1String(palette::kAccent), 0.14),
                                QLatin1String(palette::kAccent)),
                       QStringLiteral("taskTime")),
            0, Qt::AlignVCenter);
    }

    QPushButton *remove = rowButton(
        QStringLiteral("×"), QStringLiteral("taskDel"), 20, QStringLiteral("删除任务"),
        palette::sheet("#taskDel { background: transparent; border: none; font-size: 15px; "
                       "color: $discoverMuted; }#taskDel:hover { color: $calendarOffDay; }"));
    // Captures the copied id, since the task reference may be invalid by the time of the click.
    connect(remove, &QPushButton::clicked, this, [store, id] { store->removeTask(id); });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
}

// Reads the title, note and flags from m_task, while the colours and the listed day come in as
// arguments because the row doesn't keep them. The column is returned without a parent; the
// caller's layout adopts it.
QWidget *TaskRowWidget::buildTextColumn(const QColor &colour, const QString &colourText,
                                        const QDate &listDate)
{
    auto *column = new QWidget;
    auto *text = new QVBoxLayout(column);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);

    auto *first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(6);
    QLabel *title = calendarui::makeElidedLabel(m_task.title);
    title->setObjectName(QStringLiteral("taskTitle"));
    // Expanding, together with the stretch below, lets the title fill what the chip leaves free.
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    title->setStyleSheet(palette::sheet(
        m_task.isDone ? "QLabel { background: transparent; border: none; font-size: 13px; "
                        "font-weight: 600; color: $calendarSubtle; }"
                      : "QLabel { background: transparent; border: none; font-size: 13px; "
                        "font-weight: 600; color: $discoverTitle; }"));
    // The sheet sets only size, weight and colour, so the strike-out goes through the font. font()
    // returns a const reference, hence the copy that is changed and set back.
    if (m_task.isDone) {
        QFont struck = title->font();
        struck.setStrikeOut(true);
        title->setFont(struck);
    }
    first->addWidget(title, 1);
    if (!m_task.endDateKey.isEmpty()) {
        // The span is worked out for the day being listed, not for today, so the same task may
        // carry another chip in another day's list.
        const QString chip = calendarrules::spanText(calendarrules::spanDay(m_task, listDate));
        first->addWidget(plainLabel(chip,
                                    QStringLiteral("QLabel { background-color: %1; border: none; "
                                                   "border-radius: 4px; color: %2; "
                                                   "font-size: 10px; font-weight: 600; "
                                                   "padding: 1px 5px; }")
                                        .arg(calendarui::rgbaText(colourText, 0.12), colour.name()),
                                    QStringLiteral("taskSpan")),
                         0, Qt::AlignVCenter);
    }
    text->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(6);
    // A finished task shows no reminder tag, even if its flag is still set.
    if (m_task.remind && !m_task.isDone) {
        second->addWidget(plainLabel(QStringLiteral("提醒"),
                                     palette::sheet("QLabel { background: transparent; "
                                                    "border: none; font-size: 10px; "
                                                    "color: $calendarRemind; }"),
                                     QStringLiteral("taskRemind")),
                          0, Qt::AlignVCenter);
    }
    // Trimming serves only the test: a note of blanks counts as none, but a real note is shown
    // with its spaces intact.
    if (!m_task.note.trimmed().isEmpty()) {
        QLabel *note = calendarui::makeElidedLabel(m_task.note);
        note->setObjectName(QStringLiteral("taskNote"));
        note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        note->setStyleSheet(palette::sheet("QLabel { background: transparent; border: none; "
                                           "font-size: 11px; color: $calendarNote; }"));
        second->addWidget(note, 1);
    } else {
        // Takes the note's place as the stretching item, which keeps a lone reminder tag at the
        // left edge.
        second->addStretch();
    }
    text->addLayout(second);
    return column;
}
