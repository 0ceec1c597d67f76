#pragma once

#include <QWidget>

class QTextEdit;

// "意见反馈": a text box and "提交". This client cannot send feedback yet, so "提交" says so and
// keeps the text.
class FeedbackPage : public QWidget
{
    Q_OBJECT

public:
    explicit FeedbackPage(QWidget *parent = nullptr);

private:
    void submit();

    QTextEdit *m_text = nullptr;
};
