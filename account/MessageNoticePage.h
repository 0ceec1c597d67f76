#pragma once

#include <QWidget>

// "消息通知": five switches, all on at every opening; nothing reads or stores them.
class MessageNoticePage : public QWidget
{
    Q_OBJECT

public:
    explicit MessageNoticePage(QWidget *parent = nullptr);
};
