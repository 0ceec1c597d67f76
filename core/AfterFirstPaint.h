#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs work once a widget's first frames are on the display: the turn after its n-th paint. Work
// that the first frame does not show waits here, so a window is up before it is done. The work
// does not run if the widget goes first.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> work, int paints = 1);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> work;
    int paintsLeft;
};
