#pragma once

#include <QWidget>

// The frameless window's title bar: the product name and the minimise and close buttons. The
// window is dragged by it.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget *parent = nullptr);

signals:
    void minimizeRequested();
    void closeRequested();
};
