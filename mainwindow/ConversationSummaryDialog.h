#pragma once

#include "mainwindow/ChatServices.h"
#include "mainwindow/SummaryRules.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;

// Summarises one conversation through the service: the user picks a range, follows the progress,
// then adds the summary to a memo or, one-to-one, to the contact's note. It only takes the
// service's reports for its own conversation's job, so two open dialogs never mix summaries.
class ConversationSummaryDialog : public QDialog
{
    Q_OBJECT

public:
    ConversationSummaryDialog(const ConversationInfo &conv, const ChatServices &services,
                              QWidget *parent = nullptr);

    void startSummary(int count);
    void addToMemo();
    void addToContactRemark();

private:
    QWidget *buildRangePage();
    QWidget *buildProgressPage();
    QWidget *buildResultPage();
    QWidget *buildErrorPage();
    void connectService();
    void onProgress(const QString &text);
    void onFinished(bool success, const QString &text);
    void onRemarkSaved(bool success, const QString &message);
    void onMemoSaved(bool success);

    summaryrules::Target m_target;
    ChatServices m_services;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_progressLabel = nullptr;
    QTextEdit *m_resultEdit = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_memoButton = nullptr;
    bool m_waiting = false;
    int m_remarkSavesPending = 0;
};
