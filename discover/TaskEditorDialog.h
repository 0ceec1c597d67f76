#pragma once

#include "discover/CalendarStore.h"

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;

// The calendar page's "新建任务" dialog. Saving builds a new task and accepts; the page adds it.
// Built and filled without exec, so tests drive it as a user would.
class TaskEditorDialog : public QDialog
{
public:
    TaskEditorDialog(CalendarStore *store, const QDate &date, QWidget *parent = nullptr);

    // The task the last successful save built.
    const CalendarTask &builtTask() const { return m_builtTask; }

    void onSave();

private:
    void buildForm(CalendarStore *store, const QDate &date);
    void buildFooter();
    void keepEndAfterStart();

    QLineEdit *m_titleEdit = nullptr;
    QLineEdit *m_noteEdit = nullptr;
    QComboBox *m_calendarCombo = nullptr;
    QDateEdit *m_startEdit = nullptr;
    QCheckBox *m_crossDayCheck = nullptr;
    QDateEdit *m_endEdit = nullptr;
    QCheckBox *m_timeCheck = nullptr;
    QTimeEdit *m_timeEdit = nullptr;
    QCheckBox *m_remindCheck = nullptr;
    QLabel *m_errorLabel = nullptr;
    CalendarTask m_builtTask;
};
