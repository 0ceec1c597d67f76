#pragma once

#include <QWidget>

// "聊天背景": the way to the background of every conversation without one of its own.
class ChatBackgroundEntryPage : public QWidget
{
    Q_OBJECT

public:
    explicit ChatBackgroundEntryPage(QWidget *parent = nullptr);

signals:
    void globalBackgroundRequested();
};
