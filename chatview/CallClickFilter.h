#pragma once

#include <QObject>
#include <QString>

// Asks the view that holds the watched pill to call again, on a left press.
// The press is consumed either way; every other event goes on.
class CallClickFilter : public QObject
{
public:
    CallClickFilter(bool isVideo, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const bool isVideo;
};
