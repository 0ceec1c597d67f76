#pragma once

#include <QObject>
#include <QString>

// Plays its voice on a left press of the pill it watches, through the view that holds the pill.
// The press is consumed either way; every other event goes on.
class VoiceClickFilter : public QObject
{
public:
    VoiceClickFilter(const QString &source, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QString source;
};
